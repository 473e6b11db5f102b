/*
 * A GTK popup menu holding a single quit item; activating it calls the `chosen` callback with
 * kQuitMenuItem.
 */
#include "gtk/tray_menu.h"

#include "app_identity.h"

namespace quibly::shell {

TrayMenu::TrayMenu(std::function<void(const std::string& item_id)> chosen)
    : chosen_(std::move(chosen)), menu_(gtk_menu_new()) {
  const std::string label(kQuitMenuText);
  GtkWidget* quit = gtk_menu_item_new_with_label(label.c_str());
  // Swapped, so the lambda receives this TrayMenu as its only argument.
  g_signal_connect_swapped(
      quit, "activate",
      G_CALLBACK(+[](TrayMenu* menu) { menu->chosen_(std::string(kQuitMenuItem)); }), this);
  gtk_menu_shell_append(GTK_MENU_SHELL(menu_), quit);
  // Shows the item up front so the menu needs no further set-up at pop-up time.
  gtk_widget_show_all(menu_);
}

TrayMenu::~TrayMenu() {
  gtk_widget_destroy(menu_);
}

void TrayMenu::pop_up_under(GdkRectangle area) {
  // Anchored to the root window, the menu needs no pointer event to open.
  gtk_menu_popup_at_rect(GTK_MENU(menu_), gdk_get_default_root_window(), &area,
                         GDK_GRAVITY_SOUTH_WEST, GDK_GRAVITY_NORTH_WEST, nullptr);
}

}  // namespace quibly::shell
