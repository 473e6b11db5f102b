#include "tray_icon_switch.h"

#include <gtest/gtest.h>

#include "fake_platform.h"

namespace quibly::shell {
namespace {

using testing::FakePlatform;
using testing::FakeTrayIcon;

const std::vector<unsigned char> kStartPicture = {0x89, 'P', 'N', 'G', 1};
const std::vector<unsigned char> kCritter = {0x89, 'P', 'N', 'G', 2};
const std::vector<unsigned char> kOtherCritter = {0x89, 'P', 'N', 'G', 3};

struct TrayIconSwitchTest : ::testing::Test {
  FakePlatform platform;
  FakeTrayIcon status_notifier_item;
  TrayIconSwitch tray{platform, status_notifier_item};
};

TEST(TrayIconSwitch, AStandInLivesExactlyWhileNoWatcherIsOnTheBus) {
  const struct {
    std::vector<bool> watcher_present;
    int made;
    bool living;
  } cases[] = {
      {{}, 0, false},                                 // the bus has not told yet
      {{false}, 1, true}, {{false, false}, 1, true},  // told twice: the docked icon stays docked
      {{true}, 0, false}, {{false, true}, 1, false}, {{false, true, true, false}, 2, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.watcher_present));
    FakePlatform platform;
    FakeTrayIcon status_notifier_item;
    TrayIconSwitch tray(platform, status_notifier_item);
    for (const bool present : c.watcher_present) tray.watcher_changed(present);
    EXPECT_EQ(platform.system_tray_icons_made, c.made);
    EXPECT_EQ(platform.system_tray_icon != nullptr, c.living);
  }
}

TEST_F(TrayIconSwitchTest, EachIconShowsThePictureAndTooltipSetLastWheneverItWasMade) {
  tray.set_picture(kStartPicture);
  tray.set_tooltip("Quibly");
  tray.watcher_changed(false);
  ASSERT_NE(platform.system_tray_icon, nullptr);
  EXPECT_EQ(platform.system_tray_icon->picture, kStartPicture);
  EXPECT_EQ(platform.system_tray_icon->tooltip, "Quibly");

  EXPECT_TRUE(tray.set_picture(kCritter));
  EXPECT_TRUE(tray.set_title(" hungry"));
  EXPECT_TRUE(tray.set_tooltip("Mochi is grumpy"));
  EXPECT_EQ(platform.system_tray_icon->picture, kCritter);
  EXPECT_EQ(platform.system_tray_icon->tooltip, "Mochi is grumpy");
  EXPECT_EQ(status_notifier_item.picture, kCritter);
  EXPECT_EQ(status_notifier_item.title, " hungry");
  EXPECT_EQ(status_notifier_item.tooltip, "Mochi is grumpy");

  // Changes while a watcher shows the StatusNotifierItem reach the next stand-in.
  tray.watcher_changed(true);
  tray.set_picture(kOtherCritter);
  tray.set_tooltip("Mochi is happy");
  tray.watcher_changed(false);
  ASSERT_NE(platform.system_tray_icon, nullptr);
  EXPECT_EQ(platform.system_tray_icon->picture, kOtherCritter);
  EXPECT_EQ(platform.system_tray_icon->tooltip, "Mochi is happy");
}

TEST_F(TrayIconSwitchTest, APictureTheStatusNotifierItemRefusesReachesNoIcon) {
  tray.set_picture(kCritter);
  tray.watcher_changed(false);
  status_notifier_item.refuses_pictures = true;
  EXPECT_FALSE(tray.set_picture(kOtherCritter));
  EXPECT_EQ(platform.system_tray_icon->picture, kCritter);

  tray.watcher_changed(true);
  tray.watcher_changed(false);
  EXPECT_EQ(platform.system_tray_icon->picture, kCritter);
}

TEST_F(TrayIconSwitchTest, WithoutASystemTrayTheStatusNotifierItemCarriesOn) {
  platform.has_system_tray = false;
  tray.watcher_changed(false);
  EXPECT_TRUE(tray.set_picture(kCritter));
  EXPECT_TRUE(tray.set_tooltip("Mochi is grumpy"));
  EXPECT_EQ(status_notifier_item.picture, kCritter);
  EXPECT_EQ(status_notifier_item.tooltip, "Mochi is grumpy");
}

}  // namespace
}  // namespace quibly::shell
