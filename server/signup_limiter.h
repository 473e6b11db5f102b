#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <mutex>
#include <string>
#include <unordered_map>

namespace quibly {

// Limits anonymous sign-ups per client address: at most `limit` in any sliding window.
// Safe to call from several threads.
class SignupLimiter {
 public:
  SignupLimiter(std::size_t limit, std::int64_t window_micros);

  // Counts a sign-up for the address and says whether it is allowed.
  bool allow(const std::string& address, std::int64_t now);

 private:
  void forget_idle_addresses(std::int64_t now);

  std::size_t limit_;
  std::int64_t window_micros_;
  std::mutex mutex_;
  std::unordered_map<std::string, std::deque<std::int64_t>> recent_;
  std::size_t calls_since_sweep_ = 0;
};

}  // namespace quibly
