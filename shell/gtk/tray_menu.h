#pragma once

#include <gtk/gtk.h>

#include <functional>
#include <string>

namespace quibly::shell {

// The menu-bar icon's menu as a GTK menu: "Quit Quibly".
class TrayMenu {
 public:
  explicit TrayMenu(std::function<void(const std::string& item_id)> chosen);
  TrayMenu(const TrayMenu&) = delete;
  TrayMenu& operator=(const TrayMenu&) = delete;
  ~TrayMenu();

  // Opens the menu under an area of the screen (logical pixels), or above it where the screen
  // ends below.
  void pop_up_under(GdkRectangle area);

 private:
  std::function<void(const std::string& item_id)> chosen_;
  GtkWidget* menu_;
};

}  // namespace quibly::shell
