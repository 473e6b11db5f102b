/*
 * Drives the shell from platform events. Start-up builds the tray and opens launch links, later
 * launches and links present window `main`, and both the quit menu item and the quit command end
 * the process with status 0. The results of window calls are not checked.
 */
#include "app.h"

#include "app_identity.h"
#include "app_link.h"

namespace quibly::shell {

std::optional<std::string> App::set_up(std::span<const std::string> launch_links) {
  platform_.use_accessory_policy();
  // A tray failure returns its cause before any link is opened or the window is shown.
  if (auto error = platform_.create_tray()) return error;
  for (const auto& link : launch_links) open_link(link);
  present_centred();
  return std::nullopt;
}

void App::launched_again(std::span<const std::string> links) {
  // With links, each open_link presents the window itself.
  if (links.empty()) present_centred();
  for (const auto& link : links) open_link(link);
}

void App::present_centred() {
  Window* window = platform_.find_window(kMainWindow);
  if (window == nullptr) return;
  window->centre();
  window->show();
  window->focus();
}

void App::open_link(std::string_view link) {
  const auto target = parse_app_link(link);
  if (!target) return;
  Window* window = platform_.find_window(kMainWindow);
  if (window == nullptr) return;
  window->evaluate_script(navigation_script(*target));
  present_centred();
}

void App::menu_chosen(std::string_view item_id) {
  if (item_id == kQuitMenuItem) platform_.exit(0);
}

bool App::run_command(std::string_view name) {
  if (name != kQuitCommand) return false;
  platform_.exit(0);
  return true;
}

}  // namespace quibly::shell
