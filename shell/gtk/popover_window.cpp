/*
 * Implements the platform window for GTK as the undecorated, fixed-size popover that holds the
 * page view. Size and position calls convert between GTK's logical pixels and the interface's
 * physical pixels by the widget's scale factor. Script calls go to the page view, which queues
 * them during a load. Every action except centre always reports success.
 */
#include "gtk/popover_window.h"

#ifdef GDK_WINDOWING_X11
#include <gdk/gdkx.h>
#endif

#include <string>

#include "app_identity.h"
#include "placement.h"

namespace quibly::shell {
namespace {

GdkMonitor* monitor_of(GtkWindow* window) {
  GdkDisplay* display = gtk_widget_get_display(GTK_WIDGET(window));
  GdkWindow* surface = gtk_widget_get_window(GTK_WIDGET(window));
  // An unrealized window has no surface yet, so the primary monitor stands in, and failing that
  // the first one. If none is found, centre gives up.
  GdkMonitor* monitor = surface ? gdk_display_get_monitor_at_window(display, surface)
                                : gdk_display_get_primary_monitor(display);
  return monitor ? monitor : gdk_display_get_monitor(display, 0);
}

// A real time stamp lets the window manager give the focus to a window shown without a click
// (a launch, a second launch, a link).
guint32 focus_time(GtkWindow* window) {
#ifdef GDK_WINDOWING_X11
  GdkWindow* surface = gtk_widget_get_window(GTK_WIDGET(window));
  // Under X11 the server's current time is used; other backends get GDK_CURRENT_TIME.
  if (surface && GDK_IS_X11_WINDOW(surface)) return gdk_x11_get_server_time(surface);
#endif
  (void)window;
  return GDK_CURRENT_TIME;
}

}  // namespace

PopoverWindow::PopoverWindow(GtkApplication* application, PageView& page)
    : window_(GTK_WINDOW(gtk_application_window_new(application))), page_(page) {
  const std::string title(kProductName);
  gtk_window_set_title(window_, title.c_str());
  gtk_window_set_default_size(window_, kMainWindowWidth, kMainWindowHeight);
  // A size request equal to the default size, with resizing off, pins the window at 380 × 620
  // logical pixels.
  gtk_widget_set_size_request(GTK_WIDGET(window_), kMainWindowWidth, kMainWindowHeight);
  gtk_window_set_resizable(window_, FALSE);
  gtk_window_set_decorated(window_, FALSE);
  gtk_window_set_keep_above(window_, TRUE);
  gtk_window_set_skip_taskbar_hint(window_, TRUE);
  gtk_window_set_focus_on_map(window_, TRUE);
  gtk_container_add(GTK_CONTAINER(window_), page.widget());
  gtk_widget_show(page.widget());
  // The shell hides and shows the window; closing it would end the popover for good.
  g_signal_connect(window_, "delete-event", G_CALLBACK(gtk_widget_hide_on_delete), nullptr);
}

PopoverWindow::~PopoverWindow() {
  gtk_widget_destroy(GTK_WIDGET(window_));
}

std::optional<bool> PopoverWindow::is_visible() {
  return gtk_widget_get_visible(GTK_WIDGET(window_)) != FALSE;
}

std::optional<double> PopoverWindow::scale_factor() {
  return gtk_widget_get_scale_factor(GTK_WIDGET(window_));
}

std::optional<PhysicalSize> PopoverWindow::outer_size() {
  int width = 0;
  int height = 0;
  gtk_window_get_size(window_, &width, &height);
  const int scale = gtk_widget_get_scale_factor(GTK_WIDGET(window_));
  // Before GTK knows a size the answer is nothing; otherwise 380 × 620 at scale 2 gives 760 ×
  // 1240.
  if (width <= 0 || height <= 0) return std::nullopt;
  return PhysicalSize{static_cast<std::uint32_t>(width * scale),
                      static_cast<std::uint32_t>(height * scale)};
}

bool PopoverWindow::centre() {
  GdkMonitor* monitor = monitor_of(window_);
  if (monitor == nullptr) return false;
  GdkRectangle area;
  gdk_monitor_get_workarea(monitor, &area);
  int width = 0;
  int height = 0;
  gtk_window_get_size(window_, &width, &height);
  // The work area leaves out panels, so the window is centred in the usable space.
  const Point corner = centred_in({area.x, area.y, area.width, area.height}, width, height);
  gtk_window_move(window_, corner.x, corner.y);
  return true;
}

bool PopoverWindow::show() {
  gtk_widget_show(GTK_WIDGET(window_));
  return true;
}

bool PopoverWindow::hide() {
  gtk_widget_hide(GTK_WIDGET(window_));
  return true;
}

bool PopoverWindow::move_to(PhysicalPoint point) {
  // GTK places windows in logical pixels.
  const int scale = gtk_widget_get_scale_factor(GTK_WIDGET(window_));
  // This is integer division: (1521, 41) at scale 2 lands at (760, 20).
  gtk_window_move(window_, point.x / scale, point.y / scale);
  return true;
}

bool PopoverWindow::focus() {
  gtk_window_present_with_time(window_, focus_time(window_));
  return true;
}

bool PopoverWindow::evaluate_script(const std::string& script) {
  page_.evaluate(script);
  return true;
}

}  // namespace quibly::shell
