/*
 * Tests SignupLimiter, which allows a set number of sign-ups per address within a sliding time
 * window and does not count refused attempts.
 */
#include "signup_limiter.h"

#include <gtest/gtest.h>

namespace quibly {
namespace {

TEST(SignupLimiter, AllowsTheLimitPerAddressWithinASlidingWindow) {
  // Limit 2 per 100: attempts at 0 and 10 fill the window and 20 is refused. At 100 the attempt
  // from 0 has dropped out, and at 105 the window holds 10 and 100, so it refuses again.
  SignupLimiter limiter(2, 100);
  EXPECT_TRUE(limiter.allow("10.0.0.1", 0));
  EXPECT_TRUE(limiter.allow("10.0.0.1", 10));
  EXPECT_FALSE(limiter.allow("10.0.0.1", 20));
  EXPECT_TRUE(limiter.allow("10.0.0.2", 20)) << "addresses are counted apart";
  EXPECT_TRUE(limiter.allow("10.0.0.1", 100)) << "the first sign-up left the window";
  EXPECT_FALSE(limiter.allow("10.0.0.1", 105));
}

TEST(SignupLimiter, RefusedAttemptsDoNotExtendTheWait) {
  SignupLimiter limiter(1, 100);
  EXPECT_TRUE(limiter.allow("a", 0));
  for (int t = 1; t < 100; t += 10) EXPECT_FALSE(limiter.allow("a", t));
  // Refusals at 1 to 91 left no mark, so at 100 the only counted sign-up, from 0, has expired.
  EXPECT_TRUE(limiter.allow("a", 100));
}

}  // namespace
}  // namespace quibly
