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
// The same, but above the icon: for a panel at the bottom of the screen.
Point position_above_icon(IconRect icon, double scale, double window_width, double window_height);

// A panel's icon and whether the panel is at the bottom of the screen.
struct PanelIcon {
  IconRect icon;
  bool panel_at_bottom = false;
};

// Where a panel's icon sits, from the point a StatusNotifierItem click gives and the monitor
// it is on: a panel shows as the strip between the monitor's edge and its work area. With no
// panel in sight the icon is taken as a 24-pixel square around the point.
PanelIcon icon_at_click(Point click, Rect monitor, Rect work_area);
// A system-tray icon, whose rectangle the tray tells, on its monitor (both in logical points):
// an icon whose middle is in the lower half of the monitor is on a panel at the bottom.
PanelIcon icon_in_tray(Rect icon, Rect monitor);

// The top-left corner that centres a window of this size in an area; a window larger than the
// area overhangs it evenly on both sides. Odd leftovers put the extra pixel after the window.
Point centred_in(Rect area, std::int32_t width, std::int32_t height);

}  // namespace quibly::shell
