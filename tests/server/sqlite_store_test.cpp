/*
 * Drives SqliteStore against a real database file in a temporary folder. The fixture adds three
 * anonymous users and registers one critter made by kMaker. Tests check each operation's result
 * along with the changes it returns for publishing, the rows a given reader may select, and claim
 * lockouts. The push test closes and reopens the file to show queued alerts persist.
 */
#include "sqlite_store.h"

#include <gtest/gtest.h>

#include "pin_lockout.h"
#include "temp_folder.h"

namespace quibly {
namespace {

// Fixed clock value; tests add small offsets to it to order events.
constexpr std::int64_t kNow = 1'750'000'000'000'000;
const std::string kCritter = "abcdefghjkmn";
const std::string kMaker = "maker-user";
const std::string kPartner = "partner-user";
const std::string kOutsider = "outsider-user";

class SqliteStoreTest : public ::testing::Test {
 protected:
  SqliteStoreTest() : store_(folder_.path() / "test.db") {
    for (const auto& user : {kMaker, kPartner, kOutsider}) {
      store_.add_anonymous_user({user, "session-" + user}, "refresh-" + user, kNow);
    }
    store_.register_critter(kCritter, "code", "hash", kMaker, kNow);
  }

  // Parses the query text against the table's schema and selects rows as the reader may see them,
  // with no reader meaning no signed-in user; an unparsable query throws from std::get.
  std::vector<Row> read(const std::string& query, const std::optional<std::string>& reader,
                        Table table = Table::moods) {
    auto parsed = parse_row_query(schema_of(table), query);
    return store_.select_rows(std::get<RowQuery>(parsed), reader);
  }

  // Declared before store_, so the folder exists when the store opens its file and is removed only
  // after the store is destroyed.
  TempFolder folder_;
  SqliteStore store_;
};

TEST_F(SqliteStoreTest, RegistersForTheMakerAloneAndReportsTheNewMember) {
  // Registering a new critter makes the caller its maker and returns one member insert whose field
  // 2, the role, is maker.
  const auto created = store_.register_critter("bbbbbbbbbbbb", "c", "h", kPartner, kNow + 1);
  EXPECT_EQ(created.result, RegisterResult::created);
  ASSERT_EQ(created.changes.size(), 1u);
  EXPECT_EQ(created.changes[0].kind, ChangeKind::insert);
  EXPECT_EQ(std::get<std::string>(created.changes[0].record[2]), "maker");
  // Registering again by the maker updates the critter, while registering by anyone else is
  // refused.
  EXPECT_EQ(store_.register_critter(kCritter, "new code", "h2", kMaker, kNow).result,
            RegisterResult::updated);
  EXPECT_EQ(store_.register_critter(kCritter, "x", "h3", kOutsider, kNow).result,
            RegisterResult::refused);
}

TEST_F(SqliteStoreTest, AdoptsPartnersButNotTheMaker) {
  EXPECT_EQ(store_.adopt(kCritter, kMaker, kNow).result, AdoptResult::is_maker);
  EXPECT_EQ(store_.adopt("zzzzzzzzzzzz", kPartner, kNow).result, AdoptResult::unknown_critter);
  EXPECT_EQ(store_.adopt(kCritter, kPartner, kNow).result, AdoptResult::joined);
  // A repeated adoption reports already_partner and returns no changes.
  const auto again = store_.adopt(kCritter, kPartner, kNow + 5);
  EXPECT_EQ(again.result, AdoptResult::already_partner);
  EXPECT_TRUE(again.changes.empty());
  const auto members = store_.member_ids(kCritter);
  EXPECT_EQ(std::set<std::string>(members.begin(), members.end()),
            (std::set<std::string>{kMaker, kPartner}));
}

TEST_F(SqliteStoreTest, SeenUpdatesOnlyAPartnerAndCarriesTheOldRow) {
  // The maker has no partner row, so marking seen fails for them.
  EXPECT_FALSE(store_.mark_seen(kCritter, kMaker, kNow).result);
  store_.adopt(kCritter, kPartner, kNow);
  const auto seen = store_.mark_seen(kCritter, kPartner, kNow + 7);
  ASSERT_TRUE(seen.result);
  ASSERT_EQ(seen.changes.size(), 1u);
  EXPECT_EQ(seen.changes[0].kind, ChangeKind::update);
  // The update carries the new seen time in field 4, and the old row shows that field was null
  // before.
  EXPECT_EQ(std::get<std::int64_t>(seen.changes[0].record[4]), kNow + 7);
  EXPECT_TRUE(std::holds_alternative<std::monostate>(seen.changes[0].old_record[4]));
}

TEST_F(SqliteStoreTest, InsertsMoodsAllOrNothingForMakersOnly) {
  store_.register_critter("bbbbbbbbbbbb", "c", "h", kOutsider, kNow);
  // The second row names a critter made by kOutsider, so the whole batch is refused, including the
  // valid first row.
  const auto refused =
      store_.insert_moods({{kCritter, "happy", ""}, {"bbbbbbbbbbbb", "grumpy", ""}}, kMaker, kNow);
  EXPECT_FALSE(refused.result);
  EXPECT_TRUE(read("", kMaker).empty()) << "the first row of a refused insert is not kept";
  EXPECT_TRUE(store_.insert_moods({{kCritter, "happy", "hi"}}, kMaker, kNow).result);
  EXPECT_EQ(read("", kMaker).size(), 1u);
}

TEST_F(SqliteStoreTest, ReadsOnlyTheCrittersOfTheReader) {
  store_.insert_moods({{kCritter, "happy", "one"}}, kMaker, kNow);
  store_.insert_moods({{kCritter, "sleepy", "two"}}, kMaker, kNow + 1);
  // Before adopting, the partner sees no moods, and a reader with no user sees none at all.
  EXPECT_TRUE(read("", kPartner).empty());
  EXPECT_TRUE(read("", std::nullopt).empty());
  store_.adopt(kCritter, kPartner, kNow);
  // Field 2 of a moods row is the note, so the newest by created_at is the one inserted at kNow +
  // 1.
  const auto newest = read("order=created_at.desc&limit=1", kPartner);
  ASSERT_EQ(newest.size(), 1u);
  EXPECT_EQ(std::get<std::string>(newest[0][2]), "two");
  EXPECT_EQ(read("role=eq.partner", kMaker, Table::members).size(), 1u);
  // The quoted text is compared as a plain note value, so it matches no row.
  EXPECT_TRUE(read("note=eq.one' OR '1'='1", kMaker).empty());
}

TEST_F(SqliteStoreTest, LeaveRemovesEveryRoleOfTheCaller) {
  store_.adopt(kCritter, kPartner, kNow);
  const auto left = store_.leave(kCritter, kPartner, kNow);
  EXPECT_TRUE(left.result);
  ASSERT_EQ(left.changes.size(), 1u);
  EXPECT_EQ(left.changes[0].kind, ChangeKind::remove);
  // A second leave fails, and the maker's membership is untouched.
  EXPECT_FALSE(store_.leave(kCritter, kPartner, kNow).result);
  EXPECT_EQ(store_.member_ids(kCritter), std::vector<std::string>{kMaker});
}

TEST_F(SqliteStoreTest, ClaimsCountWrongTriesAndConfirmedOnesBecomeMakers) {
  EXPECT_EQ(store_.begin_claim("zzzzzzzzzzzz", kPartner, kNow).state, ClaimState::unknown_critter);
  // Each begin_claim counts as a try before any PIN is checked, and returns the PIN hash stored at
  // registration.
  for (std::size_t i = 0; i < kCallerLockout.tries; ++i) {
    const auto ticket = store_.begin_claim(kCritter, kOutsider, kNow + i);
    EXPECT_EQ(ticket.state, ClaimState::check_pin);
    EXPECT_EQ(ticket.pin_hash, "hash");
  }
  // Once kCallerLockout.tries attempts are spent, the caller is locked out. kFifteenMinutes later,
  // claims open again.
  EXPECT_EQ(store_.begin_claim(kCritter, kOutsider, kNow + 10).state, ClaimState::locked_out);
  EXPECT_EQ(store_.begin_claim(kCritter, kOutsider, kNow + kFifteenMinutes + 10).state,
            ClaimState::check_pin);

  // A confirmed claim returns a member row with role maker, after which the partner may insert
  // moods.
  const auto ticket = store_.begin_claim(kCritter, kPartner, kNow);
  const auto confirmed = store_.confirm_claim(ticket, kCritter, kPartner, kNow);
  ASSERT_EQ(confirmed.changes.size(), 1u);
  EXPECT_EQ(std::get<std::string>(confirmed.changes[0].record[2]), "maker");
  EXPECT_TRUE(store_.insert_moods({{kCritter, "happy", ""}}, kPartner, kNow).result);
}

TEST_F(SqliteStoreTest, RefreshTokensWorkOnce) {
  const auto owner = store_.rotate_refresh_token("refresh-" + kMaker, "next", kNow);
  ASSERT_TRUE(owner);
  EXPECT_EQ(owner->user_id, kMaker);
  EXPECT_FALSE(store_.rotate_refresh_token("refresh-" + kMaker, "other", kNow));
  EXPECT_FALSE(store_.rotate_refresh_token("never-issued", "other", kNow));
  EXPECT_TRUE(store_.rotate_refresh_token("next", "after-next", kNow));
}

TEST(SqliteStorePush, QueuedAlertsCarryTheSubscriptionsPageAndOutliveARestart) {
  TempFolder folder;
  {
    SqliteStore store(folder.path() / "push.db");
    for (const auto& user : {kMaker, kPartner}) {
      store.add_anonymous_user({user, "session-" + user}, "refresh-" + user, kNow);
    }
    store.register_critter(kCritter, "code", "hash", kMaker, kNow);
    store.adopt(kCritter, kPartner, kNow);
    // The maker also holds the partner role once they claim; each role keeps its own devices.
    ASSERT_EQ(
        store.confirm_claim(store.begin_claim(kCritter, kPartner, kNow), kCritter, kPartner, kNow)
            .result,
        true);
    // The same endpoint is saved once per role for kPartner, with different payloads and open
    // paths.
    EXPECT_EQ(
        store.save_push_subscription(
            {kCritter, kPartner, PushRole::partner, "https://p/1", "{\"n\":1}", "/c/code"}, kNow),
        PushAccess::done);
    EXPECT_EQ(
        store.save_push_subscription(
            {kCritter, kPartner, PushRole::maker, "https://p/1", "{\"n\":2}", "/r/code"}, kNow),
        PushAccess::done);
    EXPECT_EQ(store.save_push_subscription(
                  {"zzzzzzzzzzzz", kMaker, PushRole::maker, "https://p/2", "{}", "/r/x"}, kNow),
              PushAccess::unknown_critter);
    // Queued by kMaker in the maker role, the alert reaches one subscription.
    const auto queued = store.queue_push_alert(
        {kCritter, PushRole::maker, "Pip is sleepy", "Ann: zz", "mood-x"}, kMaker, kNow + 7);
    EXPECT_EQ(queued.access, PushAccess::done);
    EXPECT_EQ(queued.alerts, 1u);
  }
  SqliteStore reopened(folder.path() / "push.db");
  const auto pending = reopened.pending_push_alerts(10);
  ASSERT_EQ(pending.size(), 1u);
  // That subscription is kPartner's partner-role one, not their maker-role one.
  EXPECT_EQ(pending[0].subscription_json, "{\"n\":1}");
  EXPECT_EQ(pending[0].open_path, "/c/code");
  EXPECT_EQ(pending[0].title, "Pip is sleepy");
  EXPECT_EQ(pending[0].body, "Ann: zz");
  EXPECT_EQ(pending[0].tag, "mood-x");
  EXPECT_EQ(pending[0].queued_at, kNow + 7);
}

}  // namespace
}  // namespace quibly
