/*
 * Checks how the shell builds the addresses of its bundled pages. It also checks how it sorts any
 * address into one of three verdicts: load inside the window, hand to the browser, or refuse.
 */
#include "app_origin.h"

#include <gtest/gtest.h>

namespace quibly::shell {
namespace {

TEST(AppOrigin, PageAddressesResolveOnTheAppOrigin) {
  EXPECT_EQ(app_page_address("home.html"), "quibly-app://localhost/home.html");
}

TEST(AppOrigin, JudgesNavigations) {
  // Only the app scheme with the bare host localhost loads, with or without a path or fragment; a
  // port, user info or longer host is refused. Web schemes go to the browser in any letter case,
  // as HTTP shows. Everything else is refused, including the quibly link scheme and empty text.
  const struct {
    const char* address;
    NavigationVerdict verdict;
  } cases[] = {
      {"quibly-app://localhost/home.html", NavigationVerdict::load},
      {"quibly-app://localhost/me.html#abcdefghijklmnopqrstuvwxyz", NavigationVerdict::load},
      {"quibly-app://localhost", NavigationVerdict::load},
      {"https://quibly.app/c/abc", NavigationVerdict::open_in_browser},
      {"HTTP://127.0.0.1:8787/", NavigationVerdict::open_in_browser},
      {"quibly-app://localhost.evil.example/home.html", NavigationVerdict::refuse},
      {"quibly-app://localhost:8080/home.html", NavigationVerdict::refuse},
      {"quibly-app://localhost@evil.example/", NavigationVerdict::refuse},
      {"quibly://c/abcdefghijklmnopqrstuvwxyz", NavigationVerdict::refuse},
      {"file:///etc/passwd", NavigationVerdict::refuse},
      {"javascript:alert(1)", NavigationVerdict::refuse},
      {"about:blank", NavigationVerdict::refuse},
      {"httpx://example.com", NavigationVerdict::refuse},
      {"", NavigationVerdict::refuse},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(judge_navigation(c.address), c.verdict) << c.address;
  }
}

}  // namespace
}  // namespace quibly::shell
