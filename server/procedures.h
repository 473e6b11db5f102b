#pragma once

#include <string_view>

#include "backend.h"
#include "http_types.h"

namespace quibly {

// The server procedures called with named arguments at /rest/v1/rpc/<name>: create_critter,
// adopt, seen, leave and claim_remote. They are the only writers of the members table.
HttpResponse call_procedure(Backend& backend, std::string_view name, const HttpRequest& request,
                            const Caller& caller);

}  // namespace quibly
