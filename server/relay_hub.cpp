/*
 * Keeps each topic's recent messages in a deque in publishing order and fans new ones out to
 * weakly held listeners, all behind one mutex. publish appends and notifies, and cached answers a
 * subscriber's backlog. subscribe and unsubscribe keep three maps in step: each topic's listeners,
 * each listener's subscription and each client's subscription count. Expiry is lazy: a topic is
 * trimmed only when it is touched, and idle topics are swept away only when a new topic would go
 * over the topic limit.
 */
#include "relay_hub.h"

#include <algorithm>

namespace quibly {

RelayHub::RelayHub(RelayLimits limits) : limits_(limits) {}

// Only the front is checked, because messages are appended in publishing order and each expires
// cache_seconds after its publish time.
void RelayHub::expire(Topic& topic, std::int64_t now) const {
  while (!topic.messages.empty() && topic.messages.front()->expires <= now) {
    topic.messages.pop_front();
  }
}

void RelayHub::sweep(std::int64_t now) {
  for (auto it = topics_.begin(); it != topics_.end();) {
    expire(it->second, now);
    const bool idle = it->second.messages.empty() && it->second.listeners.empty();
    it = idle ? topics_.erase(it) : std::next(it);
  }
}

std::variant<std::shared_ptr<const RelayMessage>, RelayRefusal> RelayHub::publish(
    const std::string& topic_name, std::string text, std::int64_t now) {
  // The byte limit is checked before the UTF-8 scan, so an oversized body is refused as too_large
  // even when it is not text.
  if (text.size() > limits_.max_message_bytes) return RelayRefusal::too_large;
  if (!is_valid_utf8(text)) return RelayRefusal::not_text;
  auto message = std::make_shared<RelayMessage>(
      RelayMessage{new_relay_id(), now, now + limits_.cache_seconds, topic_name, std::move(text)});
  std::vector<std::shared_ptr<RelayListener>> listeners;
  {
    const std::lock_guard lock(mutex_);
    // A sweep runs only when a new topic would go over max_topics; the second check refuses when
    // the sweep freed no slot.
    if (!topics_.contains(topic_name) && topics_.size() >= limits_.max_topics) sweep(now);
    if (!topics_.contains(topic_name) && topics_.size() >= limits_.max_topics) {
      return RelayRefusal::too_many_topics;
    }
    Topic& topic = topics_[topic_name];
    expire(topic, now);
    if (topic.messages.size() >= limits_.max_messages_per_topic) return RelayRefusal::topic_full;
    topic.messages.push_back(message);
    // Live listeners are collected under the lock and delivered to after it is released, so
    // deliver never runs while the hub is locked. Listeners already destroyed fail lock() and are
    // skipped.
    for (const auto& [key, weak] : topic.listeners) {
      if (auto listener = weak.lock()) listeners.push_back(std::move(listener));
    }
  }
  for (const auto& listener : listeners) listener->deliver(message);
  return message;
}

std::vector<std::shared_ptr<const RelayMessage>> RelayHub::cached(const std::string& topic_name,
                                                                  const RelaySince& since,
                                                                  std::int64_t now) {
  const std::lock_guard lock(mutex_);
  const auto found = topics_.find(topic_name);
  if (found == topics_.end() || since.kind == RelaySince::Kind::none) return {};
  expire(found->second, now);
  const auto& messages = found->second.messages;
  auto first = messages.begin();
  if (since.kind == RelaySince::Kind::time) {
    first = std::ranges::find_if(messages, [&](const auto& m) { return m->time >= since.time; });
  } else if (since.kind == RelaySince::Kind::after_id) {
    const auto known =
        std::ranges::find_if(messages, [&](const auto& m) { return m->id == since.id; });
    // An id no longer in the cache leaves first at the start, so the whole cache is returned;
    // Kind::all takes the same path.
    if (known != messages.end()) first = std::next(known);
  }
  return {first, messages.end()};
}

std::optional<RelayRefusal> RelayHub::subscribe(const std::string& topic_name,
                                                const std::string& client,
                                                const std::shared_ptr<RelayListener>& listener) {
  const std::lock_guard lock(mutex_);
  std::size_t& count = per_client_[client];
  if (count >= limits_.max_subscriptions_per_client) {
    // The operator[] above created the entry at zero; when the limit itself is zero the entry is
    // removed again, so refused clients leave nothing behind.
    if (count == 0) per_client_.erase(client);
    return RelayRefusal::too_many_subscriptions;
  }
  ++count;
  topics_[topic_name].listeners.emplace(listener.get(), listener);
  subscriptions_[listener.get()] = {topic_name, client};
  return std::nullopt;
}

void RelayHub::unsubscribe(const RelayListener* listener) {
  const std::lock_guard lock(mutex_);
  const auto found = subscriptions_.find(listener);
  // A listener that is not subscribed, or was already removed, returns here, so both the stream's
  // stop and its destructor can call this.
  if (found == subscriptions_.end()) return;
  const auto& [topic_name, client] = found->second;
  if (--per_client_[client] == 0) per_client_.erase(client);
  if (const auto topic = topics_.find(topic_name); topic != topics_.end()) {
    topic->second.listeners.erase(listener);
    if (topic->second.listeners.empty() && topic->second.messages.empty()) topics_.erase(topic);
  }
  subscriptions_.erase(found);
}

}  // namespace quibly
