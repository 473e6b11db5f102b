/*
 * Exercises RealtimeChannels through the text frames a client would send: join frames built from
 * postgres_changes entries and an access token, heartbeats, token changes and leaves. Database
 * changes are pushed in through on_change with an explicit clock. Frames are JSON arrays read by
 * position as join ref, ref, topic, event and payload. Tokens are checked by a function handed to
 * the constructor, so the tests supply fake_check, which reads an id and an expiry straight out of
 * the token text. Each test builds its own channels object and joins before sending changes or
 * token updates.
 */
#include "realtime_channels.h"

#include <gtest/gtest.h>

namespace quibly {
namespace {

using nlohmann::json;

// Clock value used as now. Tokens ending in 2000 are live at it, while those ending in 1000 count
// as expired under the stricter check in RefusesJoinsItCannotServe.
constexpr std::int64_t kNow = 1'000;
// A well-formed critter id that entry() filters on by default and that change() reports every
// change against, so the two match unless a test says otherwise.
const std::string kCritter = "abcdefghjkmn";

// Tokens in these tests are "user:<id>:<expiry>" or anything else for a bad one.
std::optional<TokenClaims> fake_check(std::string_view token) {
  // Any token without the user: prefix is refused, which covers the forged case.
  if (!token.starts_with("user:")) return std::nullopt;
  // Worked example: for user:ann:2000 the colon after the id is at index 8, so the id is the three
  // characters from index 5, ann, and the expiry is the number after it, 2000. This function never
  // compares the expiry with a clock.
  const auto second = token.find(':', 5);
  return TokenClaims{std::string(token.substr(5, second - 5)), "s", 0,
                     std::stoll(std::string(token.substr(second + 1)))};
}

// Builds one postgres_changes entry in the form the join expects, with the table's critter_id
// pinned by an eq filter; passing another critter lets a test send a malformed id.
json entry(const char* event, const char* table, const std::string& critter = kCritter) {
  return {{"event", event},
          {"schema", "public"},
          {"table", table},
          {"filter", "critter_id=eq." + critter}};
}

// Wraps the entries in a phx_join frame whose join ref and ref are both 6, so replies can be
// checked for the same refs.
std::string join_frame(const json& entries, const json& token,
                       const char* topic = "realtime:critter-x") {
  json payload = {{"config", {{"broadcast", {{"ack", false}}}, {"postgres_changes", entries}}}};
  // A null token leaves access_token out of the payload entirely, which is how the no-token case
  // is sent; any other JSON value, even a number, goes in as given.
  if (!token.is_null()) payload["access_token"] = token;
  return json::array({"6", "6", topic, "phx_join", payload}).dump();
}

// Expects exactly one outgoing frame. With none it returns null JSON instead of reading past the
// empty vector, so the test still runs its own checks.
json only(const std::vector<std::string>& frames) {
  EXPECT_EQ(frames.size(), 1u);
  return frames.empty() ? json() : json::parse(frames[0]);
}

// The payload text {"d":1} comes back parsed under data in delivered frames, and member_ids
// decides whether a joined user receives the change.
PublishedChange change(Table table, ChangeKind kind, std::set<std::string> members) {
  PublishedChange published{{table, kind, kCritter, {}, {}, 0}, "{\"d\":1}", {}};
  published.member_ids.insert(members.begin(), members.end());
  return published;
}

TEST(RealtimeChannels, JoinsWithTheSameEntriesInOrderAndAnIdForEach) {
  RealtimeChannels channels(fake_check);
  const json entries = json::array({entry("INSERT", "moods"), entry("*", "members")});
  const json reply = only(channels.on_frame(join_frame(entries, "user:ann:2000")));
  EXPECT_EQ(reply[0], "6");
  EXPECT_EQ(reply[1], "6");
  EXPECT_EQ(reply[3], "phx_reply");
  EXPECT_EQ(reply[4]["status"], "ok");
  // The reply must echo each requested entry unchanged, in the order sent, apart from an added
  // nonzero integer id that differs between entries.
  const json& answered = reply[4]["response"]["postgres_changes"];
  ASSERT_EQ(answered.size(), 2u);
  for (std::size_t i = 0; i < 2; ++i) {
    json without_id = answered[i];
    without_id.erase("id");
    EXPECT_EQ(without_id, entries[i]);
    EXPECT_TRUE(answered[i]["id"].is_number_integer());
    EXPECT_NE(answered[i]["id"], 0);
  }
  EXPECT_NE(answered[0]["id"], answered[1]["id"]);
  // A successful join starts watching the critter named in the filter.
  EXPECT_EQ(channels.watched_critters(), std::set<std::string>{kCritter});
}

TEST(RealtimeChannels, RefusesJoinsItCannotServe) {
  const struct {
    const char* name;
    json entries;
    json token;
  } cases[] = {
      {"no token", json::array({entry("INSERT", "moods")}), nullptr},
      {"bad token", json::array({entry("INSERT", "moods")}), "forged"},
      {"expired token", json::array({entry("INSERT", "moods")}), "user:ann:1000"},
      {"token that is no text", json::array({entry("INSERT", "moods")}), 42},
      {"unknown table", json::array({entry("INSERT", "users")}), "user:ann:2000"},
      {"unknown event", json::array({entry("TRUNCATE", "moods")}), "user:ann:2000"},
      {"no filter", json::array({{{"event", "*"}, {"schema", "public"}, {"table", "moods"}}}),
       "user:ann:2000"},
      {"filter on another column",
       json::array({{{"event", "*"},
                     {"schema", "public"},
                     {"table", "moods"},
                     {"filter", "mood=eq.happy"}}}),
       "user:ann:2000"},
      {"malformed critter id", json::array({entry("*", "moods", "NOPE")}), "user:ann:2000"},
  };
  // Each case gets fresh channels, so a refusal can be shown to leave nothing watched. The check
  // here also rejects tokens whose expiry is at or before kNow, so user:ann:1000 is expired.
  for (const auto& c : cases) {
    RealtimeChannels channels([](std::string_view token) {
      auto claims = fake_check(token);
      if (claims && claims->expires_at <= kNow) return std::optional<TokenClaims>();
      return claims;
    });
    const json reply = only(channels.on_frame(join_frame(c.entries, c.token)));
    EXPECT_EQ(reply[4]["status"], "error") << c.name;
    EXPECT_TRUE(reply[4]["response"]["reason"].is_string()) << c.name;
    EXPECT_TRUE(channels.watched_critters().empty()) << c.name;
  }
}

TEST(RealtimeChannels, DeliversMatchingChangesToMembersWithLiveTokensOnly) {
  RealtimeChannels channels(fake_check);
  channels.on_frame(
      join_frame(json::array({entry("INSERT", "moods"), entry("*", "members")}), "user:ann:2000"));
  // Returns the ids of the first delivered frame, or null when nothing is sent; the ids name which
  // joined entries matched the change.
  const auto mood_ids = [&](const PublishedChange& published, std::int64_t now) {
    const auto frames = channels.on_change(published, now);
    return frames.empty() ? json() : json::parse(frames[0])[4]["ids"];
  };
  const auto ann = std::set<std::string>{"ann"};
  // The moods entry carries id 1000 and the members entry 1001, so a moods insert matches only the
  // first, and the * event on members matches both updates and removals.
  EXPECT_EQ(mood_ids(change(Table::moods, ChangeKind::insert, ann), kNow), json({1000}));
  EXPECT_EQ(mood_ids(change(Table::members, ChangeKind::update, ann), kNow), json({1001}));
  EXPECT_EQ(mood_ids(change(Table::members, ChangeKind::remove, ann), kNow), json({1001}));
  EXPECT_TRUE(channels.on_change(change(Table::moods, ChangeKind::update, ann), kNow).empty())
      << "the moods entry asked for inserts only";
  EXPECT_TRUE(channels.on_change(change(Table::moods, ChangeKind::insert, {"bob"}), kNow).empty())
      << "not a member";
  // With now equal to the token's expiry of 2000 nothing is delivered, so a token is dead from its
  // expiry instant on; here on_change checks the time, not fake_check.
  EXPECT_TRUE(channels.on_change(change(Table::moods, ChangeKind::insert, ann), 2000).empty())
      << "the token has expired";

  // A delivered change is a postgres_changes frame with the channel's join ref, no ref of its own,
  // and the change payload parsed into data.
  const json frame =
      json::parse(channels.on_change(change(Table::moods, ChangeKind::insert, ann), kNow)[0]);
  EXPECT_EQ(frame[0], "6");
  EXPECT_TRUE(frame[1].is_null());
  EXPECT_EQ(frame[3], "postgres_changes");
  EXPECT_EQ(frame[4]["data"], json({{"d", 1}}));
}

TEST(RealtimeChannels, AnswersHeartbeatsLeavesAndTokenChanges) {
  RealtimeChannels channels(fake_check);
  const char* topic = "realtime:critter-x";
  // Heartbeats on the phoenix topic get an ok reply with the same ref and no join ref, even before
  // any join.
  const json beat = only(channels.on_frame(R"([null,"7","phoenix","heartbeat",{}])"));
  EXPECT_EQ(beat, json::parse(R"([null,"7","phoenix","phx_reply",{"status":"ok","response":{}}])"));

  channels.on_frame(join_frame(json::array({entry("INSERT", "moods")}), "user:ann:2000"));
  // A fresh token for the same user is taken without a reply and replaces the old expiry: the
  // change at 2500 is delivered although the first token ran out at 2000.
  EXPECT_TRUE(
      channels
          .on_frame(
              json::array({"6", "8", topic, "access_token", {{"access_token", "user:ann:3000"}}})
                  .dump())
          .empty());
  EXPECT_FALSE(channels.on_change(change(Table::moods, ChangeKind::insert, {"ann"}), 2500).empty())
      << "the new token counts";
  const json closed = only(channels.on_frame(
      json::array({"6", "9", topic, "access_token", {{"access_token", "user:bob:3000"}}}).dump()));
  EXPECT_EQ(closed[3], "phx_close") << "a token for someone else ends the channel";
  EXPECT_TRUE(channels.watched_critters().empty());

  // After the close the topic can be joined again, and leaving it answers ok and stops the
  // watching.
  channels.on_frame(join_frame(json::array({entry("INSERT", "moods")}), "user:ann:2000"));
  const json left =
      only(channels.on_frame(json::array({"6", "10", topic, "phx_leave", {}}).dump()));
  EXPECT_EQ(left[4]["status"], "ok");
  EXPECT_TRUE(channels.watched_critters().empty());
  // A second leave finds no channel on the topic and gets an error reply.
  const json unmatched =
      only(channels.on_frame(json::array({"6", "11", topic, "phx_leave", {}}).dump()));
  EXPECT_EQ(unmatched[4]["status"], "error");
  // Text that is not JSON, or JSON that is not an array frame, is dropped with no reply.
  EXPECT_TRUE(channels.on_frame("not json").empty());
  EXPECT_TRUE(channels.on_frame(R"({"topic":"x"})").empty());
}

}  // namespace
}  // namespace quibly
