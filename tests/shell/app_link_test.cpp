#include "app_link.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <random>

#include "app.h"
#include "fake_platform.h"

namespace quibly::shell {
namespace {

using ::testing::ElementsAre;
using testing::FakePlatform;

// Uses only letters, digits, - and _, the characters the accepted cases show in codes.
constexpr std::string_view kCode = "eyJpZCI6ImFiYzEyMyJ9_-x";  // 23 code characters

TEST(ParseAppLink, AcceptsCritterAndRemoteLinks) {
  const std::string code(kCode);
  const struct {
    std::string link;
    const char* page;
    std::string code;
  } cases[] = {
      {"quibly://c/" + code, "home", code},
      {"quibly://r/" + code, "me", code},
      {"quibly://c/" + code + "/", "home", code},
      {"quibly://c/" + code + "///", "home", code},
      {"quibly://quibly://c/" + code, "home", code},
      {"quibly://c/ABCDEFGHIJklmnopqrst", "home", "ABCDEFGHIJklmnopqrst"},  // exactly 20
  };
  // c links open the home page and r links the me page. Trailing slashes and a repeated scheme
  // prefix are dropped, and 20 characters is the shortest code accepted.
  for (const auto& c : cases) {
    const auto link = parse_app_link(c.link);
    ASSERT_TRUE(link) << c.link;
    EXPECT_EQ(link->page, c.page);
    EXPECT_EQ(link->code, c.code);
  }
}

TEST(ParseAppLink, DropsMalformedLinks) {
  const std::string code(kCode);
  const std::vector<std::string> links = {"quibly://C/" + code,
                                          "quibly://x/" + code,
                                          "quibly://cc/" + code,
                                          "quibly://c/ABCDEFGHIJklmnopqrs",  // 19
                                          "quibly://c/" + code + "=",
                                          "quibly://c/" + code + ".",
                                          "quibly://c/" + code + "/x",
                                          "quibly://c/" + code + "?x",
                                          "quibly://c/" + code + "#x",
                                          "quibly://c/" + code + "%27",
                                          "quibly://c/" + code + "'",
                                          "quibly://c/" + code + "\\",
                                          "quibly://c/" + code + " ",
                                          "quibly://c/" + code + "+",
                                          "http://c/" + code,
                                          "QUIBLY://c/" + code,
                                          "quibly://c",
                                          "quibly://c/",
                                          "",
                                          "quibly://r/\xc3\xa9" + code};
  // Refused: 19-character codes, any code character other than letters, digits, - and _, extra
  // path, query or fragment, other or uppercase schemes and type letters, and empty codes.
  for (const auto& link : links) {
    EXPECT_FALSE(parse_app_link(link)) << link;
  }
}

TEST(NavigationScript, ReloadsOnlyWhenTheWholePageNameMatches) {
  // Setting href to the same page with only a new fragment does not reload it, so the script
  // reloads when already on that page. The slash in the match keeps a path ending in home.html
  // from matching me.html.
  EXPECT_EQ(navigation_script({"me", "CODE"}),
            "location.href = 'me.html#CODE'; "
            "if (location.pathname.endsWith('/me.html')) location.reload();");
  EXPECT_EQ(navigation_script({"home", "CODE"}),
            "location.href = 'home.html#CODE'; "
            "if (location.pathname.endsWith('/home.html')) location.reload();");
}

TEST(OpenLink, NavigatesThenPresentsTheWindowCentred) {
  FakePlatform platform;
  App app(platform);
  app.open_link("quibly://r/" + std::string(kCode));
  // Four steps in order: the navigation script, then centre, show and focus.
  ASSERT_EQ(platform.main_window->steps.size(), 4u);
  EXPECT_TRUE(platform.main_window->steps[0].starts_with("script location.href = 'me.html#"));
  EXPECT_THAT(
      std::vector(platform.main_window->steps.begin() + 1, platform.main_window->steps.end()),
      ElementsAre("centre", "show", "focus"));
}

TEST(OpenLink, TheLastOfSeveralLinksDecidesThePage) {
  FakePlatform platform;
  App app(platform);
  app.open_link("quibly://c/" + std::string(kCode));
  app.open_link("quibly://r/" + std::string(kCode));
  // Each link adds four steps, so step 4 is the second link's script, which goes to me.html.
  EXPECT_TRUE(platform.main_window->steps[4].starts_with("script location.href = 'me.html#"));
}

TEST(OpenLink, AMalformedLinkOrAMissingWindowChangesNothing) {
  FakePlatform platform;
  App app(platform);
  app.open_link("quibly://C/" + std::string(kCode));
  // A refused link neither runs a script nor shows the window.
  EXPECT_TRUE(platform.main_window->steps.empty());
  EXPECT_FALSE(platform.main_window->visible);

  FakePlatform windowless;
  // With the main window removed, open_link must do nothing.
  windowless.main_window.reset();
  App(windowless).open_link("quibly://c/" + std::string(kCode));  // nothing to crash on
}

}  // namespace
}  // namespace quibly::shell

namespace quibly::shell {
namespace {

// Random texts built from pieces of links and from characters that would matter inside the
// script: whatever parse_app_link accepts must be exactly a checked link, and the script made
// from it must hold no character that could leave its string.
TEST(ParseAppLink, RandomTextsNeverSmuggleAnythingIntoTheScript) {
  const std::vector<std::string> pieces = {"quibly://",
                                           "quibly:/",
                                           "c",
                                           "r",
                                           "C",
                                           "/",
                                           "//",
                                           "A",
                                           "z",
                                           "0",
                                           "-",
                                           "_",
                                           "'",
                                           "\"",
                                           "\\",
                                           ";",
                                           "=",
                                           ".",
                                           "%",
                                           "#",
                                           "?",
                                           " ",
                                           "\n",
                                           "\xe2\x80\xa8",
                                           "ABCDEFGHIJKLMNOPQRST",
                                           "me.html",
                                           ")",
                                           "`",
                                           "$"};
  // A fixed seed makes every run try the same texts.
  std::mt19937 random(20261216);
  std::size_t accepted = 0;
  for (int round = 0; round < 200'000; ++round) {
    std::string link;
    // Each text joins 0 to 11 random pieces, so empty, short and doubled-prefix links all occur.
    const int count = static_cast<int>(random() % 12);
    for (int i = 0; i < count; ++i) link += pieces[random() % pieces.size()];
    const auto parsed = parse_app_link(link);
    if (!parsed) continue;
    ++accepted;
    // Anything accepted must still meet the rules for a code: at least 20 characters drawn from
    // letters, digits, - and _.
    ASSERT_GE(parsed->code.size(), 20u) << link;
    ASSERT_TRUE(std::ranges::all_of(parsed->code, [](char c) {
      return std::isalnum(static_cast<unsigned char>(c)) || c == '-' || c == '_';
    })) << link;
    ASSERT_TRUE(parsed->page == "home" || parsed->page == "me") << link;
    const auto script = navigation_script(*parsed);
    // Exactly four quotes means the script's two string literals are intact and no quote came in
    // with the code.
    ASSERT_EQ(std::ranges::count(script, '\''), 4) << script;
    // The code must sit whole between the # and the next quote.
    const auto code_at = script.find('#') + 1;
    ASSERT_EQ(script.substr(code_at, script.find('\'', code_at) - code_at), parsed->code);
  }
  // The generator does reach accepted links, so the checks above ran.
  EXPECT_GT(accepted, 0u);
}

}  // namespace
}  // namespace quibly::shell
