/*
 * For each address, keeps in a deque the times of recent allowed sign-ups and refuses once the
 * deque holds limit entries inside the window. Every 1024 calls, a sweep drops addresses whose
 * last sign-up has left the window.
 */
#include "signup_limiter.h"

namespace quibly {
namespace {

constexpr std::size_t kCallsBetweenSweeps = 1024;

}  // namespace

SignupLimiter::SignupLimiter(std::size_t limit, std::int64_t window_micros)
    : limit_(limit), window_micros_(window_micros) {}

bool SignupLimiter::allow(const std::string& address, std::int64_t now) {
  std::lock_guard lock(mutex_);
  if (++calls_since_sweep_ >= kCallsBetweenSweeps) forget_idle_addresses(now);
  auto& times = recent_[address];
  while (!times.empty() && now - times.front() >= window_micros_) times.pop_front();
  // A refused attempt is not recorded, so an address at its limit is let through again once its
  // oldest time is a full window old.
  if (times.size() >= limit_) return false;
  times.push_back(now);
  return true;
}

void SignupLimiter::forget_idle_addresses(std::int64_t now) {
  calls_since_sweep_ = 0;
  std::erase_if(recent_, [&](const auto& entry) {
    return entry.second.empty() || now - entry.second.back() >= window_micros_;
  });
}

}  // namespace quibly
