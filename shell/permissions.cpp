#include "permissions.h"

#include <algorithm>
#include <array>

#include "app_identity.h"

namespace quibly::shell {
namespace {

// What the pages of window `main` may ask for.
constexpr std::array<std::string_view, 2> kMainWindowGrants{
    "window.hide",  // hide the window that shows the page
    "app.command",  // invoke one of the app's own page commands
};

}  // namespace

bool window_may(std::string_view window_label, std::string_view operation) {
  return window_label == kMainWindow &&
         std::ranges::find(kMainWindowGrants, operation) != kMainWindowGrants.end();
}

}  // namespace quibly::shell
