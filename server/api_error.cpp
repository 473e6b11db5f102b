/*
 * Builds JSON HTTP responses and turns an ApiError into the two error body shapes the client
 * reads: the REST one and the sign-in one.
 */
#include "api_error.h"

namespace quibly {

HttpResponse json_response(int status, const nlohmann::json& body) {
  return {status, {{"Content-Type", "application/json; charset=utf-8"}}, body.dump()};
}

HttpResponse rest_error_response(const ApiError& error) {
  return json_response(
      error.status,
      {{"code", error.code}, {"details", nullptr}, {"hint", nullptr}, {"message", error.message}});
}

HttpResponse auth_error_response(const ApiError& error) {
  // Here "code" carries the numeric HTTP status, and the short machine code moves to "error_code".
  return json_response(
      error.status, {{"code", error.status}, {"error_code", error.code}, {"msg", error.message}});
}

}  // namespace quibly
