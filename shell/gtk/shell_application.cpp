#include "gtk/shell_application.h"

#include <algorithm>
#include <iostream>
#include <string>
#include <vector>

#include "app_identity.h"

namespace quibly::shell {

ShellApplication::ShellApplication(std::span<const ServedFile> table) : table_(table) {}

ShellApplication::~ShellApplication() {
  window_.reset();
  page_.reset();
  if (application_) g_object_unref(application_);
}

int ShellApplication::run(int argc, char** argv) {
  if (!gtk_init_check(&argc, &argv)) {
    std::cerr << "error while building Quibly: cannot open the display\n";
    return 1;
  }
  const std::string id(kBundleIdentifier);
  application_ = gtk_application_new(id.c_str(), G_APPLICATION_HANDLES_COMMAND_LINE);
  g_signal_connect(application_, "startup", G_CALLBACK(&ShellApplication::start), this);
  g_signal_connect(application_, "command-line", G_CALLBACK(&ShellApplication::command_line), this);
  const int status = g_application_run(G_APPLICATION(application_), argc, argv);
  return exit_code_.value_or(status);
}

// Runs in the first instance only: builds window `main` hidden on the start page.
void ShellApplication::start(GApplication* application, gpointer self) {
  auto* shell = static_cast<ShellApplication*>(self);
  shell->page_ = std::make_unique<PageView>(
      shell->table_, [shell](std::string_view address, std::string_view message) {
        return shell->bridge_.handle(kMainWindow, address, message);
      });
  shell->window_ = std::make_unique<PopoverWindow>(GTK_APPLICATION(application), *shell->page_);
  shell->page_->load(kStartPage);
  // A tray app keeps running while its only window is hidden.
  g_application_hold(application);
}

// Every launch arrives here in the first instance, its own first: that one runs the set-up
// step with the links it was started with; a later one hands over its links, or asks for the
// window again. Arguments are links only (the desktop file passes the clicked link).
int ShellApplication::command_line(GApplication*, GApplicationCommandLine* command_line,
                                   gpointer self) {
  auto* shell = static_cast<ShellApplication*>(self);
  int argc = 0;
  gchar** argv = g_application_command_line_get_arguments(command_line, &argc);
  const std::vector<std::string> links(argv + std::min(argc, 1), argv + argc);
  g_strfreev(argv);
  if (g_application_command_line_get_is_remote(command_line)) {
    shell->app_.launched_again(links);
  } else {
    shell->app_.set_up(links);
  }
  return 0;
}

Window* ShellApplication::find_window(std::string_view label) {
  return label == kMainWindow ? window_.get() : nullptr;
}

void ShellApplication::use_accessory_policy() {
  if (window_) gtk_window_set_skip_pager_hint(window_->gtk_window(), TRUE);
}

void ShellApplication::exit(int code) {
  exit_code_ = code;
  g_application_quit(G_APPLICATION(application_));
}

}  // namespace quibly::shell
