#pragma once

#include <nlohmann/json.hpp>

#include <string>

#include "http_types.h"

namespace quibly {

// A refusal with its HTTP status, a short machine code and a message for people.
struct ApiError {
  int status;
  std::string code;
  std::string message;
};

HttpResponse json_response(int status, const nlohmann::json& body);

// {"code","details","hint","message"}: the REST and procedure error form the client reads.
HttpResponse rest_error_response(const ApiError& error);

// {"code","error_code","msg"}: the sign-in service's error form.
HttpResponse auth_error_response(const ApiError& error);

}  // namespace quibly
