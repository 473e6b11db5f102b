/*
 * Holds what the HTTP handlers share and turns request credentials into callers. Access tokens are
 * checked against the configured secret and the current wall-clock second. Issued tokens expire a
 * fixed lifetime after issue. The sign-up limiter is built from the configured per-hour count over
 * a one-hour window. caller_of treats a missing bearer header, or the publishable key sent as the
 * bearer, as an anonymous caller. Any other bearer must be a valid token or the request is refused
 * with a 401 ApiError.
 */
#include "backend.h"

#include "crypto.h"
#include "time_format.h"

namespace quibly {
namespace {

// 3,600,000,000 microseconds, the sign-up limiter's window.
constexpr std::int64_t kHourMicros = 60LL * 60 * 1'000'000;

std::string_view token_problem_text(TokenProblem problem) {
  switch (problem) {
    case TokenProblem::expired:
      return "JWT expired";
    case TokenProblem::bad_signature:
      return "JWSInvalidSignature";
    case TokenProblem::malformed:
      break;
  }
  // Malformed tokens break out of the switch and reach this fallback text.
  return "JWSError JWSInvalid";
}

}  // namespace

// signups_ reads settings_.signups_per_hour from the member, not the moved-from parameter; this is
// correct only because settings_ is declared, and so initialised, before signups_.
Backend::Backend(BackendSettings settings, Store& store, ChangePublisher& publisher)
    : settings_(std::move(settings)),
      store_(store),
      publisher_(publisher),
      signups_(settings_.signups_per_hour, kHourMicros) {}

bool Backend::has_api_key(const HttpRequest& request) const {
  return crypto::constant_time_equal(request.header("apikey"), settings_.publishable_key);
}

std::variant<Caller, ApiError> Backend::caller_of(const HttpRequest& request) const {
  const auto token = bearer_token(request);
  if (!token) return Caller{};
  if (crypto::constant_time_equal(*token, settings_.publishable_key)) return Caller{};
  const auto checked = check_token(*token);
  if (const auto* problem = std::get_if<TokenProblem>(&checked)) {
    // PGRST303 marks an expired token; a malformed or forged one gets PGRST301.
    return ApiError{401, *problem == TokenProblem::expired ? "PGRST303" : "PGRST301",
                    std::string(token_problem_text(*problem))};
  }
  return Caller{std::get<TokenClaims>(checked).user_id};
}

// Same check as check_token, with the reason dropped.
std::optional<TokenClaims> Backend::verify(std::string_view token) const {
  auto checked = check_token(token);
  if (auto* claims = std::get_if<TokenClaims>(&checked)) return std::move(*claims);
  return std::nullopt;
}

std::variant<TokenClaims, TokenProblem> Backend::check_token(std::string_view token) const {
  return verify_access_token(token, settings_.token_secret, now_seconds());
}

std::string Backend::issue_access_token(const SessionOwner& owner, std::int64_t issued_at) const {
  // Expiry is issued_at plus the configured lifetime; with the default 3600, a token issued at
  // 1000 expires at 4600.
  return sign_access_token(
      {owner.user_id, owner.session_id, issued_at, issued_at + settings_.token_lifetime_seconds},
      settings_.token_secret);
}

std::optional<std::string> bearer_token(const HttpRequest& request) {
  const std::string header = request.header("authorization");
  constexpr std::string_view kPrefix = "Bearer ";
  // The prefix match is case-sensitive, and a header of exactly "Bearer " is refused because the
  // token would be empty.
  if (header.size() <= kPrefix.size() || header.compare(0, kPrefix.size(), kPrefix) != 0) {
    return std::nullopt;
  }
  return header.substr(kPrefix.size());
}

std::int64_t now_seconds() {
  // Integer division truncates, so 1,999,999 microseconds is second 1.
  return now_micros() / 1'000'000;
}

}  // namespace quibly
