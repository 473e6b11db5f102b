/*
 * Checks where the popover puts the main window beside a tray icon, and how icon clicks and focus
 * loss toggle it. Pure helpers turn an icon rectangle, display scale and window width into the
 * window's corner. Other helpers find the icon and its panel edge from a click or a tray
 * rectangle. Popover reads the window's visibility, scale and outer size through the platform, and
 * time through a Clock that tests steer with FakeClock.
 */
#include "popover.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "fake_platform.h"

namespace quibly::shell {
namespace {

using ::testing::ElementsAre;
using testing::FakePlatform;
using ::testing::IsEmpty;

class FakeClock final : public Clock {
 public:
  // Milliseconds; tests move time by adding to now.
  std::uint64_t now = 1'700'000'000'000;
  std::uint64_t now_ms() override { return now; }
};

// A 44 by 48 physical icon at x 2000 on a top panel. With the default 380 by 620 window at scale
// 1, the window lands at x 2000 + 22 - 190 = 1832 and y 48 + 6 = 54.
constexpr IconClick kLeftRelease{MouseButton::left, ButtonState::up, {2000, 0, 44, 48, false}};

struct PopoverTest : ::testing::Test {
  FakePlatform platform;
  FakeClock clock;
  Popover popover{platform, clock};
  std::vector<std::string>& steps() { return platform.main_window->steps; }
};

TEST(PositionUnderIcon, CentresUnderTheIconSixPixelsBelow) {
  const struct {
    IconRect icon;
    double scale, width;
    Point corner;
  } cases[] = {
      {{2000, 0, 44, 48, false}, 2, 760, {1642, 54}},
      {{1001, 0, 45, 24, false}, 1, 760, {644, 30}},   // 643.5: halves away from zero
      {{-101, 0, 45, 24, false}, 1, 760, {-459, 30}},  // -458.5 away from zero
      {{1000, 0, 22, 24, true}, 2, 760, {1642, 54}},   // logical points times the scale
      {{10, 5, 20, 20, false}, 1, 380, {-170, 31}},    // not clamped to the screen
  };
  // x is the icon's centre minus half the width, and y the icon's bottom plus six: 2000 + 22 - 380
  // = 1642 and 0 + 48 + 6 = 54. Logical icons are first multiplied by the scale, and half pixels
  // round away from zero.
  for (const auto& c : cases) {
    const Point p = position_under_icon(c.icon, c.scale, c.width);
    EXPECT_EQ(p.x, c.corner.x);
    EXPECT_EQ(p.y, c.corner.y);
  }
}

TEST(IconAtClick, FindsThePanelBesideTheWorkArea) {
  const struct {
    Rect work_area;
    IconRect icon;
    bool bottom;
  } cases[] = {
      {{0, 28, 1280, 772}, {986, 0, 28, 28, false}, false},   // panel at the top
      {{0, 0, 1280, 760}, {980, 760, 40, 40, false}, true},   // panel at the bottom
      {{0, 0, 1280, 800}, {988, 395, 24, 24, false}, false},  // no panel to be seen
  };
  for (const auto& c : cases) {
    // Each case clicks at 1000,407 on a 1280 by 800 monitor. A 28-pixel gap above the work area
    // yields a 28-pixel square on the top edge, centred on the click's x. A gap below yields one
    // on the bottom edge. With no gap, the result is a 24-pixel square centred on the click.
    const PanelIcon found = icon_at_click({1000, 407}, {0, 0, 1280, 800}, c.work_area);
    EXPECT_EQ(found.icon.x, c.icon.x);
    EXPECT_EQ(found.icon.y, c.icon.y);
    EXPECT_EQ(found.icon.width, c.icon.width);
    EXPECT_EQ(found.icon.height, c.icon.height);
    EXPECT_EQ(found.panel_at_bottom, c.bottom);
  }
}

TEST(IconInTray, TakesTheTraysRectangleAndFindsThePanelByTheHalfOfTheMonitor) {
  const Rect first{0, 0, 1280, 800};
  const Rect below_first{0, 800, 1280, 800};
  const struct {
    Rect icon, monitor;
    bool bottom;
  } cases[] = {
      {{627, 0, 26, 26}, first, false},
      {{627, 774, 26, 26}, first, true},
      {{0, 387, 26, 26}, first, false},  // its middle on the monitor's middle
      {{0, 388, 26, 26}, first, true},
      {{100, 800, 26, 26}, below_first, false},  // at the top of the second monitor
      {{100, 1574, 26, 26}, below_first, true},
  };
  for (const auto& c : cases) {
    // The icon's middle is compared with the monitor's. Here 387 + 13 = 400 equals the first
    // monitor's middle and counts as top, while 401 counts as bottom; the second monitor's middle
    // is 1200.
    const PanelIcon found = icon_in_tray(c.icon, c.monitor);
    EXPECT_EQ(found.icon.x, c.icon.x);
    EXPECT_EQ(found.icon.y, c.icon.y);
    EXPECT_EQ(found.icon.width, c.icon.width);
    EXPECT_EQ(found.icon.height, c.icon.height);
    EXPECT_TRUE(found.icon.logical);
    EXPECT_EQ(found.panel_at_bottom, c.bottom);
  }
}

TEST_F(PopoverTest, APanelAtTheBottomOpensTheWindowAboveTheIcon) {
  IconClick click = kLeftRelease;
  click.icon = {980, 760, 40, 40, false};
  click.panel_at_bottom = true;
  popover.on_icon_click(click);
  EXPECT_EQ(steps().front(), "move 810,134");  // 760 - 6 - 620
}

TEST_F(PopoverTest, ALeftReleaseShowsTheWindowUnderTheIconWithFocus) {
  platform.main_window->size = PhysicalSize{760, 1240};
  platform.main_window->scale = 2;
  popover.on_icon_click(kLeftRelease);
  EXPECT_THAT(steps(), ElementsAre("move 1642,54", "show", "focus"));
}

TEST_F(PopoverTest, AnUnreadableSizeCountsAs380PointsAtTheScale) {
  platform.main_window->size.reset();
  platform.main_window->scale = 2;
  popover.on_icon_click(kLeftRelease);
  EXPECT_EQ(steps().front(), "move 1642,54");
}

TEST_F(PopoverTest, AnUnreadableScaleCountsAsOne) {
  platform.main_window->scale.reset();
  platform.main_window->size.reset();
  popover.on_icon_click(kLeftRelease);
  EXPECT_EQ(steps().front(), "move 1832,54");
}

TEST_F(PopoverTest, OnlyALeftReleaseToggles) {
  for (const auto& click : {IconClick{MouseButton::left, ButtonState::down, {}},
                            IconClick{MouseButton::right, ButtonState::up, {}},
                            IconClick{MouseButton::middle, ButtonState::up, {}}}) {
    popover.on_icon_click(click);
  }
  EXPECT_THAT(steps(), IsEmpty());
}

TEST_F(PopoverTest, AClickHidesAShownWindowAndTheNextShowsItAgainAtOnce) {
  platform.main_window->visible = true;
  popover.on_icon_click(kLeftRelease);
  EXPECT_FALSE(platform.main_window->visible);
  popover.on_icon_click(kLeftRelease);
  EXPECT_TRUE(platform.main_window->visible);
}

TEST_F(PopoverTest, AClickRightAfterAHideOnFocusLossLeavesTheWindowHidden) {
  const struct {
    std::int64_t after_ms;
    bool shows;
  } cases[] = {{0, false}, {299, false}, {300, true}, {5000, true}, {-1, true}};
  // Within 300 ms of a hide on focus loss, the next click is swallowed. From 300 ms on, and when
  // the clock went back, the click shows the window again.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.after_ms);
    FakePlatform platform;
    platform.main_window->visible = true;
    FakeClock clock;
    Popover popover(platform, clock);
    popover.on_focus_lost("main");
    EXPECT_FALSE(platform.main_window->visible);
    clock.now += c.after_ms;  // -1: the clock was set back
    popover.on_icon_click(kLeftRelease);
    EXPECT_EQ(platform.main_window->visible, c.shows);
  }
}

TEST_F(PopoverTest, AnUnreadableVisibilityCountsAsHidden) {
  platform.main_window->visibility_unreadable = true;
  popover.on_icon_click(kLeftRelease);
  EXPECT_THAT(steps(), ElementsAre("move 1832,54", "show", "focus"));
}

TEST_F(PopoverTest, FailingStepsDoNotStopTheNextOnes) {
  platform.main_window->failing = {"move", "show"};
  popover.on_icon_click(kLeftRelease);
  // Move and show both fail, yet focus still runs; the failed show also leaves the fake window
  // hidden.
  EXPECT_THAT(steps(), ElementsAre("move 1832,54", "show", "focus"));
}

TEST_F(PopoverTest, WithoutTheWindowClicksDoNothing) {
  platform.main_window.reset();
  popover.on_icon_click(kLeftRelease);
  popover.on_focus_lost("main");
  // No window means no platform calls at all, either for a click or for focus loss.
  EXPECT_THAT(platform.calls, IsEmpty());
}

}  // namespace
}  // namespace quibly::shell
