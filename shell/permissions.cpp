#include "permissions.h"

#include <algorithm>
#include <array>

#include "app_identity.h"

namespace quibly::shell {
namespace {

// What the pages of window `main` may ask for.
constexpr std::array<std::string_view, 6> kMainWindowGrants{
    "window.hide",       // hide the window that shows the page
    "app.command",       // invoke one of the app's own page commands
    "tray.find",         // find a menu-bar icon by its id
    "tray.set_picture",  // and set its picture, title and tooltip
    "tray.set_title",   "tray.set_tooltip",
};

}  // namespace

bool window_may(std::string_view window_label, std::string_view operation) {
  return window_label == kMainWindow &&
         std::ranges::find(kMainWindowGrants, operation) != kMainWindowGrants.end();
}

}  // namespace quibly::shell
