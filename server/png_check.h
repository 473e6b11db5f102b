#pragma once

#include <string_view>

namespace quibly {

// Whether the bytes begin as a PNG file does: the signature, then a well-formed IHDR chunk with
// a picture of at least one pixel.
bool looks_like_png(std::string_view bytes);

}  // namespace quibly
