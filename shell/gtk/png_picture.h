#pragma once

#include <gdk-pixbuf/gdk-pixbuf.h>

#include <span>

namespace quibly::shell {

// The picture held in PNG bytes, owned by the caller; nothing when the bytes are not a PNG or
// the picture is over 1024 pixels a side (a menu bar needs far fewer).
GdkPixbuf* pixbuf_from_png(std::span<const unsigned char> png);

}  // namespace quibly::shell
