/*
 * Serves the push endpoints under /api/push/<critter id>/<action>. handle_push splits the path
 * with route_of, then checks the action, the method, the signed-in caller and the critter id, in
 * that order, before handing off to subscribe or notify. Each of those parses the body with the
 * push_request parsers and passes the result to the backend store with the current time. A store
 * answer other than done becomes a 404 or 403 through refusal, and every error carries the same
 * {"message": ...} JSON shape.
 */
#include "push_api.h"

#include "push_request.h"
#include "time_format.h"
#include "validation.h"

namespace quibly {
namespace {

constexpr std::string_view kPushPrefix = "/api/push/";

struct PushRoute {
  std::string critter_id;
  std::string action;
};

std::optional<PushRoute> route_of(std::string_view path) {
  if (!path.starts_with(kPushPrefix)) return std::nullopt;
  path.remove_prefix(kPushPrefix.size());
  const auto slash = path.find('/');
  // A path with no slash after the id, such as /api/push/abc, gives an empty action, which
  // handle_push rejects. For example, "/api/push/abc/notify" gives critter "abc" and action
  // "notify", while "/api/push/abc/x/y" gives the action "x/y".
  if (slash == std::string_view::npos) return PushRoute{std::string(path), ""};
  return PushRoute{std::string(path.substr(0, slash)), std::string(path.substr(slash + 1))};
}

HttpResponse error(int status, const std::string& message) {
  return json_response(status, {{"message", message}});
}

// Only unknown_critter maps to 404; any other access that is not done becomes 403 naming the role
// the caller claimed, e.g. "You are not this critter's partner".
HttpResponse refusal(PushAccess access, PushRole role) {
  if (access == PushAccess::unknown_critter) return error(404, "Unknown critter");
  return error(403, "You are not this critter's " + std::string(role_name(role)));
}

HttpResponse subscribe(Backend& backend, const std::string& critter_id, const std::string& user,
                       const HttpRequest& request) {
  auto parsed = parse_push_subscription(request.body);
  if (const auto* problem = std::get_if<std::string>(&parsed)) return error(400, *problem);
  auto& wanted = std::get<PushSubscriptionRequest>(parsed);
  // The strings are moved out of the parsed request; only its role is read afterwards, for the
  // refusal.
  const PushAccess access = backend.store().save_push_subscription(
      {critter_id, user, wanted.role, std::move(wanted.endpoint),
       std::move(wanted.subscription_json), std::move(wanted.open_path)},
      now_micros());
  if (access != PushAccess::done) return refusal(access, wanted.role);
  return json_response(201, {{"subscribed", true}});
}

HttpResponse notify(Backend& backend, const std::string& critter_id, const std::string& user,
                    const HttpRequest& request) {
  auto parsed = parse_push_notify(request.body);
  if (const auto* problem = std::get_if<std::string>(&parsed)) return error(400, *problem);
  auto& wanted = std::get<PushNotifyRequest>(parsed);
  // The last field joins the event and the critter id, e.g. "mood-" followed by the id.
  const auto queued =
      backend.store().queue_push_alert({critter_id, wanted.sender, std::move(wanted.title),
                                        std::move(wanted.body), wanted.event + "-" + critter_id},
                                       user, now_micros());
  if (queued.access != PushAccess::done) return refusal(queued.access, wanted.sender);
  return json_response(202, {{"queued", queued.alerts}});
}

}  // namespace

std::optional<HttpResponse> handle_push(Backend& backend, const HttpRequest& request) {
  const auto route = route_of(request.path);
  if (!route) return std::nullopt;
  // The action is checked before the method and the caller, so an unknown action gives 404 even to
  // a GET or a signed-out request.
  if (route->action != "subscribe" && route->action != "notify") {
    return error(404, "Unknown push action");
  }
  if (request.method != "POST") return error(405, "Only POST is supported here");
  const auto caller = backend.caller_of(request);
  if (const auto* problem = std::get_if<ApiError>(&caller)) return error(401, problem->message);
  const auto& user = std::get<Caller>(caller);
  // A Caller that holds no user is an anonymous request: it gets 401 rather than reaching the
  // store.
  if (!user) return error(401, "Sign in first");
  // The id format is checked only after sign-in, and a malformed id gets the same 404 as a critter
  // the store does not know.
  if (!is_critter_id(route->critter_id)) return error(404, "Unknown critter");
  return route->action == "subscribe" ? subscribe(backend, route->critter_id, *user, request)
                                      : notify(backend, route->critter_id, *user, request);
}

}  // namespace quibly
