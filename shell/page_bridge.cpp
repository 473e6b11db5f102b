#include "page_bridge.h"

#include <array>
#include <utility>

#include "app_origin.h"
#include "permissions.h"

namespace quibly::shell {
namespace {

using Operation = BridgeAnswer (PageBridge::*)(std::string_view, const nlohmann::json&);

}  // namespace

struct PageBridge::Operations {
  static constexpr std::array<std::pair<std::string_view, Operation>, 2> kTable{{
      {"window.hide", &PageBridge::hide_window},
      {"app.command", &PageBridge::run_command},
  }};
};

BridgeAnswer PageBridge::handle(std::string_view window_label, std::string_view page_address,
                                std::string_view message) {
  if (!is_app_page(page_address)) {
    return BridgeAnswer::failure("the shell answers only the app's own pages");
  }
  const auto request = nlohmann::json::parse(message, nullptr, false);
  if (!request.is_object() || !request.contains("op") || !request["op"].is_string()) {
    return BridgeAnswer::failure("a bridge message is an object with an operation name in op");
  }
  const auto& op = request["op"].get_ref<const std::string&>();
  if (!window_may(window_label, op)) {
    return BridgeAnswer::failure(op + " is not allowed in window " + std::string(window_label));
  }
  for (const auto& [name, operation] : Operations::kTable) {
    if (name == op) return (this->*operation)(window_label, request);
  }
  return BridgeAnswer::failure("unknown operation " + op);
}

BridgeAnswer PageBridge::hide_window(std::string_view window_label, const nlohmann::json&) {
  Window* window = platform_.find_window(window_label);
  if (window == nullptr || !window->hide()) return BridgeAnswer::failure("the window did not hide");
  return BridgeAnswer::success();
}

BridgeAnswer PageBridge::run_command(std::string_view, const nlohmann::json& request) {
  const auto name = request.find("name");
  if (name == request.end() || !name->is_string()) {
    return BridgeAnswer::failure("app.command needs the command's name");
  }
  const auto& command = name->get_ref<const std::string&>();
  if (!app_.run_command(command)) return BridgeAnswer::failure("unrecognised command " + command);
  return BridgeAnswer::success();
}

}  // namespace quibly::shell
