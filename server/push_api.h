#pragma once

#include <optional>

#include "backend.h"
#include "http_types.h"

namespace quibly {

// POST /api/push/<id>/subscribe keeps a signed-in member's push subscription for one of their
// roles; POST /api/push/<id>/notify queues an alert from one side of the critter for the other
// side's subscriptions. Nothing when the path is neither.
std::optional<HttpResponse> handle_push(Backend& backend, const HttpRequest& request);

}  // namespace quibly
