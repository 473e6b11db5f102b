/*
 * Holds the fixed column lists of the moods and members tables and turns stored row values into
 * JSON. Tables are found by enum (schema_of) or by name (find_table), and columns by name
 * (column_index). row_to_json emits only the requested column indexes, in the given order, with
 * timestamptz integers written as formatted text.
 */
#include "table_schema.h"

#include <array>

#include "time_format.h"

namespace quibly {
namespace {

constexpr std::array kMoodColumns{
    Column{"critter_id", ColumnType::text, true},
    Column{"mood", ColumnType::text, true},
    Column{"note", ColumnType::text, true},
    Column{"created_at", ColumnType::timestamptz, false},
};

constexpr std::array kMemberColumns{
    Column{"critter_id", ColumnType::text, true},
    Column{"user_id", ColumnType::uuid, true},
    Column{"role", ColumnType::text, true},
    Column{"joined_at", ColumnType::timestamptz, false},
    Column{"seen_at", ColumnType::timestamptz, false},
};

const TableSchema kMoods{Table::moods, "moods", kMoodColumns};
const TableSchema kMembers{Table::members, "members", kMemberColumns};

// A string stays a string, and an int64 becomes a formatted timestamp or a plain number depending
// on the column type. Any other alternative of Value becomes JSON null.
nlohmann::ordered_json value_to_json(ColumnType type, const Value& value) {
  if (const auto* text = std::get_if<std::string>(&value)) return *text;
  if (const auto* micros = std::get_if<std::int64_t>(&value)) {
    return type == ColumnType::timestamptz ? nlohmann::ordered_json(format_timestamp(*micros))
                                           : nlohmann::ordered_json(*micros);
  }
  return nullptr;
}

}  // namespace

const TableSchema& schema_of(Table table) {
  // Any value other than moods yields the members schema.
  return table == Table::moods ? kMoods : kMembers;
}

const TableSchema* find_table(std::string_view name) {
  // Comparison is exact and case-sensitive: "Moods" finds nothing and returns nullptr.
  if (name == kMoods.name) return &kMoods;
  if (name == kMembers.name) return &kMembers;
  return nullptr;
}

std::optional<std::size_t> column_index(const TableSchema& schema, std::string_view name) {
  // Linear scan that returns the first match; for example, "role" in members gives 2.
  for (std::size_t i = 0; i < schema.columns.size(); ++i) {
    if (schema.columns[i].name == name) return i;
  }
  return std::nullopt;
}

std::string_view type_name(ColumnType type) {
  switch (type) {
    case ColumnType::uuid:
      return "uuid";
    case ColumnType::timestamptz:
      return "timestamptz";
    case ColumnType::text:
      // Breaking out to the final return also makes any value outside the three cases read as
      // "text".
      break;
  }
  return "text";
}

nlohmann::ordered_json row_to_json(const TableSchema& schema, std::span<const std::size_t> columns,
                                   const Row& row) {
  nlohmann::ordered_json object = nlohmann::ordered_json::object();
  // Each index must be below schema.columns.size() and is used to index both the schema and the
  // row, with no bounds check. ordered_json keeps the keys in the order of columns.
  for (const std::size_t column : columns) {
    object[std::string(schema.columns[column].name)] =
        value_to_json(schema.columns[column].type, row[column]);
  }
  return object;
}

}  // namespace quibly
