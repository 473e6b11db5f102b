#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform.h"

namespace quibly::shell::testing {

// A window that records every step in order and fails the steps it is told to fail.
class FakeWindow final : public Window {
 public:
  std::vector<std::string> steps;
  std::vector<std::string> failing;  // names of steps that answer false
  bool visible = false;
  bool visibility_unreadable = false;
  std::optional<double> scale = 1.0;
  std::optional<PhysicalSize> size = PhysicalSize{380, 620};

  std::optional<bool> is_visible() override {
    return visibility_unreadable ? std::nullopt : std::optional(visible);
  }
  std::optional<double> scale_factor() override { return scale; }
  std::optional<PhysicalSize> outer_size() override { return size; }
  bool centre() override { return step("centre"); }
  // The && short-circuits, so a failing show leaves visible unchanged; hide clears visible only
  // when its step succeeds, and then still answers true.
  bool show() override { return step("show") && (visible = true); }
  bool hide() override { return step("hide") && !(visible = false); }
  bool move_to(PhysicalPoint point) override {
    return step("move " + std::to_string(point.x) + "," + std::to_string(point.y));
  }
  bool focus() override { return step("focus"); }
  bool evaluate_script(const std::string& script) override { return step("script " + script); }

 private:
  bool step(const std::string& name) {
    steps.push_back(name);
    for (const auto& f : failing) {
      // A failing entry matches by prefix, so move fails every move step whatever its coordinates.
      if (name.starts_with(f)) return false;
    }
    return true;
  }
};

class FakeTrayIcon final : public TrayIcon {
 public:
  std::vector<unsigned char> picture;
  std::string title;
  std::string tooltip;
  bool refuses_pictures = false;  // as a real icon refuses bytes that are no PNG

  bool set_picture(std::span<const unsigned char> png) override {
    if (refuses_pictures) return false;
    picture.assign(png.begin(), png.end());
    return true;
  }
  bool set_title(std::string_view text) override {
    title = text;
    return true;
  }
  bool set_tooltip(std::string_view text) override {
    tooltip = text;
    return true;
  }
};

// A system-tray icon that keeps the platform's pointer to it up to date while it lives.
class FakeSystemTrayIcon final : public SystemTrayIcon {
 public:
  std::vector<unsigned char> picture;
  std::string tooltip;

  // living_ refers to the platform's pointer, so the platform must outlive the icon; the
  // constructor points that pointer here and the destructor clears it.
  explicit FakeSystemTrayIcon(FakeSystemTrayIcon*& living) : living_(living) { living_ = this; }
  ~FakeSystemTrayIcon() override { living_ = nullptr; }

  bool set_picture(std::span<const unsigned char> png) override {
    picture.assign(png.begin(), png.end());
    return true;
  }
  bool set_tooltip(std::string_view text) override {
    tooltip = text;
    return true;
  }

 private:
  FakeSystemTrayIcon*& living_;
};

class FakePlatform final : public Platform {
 public:
  std::optional<std::string> tray_error;  // what create_tray answers
  std::optional<FakeTrayIcon> tray;
  std::optional<FakeWindow> main_window{std::in_place};
  bool accessory = false;
  std::optional<int> exit_code;
  std::vector<std::string> calls;  // platform-level calls, in order
  bool has_system_tray = true;     // false: the display offers no XEmbed tray
  int system_tray_icons_made = 0;
  FakeSystemTrayIcon* system_tray_icon = nullptr;  // the one alive

  Window* find_window(std::string_view label) override {
    // Any other label, or a reset main_window, answers null.
    return label == "main" && main_window ? &*main_window : nullptr;
  }
  void use_accessory_policy() override {
    accessory = true;
    calls.push_back("accessory");
  }
  std::optional<std::string> create_tray() override {
    calls.push_back("tray");
    // The tray exists only when no error is set, so find_tray_icon answers null after a failed
    // create_tray.
    if (!tray_error) tray.emplace();
    return tray_error;
  }
  TrayIcon* find_tray_icon(std::string_view id) override {
    return id == "main" && tray ? &*tray : nullptr;
  }
  std::unique_ptr<SystemTrayIcon> make_system_tray_icon() override {
    // Without a system tray nothing is made and the counter stays, so tests can tell a refusal
    // from a made icon.
    if (!has_system_tray) return nullptr;
    ++system_tray_icons_made;
    return std::make_unique<FakeSystemTrayIcon>(system_tray_icon);
  }
  void exit(int code) override {
    exit_code = code;
    calls.push_back("exit");
  }
};

}  // namespace quibly::shell::testing
