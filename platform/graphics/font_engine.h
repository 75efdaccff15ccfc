// The font engine: FreeType faces found through fontconfig, measured and rendered in
// pixels. Faces are named by a token (an index into a process-wide cache that only
// grows); every function is thread-safe (one mutex guards FreeType) and may block
// briefly on that mutex. Sizes are in pixels; y grows downwards, so the part of a
// glyph above the baseline has negative y.
#pragma once

#include <Font.h>
#include <GraphicsDefs.h>
#include <Rect.h>

#include "pixel.h"

namespace fk::gfx {

struct FontMetrics {
  float ascent;   // above the baseline, positive
  float descent;  // below the baseline, positive
  float leading;  // extra space between lines, >= 0
};

// The three system faces (DejaVu Sans, DejaVu Sans Bold, DejaVu Sans Mono, or the
// closest faces fontconfig offers) have fixed tokens that every function accepts, so a
// BFont can name them before any face is loaded (static objects, before main). Other
// tokens come from face_token_for(). When no font can be found at all (a line on stderr
// says so once), every function measures nothing (zero metrics and widths) and draws
// nothing; so does an unknown token.
inline constexpr int32 kPlainFaceToken = -2;
inline constexpr int32 kBoldFaceToken = -3;
inline constexpr int32 kFixedFaceToken = -4;
inline constexpr int32 kNoFaceToken = -1;

// The cache token a system token stands for (loading the face on first use); other
// tokens are returned unchanged. kNoFaceToken when no face is available.
int32 resolve_face_token(int32 token);

// The face fontconfig matches for a family and style (either may be NULL or empty).
// Negative when fontconfig finds no face at all.
int32 face_token_for(const char* family, const char* style);

// The family and style names of a face; false for an unknown token.
bool face_names(int32 token, font_family* family, font_style* style);

FontMetrics metrics(int32 token, float size);

// Sum of the advances of a UTF-8 string (the first length bytes, or up to the NUL when
// length is negative), with kerning. This is exactly the advance draw_text returns
// with a zero delta.
float string_width(int32 token, float size, const char* text, int32 length);

// The box of the pixels draw_text would touch for the string, relative to the pen
// position on the baseline. An empty string, or one that touches no pixel, gives
// BRect(0, 0, -1, -1).
BRect bounding_box(int32 token, float size, const char* text, int32 length,
                   escapement_delta delta);

// Renders the string antialiased with its baseline at pen_y, starting at pen_x: each
// pixel with coverage c (0..1) becomes low + (high - low) * c; pixels with no coverage
// are untouched. Only inside the clip rectangles and the surface. After every
// character the pen moves by its advance plus delta.nonspace (or delta.space after a
// space). Returns the total advance.
float draw_text(const Surface& dst, const clipping_rect* clips, int32 clip_count,
                int32 token, float size, const char* text, int32 length, float pen_x,
                float pen_y, rgb_color high, rgb_color low, escapement_delta delta);

}  // namespace fk::gfx
