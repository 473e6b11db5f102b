/*
 * Dispatches each HTTP request by its path. Relay paths go to the relay handler, which may hand
 * back a stream subscription instead of a response. Everything else goes through route, which
 * tries auth, REST, the live-feed path, site pages, pictures, push and finally the static files,
 * in that order. handle answers OPTIONS preflights itself, turns an exception from route into a
 * 500 JSON answer, and adds Access-Control-Allow-Origin "*" to each plain response it returns.
 * body_limit lets the caller cap a body before reading it, and realtime_refusal screens WebSocket
 * upgrades by their query string.
 */
#include "router.h"

#include <cstdio>
#include <exception>

#include "auth_api.h"
#include "crypto.h"
#include "picture_api.h"
#include "push_api.h"
#include "rest_api.h"
#include "rest_query.h"

namespace quibly {
namespace {

constexpr std::string_view kAuthPrefix = "/auth/v1";
constexpr std::string_view kRestPrefix = "/rest/v1";

// Answers a preflight with 204 and no body. Max-Age 86400 lets a browser reuse the answer for 24
// hours (86400 seconds). The allow-origin header is added afterwards by handle.
HttpResponse preflight() {
  return {204,
          {{"Access-Control-Allow-Methods", "GET, POST, PUT, PATCH, DELETE, OPTIONS"},
           {"Access-Control-Allow-Headers",
            "authorization, apikey, x-client-info, x-supabase-api-version, content-type, "
            "content-profile, accept-profile, prefer, x-retry-count"},
           {"Access-Control-Max-Age", "86400"}},
          {}};
}

}  // namespace

Router::Router(Backend& backend, RelayHub& relay, const PictureFolder& pictures, SitePages site,
               StaticFiles files)
    : backend_(backend),
      relay_(relay),
      pictures_(pictures),
      site_(std::move(site)),
      files_(std::move(files)) {}

// Picture uploads to /api/preview/ and /api/icon/ get kMaxPictureBytes. Every other path gets 64
// KiB, which is 65536 bytes.
std::size_t Router::body_limit(std::string_view path) {
  constexpr std::size_t kMaxBodyBytes = 64 * 1024;
  const bool upload = path.starts_with("/api/preview/") || path.starts_with("/api/icon/");
  return upload ? kMaxPictureBytes : kMaxBodyBytes;
}

std::variant<HttpResponse, RelayStreamRequest> Router::handle(const HttpRequest& request) {
  const std::string_view path = request.path;
  // The prefix must be followed by a slash, so a path that only begins with the same letters is
  // not taken. An OPTIONS request to a relay path falls through to the preflight answer below.
  if (request.method != "OPTIONS" && path.starts_with(std::string(kRelayPrefix) + "/")) {
    // The relay call sits outside the try below, so an exception it throws reaches the caller
    // instead of becoming a 500. The sub-path passed on keeps its leading slash.
    auto outcome = handle_relay(relay_, request, path.substr(kRelayPrefix.size()), now_seconds());
    // Only a plain response gets the CORS header here. A stream request is returned untouched.
    if (auto* response = std::get_if<HttpResponse>(&outcome)) {
      response->headers.emplace_back("Access-Control-Allow-Origin", "*");
    }
    return outcome;
  }
  HttpResponse response;
  try {
    response = request.method == "OPTIONS" ? preflight() : route(request);
  } catch (const std::exception& error) {
    std::fprintf(stderr, "request failed: %s\n", error.what());
    response = json_response(500, {{"message", "Internal server error"}});
  }
  response.headers.emplace_back("Access-Control-Allow-Origin", "*");
  return response;
}

// The first match wins, so the order of these checks matters. The site, picture and push handlers
// return nothing for paths they do not own, and files_.serve is the fallback that always answers.
HttpResponse Router::route(const HttpRequest& request) {
  const std::string_view path = request.path;
  if (path.starts_with(kAuthPrefix)) {
    return handle_auth(backend_, request, path.substr(kAuthPrefix.size()));
  }
  if (path.starts_with(kRestPrefix)) {
    return handle_rest(backend_, request, path.substr(kRestPrefix.size()));
  }
  // Reaching this path as a plain request, rather than as an upgrade, gets 426 Upgrade Required.
  if (path == kRealtimePath) {
    return json_response(426, {{"message", "The live feed needs a WebSocket upgrade"}});
  }
  if (auto page = site_.serve(request)) return std::move(*page);
  if (auto picture = handle_pictures(backend_, pictures_, request)) return std::move(*picture);
  if (auto push = handle_push(backend_, request)) return std::move(*push);
  return files_.serve(request);
}

// A query string with a broken escape parses to nothing and is read as empty. Both values then
// stay empty, so the key check fails with 401. The key is compared in constant time and is checked
// before the protocol version.
std::optional<HttpResponse> Router::realtime_refusal(const HttpRequest& request) const {
  const auto query = parse_query_string(request.query);
  std::string apikey;
  std::string version;
  for (const auto& [key, value] : query.value_or(decltype(query)::value_type{})) {
    if (key == "apikey") apikey = value;
    if (key == "vsn") version = value;
  }
  if (!crypto::constant_time_equal(apikey, backend_.settings().publishable_key)) {
    return json_response(401, {{"message", "Invalid API key"}});
  }
  if (version != "2.0.0") {
    return json_response(400, {{"message", "Only protocol version vsn=2.0.0 is supported"}});
  }
  return std::nullopt;
}

}  // namespace quibly
