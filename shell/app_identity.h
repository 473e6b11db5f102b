#pragma once

#include <string_view>

namespace quibly::shell {

inline constexpr std::string_view kProductName = "Quibly";
inline constexpr std::string_view kVersion = "0.3.0";
inline constexpr std::string_view kBundleIdentifier = "app.quibly.menubar";

// Window `main`, the popover. Sizes are logical pixels.
inline constexpr std::string_view kMainWindow = "main";
inline constexpr std::string_view kStartPage = "home.html";
inline constexpr int kMainWindowWidth = 380;
inline constexpr int kMainWindowHeight = 620;

// The page command a page may invoke by name.
inline constexpr std::string_view kQuitCommand = "quit";

// The menu-bar icon and its menu of one item.
inline constexpr std::string_view kTrayIcon = "main";
inline constexpr std::string_view kQuitMenuItem = "quit";
inline constexpr std::string_view kQuitMenuText = "Quit Quibly";
inline constexpr std::string_view kStartTooltip = "Quibly";

}  // namespace quibly::shell
