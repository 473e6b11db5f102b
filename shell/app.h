#pragma once

#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "platform.h"

namespace quibly::shell {

// The shell's behaviour above the platform: start-up, presenting the popover, page commands.
class App {
 public:
  explicit App(Platform& platform) : platform_(platform) {}

  // Runs once after window `main` exists and before the event loop delivers events, with the
  // links the app was launched with; the cause when the app can't be built.
  std::optional<std::string> set_up(std::span<const std::string> launch_links);
  // The app was launched again while it runs: with links, they open; without, the window is
  // presented again.
  void launched_again(std::span<const std::string> links);
  // Finds window `main`, centres, shows and focuses it; each step's failure is ignored.
  void present_centred();
  // Opens a custom-scheme link in window `main` and presents it; a malformed link is dropped
  // and changes nothing.
  void open_link(std::string_view link);
  // An item of the menu-bar icon's menu was chosen.
  void menu_chosen(std::string_view item_id);
  // Runs the page command with this name; false when the app has none by that name.
  bool run_command(std::string_view name);

 private:
  Platform& platform_;
};

}  // namespace quibly::shell
