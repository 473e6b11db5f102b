#pragma once

#include <gtk/gtk.h>

#include "gtk/page_view.h"
#include "platform.h"

namespace quibly::shell {

// Window `main`: borderless, fixed size, above other windows, out of the task bar, created
// hidden with the page view inside.
class PopoverWindow final : public Window {
 public:
  PopoverWindow(GtkApplication* application, PageView& page);
  PopoverWindow(const PopoverWindow&) = delete;
  PopoverWindow& operator=(const PopoverWindow&) = delete;
  ~PopoverWindow() override;

  GtkWindow* gtk_window() const { return window_; }

  std::optional<bool> is_visible() override;
  std::optional<double> scale_factor() override;
  std::optional<PhysicalSize> outer_size() override;
  bool centre() override;
  bool show() override;
  bool hide() override;
  bool move_to(PhysicalPoint point) override;
  bool focus() override;
  bool evaluate_script(const std::string& script) override;

 private:
  GtkWindow* window_;
  PageView& page_;
};

}  // namespace quibly::shell
