#include "app.h"

#include "app_identity.h"
#include "app_link.h"

namespace quibly::shell {

void App::set_up() {
  platform_.use_accessory_policy();
  present_centred();
}

void App::reopen() {
  present_centred();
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

bool App::run_command(std::string_view name) {
  if (name != kQuitCommand) return false;
  platform_.exit(0);
  return true;
}

}  // namespace quibly::shell
