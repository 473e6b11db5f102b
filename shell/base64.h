#pragma once

#include <optional>
#include <string_view>
#include <vector>

namespace quibly::shell {

// Bytes from standard base64 (as a canvas's PNG data address carries it), padding optional;
// nothing for any other character or a length no encoder makes.
std::optional<std::vector<unsigned char>> decode_base64(std::string_view text);

}  // namespace quibly::shell
