#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <variant>

namespace quibly {

// What a signed access token (a JWT, HS256) says about its bearer. Times in seconds since the
// epoch, as JWTs count them.
struct TokenClaims {
  std::string user_id;
  std::string session_id;
  std::int64_t issued_at = 0;
  std::int64_t expires_at = 0;
};

enum class TokenProblem { malformed, bad_signature, expired };

std::string sign_access_token(const TokenClaims& claims, std::string_view secret);

// Checks the signature with the secret, then the expiry against now_seconds.
std::variant<TokenClaims, TokenProblem> verify_access_token(std::string_view token,
                                                            std::string_view secret,
                                                            std::int64_t now_seconds);

}  // namespace quibly
