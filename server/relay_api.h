#pragma once

#include <string_view>
#include <variant>

#include "http_types.h"
#include "relay_hub.h"

namespace quibly {

inline constexpr std::string_view kRelayPrefix = "/relay";

// A subscription to open on the request's connection.
struct RelayStreamRequest {
  std::string topic;
  RelayFraming framing;
  RelaySince since;
};

// A relay request, its path taken after the relay's base: POST (or PUT) /<topic> publishes the
// body; GET /<topic>/json?poll=1 answers the cached messages at once; GET /<topic>/json and
// /<topic>/sse ask for a stream. Everything else is refused in the relay's error form.
std::variant<HttpResponse, RelayStreamRequest> handle_relay(RelayHub& hub,
                                                            const HttpRequest& request,
                                                            std::string_view path,
                                                            std::int64_t now);

// The relay's answer to a refused publish or subscription.
HttpResponse relay_refusal_response(RelayRefusal refusal);

}  // namespace quibly
