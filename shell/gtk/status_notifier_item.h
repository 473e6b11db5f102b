#pragma once

#include <gtk/gtk.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "gtk/tray_menu.h"
#include "platform.h"

namespace quibly::shell {

// The menu-bar icon on Linux: a StatusNotifierItem on the session bus, with its menu offered
// both as a com.canonical.dbusmenu object (what most panels use) and through ContextMenu.
// The panel's StatusNotifierWatcher learns of it whenever it appears on the bus.
class StatusNotifierItem final : public TrayIcon {
 public:
  struct Handlers {
    std::function<void(int x, int y)> activated;  // primary (left) click at a screen point
    std::function<void(const std::string& item_id)> menu_chosen;
    // Whether a StatusNotifierWatcher is on the bus: told once it is known, then on each change.
    std::function<void(bool present)> watcher_changed;
  };

  StatusNotifierItem(GDBusConnection* bus, Handlers handlers);
  StatusNotifierItem(const StatusNotifierItem&) = delete;
  StatusNotifierItem& operator=(const StatusNotifierItem&) = delete;
  ~StatusNotifierItem() override;

  // Puts the icon and its menu on the bus; false when the bus refuses.
  bool publish(std::string* error);

  bool set_picture(std::span<const unsigned char> png) override;
  bool set_title(std::string_view title) override;
  bool set_tooltip(std::string_view tooltip) override;

 private:
  static void item_method(GDBusConnection*, const char* sender, const char* path,
                          const char* interface, const char* method, GVariant* parameters,
                          GDBusMethodInvocation* invocation, gpointer self);
  static GVariant* item_property(GDBusConnection*, const char* sender, const char* path,
                                 const char* interface, const char* property, GError** error,
                                 gpointer self);
  static void menu_method(GDBusConnection*, const char* sender, const char* path,
                          const char* interface, const char* method, GVariant* parameters,
                          GDBusMethodInvocation* invocation, gpointer self);
  static GVariant* menu_property(GDBusConnection*, const char* sender, const char* path,
                                 const char* interface, const char* property, GError** error,
                                 gpointer self);
  static void watcher_appeared(GDBusConnection* bus, const char* name, const char* owner,
                               gpointer self);
  static void watcher_vanished(GDBusConnection* bus, const char* name, gpointer self);

  GVariant* pixmaps() const;
  void emit(const char* signal, GVariant* parameters);

  GDBusConnection* bus_;
  Handlers handlers_;
  std::string bus_name_;
  guint item_registration_ = 0;
  guint menu_registration_ = 0;
  guint name_owner_ = 0;
  guint watcher_watch_ = 0;
  // ARGB32 in network byte order, as the protocol wants it.
  int picture_width_ = 0;
  int picture_height_ = 0;
  std::vector<std::uint8_t> picture_argb_;
  std::string title_;
  std::string tooltip_;
  TrayMenu popup_menu_;
};

}  // namespace quibly::shell
