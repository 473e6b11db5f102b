/*
 * Tests signing and verifying access tokens, and the base64url helpers they use. A token signed
 * with `kSecret` and checked before its expiry gives back its claims. Tokens signed with another
 * secret, with a swapped payload, with an unsigned header, expired, or not split into three
 * dot-separated parts each come back as a specific `TokenProblem`. The base64url test round-trips
 * lengths 0 to 39 and checks that text the encoder never produces is refused.
 */
#include "access_token.h"

#include <gtest/gtest.h>

#include "crypto.h"

namespace quibly {
namespace {

constexpr std::string_view kSecret = "a-secret-of-at-least-thirty-two-bytes!!";
const TokenClaims kClaims{"0b7f0c9e-1d2a-4c1b-9a0e-2f7d3c4b5a69", "session-1", 1000, 4600};

TEST(AccessToken, VerifiesWhatItSigned) {
  // A time of 2000 lies before `kClaims.expires_at`, so the token is still valid.
  const auto result = verify_access_token(sign_access_token(kClaims, kSecret), kSecret, 2000);
  ASSERT_TRUE(std::holds_alternative<TokenClaims>(result));
  const auto& claims = std::get<TokenClaims>(result);
  EXPECT_EQ(claims.user_id, kClaims.user_id);
  EXPECT_EQ(claims.session_id, kClaims.session_id);
  EXPECT_EQ(claims.expires_at, kClaims.expires_at);
}

// Replaces the middle segment and keeps the header and the old signature: "h.p.s" becomes "h." +
// new payload + ".s". The `substr(last)` keeps the final dot.
std::string swap_payload(const std::string& token, const std::string& payload_json) {
  const auto first = token.find('.');
  const auto last = token.rfind('.');
  return token.substr(0, first + 1) + crypto::base64url_encode(payload_json) + token.substr(last);
}

TEST(AccessToken, RefusesForgedExpiredAndMalformedTokens) {
  const std::string good = sign_access_token(kClaims, kSecret);
  const std::string none_header = crypto::base64url_encode(R"({"alg":"none","typ":"JWT"})");
  // Each case gives what is wrong, the token, the verification time and the expected problem. The
  // "alg none" token keeps the signed payload but has the header swapped and an empty signature,
  // and it must be reported as malformed. An expiry equal to `now` already counts as expired.
  const struct {
    const char* name;
    std::string token;
    std::int64_t now;
    TokenProblem problem;
  } cases[] = {
      {"signed with another secret",
       sign_access_token(kClaims, "another-secret-entirely-0000000000"), 2000,
       TokenProblem::bad_signature},
      {"payload swapped for another user",
       swap_payload(good, R"({"sub":"someone-else","session_id":"s","iat":1,"exp":9999})"), 2000,
       TokenProblem::bad_signature},
      {"alg none",
       none_header + good.substr(good.find('.'), good.rfind('.') - good.find('.')) + ".", 2000,
       TokenProblem::malformed},
      {"expired at exactly now", good, kClaims.expires_at, TokenProblem::expired},
      {"expired long ago", good, kClaims.expires_at + 86400, TokenProblem::expired},
      {"no dots", "abc", 2000, TokenProblem::malformed},
      {"one dot", "abc.def", 2000, TokenProblem::malformed},
      {"empty", "", 2000, TokenProblem::malformed},
  };
  for (const auto& c : cases) {
    const auto result = verify_access_token(c.token, kSecret, c.now);
    // The `ASSERT` stops at the first case that verifies, so `std::get` never meets the wrong
    // alternative.
    ASSERT_TRUE(std::holds_alternative<TokenProblem>(result)) << c.name;
    EXPECT_EQ(std::get<TokenProblem>(result), c.problem) << c.name;
  }
}

TEST(Base64Url, RoundTripsEveryLengthAndRefusesNonCanonicalText) {
  std::string bytes;
  // Each length is checked before a byte is appended, so lengths 0 to 39 are covered. That
  // includes every remainder modulo 3, and so every tail the encoder can produce.
  for (int length = 0; length < 40; ++length) {
    EXPECT_EQ(crypto::base64url_decode(crypto::base64url_encode(bytes)), bytes) << length;
    bytes += static_cast<char>(length * 37 + 200);
  }
  // Two bytes encode to three characters with no padding, and the result holds both URL-safe
  // characters in place of + and /.
  EXPECT_EQ(crypto::base64url_encode("\xfb\xff"), "-_8");
  // Each input is text the encoder never outputs: a single character, padding, the standard
  // alphabet's + and /, and a tail whose unused bits are not zero.
  for (const char* bad : {"A", "ab=", "a+b/", "AB"}) {
    EXPECT_FALSE(crypto::base64url_decode(bad)) << bad;
  }
}

}  // namespace
}  // namespace quibly
