/*
 * Shows the menu-bar icon through a GtkStatusIcon on X11 displays only. make() returns nothing
 * elsewhere. Left clicks are passed out with the icon's laid-out rectangle, and right clicks open
 * a TrayMenu under that rectangle. A TrayMenu choice goes straight to Handlers::menu_chosen.
 */
#include "gtk/xembed_tray_icon.h"

#ifdef GDK_WINDOWING_X11
#include <gdk/gdkx.h>
#endif

#include "app_identity.h"
#include "gtk/png_picture.h"

// GtkStatusIcon is deprecated in GTK 3, yet it is how GTK speaks XEmbed to system trays.
G_GNUC_BEGIN_IGNORE_DEPRECATIONS

namespace quibly::shell {

// Both checks are needed: the build must have X11 support and the running display must be X11. In
// every other case the result is null.
std::unique_ptr<XEmbedTrayIcon> XEmbedTrayIcon::make(Handlers handlers) {
#ifdef GDK_WINDOWING_X11
  if (GDK_IS_X11_DISPLAY(gdk_display_get_default())) {
    return std::unique_ptr<XEmbedTrayIcon>(new XEmbedTrayIcon(std::move(handlers)));
  }
#endif
  (void)handlers;
  return nullptr;
}

// menu_ is built from handlers_ after the move, which relies on handlers_ being declared first.
XEmbedTrayIcon::XEmbedTrayIcon(Handlers handlers)
    : handlers_(std::move(handlers)),
      menu_(handlers_.menu_chosen),
      status_icon_(gtk_status_icon_new()) {
  // The tray's window for screen readers, named apart from the popover window "Quibly".
  const std::string title = std::string(kProductName) + " menu-bar icon";
  gtk_status_icon_set_title(status_icon_, title.c_str());
  g_signal_connect(status_icon_, "activate", G_CALLBACK(&XEmbedTrayIcon::activated), this);
  g_signal_connect(status_icon_, "popup-menu", G_CALLBACK(&XEmbedTrayIcon::menu_requested), this);
}

XEmbedTrayIcon::~XEmbedTrayIcon() {
  // Disconnects first so no signal can reach this object while the status icon is released.
  g_signal_handlers_disconnect_by_data(status_icon_, this);
  g_object_unref(status_icon_);
}

bool XEmbedTrayIcon::set_picture(std::span<const unsigned char> png) {
  GdkPixbuf* pixbuf = pixbuf_from_png(png);
  if (pixbuf == nullptr) return false;
  // The icon scales the picture down to the tray's size.
  gtk_status_icon_set_from_pixbuf(status_icon_, pixbuf);
  g_object_unref(pixbuf);
  return true;
}

bool XEmbedTrayIcon::set_tooltip(std::string_view tooltip) {
  const std::string text(tooltip);
  gtk_status_icon_set_tooltip_text(status_icon_, text.c_str());
  return true;
}

std::optional<GdkRectangle> XEmbedTrayIcon::rectangle() const {
  GdkRectangle area{};
  // Fails while the icon is not docked in a tray, so both click handlers below ignore clicks they
  // cannot place.
  if (!gtk_status_icon_get_geometry(status_icon_, nullptr, &area, nullptr)) return std::nullopt;
  return area;
}

void XEmbedTrayIcon::activated(GtkStatusIcon*, gpointer self) {
  auto* icon = static_cast<XEmbedTrayIcon*>(self);
  if (const auto area = icon->rectangle()) icon->handlers_.activated(*area);
}

void XEmbedTrayIcon::menu_requested(GtkStatusIcon*, guint, guint, gpointer self) {
  // The button and time are unused; the menu is placed from the icon's rectangle alone.
  auto* icon = static_cast<XEmbedTrayIcon*>(self);
  if (const auto area = icon->rectangle()) icon->menu_.pop_up_under(*area);
}

}  // namespace quibly::shell

G_GNUC_END_IGNORE_DEPRECATIONS
