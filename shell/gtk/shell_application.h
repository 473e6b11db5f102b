#pragma once

#include <gtk/gtk.h>

#include <memory>
#include <optional>
#include <span>

#include "app.h"
#include "gtk/page_view.h"
#include "gtk/popover_window.h"
#include "gtk/status_notifier_item.h"
#include "page_bridge.h"
#include "platform.h"
#include "popover.h"
#include "served_table.h"
#include "tray_icon_switch.h"

namespace quibly::shell {

// The desktop shell on GTK: one instance per session (a second launch reopens the popover in
// the running one), window `main` with its page view, and the event loop.
class ShellApplication final : public Platform {
 public:
  explicit ShellApplication(std::span<const ServedFile> table);
  ShellApplication(const ShellApplication&) = delete;
  ShellApplication& operator=(const ShellApplication&) = delete;
  ~ShellApplication() override;

  // Runs until the app quits; answers the process's exit code.
  int run(int argc, char** argv);

  Window* find_window(std::string_view label) override;
  void use_accessory_policy() override;
  std::optional<std::string> create_tray() override;
  TrayIcon* find_tray_icon(std::string_view id) override;
  std::unique_ptr<SystemTrayIcon> make_system_tray_icon() override;
  void exit(int code) override;

 private:
  static void start(GApplication* application, gpointer self);
  static int command_line(GApplication* application, GApplicationCommandLine* command_line,
                          gpointer self);
  static gboolean focus_lost(GtkWidget* window, GdkEvent* event, gpointer self);
  void status_notifier_clicked(int x, int y);
  void system_tray_icon_clicked(GdkRectangle icon);

  // The wall clock in milliseconds since the epoch.
  struct SystemClock final : Clock {
    std::uint64_t now_ms() override;
  };

  std::span<const ServedFile> table_;
  GtkApplication* application_ = nullptr;
  App app_{*this};
  PageBridge bridge_{app_, *this};
  SystemClock clock_;
  Popover popover_{*this, clock_};
  std::unique_ptr<PageView> page_;
  std::unique_ptr<PopoverWindow> window_;
  std::unique_ptr<StatusNotifierItem> status_notifier_item_;
  std::unique_ptr<TrayIconSwitch> tray_;
  std::optional<int> exit_code_;
};

}  // namespace quibly::shell
