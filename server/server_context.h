#pragma once

#include "backend.h"
#include "live_feed.h"
#include "router.h"

namespace quibly {

// What every connection reaches: the router for plain requests, the live feed and the backend
// (for tokens) for WebSocket connections.
struct ServerContext {
  Router& router;
  LiveFeed& feed;
  Backend& backend;
};

}  // namespace quibly
