#pragma once

#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <unordered_map>
#include <unordered_set>

#include "backend.h"
#include "row_change.h"
#include "store.h"

namespace quibly {

// A committed change on its way to watchers, with what every receiver needs: the change's
// serialized data and the critter's members at the moment of publishing.
struct PublishedChange {
  RowChange change;
  std::string data_json;
  std::unordered_set<std::string> member_ids;
};

class LiveSubscriber {
 public:
  virtual ~LiveSubscriber() = default;
  // Called on the publishing thread: hand the change over to the subscriber's own thread.
  virtual void deliver(std::shared_ptr<const PublishedChange> change) = 0;
};

// Who watches which critter, and the fan-out of committed changes to them. Access is checked
// by each receiver against the member list that travels with the change.
class LiveFeed final : public ChangePublisher {
 public:
  explicit LiveFeed(Store& store);

  // Sets the critters a subscriber watches, replacing what it watched before.
  void watch(const std::shared_ptr<LiveSubscriber>& subscriber,
             const std::set<std::string>& critter_ids);
  void forget(const LiveSubscriber* subscriber);

  void publish(const std::vector<RowChange>& changes) override;

 private:
  void unlink(const LiveSubscriber* subscriber, const std::string& critter_id);

  Store& store_;
  std::mutex mutex_;
  std::unordered_map<std::string,
                     std::unordered_map<const LiveSubscriber*, std::weak_ptr<LiveSubscriber>>>
      watchers_;
  std::unordered_map<const LiveSubscriber*, std::set<std::string>> watched_;
};

}  // namespace quibly
