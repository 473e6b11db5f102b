/*
 * Decodes PNG bytes into a caller-owned pixbuf through an incremental loader. Its size-prepared
 * signal flags pictures over 1024 pixels a side.
 */
#include "gtk/png_picture.h"

namespace quibly::shell {
namespace {

constexpr int kLargestPicture = 1024;

// A small PNG can claim a huge size: refuse it before its pixels are allocated.
void refuse_huge(GdkPixbufLoader* loader, int width, int height, gpointer too_large) {
  // The signal fires once the header gives the size. Shrinking the target to 1 × 1 keeps a 50000 ×
  // 10 claim from allocating its pixels, and the flag makes the result null.
  if (width <= kLargestPicture && height <= kLargestPicture) return;
  *static_cast<bool*>(too_large) = true;
  gdk_pixbuf_loader_set_size(loader, 1, 1);
}

}  // namespace

GdkPixbuf* pixbuf_from_png(std::span<const unsigned char> png) {
  GdkPixbufLoader* loader = gdk_pixbuf_loader_new_with_type("png", nullptr);
  bool too_large = false;
  g_signal_connect(loader, "size-prepared", G_CALLBACK(&refuse_huge), &too_large);
  const bool read = gdk_pixbuf_loader_write(loader, png.data(), png.size(), nullptr) &&
                    gdk_pixbuf_loader_close(loader, nullptr);
  // A failed write still needs the loader closed before it is released.
  if (!read) gdk_pixbuf_loader_close(loader, nullptr);
  GdkPixbuf* pixbuf = read && !too_large ? gdk_pixbuf_loader_get_pixbuf(loader) : nullptr;
  // The loader owns its pixbuf; the extra reference hands ownership to the caller before the
  // loader is released.
  if (pixbuf) g_object_ref(pixbuf);
  g_object_unref(loader);
  return pixbuf;
}

}  // namespace quibly::shell
