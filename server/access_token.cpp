/*
 * Issues and checks HS256 access tokens in the three-part header.payload.signature form. Signing
 * serialises the claims with fixed audience, role and anonymous flags, base64url-encodes the
 * header and payload, and appends an HMAC-SHA256 of those two parts keyed by the secret. Verifying
 * checks the token's shape and the header's algorithm first. It then compares the signature in
 * constant time before it parses any payload claim. Only after that does it extract the claims and
 * test expiry, so each TokenProblem reflects the first check that failed.
 */
#include "access_token.h"

#include <nlohmann/json.hpp>

#include "crypto.h"

namespace quibly {
namespace {

using nlohmann::json;

constexpr std::string_view kHeader = R"({"alg":"HS256","typ":"JWT"})";

std::string signature_of(std::string_view signed_part, std::string_view secret) {
  return crypto::base64url_encode(crypto::hmac_sha256(secret, signed_part));
}

json decode_segment(std::string_view segment) {
  const auto bytes = crypto::base64url_decode(segment);
  // Parsing without exceptions yields a discarded value for bad JSON, and an undecodable segment
  // is mapped to the same thing. Either way the callers' is_object test then rejects it.
  return bytes ? json::parse(*bytes, nullptr, false) : json(json::value_t::discarded);
}

bool has_string(const json& object, const char* key) {
  return object.contains(key) && object[key].is_string();
}

bool has_integer(const json& object, const char* key) {
  return object.contains(key) && object[key].is_number_integer();
}

}  // namespace

std::string sign_access_token(const TokenClaims& claims, std::string_view secret) {
  const json payload = {
      {"sub", claims.user_id},    {"session_id", claims.session_id}, {"iat", claims.issued_at},
      {"exp", claims.expires_at}, {"aud", "authenticated"},          {"role", "authenticated"},
      {"is_anonymous", true},
  };
  const std::string signed_part =
      crypto::base64url_encode(kHeader) + "." + crypto::base64url_encode(payload.dump());
  return signed_part + "." + signature_of(signed_part, secret);
}

std::variant<TokenClaims, TokenProblem> verify_access_token(std::string_view token,
                                                            std::string_view secret,
                                                            std::int64_t now_seconds) {
  const auto first_dot = token.find('.');
  const auto last_dot = token.rfind('.');
  // At least two dots are needed. "a.b" has first_dot equal to last_dot and is refused. With extra
  // dots ("a.b.c.d"), the payload segment "b.c" contains '.', which base64url decoding refuses, so
  // the token is still reported as malformed.
  if (first_dot == std::string_view::npos || first_dot == last_dot) return TokenProblem::malformed;
  const std::string_view signed_part = token.substr(0, last_dot);
  // Only our own algorithm is accepted: a token naming another one ("none") is not ours.
  const json header = decode_segment(token.substr(0, first_dot));
  if (!header.is_object() || header.value("alg", "") != "HS256") return TokenProblem::malformed;
  // The signature covers everything before the last dot, so a changed header or payload byte gives
  // bad_signature before the payload is read.
  if (!crypto::constant_time_equal(token.substr(last_dot + 1), signature_of(signed_part, secret))) {
    return TokenProblem::bad_signature;
  }
  const json payload = decode_segment(signed_part.substr(first_dot + 1));
  if (!payload.is_object() || !has_string(payload, "sub") || !has_string(payload, "session_id") ||
      !has_integer(payload, "exp") || !has_integer(payload, "iat")) {
    return TokenProblem::malformed;
  }
  TokenClaims claims{payload["sub"].get<std::string>(), payload["session_id"].get<std::string>(),
                     payload["iat"].get<std::int64_t>(), payload["exp"].get<std::int64_t>()};
  // A token whose exp equals now_seconds already counts as expired.
  if (claims.expires_at <= now_seconds) return TokenProblem::expired;
  return claims;
}

}  // namespace quibly
