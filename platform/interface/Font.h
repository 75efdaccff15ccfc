// BFont: a face and a size, with real glyph metrics (FreeType; the face found through
// fontconfig, DejaVu Sans by default). Coordinates are pixels; y grows downwards, so a
// glyph's bounding box above the baseline has a negative top.
#pragma once

#include <Rect.h>

typedef struct font_height {
  float ascent;
  float descent;
  float leading;
} font_height;

typedef struct escapement_delta {
  float nonspace;
  float space;
} escapement_delta;

typedef enum {
  B_SCREEN_METRIC = 0,
  B_PRINTING_METRIC = 1,
} font_metric_mode;

#define B_FONT_FAMILY_LENGTH 63
typedef char font_family[B_FONT_FAMILY_LENGTH + 1];
typedef char font_style[B_FONT_FAMILY_LENGTH + 1];

class BFont {
public:
  BFont();                      // the plain font: DejaVu Sans, 12 pixels
  BFont(const BFont& font);
  BFont(const BFont* font);
  BFont& operator=(const BFont& font);
  ~BFont();

  status_t SetFamilyAndStyle(const font_family family, const font_style style);
  void GetFamilyAndStyle(font_family* family, font_style* style) const;
  void SetSize(float size);
  float Size() const;

  void GetHeight(font_height* height) const;
  float StringWidth(const char* text) const;
  float StringWidth(const char* text, int32 length) const;
  // The pixel bounding box of each string as it would be drawn, relative to the pen
  // position at its baseline. An empty string gives an invalid box (0, 0, -1, -1).
  void GetBoundingBoxesForStrings(const char* strings[], int32 count, font_metric_mode mode,
                                  escapement_delta deltas[], BRect box_array[]) const;

  bool operator==(const BFont& other) const;
  bool operator!=(const BFont& other) const { return !(*this == other); }

private:
  friend class BView;
  friend struct SystemFonts;  // builds be_plain_font and friends before main
  constexpr BFont(int32 face_token, float size) : fFaceToken(face_token), fSize(size) {}

  int32 fFaceToken;   // the font engine's token of the face
  float fSize;        // pixels
};

extern const BFont* be_plain_font;
extern const BFont* be_bold_font;
extern const BFont* be_fixed_font;
