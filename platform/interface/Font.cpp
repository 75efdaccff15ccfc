/*
 * Implements a font as a face token and a size, and passes them to the font engine for names and
 * measurements, so no metrics are kept here. SetFamilyAndStyle() and SetSize() change one field
 * each and leave it as it was on input they refuse. Three constant fonts back the global system
 * font pointers.
 */
#include <Font.h>

#include <cmath>
#include <cstring>
#include <strings.h>

#include "graphics/font_engine.h"

namespace {

constexpr float kDefaultSize = 12.0f;
constexpr float kMaxSize = 10000.0f;

}  // namespace

// Constant-initialised, so the pointers below are usable by any static initialiser;
// the faces themselves are looked up on first use.
struct SystemFonts {
  static const BFont fonts[3];
};

constinit const BFont SystemFonts::fonts[3] = {
    BFont(fk::gfx::kPlainFaceToken, kDefaultSize),
    BFont(fk::gfx::kBoldFaceToken, kDefaultSize),
    BFont(fk::gfx::kFixedFaceToken, kDefaultSize),
};

const BFont* be_plain_font = &SystemFonts::fonts[0];
const BFont* be_bold_font = &SystemFonts::fonts[1];
const BFont* be_fixed_font = &SystemFonts::fonts[2];

BFont::BFont() : fFaceToken(fk::gfx::kPlainFaceToken), fSize(kDefaultSize) {}
BFont::BFont(const BFont& font) = default;
BFont::BFont(const BFont* font)
    : fFaceToken(font ? font->fFaceToken : fk::gfx::kPlainFaceToken),
      fSize(font ? font->fSize : kDefaultSize) {}
BFont& BFont::operator=(const BFont& font) = default;
BFont::~BFont() = default;

// Looks the names up, then asks the engine which family the token it found really has, and stores
// the token only if that family matches, ignoring case.
status_t BFont::SetFamilyAndStyle(const font_family family, const font_style style) {
  font_family wanted;
  if (family && *family) {
    // strncpy() writes no NUL when the name fills all 63 bytes, so the last element is set by
    // hand; a longer name is cut to 63 bytes.
    std::strncpy(wanted, family, B_FONT_FAMILY_LENGTH);
    wanted[B_FONT_FAMILY_LENGTH] = '\0';
  } else if (!fk::gfx::face_names(fFaceToken, &wanted, nullptr)) {
    return B_NAME_NOT_FOUND;
  }
  const int32 token = fk::gfx::face_token_for(wanted, style);
  font_family matched;
  // fontconfig always offers some face; only the family asked for will do.
  if (token < 0 || !fk::gfx::face_names(token, &matched, nullptr) ||
      strcasecmp(matched, wanted) != 0)
    return B_NAME_NOT_FOUND;
  fFaceToken = token;
  return B_OK;
}

void BFont::GetFamilyAndStyle(font_family* family, font_style* style) const {
  if (fk::gfx::face_names(fFaceToken, family, style)) return;
  if (family) (*family)[0] = '\0';
  if (style) (*style)[0] = '\0';
}

void BFont::SetSize(float size) {
  if (!(size > 0)) return;  // also NaN
  // Infinity passes the test above, fails this comparison and so becomes kMaxSize.
  fSize = size < kMaxSize ? size : kMaxSize;
}

float BFont::Size() const { return fSize; }

void BFont::GetHeight(font_height* height) const {
  if (!height) return;
  const fk::gfx::FontMetrics m = fk::gfx::metrics(fFaceToken, fSize);
  height->ascent = m.ascent;
  height->descent = m.descent;
  height->leading = m.leading;
}

float BFont::StringWidth(const char* text) const {
  if (!text) return 0;
  return fk::gfx::string_width(fFaceToken, fSize, text, -1);
}

float BFont::StringWidth(const char* text, int32 length) const {
  if (!text || length <= 0) return 0;
  return fk::gfx::string_width(fFaceToken, fSize, text, length);
}

void BFont::GetBoundingBoxesForStrings(const char* strings[], int32 count,
                                       font_metric_mode /*mode*/, escapement_delta deltas[],
                                       BRect box_array[]) const {
  if (!strings || !box_array) return;
  for (int32 i = 0; i < count; ++i) {
    // A NULL deltas array counts as zero extra advance for each string.
    const escapement_delta delta = deltas ? deltas[i] : escapement_delta{0, 0};
    box_array[i] = strings[i] ? fk::gfx::bounding_box(fFaceToken, fSize, strings[i], -1, delta)
                              : BRect();
  }
}

// Compares resolved tokens rather than the stored ones, so equality rests on what each resolves
// to; unequal sizes settle the answer without asking the engine.
bool BFont::operator==(const BFont& other) const {
  return fSize == other.fSize &&
         fk::gfx::resolve_face_token(fFaceToken) == fk::gfx::resolve_face_token(other.fFaceToken);
}
