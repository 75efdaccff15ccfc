/*
 * Answers colour queries from a fixed table and computes lighter or darker shades by arithmetic.
 * Nothing here keeps state, so each result depends on the arguments alone.
 */
#include <InterfaceDefs.h>

#include <cmath>

namespace {

struct SystemColor {
  color_which which;
  rgb_color color;
};

constexpr SystemColor kSystemColors[] = {
    {B_PANEL_BACKGROUND_COLOR, {216, 216, 216, 255}},
    {B_MENU_BACKGROUND_COLOR, {216, 216, 216, 255}},
    {B_WINDOW_TAB_COLOR, {255, 203, 0, 255}},
    {B_KEYBOARD_NAVIGATION_COLOR, {0, 0, 229, 255}},
    {B_DESKTOP_COLOR, {51, 102, 152, 255}},
    {B_MENU_SELECTION_BACKGROUND_COLOR, {115, 120, 184, 255}},
    {B_MENU_ITEM_TEXT_COLOR, {0, 0, 0, 255}},
    {B_MENU_SELECTED_ITEM_TEXT_COLOR, {255, 255, 255, 255}},
    {B_PANEL_TEXT_COLOR, {0, 0, 0, 255}},
    {B_WINDOW_TAB_TEXT_COLOR, {0, 0, 0, 255}},
};

// The negated test sends NaN to 0 together with zero and negative values, so lround() gets only
// numbers between 0 and 255.
uint8 channel(double v) {
  if (!(v > 0)) return 0;
  if (v >= 255) return 255;
  return uint8(std::lround(v));
}

}  // namespace

rgb_color ui_color(color_which which) {
  // The enumeration has gaps (10, then 22), so entries are matched by value and not used as an
  // index.
  for (const SystemColor& c : kSystemColors)
    if (c.which == which) return c.color;
  return rgb_color{0, 0, 0, 255};
}

rgb_color tint_color(rgb_color color, float tint) {
  rgb_color out = color;
  if (tint < 1.0f) {
    // Toward white: 0.0 is white.
    const double t = 1.0 - double(tint);
    // For tint 0.385 and channel 216: 216 + 39 * 0.615 = 239.985, stored as 240.
    out.red = channel(color.red + (255.0 - color.red) * t);
    out.green = channel(color.green + (255.0 - color.green) * t);
    out.blue = channel(color.blue + (255.0 - color.blue) * t);
  } else if (tint > 1.0f) {
    // Toward black: 2.0 is black.
    const double t = 2.0 - double(tint);
    out.red = channel(color.red * t);
    out.green = channel(color.green * t);
    out.blue = channel(color.blue * t);
  }
  return out;
}
