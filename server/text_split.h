#pragma once

#include <string_view>
#include <vector>

namespace quibly {

// The pieces of a text between separators; empty pieces included, so "a,,b" gives three.
std::vector<std::string_view> split(std::string_view text, char separator);

}  // namespace quibly
