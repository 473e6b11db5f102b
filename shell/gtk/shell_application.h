#pragma once

#include <gtk/gtk.h>

#include <memory>
#include <optional>
#include <span>

#include "app.h"
#include "gtk/page_view.h"
#include "gtk/popover_window.h"
#include "page_bridge.h"
#include "platform.h"
#include "served_table.h"

namespace quibly::shell {

// The desktop shell on GTK: one instance per session (a second launch reopens the popover in
// the running one), window `main` with its page view, and the event loop.
class ShellApplication final : public Platform {
 public:
  explicit ShellApplication(std::span<const ServedFile> table);
  ShellApplication(const ShellApplication&) = delete;
  ShellApplication& operator=(const ShellApplication&) = delete;
  ~ShellApplication() override;

  // Runs until the app quits; answers the process's exit code.
  int run(int argc, char** argv);

  Window* find_window(std::string_view label) override;
  void use_accessory_policy() override;
  void exit(int code) override;

 private:
  static void start(GApplication* application, gpointer self);
  static int command_line(GApplication* application, GApplicationCommandLine* command_line,
                          gpointer self);

  std::span<const ServedFile> table_;
  GtkApplication* application_ = nullptr;
  App app_{*this};
  PageBridge bridge_{app_, *this};
  std::unique_ptr<PageView> page_;
  std::unique_ptr<PopoverWindow> window_;
  std::optional<int> exit_code_;
};

}  // namespace quibly::shell
