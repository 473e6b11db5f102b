/*
 * Routes picture requests by path prefix to an upload handler or a download handler over the
 * PictureFolder. route_of picks the kind and direction from the first matching prefix and keeps
 * the rest of the path as the critter id. store checks the method, sign-in, id, PNG shape and
 * membership before writing. give checks the method and id before reading.
 */
#include "picture_api.h"

#include "png_check.h"
#include "validation.h"

namespace quibly {
namespace {

struct PictureRoute {
  PictureKind kind;
  bool upload;
  std::string critter_id;
};

// Everything after the prefix, slashes included, becomes the id: /api/icon/abc gives an icon
// upload for abc. The handlers then vet the id with is_critter_id.
std::optional<PictureRoute> route_of(const std::string& path) {
  const struct {
    std::string_view prefix;
    PictureKind kind;
    bool upload;
  } routes[] = {{"/api/preview/", PictureKind::preview, true},
                {"/api/icon/", PictureKind::icon, true},
                {"/preview/", PictureKind::preview, false},
                {"/icon/", PictureKind::icon, false}};
  for (const auto& route : routes) {
    if (path.starts_with(route.prefix)) {
      return PictureRoute{route.kind, route.upload, path.substr(route.prefix.size())};
    }
  }
  return std::nullopt;
}

HttpResponse error(int status, const std::string& message) {
  return json_response(status, {{"message", message}});
}

HttpResponse give(const PictureFolder& pictures, const PictureRoute& route,
                  const HttpRequest& request) {
  if (request.method != "GET") return error(405, "Only GET is supported here");
  // The id is vetted before PictureFolder builds a file name from it; an invalid id is answered
  // like an unknown critter.
  if (!is_critter_id(route.critter_id)) return error(404, "Unknown critter");
  if (request.query == "check") {
    return pictures.has(route.kind, route.critter_id) ? json_response(200, {{"stored", true}})
                                                      : error(404, "No picture stored");
  }
  auto png = pictures.read(route.kind, route.critter_id);
  if (!png) return error(404, "No picture stored");
  return {200, {{"Content-Type", "image/png"}, {"Cache-Control", "no-cache"}}, std::move(*png)};
}

HttpResponse store(Backend& backend, const PictureFolder& pictures, const PictureRoute& route,
                   const HttpRequest& request) {
  if (request.method != "PUT") return error(405, "Only PUT is supported here");
  const auto caller = backend.caller_of(request);
  // A rejected credential and a missing one both give 401; the first carries the refusal's own
  // message.
  if (const auto* refusal = std::get_if<ApiError>(&caller)) return error(401, refusal->message);
  const auto& user = std::get<Caller>(caller);
  if (!user) return error(401, "Sign in first");
  if (!is_critter_id(route.critter_id)) return error(404, "Unknown critter");
  // The PNG shape check runs before the membership lookup, so a wrong body gets 415 without a
  // store query.
  if (!looks_like_png(request.body)) return error(415, "The picture must be a PNG");
  const Membership membership = backend.store().membership(route.critter_id, *user);
  if (membership == Membership::unknown_critter) return error(404, "Unknown critter");
  // A preview needs the maker; an icon accepts any membership except none (an unknown critter was
  // answered above).
  const bool allowed = route.kind == PictureKind::preview ? membership == Membership::maker
                                                          : membership != Membership::none;
  if (!allowed) {
    return error(403, route.kind == PictureKind::preview
                          ? "Only the critter's maker can set its preview"
                          : "Only the critter's members can set its icon");
  }
  pictures.write(route.kind, route.critter_id, request.body);
  return json_response(200, {{"stored", true}});
}

}  // namespace

std::optional<HttpResponse> handle_pictures(Backend& backend, const PictureFolder& pictures,
                                            const HttpRequest& request) {
  const auto route = route_of(request.path);
  if (!route) return std::nullopt;
  return route->upload ? store(backend, pictures, *route, request)
                       : give(pictures, *route, request);
}

}  // namespace quibly
