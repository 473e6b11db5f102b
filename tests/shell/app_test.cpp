/*
 * Drives App against FakePlatform and reads back the platform calls and window steps it caused.
 * set_up makes the app an accessory, creates the tray, opens launch links and presents the window;
 * it answers nothing on success or the tray's error text. present_centred runs centre, show and
 * focus. A launch link becomes a location.href script in the window, and only the exact name quit
 * ends the app.
 */
#include "app.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "fake_platform.h"

namespace quibly::shell {
namespace {

using ::testing::ElementsAre;
using testing::FakePlatform;
using ::testing::StartsWith;

TEST(AppSetUp, MakesTheAppAnAccessoryWithATrayThenPresentsTheWindowCentred) {
  FakePlatform platform;
  App app(platform);
  EXPECT_FALSE(app.set_up({}));
  EXPECT_THAT(platform.calls, ElementsAre("accessory", "tray"));
  EXPECT_THAT(platform.main_window->steps, ElementsAre("centre", "show", "focus"));
  EXPECT_TRUE(platform.main_window->visible);
}

// Each pass fails one step by name, and the expected steps still list all three, so no failure
// cuts the sequence short.
TEST(AppPresentCentred, EachStepRunsWhateverTheOthersDo) {
  for (const char* failing : {"centre", "show", "focus"}) {
    SCOPED_TRACE(failing);
    FakePlatform platform;
    platform.main_window->failing = {failing};
    App(platform).present_centred();
    EXPECT_THAT(platform.main_window->steps, ElementsAre("centre", "show", "focus"));
  }
}

TEST(AppSetUp, FailsWithTheTraysCauseAndShowsNothing) {
  FakePlatform platform;
  platform.tray_error = "no session bus";
  App app(platform);
  const std::vector<std::string> links = {"quibly://c/AAAAAAAAAAAAAAAAAAAA"};
  // The tray is created before anything touches the window, so a tray error ends set_up before the
  // link is opened or the window shown.
  EXPECT_EQ(app.set_up(links), "no session bus");
  EXPECT_TRUE(platform.main_window->steps.empty());
}

TEST(AppMenu, QuitEndsTheAppAndOtherItemsDoNothing) {
  FakePlatform platform;
  App app(platform);
  app.menu_chosen("other");
  app.menu_chosen("Quit Quibly");
  EXPECT_FALSE(platform.exit_code);
  app.menu_chosen("quit");
  EXPECT_EQ(platform.exit_code, 0);
}

TEST(AppSetUp, OpensTheLaunchLinksThenPresentsTheWindowOnceMore) {
  FakePlatform platform;
  App app(platform);
  const std::vector<std::string> links = {"quibly://c/AAAAAAAAAAAAAAAAAAAA",
                                          "quibly://x/AAAAAAAAAAAAAAAAAAAA"};
  // The c link becomes a script loading home.html with the id as fragment, and the x link adds no
  // step. The presenting sequence then runs twice: once after the links, and once more from set_up
  // itself.
  EXPECT_FALSE(app.set_up(links));
  EXPECT_THAT(platform.main_window->steps,
              ElementsAre(StartsWith("script location.href = 'home.html#AAAA"), "centre", "show",
                          "focus", "centre", "show", "focus"));
}

TEST(AppLaunchedAgain, OpensItsLinksWithoutAnExtraPresent) {
  FakePlatform platform;
  App app(platform);
  const std::vector<std::string> links = {"quibly://r/AAAAAAAAAAAAAAAAAAAA"};
  // An r link opens me.html, and unlike set_up no second present follows.
  app.launched_again(links);
  EXPECT_THAT(
      platform.main_window->steps,
      ElementsAre(StartsWith("script location.href = 'me.html#AAAA"), "centre", "show", "focus"));
}

TEST(AppLaunchedAgain, WithoutLinksPresentsAHiddenOrVisibleWindowAgain) {
  for (const bool visible : {false, true}) {
    FakePlatform platform;
    platform.main_window->visible = visible;
    App(platform).launched_again({});
    EXPECT_THAT(platform.main_window->steps, ElementsAre("centre", "show", "focus"));
    EXPECT_TRUE(platform.main_window->visible);
  }
}

TEST(AppWithoutWindow, SetUpAndReopenDoNothingToWindows) {
  FakePlatform platform;
  platform.main_window.reset();
  App app(platform);
  EXPECT_FALSE(app.set_up({}));
  app.launched_again({});
  EXPECT_THAT(platform.calls, ElementsAre("accessory", "tray"));
}

TEST(AppCommands, QuitExitsWithZeroAndNothingElseIsACommand) {
  FakePlatform platform;
  App app(platform);
  // Matching is exact: a different case, a trailing space and other names all answer false and
  // leave exit_code unset.
  for (const char* name : {"open_link", "Quit", "quit ", "", "show"}) {
    EXPECT_FALSE(app.run_command(name)) << name;
  }
  EXPECT_FALSE(platform.exit_code);
  EXPECT_TRUE(app.run_command("quit"));
  EXPECT_EQ(platform.exit_code, 0);
}

}  // namespace
}  // namespace quibly::shell
