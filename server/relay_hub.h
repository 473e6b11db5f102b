#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <unordered_map>
#include <variant>
#include <vector>

#include "relay_protocol.h"

namespace quibly {

struct RelayLimits {
  std::int64_t cache_seconds = 12 * 3600;  // how long a message is kept
  std::size_t max_message_bytes = 4096;
  std::size_t max_messages_per_topic = 1000;
  std::size_t max_topics = 100'000;
  std::size_t max_subscriptions_per_client = 30;
};

enum class RelayRefusal {
  too_large,
  not_text,
  topic_full,
  too_many_topics,
  too_many_subscriptions
};

class RelayListener {
 public:
  virtual ~RelayListener() = default;
  // Called on the publishing thread: hand the message over to the listener's own thread.
  virtual void deliver(std::shared_ptr<const RelayMessage> message) = 0;
};

// The relay's topics in memory: each keeps its messages until they expire and fans new ones out
// to its listeners. Callers pass the time (seconds since the epoch). Thread-safe.
class RelayHub {
 public:
  explicit RelayHub(RelayLimits limits);

  const RelayLimits& limits() const { return limits_; }

  std::variant<std::shared_ptr<const RelayMessage>, RelayRefusal> publish(const std::string& topic,
                                                                          std::string text,
                                                                          std::int64_t now);

  // The unexpired messages of a topic that the subscriber asked for, oldest first.
  std::vector<std::shared_ptr<const RelayMessage>> cached(const std::string& topic,
                                                          const RelaySince& since,
                                                          std::int64_t now);

  // Adds a listener to a topic, counted against its client (the peer address).
  std::optional<RelayRefusal> subscribe(const std::string& topic, const std::string& client,
                                        const std::shared_ptr<RelayListener>& listener);
  void unsubscribe(const RelayListener* listener);

 private:
  struct Subscription {
    std::string topic;
    std::string client;
  };
  struct Topic {
    std::deque<std::shared_ptr<const RelayMessage>> messages;
    std::unordered_map<const RelayListener*, std::weak_ptr<RelayListener>> listeners;
  };

  void expire(Topic& topic, std::int64_t now) const;
  // Drops expired messages everywhere and topics left with nothing.
  void sweep(std::int64_t now);

  RelayLimits limits_;
  std::mutex mutex_;
  std::unordered_map<std::string, Topic> topics_;
  std::unordered_map<const RelayListener*, Subscription> subscriptions_;
  std::unordered_map<std::string, std::size_t> per_client_;
};

}  // namespace quibly
