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

// The top-left corner that centres a window of this size in an area; a window larger than the
// area overhangs it evenly on both sides. Odd leftovers put the extra pixel after the window.
Point centred_in(Rect area, std::int32_t width, std::int32_t height);

}  // namespace quibly::shell
