#pragma once

#include <nlohmann/json.hpp>
#include <string>
#include <string_view>

#include "app.h"
#include "platform.h"

namespace quibly::shell {

// The answer to one bridge message: a value for the page's promise, or an error message
// that rejects it.
struct BridgeAnswer {
  bool ok = true;
  nlohmann::json value;
  std::string error;

  static BridgeAnswer success(nlohmann::json value = nullptr) {
    return {true, std::move(value), {}};
  }
  static BridgeAnswer failure(std::string message) { return {false, nullptr, std::move(message)}; }
};

// The shell side of the page bridge. A message is a JSON object naming an operation in `op`,
// with the operation's arguments beside it: {"op": "app.command", "name": "quit"}. The tray
// operations take the icon's `id`, and `png` (base64), `title` or `tooltip`.
// The message carries no origin, so the caller passes the address the window shows.
class PageBridge {
 public:
  PageBridge(App& app, Platform& platform) : app_(app), platform_(platform) {}

  BridgeAnswer handle(std::string_view window_label, std::string_view page_address,
                      std::string_view message);

 private:
  struct Operations;
  // Each operation gets the label of the asking window and the whole message.
  BridgeAnswer hide_window(std::string_view window_label, const nlohmann::json& message);
  BridgeAnswer run_command(std::string_view window_label, const nlohmann::json& message);
  BridgeAnswer find_tray_icon(std::string_view window_label, const nlohmann::json& message);
  BridgeAnswer set_tray_picture(std::string_view window_label, const nlohmann::json& message);
  BridgeAnswer set_tray_title(std::string_view window_label, const nlohmann::json& message);
  BridgeAnswer set_tray_tooltip(std::string_view window_label, const nlohmann::json& message);
  BridgeAnswer set_tray_text(const nlohmann::json& message, const char* name,
                             bool (TrayIcon::*set)(std::string_view));

  App& app_;
  Platform& platform_;
};

}  // namespace quibly::shell
