#include "placement.h"

#include <cmath>

namespace quibly::shell {
namespace {

// Half of the leftover, rounded down, so negative leftovers split the same way as positive ones.
std::int32_t half_leftover(std::int32_t space, std::int32_t size) {
  const std::int64_t leftover = std::int64_t{space} - size;
  return static_cast<std::int32_t>(leftover >= 0 ? leftover / 2 : (leftover - 1) / 2);
}

}  // namespace

Point position_under_icon(IconRect icon, double scale, double window_width) {
  if (icon.logical) {
    icon = {icon.x * scale, icon.y * scale, icon.width * scale, icon.height * scale, false};
  }
  // std::lround takes halves away from zero.
  const double x = icon.x + icon.width * 0.5 - window_width * 0.5;
  const double y = icon.y + icon.height + kGapBelowIcon;
  return {static_cast<std::int32_t>(std::lround(x)), static_cast<std::int32_t>(std::lround(y))};
}

Point centred_in(Rect area, std::int32_t width, std::int32_t height) {
  return {area.x + half_leftover(area.width, width), area.y + half_leftover(area.height, height)};
}

}  // namespace quibly::shell
