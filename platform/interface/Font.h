/// \file
/// BFont: a face and a size, with real glyph metrics (FreeType; the face found through
/// fontconfig, DejaVu Sans by default). Coordinates are pixels; y grows downwards, so a
/// glyph's bounding box above the baseline has a negative top.
#pragma once

#include <Rect.h>

/// A font's vertical metrics, in pixels, all zero or more.
typedef struct font_height {
  float ascent;   ///< from the baseline up to the top of the tallest glyphs
  float descent;  ///< from the baseline down to the bottom of the lowest glyphs
  float leading;  ///< extra space between one line's descent and the next one's ascent
} font_height;

/// Extra advance added after each character when text is measured or drawn.
typedef struct escapement_delta {
  float nonspace;  ///< added after each character that is not a space
  float space;     ///< added after each space
} escapement_delta;

/// The metrics bounding boxes are measured in; both give screen pixels here.
typedef enum {
  B_SCREEN_METRIC = 0,    ///< as drawn on the screen
  B_PRINTING_METRIC = 1,  ///< as printed; the same as B_SCREEN_METRIC here
} font_metric_mode;

/// The longest family or style name, in bytes, without its terminating NUL.
#define B_FONT_FAMILY_LENGTH 63
typedef char font_family[B_FONT_FAMILY_LENGTH + 1];  ///< a family name, NUL-terminated
typedef char font_style[B_FONT_FAMILY_LENGTH + 1];   ///< a style name, NUL-terminated

/// A face and a size: a value type with no locking, used by any thread on its own
/// copy (the face engine it asks is shared and safe from any thread).
class BFont {
public:
  BFont();                      ///< the plain font: DejaVu Sans, 12 pixels
  BFont(const BFont& font);     ///< a copy of `font`
  BFont(const BFont* font);     ///< a copy of `*font`, or the plain font for NULL
  BFont& operator=(const BFont& font);   ///< copies the face and size of `font`
  ~BFont();                     ///< releases nothing: faces belong to the font engine

  /// Selects the installed face of `family` (NULL or empty: the current family) in
  /// `style`; B_NAME_NOT_FOUND, the face unchanged, when that family is not installed.
  status_t SetFamilyAndStyle(const font_family family, const font_style style);
  /// Copies the face's family and style names (either pointer may be NULL); "" when the
  /// face cannot be found.
  void GetFamilyAndStyle(font_family* family, font_style* style) const;
  /// Sets the size in pixels; a size that is not positive (or NaN) is ignored, one past
  /// 10000 becomes 10000.
  void SetSize(float size);
  float Size() const;   ///< the size in pixels

  /// Fills `height` (if not NULL) with the face's metrics at this size.
  void GetHeight(font_height* height) const;
  /// The advance of the UTF-8 `text` in pixels; 0 for NULL.
  float StringWidth(const char* text) const;
  /// The advance of the first `length` bytes of `text`; 0 for NULL or length <= 0.
  float StringWidth(const char* text, int32 length) const;
  /// The pixel bounding box of each string as it would be drawn, relative to the pen
  /// position at its baseline, with deltas[i] (if `deltas` is not NULL). An empty or
  /// NULL string gives an invalid box (0, 0, -1, -1).
  void GetBoundingBoxesForStrings(const char* strings[], int32 count, font_metric_mode mode,
                                  escapement_delta deltas[], BRect box_array[]) const;

  /// Whether both use the same face at the same size.
  bool operator==(const BFont& other) const;
  /// Whether the face or the size differ.
  bool operator!=(const BFont& other) const { return !(*this == other); }

private:
  friend class BView;
  friend struct SystemFonts;  // builds be_plain_font and friends before main
  constexpr BFont(int32 face_token, float size) : fFaceToken(face_token), fSize(size) {}

  int32 fFaceToken;   // the font engine's token of the face
  float fSize;        // pixels
};

/// The plain system font (DejaVu Sans, 12 pixels); usable before main, from any thread.
extern const BFont* be_plain_font;
/// The bold system font, 12 pixels; usable before main, from any thread.
extern const BFont* be_bold_font;
/// The fixed-width system font, 12 pixels; usable before main, from any thread.
extern const BFont* be_fixed_font;
