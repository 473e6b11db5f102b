/*
 * Serves the anonymous sign-in routes. Every request must carry the publishable key before any
 * route is matched. Sign-up creates a user and session with fresh UUIDs, subject to a per-address
 * rate limit. Refresh swaps a presented refresh token for a new one. Both of these answer with a
 * new access token, the raw refresh token and a user object. The store only ever receives the
 * SHA-256 hex form of refresh tokens, so a token is looked up by hashing what the client sends.
 * The current-user route trusts nothing but a verified access token whose user still exists.
 */
#include "auth_api.h"

#include "crypto.h"
#include "rest_query.h"
#include "time_format.h"

namespace quibly {
namespace {

using nlohmann::json;

HttpResponse refuse(int status, const char* code, const char* message) {
  return auth_error_response({status, code, message});
}

// Hex SHA-256 of the token; the client keeps the raw value and the store keeps only this, so both
// sign-up and refresh must hash before calling the store.
std::string stored_form(std::string_view refresh_token) {
  return crypto::hex_encode(crypto::sha256(refresh_token));
}

json user_json(const std::string& user_id, std::int64_t created_at) {
  const std::string created = format_timestamp(created_at);
  // Sign-up users have no email or phone. The same timestamp fills both created_at and updated_at.
  return {{"id", user_id},
          {"aud", "authenticated"},
          {"role", "authenticated"},
          {"email", ""},
          {"phone", ""},
          {"is_anonymous", true},
          {"app_metadata", json::object()},
          {"user_metadata", json::object()},
          {"identities", json::array()},
          {"created_at", created},
          {"updated_at", created}};
}

HttpResponse session_response(const Backend& backend, const SessionOwner& owner,
                              const std::string& refresh_token, std::int64_t user_created_at) {
  // The access token is dated now_seconds(), not the user's creation time, so a refreshed session
  // gets a full lifetime.
  return json_response(200, {{"access_token", backend.issue_access_token(owner, now_seconds())},
                             {"token_type", "bearer"},
                             {"expires_in", backend.settings().token_lifetime_seconds},
                             {"refresh_token", refresh_token},
                             {"user", user_json(owner.user_id, user_created_at)}});
}

std::string new_refresh_token() {
  // 32 random bytes encode to 43 base64url characters.
  return crypto::base64url_encode(crypto::random_bytes(32));
}

HttpResponse sign_up(Backend& backend, const HttpRequest& request) {
  const json body = json::parse(request.body, nullptr, false);
  if (!body.is_object()) return refuse(400, "bad_json", "Could not parse request body as JSON");
  // Any credential field at all means a non-anonymous sign-up, which is refused before the rate
  // limit is charged.
  if (body.contains("email") || body.contains("phone") || body.contains("password")) {
    return refuse(422, "signup_disabled", "Only anonymous sign-ins are supported");
  }
  // One microsecond timestamp is shared by the rate-limit check and the stored creation time.
  const std::int64_t now = now_micros();
  if (!backend.signups().allow(request.peer_address, now)) {
    return refuse(429, "over_request_rate_limit", "Request rate limit reached");
  }
  const SessionOwner owner{crypto::new_uuid(), crypto::new_uuid()};
  const std::string refresh_token = new_refresh_token();
  backend.store().add_anonymous_user(owner, stored_form(refresh_token), now);
  return session_response(backend, owner, refresh_token, now);
}

HttpResponse refresh(Backend& backend, const HttpRequest& request) {
  const auto query = parse_query_string(request.query);
  // The query must be exactly the one pair grant_type=refresh_token; an extra parameter or an
  // unparsable query is refused too.
  if (!query ||
      *query != std::vector<std::pair<std::string, std::string>>{{"grant_type", "refresh_token"}}) {
    return refuse(400, "unsupported_grant_type", "Only the refresh_token grant is supported");
  }
  const json body = json::parse(request.body, nullptr, false);
  if (!body.is_object() || !body.contains("refresh_token") || !body["refresh_token"].is_string()) {
    return refuse(400, "validation_failed", "refresh_token is required");
  }
  // The new token is drawn before rotation so the store can swap old for new in one call. An
  // unknown old token leaves this new one unused.
  const std::string refresh_token = new_refresh_token();
  const auto owner =
      backend.store().rotate_refresh_token(stored_form(body["refresh_token"].get<std::string>()),
                                           stored_form(refresh_token), now_micros());
  if (!owner) {
    return refuse(400, "refresh_token_not_found", "Invalid Refresh Token: Refresh Token Not Found");
  }
  const auto created_at = backend.store().user_created_at(owner->user_id);
  // A session whose user has no creation time is reported with timestamp 0 rather than refused.
  return session_response(backend, *owner, refresh_token, created_at.value_or(0));
}

HttpResponse current_user(Backend& backend, const HttpRequest& request) {
  const auto token = bearer_token(request);
  if (!token) return refuse(401, "no_authorization", "This endpoint requires a Bearer token");
  const auto checked = backend.check_token(*token);
  if (const auto* problem = std::get_if<TokenProblem>(&checked)) {
    // Malformed and badly signed tokens both get the signature message; only expiry has its own.
    return refuse(403, "bad_jwt",
                  *problem == TokenProblem::expired ? "invalid JWT: token is expired"
                                                    : "invalid JWT: unable to verify signature");
  }
  const std::string& user_id = std::get<TokenClaims>(checked).user_id;
  const auto created_at = backend.store().user_created_at(user_id);
  if (!created_at)
    return refuse(403, "user_not_found", "User from sub claim in JWT does not exist");
  return json_response(200, user_json(user_id, *created_at));
}

}  // namespace

// Routes need both an exact path and an exact method; a known path with the wrong method gets the
// same 404 as an unknown one.
HttpResponse handle_auth(Backend& backend, const HttpRequest& request, std::string_view route) {
  if (!backend.has_api_key(request)) return refuse(401, "invalid_api_key", "Invalid API key");
  if (route == "/signup" && request.method == "POST") return sign_up(backend, request);
  if (route == "/token" && request.method == "POST") return refresh(backend, request);
  if (route == "/user" && request.method == "GET") return current_user(backend, request);
  return refuse(404, "not_found", "No such sign-in route");
}

}  // namespace quibly
