/*
 * Sorts the addresses a page tries to open: the app's own origin loads, http and https go to the
 * browser, and anything else is refused.
 */
#include "app_origin.h"

#include <algorithm>
#include <cctype>

namespace quibly::shell {
namespace {

bool starts_with_ignoring_case(std::string_view text, std::string_view prefix) {
  return text.size() >= prefix.size() &&
         std::equal(prefix.begin(), prefix.end(), text.begin(), [](char a, char b) {
           // The cast to unsigned char keeps tolower defined for bytes above 127.
           return std::tolower(static_cast<unsigned char>(a)) ==
                  std::tolower(static_cast<unsigned char>(b));
         });
}

}  // namespace

std::string app_page_address(std::string_view page) {
  std::string address(kPageOrigin);
  address += '/';
  address += page;
  return address;
}

bool is_app_page(std::string_view address) {
  if (!address.starts_with(kPageOrigin)) return false;
  const auto rest = address.substr(kPageOrigin.size());
  return rest.empty() || rest.front() == '/';
}

NavigationVerdict judge_navigation(std::string_view address) {
  if (is_app_page(address)) return NavigationVerdict::load;
  if (starts_with_ignoring_case(address, "https://") ||
      starts_with_ignoring_case(address, "http://")) {
    return NavigationVerdict::open_in_browser;
  }
  return NavigationVerdict::refuse;
}

}  // namespace quibly::shell
