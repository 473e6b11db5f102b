#pragma once

#include <cstdint>
#include <string_view>

#include "placement.h"
#include "platform.h"

namespace quibly::shell {

// Milliseconds since the Unix epoch by the wall clock; 0 before the epoch.
class Clock {
 public:
  virtual ~Clock() = default;
  virtual std::uint64_t now_ms() = 0;
};

enum class MouseButton { left, right, middle };
enum class ButtonState { down, up };

struct IconClick {
  MouseButton button = MouseButton::left;
  ButtonState state = ButtonState::up;
  IconRect icon;
  bool panel_at_bottom = false;  // open above the icon rather than past the screen's edge
};

// Window `main` as a popover under the menu-bar icon: a left click toggles it, and it hides as
// soon as it loses the focus. A click that comes right after such a hide (the click on the
// icon is what took the focus away) leaves it hidden.
class Popover {
 public:
  static constexpr std::uint64_t kDebounceMs = 300;
  static constexpr double kFallbackWidthPoints = 380;
  static constexpr double kFallbackHeightPoints = 620;

  Popover(Platform& platform, Clock& clock) : platform_(platform), clock_(clock) {}

  void on_icon_click(const IconClick& click);
  void on_focus_lost(std::string_view window_label);

 private:
  Platform& platform_;
  Clock& clock_;
  std::uint64_t hidden_at_ = 0;  // when the window last hid on focus loss
};

}  // namespace quibly::shell
