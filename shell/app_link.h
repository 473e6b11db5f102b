#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace quibly::shell {

// A checked custom-scheme link: quibly://c/<code> opens the critter page, quibly://r/<code>
// the remote page.
struct AppLink {
  std::string page;  // "home" or "me"
  std::string code;  // only A-Z a-z 0-9 - _, at least 20 of them
};

// The link's page and critter code, or nothing for a link that must be dropped.
std::optional<AppLink> parse_app_link(std::string_view link);

// The script that points the window at the link's page, reloading it when it already shows
// that page (a new fragment alone would not make the page read the new code). The code is
// inserted as it is: parse_app_link lets through no character that could end the string.
std::string navigation_script(const AppLink& link);

}  // namespace quibly::shell
