/*
 * Tests how `LiveFeed` routes published changes to subscribers by critter id. The fixture opens a
 * SQLite store in a temporary folder, adds two anonymous users and registers one critter for each.
 * `insert` writes one mood through the store and publishes the changes it returns. The tests check
 * that only watchers of the changed critter receive it, together with its member ids and an INSERT
 * payload. They also check that watching again replaces the list, that `forget` stops delivery,
 * and that a destroyed subscriber is skipped.
 */
#include "live_feed.h"

#include <gtest/gtest.h>

#include "sqlite_store.h"
#include "temp_folder.h"

namespace quibly {
namespace {

const std::string kCritter = "abcdefghjkmn";
const std::string kOther = "bbbbbbbbbbbb";

struct Recorder : LiveSubscriber {
  void deliver(std::shared_ptr<const PublishedChange> change) override {
    received.push_back(std::move(change));
  }
  std::vector<std::shared_ptr<const PublishedChange>> received;
};

class LiveFeedTest : public ::testing::Test {
 protected:
  // The members are built in declaration order: the folder exists before the store opens its file
  // inside it, and the store exists before the feed is given it.
  LiveFeedTest() : store_(folder_.path() / "feed.db"), feed_(store_) {
    store_.add_anonymous_user({"ann", "s1"}, "r1", 1);
    store_.add_anonymous_user({"bob", "s2"}, "r2", 1);
    store_.register_critter(kCritter, "c", "h", "ann", 1);
    store_.register_critter(kOther, "c", "h", "bob", 1);
  }

  void insert(const std::string& critter, const std::string& maker) {
    feed_.publish(store_.insert_moods({{critter, "happy", ""}}, maker, 2).changes);
  }

  TempFolder folder_;
  SqliteStore store_;
  LiveFeed feed_;
};

TEST_F(LiveFeedTest, SendsEachChangeToTheWatchersOfItsCritterWithItsMembers) {
  auto watcher = std::make_shared<Recorder>();
  auto elsewhere = std::make_shared<Recorder>();
  feed_.watch(watcher, {kCritter});
  feed_.watch(elsewhere, {kOther});
  insert(kCritter, "ann");
  ASSERT_EQ(watcher->received.size(), 1u);
  EXPECT_TRUE(elsewhere->received.empty());
  // The critter's only member is the user who registered it, so the set holds that one id.
  EXPECT_EQ(watcher->received[0]->member_ids, std::unordered_set<std::string>{"ann"});
  EXPECT_NE(watcher->received[0]->data_json.find("\"type\":\"INSERT\""), std::string::npos);
}

TEST_F(LiveFeedTest, FollowsChangedWatchListsAndForgetsGoneSubscribers) {
  auto watcher = std::make_shared<Recorder>();
  feed_.watch(watcher, {kCritter, kOther});
  // The second `watch` replaces the first list rather than adding to it, so the insert on
  // `kCritter` below reaches nobody.
  feed_.watch(watcher, {kOther});
  insert(kCritter, "ann");
  EXPECT_TRUE(watcher->received.empty());
  insert(kOther, "bob");
  EXPECT_EQ(watcher->received.size(), 1u);
  // `forget` takes the subscriber's raw pointer, so this one subscriber is removed for every
  // critter it watched.
  feed_.forget(watcher.get());
  insert(kOther, "bob");
  EXPECT_EQ(watcher->received.size(), 1u);

  auto gone = std::make_shared<Recorder>();
  feed_.watch(gone, {kCritter});
  gone.reset();
  insert(kCritter, "ann");  // a destroyed subscriber is skipped, not called
}

}  // namespace
}  // namespace quibly
