/*
 * Works out where the popover window goes next to a menu-bar icon, and how to centre a window in
 * an area. `physical` turns an icon rectangle in logical points into physical pixels. The two
 * position functions then centre the window horizontally on the icon, `kGapBelowIcon` below it or
 * above it. `icon_at_click` and `icon_in_tray` supply that icon rectangle and the panel side, from
 * the monitor's work area or from the rectangle a tray reports.
 */
#include "placement.h"

#include <cmath>

namespace quibly::shell {
namespace {

// Half of the leftover, rounded down, so negative leftovers split the same way as positive ones.
std::int32_t half_leftover(std::int32_t space, std::int32_t size) {
  // Widened to 64 bits so that `space - size` cannot overflow. Halving any such difference always
  // fits back into 32 bits.
  const std::int64_t leftover = std::int64_t{space} - size;
  // C++ division truncates toward zero, so a negative leftover is shifted first. A leftover of -5
  // gives -6 / 2 = -3, not -2; a leftover of 5 gives 2.
  return static_cast<std::int32_t>(leftover >= 0 ? leftover / 2 : (leftover - 1) / 2);
}

}  // namespace

namespace {

// At scale 2, a logical icon at x 100 that is 22 wide becomes x 200 and 44 wide, marked physical
// so it is never scaled twice.
IconRect physical(IconRect icon, double scale) {
  if (!icon.logical) return icon;
  return {icon.x * scale, icon.y * scale, icon.width * scale, icon.height * scale, false};
}

// std::lround takes halves away from zero.
Point rounded(double x, double y) {
  return {static_cast<std::int32_t>(std::lround(x)), static_cast<std::int32_t>(std::lround(y))};
}

}  // namespace

// For an icon at physical x 1000 that is 40 wide and a window 380 wide: 1000 + 20 - 190 = 830.
Point position_under_icon(IconRect icon, double scale, double window_width) {
  icon = physical(icon, scale);
  return rounded(icon.x + icon.width * 0.5 - window_width * 0.5,
                 icon.y + icon.height + kGapBelowIcon);
}

// The window's bottom edge ends `kGapBelowIcon` pixels above the icon's top edge.
Point position_above_icon(IconRect icon, double scale, double window_width, double window_height) {
  icon = physical(icon, scale);
  return rounded(icon.x + icon.width * 0.5 - window_width * 0.5,
                 icon.y - kGapBelowIcon - window_height);
}

PanelIcon icon_at_click(Point click, Rect monitor, Rect work_area) {
  // Computed in doubles so that `y + height` cannot overflow 32 bits.
  const double monitor_bottom = static_cast<double>(monitor.y) + monitor.height;
  const double work_top = work_area.y;
  const double work_bottom = work_top + work_area.height;
  const double top_panel = work_top - monitor.y;
  const double bottom_panel = monitor_bottom - work_bottom;
  // The top strip is checked first, so a monitor with panels at both edges is treated as having a
  // top panel. The icon is taken as a square as thick as the strip, centred on the click's x.
  if (top_panel > 0) {
    // With a monitor at y 0 and a work area starting at y 32, the icon is 32 by 32 at y 0,
    // starting 16 left of the click.
    return {{click.x - top_panel / 2, work_top - top_panel, top_panel, top_panel, false}, false};
  }
  if (bottom_panel > 0) {
    return {{click.x - bottom_panel / 2, work_bottom, bottom_panel, bottom_panel, false}, true};
  }
  return {{click.x - 12.0, click.y - 12.0, 24, 24, false}, false};
}

// With a 1080-high monitor at y 0 the middle is 540. An icon at y 1050 that is 30 high has its
// middle at 1065, so it counts as bottom. A middle exactly at 540 counts as top.
PanelIcon icon_in_tray(Rect icon, Rect monitor) {
  const double middle = icon.y + icon.height / 2.0;
  const double monitor_middle = monitor.y + monitor.height / 2.0;
  return {{static_cast<double>(icon.x), static_cast<double>(icon.y),
           static_cast<double>(icon.width), static_cast<double>(icon.height), true},
          middle > monitor_middle};
}

// A 1920-wide area at x 0 and a 380-wide window leave 1540, so x is 770.
Point centred_in(Rect area, std::int32_t width, std::int32_t height) {
  return {area.x + half_leftover(area.width, width), area.y + half_leftover(area.height, height)};
}

}  // namespace quibly::shell
