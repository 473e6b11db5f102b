#pragma once

#include <string>
#include <string_view>

namespace quibly::shell {

// The pages are served under a scheme of the shell's own, never http or https.
inline constexpr std::string_view kPageScheme = "quibly-app";
inline constexpr std::string_view kPageOrigin = "quibly-app://localhost";

// The address of a page of the served table, such as "home.html".
std::string app_page_address(std::string_view page);

// True for an address on the app's own page origin.
bool is_app_page(std::string_view address);

enum class NavigationVerdict {
  load,             // one of our pages: load it in the window
  open_in_browser,  // a web address: the user's browser opens it, the window stays put
  refuse,           // anything else: nothing happens
};

NavigationVerdict judge_navigation(std::string_view address);

}  // namespace quibly::shell
