/*
 * Turns a page's JSON message into one shell operation and its answer. `handle` checks, in order,
 * that the page address is one of the app's pages, that the text parses to an object with a string
 * `op`, and that `window_may` grants that op to the asking window. It then finds the op in a fixed
 * table of member-function pointers and calls the entry with the window label and the parsed
 * request. Each operation reads and checks its own arguments with `text_argument` and reaches
 * windows and tray icons through `platform_` and `app_`. Title and tooltip share `set_tray_text`,
 * which takes the argument's name and the `TrayIcon` setter to call.
 */
#include "page_bridge.h"

#include <array>
#include <utility>

#include "app_origin.h"
#include "base64.h"
#include "permissions.h"

namespace quibly::shell {
namespace {

using Operation = BridgeAnswer (PageBridge::*)(std::string_view, const nlohmann::json&);

// Generous for a menu-bar picture, small enough that a page can't flood the shell.
constexpr std::size_t kLargestPictureBase64 = 1 << 20;
// Applied to title and tooltip as a byte count of the UTF-8 text, so text in multibyte characters
// reaches the limit with fewer characters.
constexpr std::size_t kLongestText = 1024;

// The text argument `name` of a message, or nothing when it is missing or not text.
const std::string* text_argument(const nlohmann::json& message, const char* name) {
  // On a value that is not an object, `find` gives `end()`, so this also answers nothing there.
  const auto found = message.find(name);
  // The pointer points into `message` and stays valid only while that JSON value lives.
  return found != message.end() && found->is_string() ? &found->get_ref<const std::string&>()
                                                      : nullptr;
}

}  // namespace

// Nested in `PageBridge` so that the table may take the addresses of the private operations.
struct PageBridge::Operations {
  // The names here are the op strings `handle` compares. `window_may` has already approved the
  // same string before the lookup runs.
  static constexpr std::array<std::pair<std::string_view, Operation>, 6> kTable{{
      {"window.hide", &PageBridge::hide_window},
      {"app.command", &PageBridge::run_command},
      {"tray.find", &PageBridge::find_tray_icon},
      {"tray.set_picture", &PageBridge::set_tray_picture},
      {"tray.set_title", &PageBridge::set_tray_title},
      {"tray.set_tooltip", &PageBridge::set_tray_tooltip},
  }};
};

BridgeAnswer PageBridge::handle(std::string_view window_label, std::string_view page_address,
                                std::string_view message) {
  // The origin is checked before anything is parsed, so a foreign page learns nothing about the
  // message format.
  if (!is_app_page(page_address)) {
    return BridgeAnswer::failure("the shell answers only the app's own pages");
  }
  // With no callback and exceptions off, bad JSON or bad UTF-8 gives a discarded value instead of
  // throwing.
  const auto request = nlohmann::json::parse(message, nullptr, false);
  if (request.is_discarded()) {
    return BridgeAnswer::failure("the bridge message is not valid JSON or not valid Unicode");
  }
  // `contains` must come before `request["op"]`: on a const JSON object, `operator[]` needs the
  // key to exist.
  if (!request.is_object() || !request.contains("op") || !request["op"].is_string()) {
    return BridgeAnswer::failure("a bridge message is an object with an operation name in op");
  }
  // `op` refers into `request`, which outlives every use below.
  const auto& op = request["op"].get_ref<const std::string&>();
  // The grants in permissions.cpp hold the same six names as the table. An op outside them is
  // refused here as not allowed, whatever the window.
  if (!window_may(window_label, op)) {
    return BridgeAnswer::failure(op + " is not allowed in window " + std::string(window_label));
  }
  for (const auto& [name, operation] : Operations::kTable) {
    // Calls the chosen member function on this bridge.
    if (name == op) return (this->*operation)(window_label, request);
  }
  return BridgeAnswer::failure("unknown operation " + op);
}

// Hides only the window that sent the message, looked up again by its label. A missing window
// counts as a failure.
BridgeAnswer PageBridge::hide_window(std::string_view window_label, const nlohmann::json&) {
  Window* window = platform_.find_window(window_label);
  if (window == nullptr || !window->hide()) return BridgeAnswer::failure("the window did not hide");
  return BridgeAnswer::success();
}

// `app_` decides which names are commands. A false answer is reported as an unrecognised command.
BridgeAnswer PageBridge::run_command(std::string_view, const nlohmann::json& request) {
  const auto* command = text_argument(request, "name");
  if (command == nullptr) return BridgeAnswer::failure("app.command needs the command's name");
  if (!app_.run_command(*command)) {
    return BridgeAnswer::failure("unrecognised command " + *command);
  }
  return BridgeAnswer::success();
}

// A missing icon is not an error: the promise resolves to null, and to the id when the icon
// exists, so a page tests presence by the value.
BridgeAnswer PageBridge::find_tray_icon(std::string_view, const nlohmann::json& request) {
  const auto* id = text_argument(request, "id");
  if (id == nullptr) return BridgeAnswer::failure("tray.find needs the icon's id");
  if (platform_.find_tray_icon(*id) == nullptr) return BridgeAnswer::success();
  return BridgeAnswer::success(*id);
}

// The size limit is checked before the icon lookup and the decoding, so an oversized picture is
// never decoded.
BridgeAnswer PageBridge::set_tray_picture(std::string_view, const nlohmann::json& request) {
  const auto* id = text_argument(request, "id");
  const auto* png = text_argument(request, "png");
  if (id == nullptr || png == nullptr) {
    return BridgeAnswer::failure("tray.set_picture needs the icon's id and the picture as base64");
  }
  // 1 << 20 is 1,048,576 base64 characters, which decode to at most 786,432 bytes.
  if (png->size() > kLargestPictureBase64) return BridgeAnswer::failure("the picture is too large");
  TrayIcon* icon = platform_.find_tray_icon(*id);
  if (icon == nullptr) return BridgeAnswer::failure("no menu-bar icon " + *id);
  // An empty result means the text is not valid base64.
  const auto bytes = decode_base64(*png);
  if (!bytes) return BridgeAnswer::failure("the picture is not base64");
  // The icon, not the bridge, decides whether the bytes form a usable PNG.
  if (!icon->set_picture(*bytes)) return BridgeAnswer::failure("the picture is not a usable PNG");
  return BridgeAnswer::success();
}

BridgeAnswer PageBridge::set_tray_title(std::string_view, const nlohmann::json& request) {
  return set_tray_text(request, "title", &TrayIcon::set_title);
}

BridgeAnswer PageBridge::set_tray_tooltip(std::string_view, const nlohmann::json& request) {
  return set_tray_text(request, "tooltip", &TrayIcon::set_tooltip);
}

// `set` is a pointer to a virtual member, so the call through it reaches the override of the
// actual icon, such as `TrayIconSwitch`.
BridgeAnswer PageBridge::set_tray_text(const nlohmann::json& request, const char* name,
                                       bool (TrayIcon::*set)(std::string_view)) {
  const auto* id = text_argument(request, "id");
  const auto* text = text_argument(request, name);
  if (id == nullptr || text == nullptr) {
    // For example, with `name` "title" the message reads "needs the icon's id and the title as
    // text".
    return BridgeAnswer::failure(std::string("needs the icon's id and the ") + name + " as text");
  }
  // Exactly 1024 bytes is accepted; 1025 bytes is refused before the icon is looked up.
  if (text->size() > kLongestText)
    return BridgeAnswer::failure(std::string("the ") + name + " is too long");
  TrayIcon* icon = platform_.find_tray_icon(*id);
  if (icon == nullptr) return BridgeAnswer::failure("no menu-bar icon " + *id);
  if (!(icon->*set)(*text))
    return BridgeAnswer::failure(std::string("the ") + name + " was not set");
  return BridgeAnswer::success();
}

}  // namespace quibly::shell
