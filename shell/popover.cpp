/*
 * Shows and hides window `main` as a popover. A left-button release on the icon toggles it, and
 * focus loss hides it and records the time. A click within `kDebounceMs` of that recorded hide is
 * ignored. Placement uses the window's scale and outer size, or the fallback point sizes scaled.
 */
#include "popover.h"

#include "app_identity.h"

namespace quibly::shell {

void Popover::on_icon_click(const IconClick& click) {
  // A press, and any other button, does nothing, so one click toggles only once.
  if (click.button != MouseButton::left || click.state != ButtonState::up) return;
  Window* window = platform_.find_window(kMainWindow);
  if (window == nullptr) return;
  // A visibility that cannot be read is treated as hidden.
  if (window->is_visible().value_or(false)) {
    window->hide();
    return;
  }
  // Unsigned and wrapping: a clock set back before the last hide gives a huge difference.
  if (clock_.now_ms() - hidden_at_ < kDebounceMs) return;

  const double scale = window->scale_factor().value_or(1.0);
  const auto size = window->outer_size();
  // The fallback sizes are in points; at scale 2 they become 760 by 1240 pixels.
  const double width = size ? size->width : kFallbackWidthPoints * scale;
  const double height = size ? size->height : kFallbackHeightPoints * scale;
  const Point corner = click.panel_at_bottom ? position_above_icon(click.icon, scale, width, height)
                                             : position_under_icon(click.icon, scale, width);
  window->move_to({corner.x, corner.y});
  window->show();
  window->focus();
}

void Popover::on_focus_lost(std::string_view window_label) {
  hidden_at_ = clock_.now_ms();
  if (Window* window = platform_.find_window(window_label)) window->hide();
}

}  // namespace quibly::shell
