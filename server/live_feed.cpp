/*
 * Keeps two mirrored indexes under one mutex: critter id to its watchers, and watcher to its
 * critters. watch and forget update both indexes together. publish finds each change's receivers,
 * then releases the mutex and builds one shared PublishedChange for all of them.
 */
#include "live_feed.h"

#include "realtime_protocol.h"

namespace quibly {

LiveFeed::LiveFeed(Store& store) : store_(store) {}

void LiveFeed::watch(const std::shared_ptr<LiveSubscriber>& subscriber,
                     const std::set<std::string>& critter_ids) {
  std::lock_guard lock(mutex_);
  // operator[] creates an empty entry for a new subscriber; the erase below removes it again when
  // the new set is empty.
  auto& watched = watched_[subscriber.get()];
  for (const auto& critter_id : watched) {
    if (!critter_ids.contains(critter_id)) unlink(subscriber.get(), critter_id);
  }
  // Assigning by key overwrites an existing entry, so watching the same critter again leaves one
  // entry.
  for (const auto& critter_id : critter_ids) watchers_[critter_id][subscriber.get()] = subscriber;
  watched = critter_ids;
  if (watched.empty()) watched_.erase(subscriber.get());
}

void LiveFeed::forget(const LiveSubscriber* subscriber) {
  std::lock_guard lock(mutex_);
  const auto found = watched_.find(subscriber);
  if (found == watched_.end()) return;
  for (const auto& critter_id : found->second) unlink(subscriber, critter_id);
  watched_.erase(found);
}

void LiveFeed::unlink(const LiveSubscriber* subscriber, const std::string& critter_id) {
  const auto found = watchers_.find(critter_id);
  if (found == watchers_.end()) return;
  found->second.erase(subscriber);
  if (found->second.empty()) watchers_.erase(found);
}

void LiveFeed::publish(const std::vector<RowChange>& changes) {
  for (const RowChange& change : changes) {
    std::vector<std::shared_ptr<LiveSubscriber>> receivers;
    {
      std::lock_guard lock(mutex_);
      const auto found = watchers_.find(change.critter_id);
      if (found == watchers_.end()) continue;
      receivers.reserve(found->second.size());
      for (const auto& [key, weak] : found->second) {
        // Expired watchers are skipped here but stay in the index until watch or forget removes
        // them.
        if (auto subscriber = weak.lock()) receivers.push_back(std::move(subscriber));
      }
    }
    if (receivers.empty()) continue;
    const auto members = store_.member_ids(change.critter_id);
    auto published = std::make_shared<const PublishedChange>(PublishedChange{
        change, realtime::change_data_json(change), {members.begin(), members.end()}});
    for (const auto& receiver : receivers) receiver->deliver(published);
  }
}

}  // namespace quibly
