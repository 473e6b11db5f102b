#pragma once

#include <string_view>

#include "backend.h"
#include "http_types.h"

namespace quibly {

// The table service under /rest/v1: reads of moods and members, mood inserts, and procedures
// under /rpc/. `route` is the path after "/rest/v1".
HttpResponse handle_rest(Backend& backend, const HttpRequest& request, std::string_view route);

}  // namespace quibly
