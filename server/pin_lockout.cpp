/*
 * Compares the newest try with the rule.tries-th newest; with fewer recorded tries, or a rule of 0
 * tries, it never locks.
 */
#include "pin_lockout.h"

namespace quibly {

bool is_locked_out(std::span<const std::int64_t> wrong_tries, LockoutRule rule, std::int64_t now) {
  if (rule.tries == 0 || wrong_tries.size() < rule.tries) return false;
  const std::int64_t newest = wrong_tries.front();
  const std::int64_t oldest_counted = wrong_tries[rule.tries - 1];
  return now - newest < rule.window_micros && newest - oldest_counted < rule.window_micros;
}

}  // namespace quibly
