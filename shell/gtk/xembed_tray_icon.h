#pragma once

#include <gtk/gtk.h>

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "gtk/tray_menu.h"
#include "platform.h"

namespace quibly::shell {

// The menu-bar icon in an X11 system tray (GtkStatusIcon, which speaks XEmbed): it docks in
// the tray as soon as there is one and undocks when destroyed. A left click activates it, a
// right click opens the menu.
class XEmbedTrayIcon final : public SystemTrayIcon {
 public:
  struct Handlers {
    // A left click, with the icon's rectangle in logical screen pixels.
    std::function<void(GdkRectangle icon)> activated;
    std::function<void(const std::string& item_id)> menu_chosen;
  };

  // Nothing on a display that has no XEmbed trays (Wayland).
  static std::unique_ptr<XEmbedTrayIcon> make(Handlers handlers);

  XEmbedTrayIcon(const XEmbedTrayIcon&) = delete;
  XEmbedTrayIcon& operator=(const XEmbedTrayIcon&) = delete;
  ~XEmbedTrayIcon() override;

  bool set_picture(std::span<const unsigned char> png) override;
  bool set_tooltip(std::string_view tooltip) override;

 private:
  explicit XEmbedTrayIcon(Handlers handlers);

  static void activated(GtkStatusIcon* status_icon, gpointer self);
  static void menu_requested(GtkStatusIcon* status_icon, guint button, guint time, gpointer self);
  // Where the tray laid the icon out; nothing before it is docked.
  std::optional<GdkRectangle> rectangle() const;

  Handlers handlers_;
  TrayMenu menu_;
  GtkStatusIcon* status_icon_;
};

}  // namespace quibly::shell
