#pragma once

#include <cstdint>

namespace quibly::shell {

struct Rect {
  std::int32_t x = 0;
  std::int32_t y = 0;
  std::int32_t width = 0;
  std::int32_t height = 0;
};

struct Point {
  std::int32_t x = 0;
  std::int32_t y = 0;
};

// The menu-bar icon's rectangle as the click event gives it, in physical pixels or in logical
// points.
struct IconRect {
  double x = 0;
  double y = 0;
  double width = 0;
  double height = 0;
  bool logical = false;
};

// Physical pixels between the icon's lower edge and the window's upper edge.
inline constexpr double kGapBelowIcon = 6;

// The window's outer top-left corner, in physical pixels, that puts it centred under the icon.
// `scale` turns logical points into physical pixels; `window_width` is physical.
Point position_under_icon(IconRect icon, double scale, double window_width);

// The top-left corner that centres a window of this size in an area; a window larger than the
// area overhangs it evenly on both sides. Odd leftovers put the extra pixel after the window.
Point centred_in(Rect area, std::int32_t width, std::int32_t height);

}  // namespace quibly::shell
