#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

namespace quibly {

// How many wrong PIN tries lock a critter's remote, and for how long.
struct LockoutRule {
  std::size_t tries;
  std::int64_t window_micros;
};

inline constexpr std::int64_t kFifteenMinutes = 15LL * 60 * 1'000'000;
inline constexpr LockoutRule kCallerLockout{5, kFifteenMinutes};    // one caller, one critter
inline constexpr LockoutRule kCritterLockout{20, kFifteenMinutes};  // all callers, one critter

// Locked when the last rule.tries wrong tries all fell within one window and the newest of them
// is less than a window old: the lock lasts a window from the try that completed the count.
// wrong_tries holds the times of the most recent wrong tries, newest first.
bool is_locked_out(std::span<const std::int64_t> wrong_tries, LockoutRule rule, std::int64_t now);

}  // namespace quibly
