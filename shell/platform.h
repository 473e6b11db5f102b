#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace quibly::shell {

struct PhysicalPoint {
  std::int32_t x = 0;
  std::int32_t y = 0;
};

struct PhysicalSize {
  std::uint32_t width = 0;
  std::uint32_t height = 0;
};

// One window of the desktop shell, found by its label. Queries answer nothing when they fail;
// steps answer false when they fail. The logic above decides which failures matter.
class Window {
 public:
  virtual ~Window() = default;

  virtual std::optional<bool> is_visible() = 0;
  // Physical pixels per logical point.
  virtual std::optional<double> scale_factor() = 0;
  virtual std::optional<PhysicalSize> outer_size() = 0;

  virtual bool centre() = 0;
  virtual bool show() = 0;
  virtual bool hide() = 0;
  // Puts the window's outer top-left corner at a point in physical screen pixels.
  virtual bool move_to(PhysicalPoint point) = 0;
  virtual bool focus() = 0;

  // Runs a script in the page the window shows; its result is not awaited.
  virtual bool evaluate_script(const std::string& script) = 0;
};

// The menu-bar icon. Setters answer false when they fail.
class TrayIcon {
 public:
  virtual ~TrayIcon() = default;

  virtual bool set_picture(std::span<const unsigned char> png) = 0;
  // Text beside the picture; an empty text removes it.
  virtual bool set_title(std::string_view title) = 0;
  virtual bool set_tooltip(std::string_view tooltip) = 0;
};

// The menu-bar icon docked in an X11 system tray over XEmbed, for panels that have a tray but
// no StatusNotifierWatcher. Such trays show a picture and a tooltip, no text beside the icon.
// Setters answer false when they fail.
class SystemTrayIcon {
 public:
  virtual ~SystemTrayIcon() = default;

  virtual bool set_picture(std::span<const unsigned char> png) = 0;
  virtual bool set_tooltip(std::string_view tooltip) = 0;
};

// The operating system as the shell's logic sees it. Everything here runs on the event-loop
// thread.
class Platform {
 public:
  virtual ~Platform() = default;

  virtual Window* find_window(std::string_view label) = 0;
  // No dock or task-bar entry and no menu bar of the app's own.
  virtual void use_accessory_policy() = 0;
  // Creates the menu ("Quit Quibly") and the menu-bar icon `main` with the app's picture and
  // tooltip; the cause when either can't be made.
  virtual std::optional<std::string> create_tray() = 0;
  virtual TrayIcon* find_tray_icon(std::string_view id) = 0;
  // A system-tray icon with the same menu and clicks as icon `main`, docked in the desktop's
  // tray now or as soon as one appears, and undocked when destroyed; nothing on a display
  // without XEmbed trays.
  virtual std::unique_ptr<SystemTrayIcon> make_system_tray_icon() = 0;
  // Ends the event loop; the process then exits with the code.
  virtual void exit(int code) = 0;
};

}  // namespace quibly::shell
