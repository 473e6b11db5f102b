#pragma once

#include <optional>
#include <string_view>

namespace quibly {

// The content type a file of the web/ folder is served with, from its path relative to that
// folder ("home.html", "assets/critters"). Scripts and style sheets without an extension are
// named one by one. Nothing for a file of an unknown kind.
std::optional<std::string_view> web_content_type(std::string_view relative_path);

}  // namespace quibly
