#pragma once

#include <chrono>

#include "backend.h"
#include "live_feed.h"
#include "relay_hub.h"
#include "router.h"

namespace quibly {

// What every connection reaches: the router for plain requests, the live feed and the backend
// (for tokens) for WebSocket connections, the relay for its streams.
struct ServerContext {
  Router& router;
  LiveFeed& feed;
  Backend& backend;
  RelayHub& relay;
  std::chrono::seconds relay_keepalive;
};

}  // namespace quibly
