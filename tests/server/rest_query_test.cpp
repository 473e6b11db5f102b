/*
 * Checks parse_row_query against the moods table schema. A URL query string becomes a RowQuery of
 * column indices, eq filters, order terms and an optional limit, or else an ApiError with an HTTP
 * status and a code. url_decode is checked on its own at the end.
 */
#include "rest_query.h"

#include <gtest/gtest.h>

namespace quibly {
namespace {

const TableSchema& moods() {
  return schema_of(Table::moods);
}

// If parsing fails, the expectation reports the query and std::get then throws, which ends that
// test.
RowQuery parsed(std::string_view query) {
  auto result = parse_row_query(moods(), query);
  EXPECT_TRUE(std::holds_alternative<RowQuery>(result)) << query;
  return std::get<RowQuery>(result);
}

TEST(RowQuery, ReadsThePagesNewestMoodQuery) {
  const RowQuery query = parsed(
      "select=mood%2Cnote%2Ccreated_at&critter_id=eq.abcdefghjkmn&order=created_at.desc&limit=1");
  // In the moods schema critter_id is column 0 and mood, note and created_at are columns 1 to 3,
  // so the %2C-separated select becomes {1, 2, 3}.
  EXPECT_EQ(query.columns, (std::vector<std::size_t>{1, 2, 3}));
  ASSERT_EQ(query.filters.size(), 1u);
  EXPECT_EQ(query.filters[0].column, 0u);
  EXPECT_EQ(query.filters[0].value, "abcdefghjkmn");
  ASSERT_EQ(query.order.size(), 1u);
  EXPECT_EQ(query.order[0].column, 3u);
  EXPECT_TRUE(query.order[0].descending);
  EXPECT_EQ(query.limit, 1u);
}

TEST(RowQuery, DefaultsToEveryColumnAndKeepsFilterValuesWhole) {
  // Only the text up to the first dot names the operator. The rest, a.b c&d after decoding + and
  // %26, is the filter value.
  const RowQuery query = parsed("note=eq.a.b+c%26d");
  EXPECT_EQ(query.columns.size(), moods().columns.size());
  ASSERT_EQ(query.filters.size(), 1u);
  EXPECT_EQ(query.filters[0].value, "a.b c&d");
  EXPECT_FALSE(query.limit);
  EXPECT_EQ(parsed("select=*").columns.size(), moods().columns.size());
  // A comma separates order terms, and the second term's asc makes it ascending.
  EXPECT_FALSE(parsed("order=mood,note.asc").order[1].descending);
}

TEST(RowQuery, RefusesWhatItDoesNotKnow) {
  const struct {
    const char* query;
    int status;
    const char* code;
  } cases[] = {
      {"select=mood,password", 400, "42703"},
      {"select=mood:note", 400, "42703"},
      {"select=count()", 400, "42703"},
      {"secret=eq.1", 400, "42703"},
      {"mood=like.happy", 400, "PGRST100"},
      {"mood=happy", 400, "PGRST100"},
      {"created_at=eq.2020-01-01", 400, "PGRST100"},
      {"order=created_at.sideways", 400, "PGRST100"},
      {"order=created_at.desc.nullslast", 400, "PGRST100"},
      {"order=nothing.desc", 400, "42703"},
      {"limit=-1", 400, "PGRST100"},
      {"limit=1x", 400, "PGRST100"},
      {"limit=100000", 400, "PGRST100"},
      {"select=%4", 400, "PGRST100"},
  };
  // Unknown names such as password or nothing, and select forms such as a colon or count(), get
  // 42703. Operators other than eq, a missing operator, an eq on created_at, bad order modifiers,
  // a bad or oversized limit and broken escapes get PGRST100. Every refusal here is a 400.
  for (const auto& c : cases) {
    const auto result = parse_row_query(moods(), c.query);
    ASSERT_TRUE(std::holds_alternative<ApiError>(result)) << c.query;
    EXPECT_EQ(std::get<ApiError>(result).status, c.status) << c.query;
    EXPECT_EQ(std::get<ApiError>(result).code, c.code) << c.query;
  }
}

TEST(UrlDecode, DecodesEscapesAndPlusAndRefusesBrokenEscapes) {
  EXPECT_EQ(url_decode("a%2Cb+c%3d"), "a,b c=");
  EXPECT_EQ(url_decode(""), "");
  // A % must be followed by two hex digits; lowercase hex as in %3d is accepted.
  for (const char* bad : {"%", "%2", "%g0", "a%"}) EXPECT_FALSE(url_decode(bad)) << bad;
}

}  // namespace
}  // namespace quibly
