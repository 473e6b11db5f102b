#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "access_token.h"
#include "api_error.h"
#include "http_types.h"
#include "row_change.h"
#include "signup_limiter.h"
#include "store.h"

namespace quibly {

struct BackendSettings {
  std::string publishable_key;
  std::string token_secret;
  std::int64_t token_lifetime_seconds = 3600;
  std::size_t signups_per_hour = 30;  // per client address
};

// Takes committed changes to the watchers of their critters.
class ChangePublisher {
 public:
  virtual ~ChangePublisher() = default;
  virtual void publish(const std::vector<RowChange>& changes) = 0;
};

// Who is calling: a signed-in user, or nobody (the bare publishable key).
using Caller = std::optional<std::string>;

// What the backend's handlers share: settings, the store, the sign-up limit and the live feed.
class Backend {
 public:
  Backend(BackendSettings settings, Store& store, ChangePublisher& publisher);

  const BackendSettings& settings() const { return settings_; }
  Store& store() { return store_; }
  SignupLimiter& signups() { return signups_; }
  void publish(const std::vector<RowChange>& changes) { publisher_.publish(changes); }

  // Whether the request carries the publishable key in its apikey header.
  bool has_api_key(const HttpRequest& request) const;

  // The caller named by "Authorization: Bearer <token>": nobody for the publishable key itself,
  // a user for a valid access token; a forged or expired token is refused. No header at all is
  // nobody too.
  std::variant<Caller, ApiError> caller_of(const HttpRequest& request) const;

  // The claims of a valid, unexpired access token.
  std::optional<TokenClaims> verify(std::string_view token) const;
  std::variant<TokenClaims, TokenProblem> check_token(std::string_view token) const;

  std::string issue_access_token(const SessionOwner& owner, std::int64_t now_seconds) const;

 private:
  BackendSettings settings_;
  Store& store_;
  ChangePublisher& publisher_;
  SignupLimiter signups_;
};

// The token from an "Authorization: Bearer <token>" header, or nothing.
std::optional<std::string> bearer_token(const HttpRequest& request);

std::int64_t now_seconds();

}  // namespace quibly
