#include "tray_icon_switch.h"

namespace quibly::shell {

void TrayIconSwitch::watcher_changed(bool present) {
  if (present) {
    stand_in_.reset();
    return;
  }
  if (stand_in_) return;
  stand_in_ = platform_.make_system_tray_icon();
  if (!stand_in_) return;
  if (!picture_.empty()) stand_in_->set_picture(picture_);
  stand_in_->set_tooltip(tooltip_);
}

bool TrayIconSwitch::set_picture(std::span<const unsigned char> png) {
  // The StatusNotifierItem refuses what is not a picture, so both icons keep the old one.
  if (!status_notifier_item_.set_picture(png)) return false;
  picture_.assign(png.begin(), png.end());
  return !stand_in_ || stand_in_->set_picture(png);
}

bool TrayIconSwitch::set_title(std::string_view title) {
  return status_notifier_item_.set_title(title);
}

bool TrayIconSwitch::set_tooltip(std::string_view tooltip) {
  if (!status_notifier_item_.set_tooltip(tooltip)) return false;
  tooltip_ = tooltip;
  return !stand_in_ || stand_in_->set_tooltip(tooltip);
}

}  // namespace quibly::shell
