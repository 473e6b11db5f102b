#include "placement.h"

#include <gtest/gtest.h>

namespace quibly::shell {
namespace {

TEST(CentredIn, SplitsTheLeftoverEvenly) {
  const struct {
    Rect area;
    std::int32_t width, height;
    std::int32_t x, y;
  } cases[] = {
      {{0, 0, 1920, 1080}, 380, 620, 770, 230},
      {{0, 0, 1921, 1081}, 380, 620, 770, 230},       // odd leftover: extra pixel after
      {{1920, 27, 1280, 1000}, 380, 620, 2370, 217},  // second monitor below a panel
      {{0, 0, 300, 600}, 380, 620, -40, -10},         // larger than the area
      {{0, 0, 301, 601}, 380, 620, -40, -10},
  };
  for (const auto& c : cases) {
    const Point p = centred_in(c.area, c.width, c.height);
    EXPECT_EQ(p.x, c.x);
    EXPECT_EQ(p.y, c.y);
  }
}

}  // namespace
}  // namespace quibly::shell
