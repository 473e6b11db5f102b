#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "api_error.h"
#include "table_schema.h"

namespace quibly {

struct ColumnEquals {
  std::size_t column;
  std::string value;
};

struct ColumnOrder {
  std::size_t column;
  bool descending;
};

// A read of one table, checked against its schema: columns are indexes into it, never names
// from the request.
struct RowQuery {
  const TableSchema* table;
  std::vector<std::size_t> columns;
  std::vector<ColumnEquals> filters;
  std::vector<ColumnOrder> order;
  std::optional<std::size_t> limit;
};

inline constexpr std::size_t kMaxRowsPerRead = 1000;

// Decodes "%xx" escapes and "+" as a space; nothing for a broken escape.
std::optional<std::string> url_decode(std::string_view text);

// Splits "a=1&b=2" into decoded pairs; nothing when an escape is broken.
std::optional<std::vector<std::pair<std::string, std::string>>> parse_query_string(
    std::string_view query);

// The query-string grammar of a table read: select=a,b (or *), <column>=eq.<value>,
// order=<column>[.asc|.desc][,...], limit=<n>.
std::variant<RowQuery, ApiError> parse_row_query(const TableSchema& table, std::string_view query);

}  // namespace quibly
