/*
 * Builds the popover's WebKit view: a context with on-disk storage, a custom scheme answered from
 * the served table, a bridge script and message handler for pages on the app origin, and a
 * navigation policy. Static callbacks get the PageView as user data, so the object must outlive
 * its view and context. A loading flag and a script queue make evaluate wait until a load
 * finishes.
 */
#include "page_view.h"

#include <string>
#include <utility>

#include "app_origin.h"
#include "page_bridge_script.h"

namespace quibly::shell {
namespace {

// This must match the handler name the bridge script posts to and the signal detail connected in
// the constructor.
constexpr const char* kBridgeName = "quibly";

std::string app_folder(const char* base) {
  gchar* path = g_build_filename(base, "quibly", nullptr);
  // The glib string is copied before it is freed.
  std::string folder(path);
  g_free(path);
  return folder;
}

// The pages' local storage lives in the user's data folder, so it outlasts the process.
WebKitWebContext* make_context() {
  const auto data = app_folder(g_get_user_data_dir());
  const auto cache = app_folder(g_get_user_cache_dir());
  WebKitWebsiteDataManager* manager = webkit_website_data_manager_new(
      "base-data-directory", data.c_str(), "base-cache-directory", cache.c_str(), nullptr);
  WebKitWebContext* context = webkit_web_context_new_with_website_data_manager(manager);
  // The context holds its own reference to the manager, so the local one is dropped.
  g_object_unref(manager);
  // This cache model turns caching off, which keeps memory use low.
  webkit_web_context_set_cache_model(context, WEBKIT_CACHE_MODEL_DOCUMENT_VIEWER);
  return context;
}

void finish(WebKitURISchemeRequest* request, guint status, std::string_view type, const void* bytes,
            gsize size) {
  // The stream wraps the bytes without copying them and never frees them, so they must stay alive
  // until WebKit has read them.
  GInputStream* stream =
      g_memory_input_stream_new_from_data(bytes, static_cast<gssize>(size), nullptr);
  WebKitURISchemeResponse* response =
      webkit_uri_scheme_response_new(stream, static_cast<gint64>(size));
  const std::string content_type(type);
  webkit_uri_scheme_response_set_status(response, status, nullptr);
  webkit_uri_scheme_response_set_content_type(response, content_type.c_str());
  // fetch() sees the content type only through the headers.
  SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
  soup_message_headers_append(headers, "Content-Type", content_type.c_str());
  webkit_uri_scheme_response_set_http_headers(response, headers);
  webkit_uri_scheme_request_finish_with_response(request, response);
  // Once the response is handed over, the local references are dropped.
  g_object_unref(response);
  g_object_unref(stream);
}

void answer(WebKitScriptMessageReply* reply, JSCValue* message, const BridgeAnswer& result) {
  if (!result.ok) {
    // A refusal rejects the page's promise, with this text as the Error message.
    webkit_script_message_reply_return_error_message(reply, result.error.c_str());
    return;
  }
  JSCContext* context = jsc_value_get_context(message);
  // The answer crosses as JSON text and is rebuilt as a value in the sending page's own JavaScript
  // context.
  JSCValue* value = jsc_value_new_from_json(context, result.value.dump().c_str());
  webkit_script_message_reply_return_value(reply, value);
  g_object_unref(value);
}

void open_in_browser(const char* address) {
  // No error is collected, so a failed launch changes nothing.
  g_app_info_launch_default_for_uri(address, nullptr, nullptr);
}

}  // namespace

PageView::PageView(std::span<const ServedFile> table, BridgeHandler bridge)
    : table_(table), bridge_(std::move(bridge)), context_(make_context()) {
  const std::string scheme(kPageScheme);
  // `this` is the scheme handler's data; the destructor drops the context reference so the context
  // does not outlive the object.
  webkit_web_context_register_uri_scheme(context_, scheme.c_str(), &PageView::serve, this, nullptr);
  WebKitSecurityManager* security = webkit_web_context_get_security_manager(context_);
  // Marking the scheme secure makes its pages secure contexts, and enabling CORS lets them fetch
  // from it.
  webkit_security_manager_register_uri_scheme_as_secure(security, scheme.c_str());
  webkit_security_manager_register_uri_scheme_as_cors_enabled(security, scheme.c_str());

  WebKitUserContentManager* content = webkit_user_content_manager_new();
  // Registering with reply gives each message a reply object; the signal detail picks out this
  // handler's messages.
  webkit_user_content_manager_register_script_message_handler_with_reply(content, kBridgeName,
                                                                         nullptr);
  g_signal_connect(content, "script-message-with-reply-received::quibly",
                   G_CALLBACK(&PageView::receive), this);
  const std::string pages = std::string(kPageOrigin) + "/*";
  // With this null-terminated allow list, the bridge script goes only into top-frame pages on the
  // app origin. It runs at document start, so it exists before page scripts.
  const char* const allowed[] = {pages.c_str(), nullptr};
  WebKitUserScript* script =
      webkit_user_script_new(kPageBridgeScript, WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                             WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, allowed, nullptr);
  webkit_user_content_manager_add_script(content, script);
  webkit_user_script_unref(script);

  view_ = WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", context_,
                                       "user-content-manager", content, nullptr));
  // The view keeps its own reference to the content manager.
  g_object_unref(content);
  WebKitSettings* settings = webkit_web_view_get_settings(view_);
  // Software rendering paints the same pages with far less memory than the GL compositor.
  webkit_settings_set_hardware_acceleration_policy(settings,
                                                   WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER);
  // With the page cache off, going back loads a page afresh instead of restoring it.
  webkit_settings_set_enable_page_cache(settings, FALSE);
  g_signal_connect(view_, "decide-policy", G_CALLBACK(&PageView::decide), this);
  g_signal_connect(view_, "load-changed", G_CALLBACK(&PageView::load_changed), this);
  // A crashed web process leaves the view blank until it reloads.
  g_signal_connect(view_, "web-process-terminated", G_CALLBACK(&PageView::reload_after_crash),
                   this);
}

PageView::~PageView() {
  g_object_unref(context_);
}

void PageView::load(std::string_view page) {
  // The flag is set at once rather than on the started event, so a script evaluated right after
  // load waits for the new page.
  loading_ = true;
  webkit_web_view_load_uri(view_, app_page_address(page).c_str());
}

void PageView::evaluate(std::string script) {
  if (loading_) {
    waiting_scripts_.push_back(std::move(script));
    return;
  }
  // Length -1 means the script is null-terminated; the result and any error are discarded.
  webkit_web_view_evaluate_javascript(view_, script.c_str(), -1, nullptr, nullptr, nullptr, nullptr,
                                      nullptr);
}

void PageView::load_changed(WebKitWebView*, WebKitLoadEvent event, gpointer self) {
  auto* page = static_cast<PageView*>(self);
  // Navigations not begun through load, such as links or reloads, set the flag here.
  if (event == WEBKIT_LOAD_STARTED) page->loading_ = true;
  if (event != WEBKIT_LOAD_FINISHED) return;
  page->loading_ = false;
  // The queue is swapped out before replaying; with loading_ now false, each script runs at once,
  // in arrival order.
  auto waiting = std::exchange(page->waiting_scripts_, {});
  for (auto& script : waiting) page->evaluate(std::move(script));
}

void PageView::serve(WebKitURISchemeRequest* request, gpointer self) {
  const auto& table = static_cast<PageView*>(self)->table_;
  const char* path = webkit_uri_scheme_request_get_path(request);
  if (const ServedFile* file = find_served_file(table, path ? path : "")) {
    finish(request, 200, file->content_type, file->bytes.data(), file->bytes.size());
    return;
  }
  static constexpr std::string_view kNotFound = "Not found";
  finish(request, 404, "text/plain; charset=utf-8", kNotFound.data(), kNotFound.size());
}

gboolean PageView::receive(WebKitUserContentManager*, JSCValue* message,
                           WebKitScriptMessageReply* reply, gpointer self) {
  auto* page = static_cast<PageView*>(self);
  // The message says nothing of where it came from: ask the view what it shows.
  const char* address = webkit_web_view_get_uri(page->view_);
  gchar* json = jsc_value_to_json(message, 0);
  const BridgeAnswer result = page->bridge_(address ? address : "", json ? json : "");
  g_free(json);
  answer(reply, message, result);
  // TRUE tells WebKit the message is handled, and the reply has already been given.
  return TRUE;
}

gboolean PageView::decide(WebKitWebView* view, WebKitPolicyDecision* decision,
                          WebKitPolicyDecisionType type, gpointer) {
  // Responses keep WebKit's default handling; only navigation and new-window requests are judged.
  if (type == WEBKIT_POLICY_DECISION_TYPE_RESPONSE) return FALSE;
  WebKitNavigationAction* action = webkit_navigation_policy_decision_get_navigation_action(
      WEBKIT_NAVIGATION_POLICY_DECISION(decision));
  const char* address = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
  switch (judge_navigation(address ? address : "")) {
    case NavigationVerdict::load:
      if (type == WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION) {
        webkit_policy_decision_use(decision);
        return TRUE;
      }
      // A new window for one of our pages: the popover is the only window.
      webkit_policy_decision_ignore(decision);
      // The page opens in this view instead.
      webkit_web_view_load_uri(view, address);
      return TRUE;
    case NavigationVerdict::open_in_browser:
      // Only a user gesture sends a web address to the browser; a scripted navigation is just
      // dropped.
      if (webkit_navigation_action_is_user_gesture(action)) open_in_browser(address);
      break;
    case NavigationVerdict::refuse:
      break;
  }
  // Every remaining case is ignored and reported handled, so WebKit applies no default.
  webkit_policy_decision_ignore(decision);
  return TRUE;
}

void PageView::reload_after_crash(WebKitWebView* view, WebKitWebProcessTerminationReason,
                                  gpointer) {
  webkit_web_view_reload(view);
}

}  // namespace quibly::shell
