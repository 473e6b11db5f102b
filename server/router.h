#pragma once

#include <optional>

#include <variant>

#include "backend.h"
#include "http_types.h"
#include "picture_folder.h"
#include "relay_api.h"
#include "site.h"
#include "static_files.h"

namespace quibly {

inline constexpr std::string_view kRealtimePath = "/realtime/v1/websocket";

// Sends each request to its service: /auth/v1 and /rest/v1 to the backend, /relay to the relay,
// the critter links and manifests to the site pages, anything else to the web folder. Answers CORS
// preflights and marks every answer readable from any origin: the services authenticate by bearer
// tokens, never by cookies.
class Router {
 public:
  Router(Backend& backend, RelayHub& relay, const PictureFolder& pictures, SitePages site,
         StaticFiles files);

  // The largest body a request to the path may carry: more for picture uploads.
  static std::size_t body_limit(std::string_view path);

  // The answer, or the relay subscription to stream on the request's connection.
  std::variant<HttpResponse, RelayStreamRequest> handle(const HttpRequest& request);

  // Why a WebSocket upgrade of the live feed is refused (wrong key, unknown protocol version),
  // or nothing when it may go ahead.
  std::optional<HttpResponse> realtime_refusal(const HttpRequest& request) const;

 private:
  HttpResponse route(const HttpRequest& request);

  Backend& backend_;
  RelayHub& relay_;
  const PictureFolder& pictures_;
  SitePages site_;
  StaticFiles files_;
};

}  // namespace quibly
