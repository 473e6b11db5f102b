#pragma once

#include <string_view>

namespace quibly::shell {

// Whether pages in the window with this label may use the bridge operation. Showing,
// focusing, moving, resizing and closing windows are never granted: only the shell's own
// code does those.
bool window_may(std::string_view window_label, std::string_view operation);

}  // namespace quibly::shell
