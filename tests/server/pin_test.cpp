/*
 * Tests PIN hashing and lockout. `hash_pin` must give a salted string that does not contain the
 * PIN and that only the same PIN matches, and stored strings of any other form must never match.
 * `is_locked_out` is checked against a table of try times given in minutes and converted to
 * microseconds.
 */
#include <gtest/gtest.h>

#include "pin_hash.h"
#include "pin_lockout.h"

namespace quibly {
namespace {

TEST(PinHash, MatchesOnlyTheRightPinAndNeverStoresItInTheClear) {
  const std::string stored = hash_pin("2468");
  EXPECT_EQ(stored.find("2468"), std::string::npos);
  EXPECT_TRUE(pin_matches("2468", stored));
  EXPECT_FALSE(pin_matches("2469", stored));
  // Hashing the same PIN twice gives different strings.
  EXPECT_NE(hash_pin("2468"), stored) << "each hash has its own salt";
}

TEST(PinHash, RefusesStoredHashesOfAnotherForm) {
  // The forms are: empty, the bare PIN, another scheme, a zero or non-numeric second field, a
  // third field that is not base64, and an empty last field.
  for (const char* stored :
       {"", "2468", "md5$1$c2FsdA$aGFzaA", "pbkdf2-sha256$0$c2FsdA$aGFzaA",
        "pbkdf2-sha256$x$c2FsdA$aGFzaA", "pbkdf2-sha256$1$!!$aGFzaA", "pbkdf2-sha256$1$c2FsdA$"}) {
    EXPECT_FALSE(pin_matches("2468", stored)) << stored;
  }
}

// 60 seconds × 1,000,000 = 60,000,000, so times are in microseconds.
constexpr std::int64_t kMinute = 60'000'000;

TEST(PinLockout, LocksForFifteenMinutesFromTheTryThatCompletedTheCount) {
  // Three tries within 15 minutes lock the PIN.
  const LockoutRule rule{3, 15 * kMinute};
  const struct {
    const char* name;
    std::vector<std::int64_t> tries;  // newest first, in minutes
    std::int64_t now;                 // minutes
    bool locked;
  } cases[] = {
      {"no tries", {}, 0, false},
      {"fewer tries than the rule", {10, 9}, 10, false},
      {"rule reached just now", {10, 9, 8}, 10, true},
      {"still locked just before the window ends", {10, 9, 8}, 24, true},
      {"free once the window has passed", {10, 9, 8}, 25, false},
      {"tries spread wider than a window do not count together", {40, 20, 0}, 40, false},
  };
  for (const auto& c : cases) {
    std::vector<std::int64_t> tries;
    for (auto t : c.tries) tries.push_back(t * kMinute);
    EXPECT_EQ(is_locked_out(tries, rule, c.now * kMinute), c.locked) << c.name;
  }
}

}  // namespace
}  // namespace quibly
