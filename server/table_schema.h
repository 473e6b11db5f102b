#pragma once

#include <nlohmann/json.hpp>

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace quibly {

enum class Table { moods, members };
enum class ColumnType { text, uuid, timestamptz };

struct Column {
  std::string_view name;
  ColumnType type;
  bool filterable;  // may appear in an eq filter
};

// The tables clients read, their columns in stored order. Names here are the only identifiers
// that ever go into SQL text.
struct TableSchema {
  Table table;
  std::string_view name;
  std::span<const Column> columns;
};

// A stored value: null, text, or a time in microseconds since the epoch.
using Value = std::variant<std::monostate, std::string, std::int64_t>;
using Row = std::vector<Value>;

const TableSchema& schema_of(Table table);
const TableSchema* find_table(std::string_view name);
std::optional<std::size_t> column_index(const TableSchema& schema, std::string_view name);
std::string_view type_name(ColumnType type);

// The row as the REST answer and the live feed carry it: the given columns, in that order.
nlohmann::ordered_json row_to_json(const TableSchema& schema, std::span<const std::size_t> columns,
                                   const Row& row);

}  // namespace quibly
