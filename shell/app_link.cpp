/*
 * Parses custom-scheme links into a page and a code, and builds the script that sends window
 * `main` there. The character check in parsing is what lets the script embed the code unescaped.
 */
#include "app_link.h"

#include <algorithm>

namespace quibly::shell {
namespace {

constexpr std::string_view kPrefix = "quibly://";
constexpr std::size_t kShortestCode = 20;

bool code_character(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' ||
         c == '_';
}

}  // namespace

std::optional<AppLink> parse_app_link(std::string_view link) {
  while (link.starts_with(kPrefix)) link.remove_prefix(kPrefix.size());
  while (link.ends_with('/')) link.remove_suffix(1);
  const auto slash = link.find('/');
  if (slash == std::string_view::npos) return std::nullopt;
  const auto kind = link.substr(0, slash);
  const auto code = link.substr(slash + 1);
  if (kind != "c" && kind != "r") return std::nullopt;
  // A further slash in the code fails code_character, so only a single segment passes.
  if (code.size() < kShortestCode || !std::ranges::all_of(code, code_character)) {
    return std::nullopt;
  }
  return AppLink{kind == "c" ? "home" : "me", std::string(code)};
}

std::string navigation_script(const AppLink& link) {
  const std::string page = link.page + ".html";
  // The whole last path segment must match: "/home.html" also ends with "me.html".
  return "location.href = '" + page + "#" + link.code + "'; if (location.pathname.endsWith('/" +
         page + "')) location.reload();";
}

}  // namespace quibly::shell
