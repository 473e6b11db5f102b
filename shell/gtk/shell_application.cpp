#include "gtk/shell_application.h"

#include <algorithm>
#include <chrono>
#include <iostream>
#include <string>
#include <utility>
#include <vector>

#include "app_identity.h"
#include "gtk/app_icon.h"
#include "gtk/xembed_tray_icon.h"

namespace quibly::shell {

ShellApplication::ShellApplication(std::span<const ServedFile> table) : table_(table) {}

ShellApplication::~ShellApplication() {
  tray_.reset();
  status_notifier_item_.reset();
  window_.reset();
  page_.reset();
  if (application_) g_object_unref(application_);
}

int ShellApplication::run(int argc, char** argv) {
  if (!gtk_init_check(&argc, &argv)) {
    std::cerr << "error while building Quibly: cannot open the display\n";
    return 1;
  }
  const std::string id(kBundleIdentifier);
  application_ = gtk_application_new(id.c_str(), G_APPLICATION_HANDLES_COMMAND_LINE);
  g_signal_connect(application_, "startup", G_CALLBACK(&ShellApplication::start), this);
  g_signal_connect(application_, "command-line", G_CALLBACK(&ShellApplication::command_line), this);
  const int status = g_application_run(G_APPLICATION(application_), argc, argv);
  return exit_code_.value_or(status);
}

// Runs in the first instance only: builds window `main` hidden on the start page.
void ShellApplication::start(GApplication* application, gpointer self) {
  auto* shell = static_cast<ShellApplication*>(self);
  shell->page_ = std::make_unique<PageView>(
      shell->table_, [shell](std::string_view address, std::string_view message) {
        return shell->bridge_.handle(kMainWindow, address, message);
      });
  shell->window_ = std::make_unique<PopoverWindow>(GTK_APPLICATION(application), *shell->page_);
  shell->page_->load(kStartPage);
  g_signal_connect(shell->window_->gtk_window(), "focus-out-event",
                   G_CALLBACK(&ShellApplication::focus_lost), shell);
  // A tray app keeps running while its only window is hidden.
  g_application_hold(application);
}

// Every launch arrives here in the first instance, its own first: that one runs the set-up
// step with the links it was started with; a later one hands over its links, or asks for the
// window again. Arguments are links only (the desktop file passes the clicked link).
int ShellApplication::command_line(GApplication*, GApplicationCommandLine* command_line,
                                   gpointer self) {
  auto* shell = static_cast<ShellApplication*>(self);
  int argc = 0;
  gchar** argv = g_application_command_line_get_arguments(command_line, &argc);
  const std::vector<std::string> links(argv + std::min(argc, 1), argv + argc);
  g_strfreev(argv);
  if (g_application_command_line_get_is_remote(command_line)) {
    shell->app_.launched_again(links);
    return 0;
  }
  if (auto error = shell->app_.set_up(links)) {
    std::cerr << "error while building Quibly: " << *error << '\n';
    shell->exit(1);
  }
  return 0;
}

// A window loses the focus when it hides too: only a shown window losing it counts.
gboolean ShellApplication::focus_lost(GtkWidget* window, GdkEvent*, gpointer self) {
  if (gtk_widget_get_visible(window)) {
    static_cast<ShellApplication*>(self)->popover_.on_focus_lost(kMainWindow);
  }
  return FALSE;
}

namespace {

// The monitor's geometry and work area around a point; a zero-sized rectangle at the point
// for both when no monitor has it.
std::pair<Rect, Rect> monitor_at(int x, int y) {
  GdkMonitor* monitor = gdk_display_get_monitor_at_point(gdk_display_get_default(), x, y);
  GdkRectangle geometry{x, y, 0, 0};
  GdkRectangle work_area = geometry;
  if (monitor) {
    gdk_monitor_get_geometry(monitor, &geometry);
    gdk_monitor_get_workarea(monitor, &work_area);
  }
  return {{geometry.x, geometry.y, geometry.width, geometry.height},
          {work_area.x, work_area.y, work_area.width, work_area.height}};
}

}  // namespace

// A StatusNotifierItem click names a point: the icon is found from the panel on that monitor.
void ShellApplication::status_notifier_clicked(int x, int y) {
  const auto [monitor, work_area] = monitor_at(x, y);
  const auto found = icon_at_click({x, y}, monitor, work_area);
  popover_.on_icon_click({MouseButton::left, ButtonState::up, found.icon, found.panel_at_bottom});
}

// A system tray lays its icons out itself, so the icon's rectangle is known.
void ShellApplication::system_tray_icon_clicked(GdkRectangle icon) {
  const auto monitor = monitor_at(icon.x + icon.width / 2, icon.y + icon.height / 2).first;
  const auto found = icon_in_tray({icon.x, icon.y, icon.width, icon.height}, monitor);
  popover_.on_icon_click({MouseButton::left, ButtonState::up, found.icon, found.panel_at_bottom});
}

std::uint64_t ShellApplication::SystemClock::now_ms() {
  const auto since_epoch = std::chrono::system_clock::now().time_since_epoch();
  const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(since_epoch).count();
  return ms < 0 ? 0 : static_cast<std::uint64_t>(ms);
}

Window* ShellApplication::find_window(std::string_view label) {
  return label == kMainWindow ? window_.get() : nullptr;
}

void ShellApplication::use_accessory_policy() {
  if (window_) gtk_window_set_skip_pager_hint(window_->gtk_window(), TRUE);
}

std::optional<std::string> ShellApplication::create_tray() {
  GDBusConnection* bus = g_application_get_dbus_connection(G_APPLICATION(application_));
  if (bus == nullptr) return "no D-Bus session bus for the menu-bar icon";
  status_notifier_item_ = std::make_unique<StatusNotifierItem>(
      bus, StatusNotifierItem::Handlers{
               [this](int x, int y) { status_notifier_clicked(x, y); },
               [this](const std::string& item) { app_.menu_chosen(item); },
               [this](bool present) { tray_->watcher_changed(present); },
           });
  tray_ = std::make_unique<TrayIconSwitch>(*this, *status_notifier_item_);
  std::string error;
  if (!status_notifier_item_->publish(&error)) {
    tray_.reset();
    status_notifier_item_.reset();
    return error;
  }
  const auto icon = app_icon_png();
  tray_->set_picture(icon);
  tray_->set_tooltip(kStartTooltip);
  return std::nullopt;
}

TrayIcon* ShellApplication::find_tray_icon(std::string_view id) {
  return id == kTrayIcon ? tray_.get() : nullptr;
}

std::unique_ptr<SystemTrayIcon> ShellApplication::make_system_tray_icon() {
  return XEmbedTrayIcon::make({
      [this](GdkRectangle icon) { system_tray_icon_clicked(icon); },
      [this](const std::string& item) { app_.menu_chosen(item); },
  });
}

void ShellApplication::exit(int code) {
  exit_code_ = code;
  g_application_quit(G_APPLICATION(application_));
}

}  // namespace quibly::shell
