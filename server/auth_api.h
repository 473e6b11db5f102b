#pragma once

#include <string_view>

#include "backend.h"
#include "http_types.h"

namespace quibly {

// The sign-in service under /auth/v1: anonymous sign-up, token refresh and the current user.
// `route` is the path after "/auth/v1".
HttpResponse handle_auth(Backend& backend, const HttpRequest& request, std::string_view route);

}  // namespace quibly
