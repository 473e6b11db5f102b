#pragma once

#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform.h"

namespace quibly::shell {

// Menu-bar icon `main` as pages and the app see it. It always lives on the bus as a
// StatusNotifierItem, which panels find through their StatusNotifierWatcher; while no watcher
// is on the bus, a system-tray icon stands in, made with the picture and tooltip set last and
// dropped once a watcher comes.
class TrayIconSwitch final : public TrayIcon {
 public:
  TrayIconSwitch(Platform& platform, TrayIcon& status_notifier_item)
      : platform_(platform), status_notifier_item_(status_notifier_item) {}

  // Whether a StatusNotifierWatcher owns its name on the bus, whenever the bus tells.
  void watcher_changed(bool present);

  bool set_picture(std::span<const unsigned char> png) override;
  // System trays show no text beside their icons: the title reaches the StatusNotifierItem only.
  bool set_title(std::string_view title) override;
  bool set_tooltip(std::string_view tooltip) override;

 private:
  Platform& platform_;
  TrayIcon& status_notifier_item_;
  std::unique_ptr<SystemTrayIcon> stand_in_;
  // What the StatusNotifierItem took last, for a stand-in made later.
  std::vector<unsigned char> picture_;
  std::string tooltip_;
};

}  // namespace quibly::shell
