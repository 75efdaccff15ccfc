/*
 * Finds fonts through fontconfig, renders glyphs with FreeType, and measures or draws UTF-8 text.
 * The public functions lock the single Engine and then use helpers that expect the lock to be
 * held. A token is resolved to an index into the list of loaded faces, the face is set to the
 * wanted size, and lay_out walks the string and hands each glyph with its position to a callback.
 * string_width, bounding_box and draw_text share that walk, so they advance the pen by the same
 * rules. Failures show up as kNoFaceToken, false or empty measurements.
 */
#include "font_engine.h"

#include <ft2build.h>
#include FT_FREETYPE_H
#include <fontconfig/fontconfig.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>
#include <vector>

#include "palette.h"
#include "private/convert.h"

namespace fk::gfx {
namespace {

// One rendered glyph: its coverage bitmap placed relative to the pen on the baseline
// (row 0 is `top` rows below the baseline, so `top` is usually negative), the box of
// its non-zero pixels, and its hinted advance.
struct Glyph {
  int32 left = 0;
  int32 top = 0;
  int32 width = 0;
  int32 rows = 0;
  std::vector<uint8> coverage;  // width x rows
  bool has_ink = false;
  // Edges are inclusive, so right and bottom of -1 describe an empty box.
  int32 ink_left = 0, ink_top = 0, ink_right = -1, ink_bottom = -1;  // relative to the pen
  FT_Pos advance = 0;  // 26.6 pixels
};

// One loaded font file face. Faces are added to the engine but not removed, which keeps a token,
// being an index, valid once it has been given out.
struct Face {
  FT_Face ft = nullptr;
  std::string path;
  int32 index = 0;
  std::string family;
  std::string style;
  // -1 matches no size that face_at_size asks for, so the first use sets one.
  FT_F26Dot6 size = -1;  // the size FreeType is set to
  std::unordered_map<uint64, Glyph> glyphs;  // (size << 32 | glyph index)
};

// Counted per face over all its sizes together.
constexpr size_t kMaxCachedGlyphs = 4096;

// The mutex guards the FreeType objects too: an FT_Face has one current size and one glyph slot,
// which loading a glyph overwrites, so two threads must not use it at once.
struct Engine {
  std::mutex mutex;
  FT_Library library = nullptr;
  bool initialised = false;
  bool usable = false;
  bool fontconfig_done = false;  // released at exit; no more face lookups after that
  std::vector<std::unique_ptr<Face>> faces;
  // Plain, bold and fixed, in this order. The separate resolved flags let a failed search be
  // remembered as well as a successful one.
  int32 system_tokens[3] = {kNoFaceToken, kNoFaceToken, kNoFaceToken};
  bool system_resolved[3] = {false, false, false};
  bool warned = false;
};

// Never destroyed: fonts may still be measured while other static objects go away.
Engine& engine() {
  // The language runs this initialiser once even if threads arrive together, which matters because
  // the mutex is inside the object being made.
  static Engine* e = new Engine;
  return *e;
}

void report(const char* what) { std::fprintf(stderr, "framekit: fonts: %s\n", what); }

// At exit fontconfig gives back its configuration (otherwise a leak checker reports
// it). Faces already loaded stay usable; new lookups find nothing.
void release_fontconfig() {
  Engine& e = engine();
  std::lock_guard<std::mutex> lock(e.mutex);
  // Set under the lock and before FcFini, so a later match_locked sees it and stays away from the
  // released library.
  e.fontconfig_done = true;
  FcFini();
}

bool initialise(Engine& e) {
  if (e.initialised) return e.usable;
  // Set before anything can fail: a failed start is final, and later calls return false without
  // trying or reporting again.
  e.initialised = true;
  if (!FcInit()) {
    report("fontconfig could not be initialised; text is not drawn");
    return false;
  }
  if (FT_Init_FreeType(&e.library) != 0) {
    report("FreeType could not be initialised; text is not drawn");
    return false;
  }
  std::atexit(release_fontconfig);
  e.usable = true;
  return true;
}

// Returns a copy because the string fontconfig hands out belongs to the pattern, which
// match_locked destroys soon after.
std::string pattern_string(FcPattern* p, const char* object) {
  FcChar8* value = nullptr;
  if (FcPatternGetString(p, object, 0, &value) != FcResultMatch || !value) return std::string();
  return reinterpret_cast<const char*>(value);
}

// The face fontconfig picks for a request, loaded into the cache; kNoFaceToken if none.
int32 match_locked(Engine& e, const char* family, const char* style, int weight) {
  if (!initialise(e) || e.fontconfig_done) return kNoFaceToken;
  FcPattern* pattern = FcPatternCreate();
  if (!pattern) return kNoFaceToken;
  if (family && *family)
    FcPatternAddString(pattern, FC_FAMILY, reinterpret_cast<const FcChar8*>(family));
  if (style && *style)
    FcPatternAddString(pattern, FC_STYLE, reinterpret_cast<const FcChar8*>(style));
  // A negative weight means no preference; face_token_for passes -1 and leaves the choice to the
  // style name.
  if (weight >= 0) FcPatternAddInteger(pattern, FC_WEIGHT, weight);
  FcPatternAddBool(pattern, FC_SCALABLE, FcTrue);
  // FcFontMatch expects both substitutions first: this one applies the configured rules and
  // aliases, the next fills in properties that were left unset.
  FcConfigSubstitute(nullptr, pattern, FcMatchPattern);
  FcDefaultSubstitute(pattern);
  FcResult result = FcResultNoMatch;
  // This finds the nearest font, not an exact one, so an unknown family name usually still leads
  // to some face.
  FcPattern* match = FcFontMatch(nullptr, pattern, &result);
  FcPatternDestroy(pattern);
  if (!match) return kNoFaceToken;

  std::string path = pattern_string(match, FC_FILE);
  int index = 0;
  FcPatternGetInteger(match, FC_INDEX, 0, &index);
  std::string matched_family = pattern_string(match, FC_FAMILY);
  std::string matched_style = pattern_string(match, FC_STYLE);
  FcPatternDestroy(match);
  if (path.empty()) return kNoFaceToken;

  // Different requests often end at the same file. Reusing its entry gives them one token and one
  // glyph cache; the index separates the faces of a collection file.
  for (size_t i = 0; i < e.faces.size(); ++i)
    if (e.faces[i]->path == path && e.faces[i]->index == index) return int32(i);

  FT_Face ft = nullptr;
  if (FT_New_Face(e.library, path.c_str(), index, &ft) != 0) return kNoFaceToken;
  auto face = std::make_unique<Face>();
  face->ft = ft;
  face->path = path;
  face->index = index;
  face->family = matched_family.empty() && ft->family_name ? ft->family_name : matched_family;
  face->style = matched_style.empty() && ft->style_name ? ft->style_name : matched_style;
  e.faces.push_back(std::move(face));
  // The token is the position in faces, so entries must not be reordered or erased.
  return int32(e.faces.size() - 1);
}

int32 resolve_locked(Engine& e, int32 token) {
  // Tokens from 0 up are positions in faces and only need a range check. Negative ones can name a
  // system font, which is searched for on first use.
  if (token >= 0) return token < int32(e.faces.size()) ? token : kNoFaceToken;
  int32 which;
  switch (token) {
    case kPlainFaceToken: which = 0; break;
    case kBoldFaceToken: which = 1; break;
    case kFixedFaceToken: which = 2; break;
    default: return kNoFaceToken;
  }
  if (!e.system_resolved[which]) {
    // Set before the search so that its outcome, kNoFaceToken included, is kept and the search is
    // not repeated.
    e.system_resolved[which] = true;
    static const char* const kFamilies[3] = {"DejaVu Sans", "DejaVu Sans", "DejaVu Sans Mono"};
    static const char* const kFallbacks[3] = {"sans-serif", "sans-serif", "monospace"};
    const int weight = which == 1 ? FC_WEIGHT_BOLD : FC_WEIGHT_REGULAR;
    int32 t = match_locked(e, kFamilies[which], nullptr, weight);
    // match_locked also fails when FreeType cannot open the matched file, so the generic family is
    // a second chance.
    if (t < 0) t = match_locked(e, kFallbacks[which], nullptr, weight);
    // Bold and fixed text falls back to the plain face. The recursion ends after one level, since
    // plain has which 0 and skips this line.
    if (t < 0 && which != 0) t = resolve_locked(e, kPlainFaceToken);
    if (t < 0 && !e.warned) {
      e.warned = true;
      report("no font found (fontconfig offers no scalable face for \"DejaVu Sans\" or any "
             "sans-serif family); text is measured as empty and not drawn");
    }
    e.system_tokens[which] = t;
  }
  return e.system_tokens[which];
}

// The face of a token set to a size in pixels; NULL when there is none.
Face* face_at_size(Engine& e, int32 token, float size) {
  int32 t = resolve_locked(e, token);
  if (t < 0) return nullptr;
  Face* face = e.faces[size_t(t)].get();
  if (!(size > 0)) return nullptr;  // also NaN
  // 26.6 fixed point counts 64ths of a pixel, so 12.5 becomes 800. The cap limits the value to
  // 640000, which fits the upper 32 bits of the glyph key.
  FT_F26Dot6 size26 = FT_F26Dot6(std::lround(std::min(size, 10000.0f) * 64.0f));
  // A positive size below 1/128 rounds to 0, which FreeType does not take as a height of its own.
  if (size26 < 1) size26 = 1;
  if (face->size != size26) {
    // At 72 dpi a point is one pixel, so size26 is a size in pixels; width 0 means the same as the
    // height. The new size is recorded only after success.
    if (FT_Set_Char_Size(face->ft, 0, size26, 72, 72) != 0) return nullptr;
    face->size = size26;
  }
  return face;
}

// Looks the glyph up at the face's current size and renders it on a miss. The pointer holds until
// a later call empties the cache, so lay_out finishes with each glyph before asking for the next.
const Glyph* glyph_of(Face& face, FT_UInt index) {
  // The size is part of the key because one glyph has a different bitmap at each size: size 800
  // and index 36 give 800 * 2^32 + 36.
  const uint64 key = uint64(face.size) << 32 | index;
  auto found = face.glyphs.find(key);
  if (found != face.glyphs.end()) return &found->second;
  if (face.glyphs.size() >= kMaxCachedGlyphs) face.glyphs.clear();

  Glyph g;
  // A glyph that fails to load is cached as well, with no ink and an advance of 0, so the failure
  // is not repeated for each occurrence.
  if (FT_Load_Glyph(face.ft, index, FT_LOAD_DEFAULT) == 0) {
    FT_GlyphSlot slot = face.ft->glyph;
    // Taken before rendering, so a glyph without a usable gray bitmap still moves the pen.
    g.advance = slot->advance.x;
    if (FT_Render_Glyph(slot, FT_RENDER_MODE_NORMAL) == 0 &&
        slot->bitmap.pixel_mode == FT_PIXEL_MODE_GRAY) {
      const FT_Bitmap& bm = slot->bitmap;
      g.left = slot->bitmap_left;
      // FreeType counts bitmap_top upwards from the baseline while rows here grow downwards: 9
      // becomes -9.
      g.top = -slot->bitmap_top;
      g.width = int32(bm.width);
      g.rows = int32(bm.rows);
      g.coverage.resize(size_t(g.width) * size_t(g.rows));
      // The box starts inverted, so the first non-zero pixel sets all four edges, and x1 still
      // being -1 afterwards means a blank glyph such as a space.
      int32 x0 = g.width, y0 = g.rows, x1 = -1, y1 = -1;
      for (int32 y = 0; y < g.rows; ++y) {
        // pitch is the distance between FreeType's rows and may include padding; coverage is
        // packed to exactly width bytes per row.
        const uint8* row = bm.buffer + int64(y) * bm.pitch;
        for (int32 x = 0; x < g.width; ++x) {
          uint8 c = row[x];
          g.coverage[size_t(y) * size_t(g.width) + size_t(x)] = c;
          if (c) {
            x0 = std::min(x0, x);
            x1 = std::max(x1, x);
            y0 = std::min(y0, y);
            y1 = std::max(y1, y);
          }
        }
      }
      if (x1 >= 0) {
        g.has_ink = true;
        g.ink_left = g.left + x0;
        g.ink_right = g.left + x1;
        g.ink_top = g.top + y0;
        g.ink_bottom = g.top + y1;
      }
    }
  }
  // Elements of an unordered_map stay in place when it grows, so the address survives later
  // insertions.
  return &face.glyphs.emplace(key, std::move(g)).first->second;
}

// Next code point of a UTF-8 string; malformed bytes give U+FFFD and move on by one.
uint32 next_code_point(const unsigned char*& p, const unsigned char* end) {
  // Reads without a test, so callers must make sure that p is before end.
  uint32 c = *p++;
  if (c < 0x80) return c;
  int32 extra;
  // The smallest value that needs this many bytes. It exposes overlong forms: C0 80 decodes to 0,
  // below 0x80, and gives U+FFFD.
  uint32 min;
  if ((c & 0xe0) == 0xc0) { extra = 1; c &= 0x1f; min = 0x80; }
  else if ((c & 0xf0) == 0xe0) { extra = 2; c &= 0x0f; min = 0x800; }
  else if ((c & 0xf8) == 0xf0) { extra = 3; c &= 0x07; min = 0x10000; }
  else return 0xfffd;
  const unsigned char* q = p;
  for (int32 i = 0; i < extra; ++i) {
    if (q == end || (*q & 0xc0) != 0x80) return 0xfffd;
    // Each continuation byte adds six bits: E2 82 AC goes 0x2, 0x82, 0x20AC, the euro sign.
    c = (c << 6) | (*q++ & 0x3f);
  }
  // p passes the sequence only once its continuation bytes are all present. A broken one leaves p
  // just after the first byte, so the next call examines the remaining bytes afresh.
  p = q;
  if (c < min || c > 0x10ffff || (c >= 0xd800 && c <= 0xdfff)) return 0xfffd;
  return c;
}

// Pixels to 26.6, clamped to +-limit pixels (NaN gives 0) so sums of them never overflow.
FT_Pos to_26_6(float v, double limit) {
  // Infinities also give 0 rather than the limit.
  if (!std::isfinite(v)) return 0;
  return FT_Pos(std::llround(std::clamp(double(v), -limit, limit) * 64.0));
}

// Walks the glyphs of a string as they are drawn from pen (26.6 pixels), calling
// place(glyph, origin_x) with the whole-pixel x (64-bit) of each glyph's origin. Returns the
// pen's end position.
template <typename Place>
FT_Pos lay_out(Face& face, const char* text, int32 length, escapement_delta delta, FT_Pos pen,
               Place&& place) {
  if (!text) return pen;
  // A negative length means the text runs to its NUL. Otherwise length is a maximum in bytes, and
  // an earlier NUL still ends the text.
  const size_t bytes = length < 0 ? std::strlen(text) : strnlen(text, size_t(length));
  const unsigned char* p = reinterpret_cast<const unsigned char*>(text);
  const unsigned char* end = p + bytes;
  const FT_Pos extra_nonspace = to_26_6(delta.nonspace, 1.0e6);
  const FT_Pos extra_space = to_26_6(delta.space, 1.0e6);
  const bool kerning = FT_HAS_KERNING(face.ft);
  FT_UInt previous = 0;
  while (p < end) {
    const uint32 c = next_code_point(p, end);
    const FT_UInt index = FT_Get_Char_Index(face.ft, c);
    // Index 0 is the missing glyph and also the starting value of previous, so there is no kerning
    // before the first glyph or next to an unmapped character.
    if (kerning && previous && index) {
      FT_Vector k;
      if (FT_Get_Kerning(face.ft, previous, index, FT_KERNING_DEFAULT, &k) == 0) pen += k.x;
    }
    const Glyph* g = glyph_of(face, index);
    // Adding 32, half a pixel, rounds to the nearest pixel: pen 95 gives 1 and 96 gives 2. The pen
    // itself keeps its fraction, so rounding errors do not add up along the string.
    place(*g, int64((pen + 32) >> 6));
    pen += g->advance + (c == ' ' ? extra_space : extra_nonspace);
    previous = index;
  }
  return pen;
}


void copy_name(const std::string& from, char* to) {
  // The terminator goes after at most B_FONT_FAMILY_LENGTH bytes, so the target needs room for one
  // more than that.
  size_t n = std::min(from.size(), size_t(B_FONT_FAMILY_LENGTH));
  std::memcpy(to, from.data(), n);
  to[n] = '\0';
}

}  // namespace

int32 resolve_face_token(int32 token) {
  Engine& e = engine();
  std::lock_guard<std::mutex> lock(e.mutex);
  return resolve_locked(e, token);
}

int32 face_token_for(const char* family, const char* style) {
  Engine& e = engine();
  std::lock_guard<std::mutex> lock(e.mutex);
  return match_locked(e, family, style, -1);
}

bool face_names(int32 token, font_family* family, font_style* style) {
  Engine& e = engine();
  std::lock_guard<std::mutex> lock(e.mutex);
  int32 t = resolve_locked(e, token);
  if (t < 0) return false;
  const Face& face = *e.faces[size_t(t)];
  if (family) copy_name(face.family, *family);
  if (style) copy_name(face.style, *style);
  return true;
}

FontMetrics metrics(int32 token, float size) {
  Engine& e = engine();
  std::lock_guard<std::mutex> lock(e.mutex);
  Face* face = face_at_size(e, token, size);
  if (!face) return FontMetrics{0, 0, 0};
  const FT_Size_Metrics& m = face->ft->size->metrics;
  float ascent = float(m.ascender) / 64.0f;
  // FreeType's descender is negative below the baseline, hence the sign change. height is the
  // distance between baselines, and leading is what remains of it: ascender 960, descender -256
  // and height 1280 give 15, 4 and 1.
  float descent = float(-m.descender) / 64.0f;
  float leading = std::max(0.0f, float(m.height) / 64.0f - ascent - descent);
  return FontMetrics{std::max(ascent, 0.0f), std::max(descent, 0.0f), leading};
}

float string_width(int32 token, float size, const char* text, int32 length) {
  Engine& e = engine();
  std::lock_guard<std::mutex> lock(e.mutex);
  Face* face = face_at_size(e, token, size);
  if (!face) return 0;
  // Only the pen's movement counts, so trailing spaces add to the width and ink beyond the last
  // advance does not.
  FT_Pos end = lay_out(*face, text, length, escapement_delta{0, 0}, 0, [](const Glyph&, int64) {});
  return float(end) / 64.0f;
}

BRect bounding_box(int32 token, float size, const char* text, int32 length,
                   escapement_delta delta) {
  Engine& e = engine();
  std::lock_guard<std::mutex> lock(e.mutex);
  Face* face = face_at_size(e, token, size);
  if (!face) return BRect();
  bool any = false;
  int64 left = 0, top = 0, right = -1, bottom = -1;
  // The pen starts at 0 on the baseline, so the box is relative to the text's starting point and
  // top is usually negative.
  lay_out(*face, text, length, delta, 0, [&](const Glyph& g, int64 x) {
    if (!g.has_ink) return;
    if (!any) {
      any = true;
      left = x + g.ink_left;
      right = x + g.ink_right;
      top = g.ink_top;
      bottom = g.ink_bottom;
      return;
    }
    left = std::min(left, x + g.ink_left);
    right = std::max(right, x + g.ink_right);
    top = std::min<int64>(top, g.ink_top);
    bottom = std::max<int64>(bottom, g.ink_bottom);
  });
  if (!any) return BRect();
  return BRect(float(left), float(top), float(right), float(bottom));
}

float draw_text(const Surface& dst, const clipping_rect* clips, int32 clip_count, int32 token,
                float size, const char* text, int32 length, float pen_x, float pen_y,
                rgb_color high, rgb_color low, escapement_delta delta) {
  Engine& e = engine();
  std::lock_guard<std::mutex> lock(e.mutex);
  Face* face = face_at_size(e, token, size);
  if (!face) return 0;
  const FT_Pos start = to_26_6(pen_x, 1.0e9);
  // A pen that is not a number draws nothing (the advance is still returned).
  const bool drawable = is_valid_surface(dst) && clips && clip_count > 0 &&
                        std::isfinite(pen_x) && std::isfinite(pen_y);

  // The pixel value of every coverage level: low + (high - low) * coverage.
  uint32 levels[256];
  const int32 bytes = bytes_per_pixel(dst.space);
  // levels stays unset when nothing can be drawn; the callback returns before reading it in that
  // case.
  if (drawable) {
    // Adding 127 rounds to nearest: l 0, h 100 and c 130 give 13127 / 255 = 51, where plain
    // division gives 50. Levels 0 and 255 return l and h exactly.
    auto mix = [](uint8 l, uint8 h, int32 c) { return uint8((l * (255 - c) + h * c + 127) / 255); };
    for (int32 c = 0; c < 256; ++c) {
      rgb_color m{mix(low.red, high.red, c), mix(low.green, high.green, c),
                  mix(low.blue, high.blue, c), mix(low.alpha, high.alpha, c)};
      levels[c] = pack_color(dst.space, m, dst.palette);
    }
  }
  const int64 baseline =
      drawable ? int64(std::floor(std::clamp(double(pen_y), -1.0e9, 1.0e9) + 0.5)) : 0;

  FT_Pos end = lay_out(*face, text, length, delta, start, [&](const Glyph& g, int64 origin_x) {
    if (!drawable || !g.has_ink) return;
    const int64 gx0 = origin_x + g.left;
    const int64 gy0 = baseline + g.top;
    for (int32 c = 0; c < clip_count; ++c) {
      // Cuts the glyph's box to the clip and the surface. If nothing is left, the last coordinate
      // is below the first and the loops do not run.
      const int64 x0 = std::max({gx0, int64(clips[c].left), int64(0)});
      const int64 x1 = std::min({gx0 + g.width - 1, int64(clips[c].right), int64(dst.width) - 1});
      const int64 y0 = std::max({gy0, int64(clips[c].top), int64(0)});
      const int64 y1 = std::min({gy0 + g.rows - 1, int64(clips[c].bottom), int64(dst.height) - 1});
      for (int64 y = y0; y <= y1; ++y) {
        // Subtracting gy0, and gx0 below, turns surface coordinates back into bitmap ones; neither
        // can go negative, since the loops start at or after the glyph's corner.
        const uint8* cov = g.coverage.data() + size_t(y - gy0) * size_t(g.width);
        uint8* row = dst.bits + y * dst.bytes_per_row;
        for (int64 x = x0; x <= x1; ++x) {
          const uint8 v = cov[x - gx0];
          // Uncovered pixels keep what the surface holds. Covered ones are replaced by a mix with
          // low, without reading dst, so overlapping clips write the same value twice.
          if (!v) continue;
          uint8 raw[4];
          detail::store32(raw, levels[v]);
          std::memcpy(row + x * bytes, raw, size_t(bytes));
        }
      }
    }
  });
  // The distance moved, not the end position; lay_out runs through the whole text even when
  // nothing is drawn.
  return float(end - start) / 64.0f;
}

}  // namespace fk::gfx
