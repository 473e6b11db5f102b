#include "app.h"

#include "app_identity.h"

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

bool App::run_command(std::string_view name) {
  if (name != kQuitCommand) return false;
  platform_.exit(0);
  return true;
}

}  // namespace quibly::shell
