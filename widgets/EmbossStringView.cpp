/*
 * Draws one line of text twice, a light copy beneath the coloured one. Draw measures the text with
 * the view's current font, derives the starting x from the alignment and paints only when the
 * update overlaps the result. The setters just store values that the next Draw reads.
 */
#include "EmbossStringView.h"

#include <Font.h>

EmbossStringView::EmbossStringView(const BRect& frame, const char* name, const char* text,
                                   uint32 resizingMode, uint32 flags)
    : BView(frame, name, resizingMode, flags), text(text), alignment(B_ALIGN_LEFT) {}

EmbossStringView::~EmbossStringView() {}

::alignment EmbossStringView::Alignment() const {
  return alignment;
}

void EmbossStringView::SetAlignment(::alignment value) {
  // The unsigned cast turns a negative value into a huge one, so a single comparison rejects both
  // ends.
  if (static_cast<uint32>(value) <= static_cast<uint32>(B_ALIGN_CENTER))
    alignment = value;
}

const char* EmbossStringView::Text() const {
  return text.String();
}

void EmbossStringView::SetText(const char* value) {
  text = value;
}

void EmbossStringView::GetPreferredSize(float* width, float* height) {
  BFont font;
  GetFont(&font);
  font_height metrics;
  font.GetHeight(&metrics);
  *height = metrics.ascent + metrics.descent + 1.0f + 1.0f;
  *width = font.StringWidth(Text());
}

void EmbossStringView::ResizeToPreferred() {
  float width;
  float height;
  GetPreferredSize(&width, &height);
  ResizeTo(width, height);
}

void EmbossStringView::Draw(BRect update) {
  if (text.CountChars() == 0)
    return;

  BFont font;
  GetFont(&font);
  font_height metrics;
  font.GetHeight(&metrics);
  const float baseline = Bounds().bottom - metrics.descent + 1.0f;
  float x = 0.0f;

  // The ink box of the text relative to the pen, grown by the light copy's offset.
  BRect box(0.0f, 0.0f, -1.0f, -1.0f);
  escapement_delta delta = {0.0f, 0.0f};
  const char* strings[1] = {text.String()};
  font.GetBoundingBoxesForStrings(strings, 1, B_SCREEN_METRIC, &delta, &box);
  box.right += 1.0f;
  box.bottom += 1.0f;
  const float text_width = box.right - box.left;

  // An ink box from 0 to 39 has grown to a width of 40; in bounds from 0 to 100 the text starts at
  // 60 for right, 30 for centre and 0 for left.
  switch (alignment) {
    case B_ALIGN_RIGHT: {
      BRect bounds = Bounds();
      x = (bounds.right - bounds.left) - text_width;
      break;
    }
    case B_ALIGN_CENTER: {
      BRect bounds = Bounds();
      x = static_cast<float>(((bounds.right - bounds.left) - text_width) * 0.5);
      break;
    }
    case B_ALIGN_LEFT:
      break;
  }

  const BRect text_rect(x, (baseline - 1.0f) + box.top, x + text_width,
                        (baseline - 1.0f) + box.bottom);
  const BRect touched = update & text_rect;
  // Written so that a NaN edge counts as missing the text.
  if (!(touched.right >= touched.left && touched.bottom >= touched.top))
    return;

  // The light copy goes first so that the text covers it. The view's own colour is put back before
  // the second call, which draws with it.
  const rgb_color high = HighColor();
  SetHighColor(tint_color(ui_color(B_MENU_ITEM_TEXT_COLOR), B_LIGHTEN_MAX_TINT));
  DrawString(text.String(), BPoint(x + 1.0f, baseline), &delta);
  SetHighColor(high);
  DrawString(text.String(), BPoint(x, baseline - 1.0f), &delta);
}
