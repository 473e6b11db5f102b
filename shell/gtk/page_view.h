#pragma once

#include <webkit2/webkit2.h>

#include <functional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "page_bridge.h"
#include "served_table.h"

namespace quibly::shell {

// The web view of the popover: serves the table under the app's page origin, keeps the pages'
// storage in the user's data folder, gives every page of ours the bridge object, and sends
// web addresses to the user's browser instead of loading them.
class PageView {
 public:
  // Answers one bridge message from the page at an address.
  using BridgeHandler =
      std::function<BridgeAnswer(std::string_view page_address, std::string_view message)>;

  PageView(std::span<const ServedFile> table, BridgeHandler bridge);
  PageView(const PageView&) = delete;
  PageView& operator=(const PageView&) = delete;
  ~PageView();

  // Owned by the container it is added to.
  GtkWidget* widget() const { return GTK_WIDGET(view_); }

  void load(std::string_view page);
  // Runs a script in the page the view shows. While a page loads, scripts wait for it to
  // finish: a script run before then would run in the page that is going away.
  void evaluate(std::string script);

 private:
  static void serve(WebKitURISchemeRequest* request, gpointer self);
  static gboolean receive(WebKitUserContentManager* manager, JSCValue* message,
                          WebKitScriptMessageReply* reply, gpointer self);
  static gboolean decide(WebKitWebView* view, WebKitPolicyDecision* decision,
                         WebKitPolicyDecisionType type, gpointer self);
  static void load_changed(WebKitWebView* view, WebKitLoadEvent event, gpointer self);
  static void reload_after_crash(WebKitWebView* view, WebKitWebProcessTerminationReason reason,
                                 gpointer self);

  std::span<const ServedFile> table_;
  BridgeHandler bridge_;
  WebKitWebContext* context_ = nullptr;
  WebKitWebView* view_ = nullptr;
  bool loading_ = false;
  std::vector<std::string> waiting_scripts_;
};

}  // namespace quibly::shell
