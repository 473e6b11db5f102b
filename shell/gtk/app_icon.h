#pragma once

#include <vector>

namespace quibly::shell {

// The app's own 32 × 32 picture, a critter's face, as PNG bytes: the first picture of the
// menu-bar icon and the windows' default icon.
std::vector<unsigned char> app_icon_png();

}  // namespace quibly::shell
