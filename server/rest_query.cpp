/*
 * Turns a URL query string into a RowQuery for one table. select picks and orders columns, order
 * adds sort keys, limit caps the row count, and every other key filters a column by equality. Keys
 * are applied in the order given, and the first error is returned as an ApiError: unknown columns
 * with code 42703, other syntax with PGRST100.
 */
#include "rest_query.h"

#include <charconv>

#include "text_split.h"

namespace quibly {
namespace {

// Returns -1 for anything that is not a hex digit, which url_decode treats as malformed.
int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Only spaces are trimmed; tabs and other whitespace remain.
std::string_view trim(std::string_view text) {
  while (!text.empty() && text.front() == ' ') text.remove_prefix(1);
  while (!text.empty() && text.back() == ' ') text.remove_suffix(1);
  return text;
}

ApiError parse_error(std::string message) {
  return {400, "PGRST100", std::move(message)};
}

ApiError unknown_column(const TableSchema& table, std::string_view name) {
  return {400, "42703",
          "column " + std::string(table.name) + "." + std::string(name) + " does not exist"};
}

std::variant<std::size_t, ApiError> find_column(const TableSchema& table, std::string_view name) {
  if (const auto index = column_index(table, name)) return *index;
  return unknown_column(table, name);
}

std::optional<ApiError> parse_select(const TableSchema& table, std::string_view text,
                                     RowQuery& query) {
  // Each select replaces the previous one, so the last select key wins.
  query.columns.clear();
  // Only a whole "*" selects every column; a "*" mixed with names is looked up as a column name
  // and fails.
  if (trim(text) == "*") {
    for (std::size_t i = 0; i < table.columns.size(); ++i) query.columns.push_back(i);
    return std::nullopt;
  }
  for (const auto part : split(text, ',')) {
    const auto found = find_column(table, trim(part));
    if (const auto* error = std::get_if<ApiError>(&found)) return *error;
    query.columns.push_back(std::get<std::size_t>(found));
  }
  return std::nullopt;
}

std::optional<ApiError> parse_order(const TableSchema& table, std::string_view text,
                                    RowQuery& query) {
  for (const auto part : split(text, ',')) {
    const auto pieces = split(trim(part), '.');
    // "name.desc" gives a descending key, "name" an ascending one, and "a.b.c" is refused.
    if (pieces.size() > 2) return parse_error("unsupported order \"" + std::string(part) + "\"");
    bool descending = false;
    if (pieces.size() == 2) {
      if (pieces[1] != "asc" && pieces[1] != "desc") {
        return parse_error("unknown order direction \"" + std::string(pieces[1]) + "\"");
      }
      descending = pieces[1] == "desc";
    }
    const auto found = find_column(table, pieces[0]);
    if (const auto* error = std::get_if<ApiError>(&found)) return *error;
    // Keys add up across the parts and across repeated order parameters, in the order given.
    query.order.push_back({std::get<std::size_t>(found), descending});
  }
  return std::nullopt;
}

std::optional<ApiError> parse_limit(std::string_view text, RowQuery& query) {
  std::size_t limit = 0;
  // from_chars into an unsigned type refuses a minus sign, so "-1" fails here; a limit of 0 is
  // accepted.
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), limit);
  if (text.empty() || error != std::errc{} || end != text.data() + text.size()) {
    return parse_error("limit must be a whole number");
  }
  if (limit > kMaxRowsPerRead) {
    return parse_error("limit must be at most " + std::to_string(kMaxRowsPerRead));
  }
  query.limit = limit;
  return std::nullopt;
}

std::optional<ApiError> parse_filter(const TableSchema& table, std::string_view name,
                                     std::string_view text, RowQuery& query) {
  // The column is looked up before the operator is read, so an unknown column is reported even
  // when the operator is also bad.
  const auto found = find_column(table, name);
  if (const auto* error = std::get_if<ApiError>(&found)) return *error;
  const std::size_t column = std::get<std::size_t>(found);
  const auto dot = text.find('.');
  // The operator is the text before the first dot and the value is everything after it, so
  // "eq.a.b" filters on "a.b".
  const std::string_view op = text.substr(0, dot);
  if (dot == std::string_view::npos || op != "eq") {
    return parse_error("unsupported operator \"" + std::string(op) + "\"; only eq is supported");
  }
  if (!table.columns[column].filterable) {
    return parse_error("column " + std::string(name) + " cannot be filtered");
  }
  query.filters.push_back({column, std::string(text.substr(dot + 1))});
  return std::nullopt;
}

}  // namespace

std::optional<std::string> url_decode(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '+') {
      out += ' ';
    } else if (text[i] == '%') {
      // Two characters must follow '%': for "%4", i + 2 equals the size and decoding fails.
      if (i + 2 >= text.size()) return std::nullopt;
      const int high = hex_value(text[i + 1]);
      const int low = hex_value(text[i + 2]);
      if (high < 0 || low < 0) return std::nullopt;
      // For example, "%2C" gives 2*16 + 12 = 44, a comma; a '+' as in "a+b" decodes to a space.
      out += static_cast<char>(high * 16 + low);
      i += 2;
    } else {
      out += text[i];
    }
  }
  return out;
}

std::optional<std::vector<std::pair<std::string, std::string>>> parse_query_string(
    std::string_view query) {
  std::vector<std::pair<std::string, std::string>> pairs;
  if (query.empty()) return pairs;
  for (const auto part : split(query, '&')) {
    // Empty parts, as in "a=1&&b=2", are skipped. A part without '=' gets an empty value, and
    // repeated keys are kept in order.
    if (part.empty()) continue;
    const auto equals = part.find('=');
    auto key = url_decode(part.substr(0, equals));
    auto value =
        url_decode(equals == std::string_view::npos ? std::string_view() : part.substr(equals + 1));
    if (!key || !value) return std::nullopt;
    pairs.emplace_back(std::move(*key), std::move(*value));
  }
  return pairs;
}

std::variant<RowQuery, ApiError> parse_row_query(const TableSchema& table, std::string_view query) {
  const auto pairs = parse_query_string(query);
  if (!pairs) return parse_error("malformed query string");
  RowQuery result{&table, {}, {}, {}, std::nullopt};
  // Without a select key, every column is returned in schema order.
  for (std::size_t i = 0; i < table.columns.size(); ++i) result.columns.push_back(i);
  for (const auto& [key, value] : *pairs) {
    std::optional<ApiError> error;
    if (key == "select") {
      error = parse_select(table, value, result);
    } else if (key == "order") {
      error = parse_order(table, value, result);
    } else if (key == "limit") {
      error = parse_limit(value, result);
    } else {
      // Any key other than select, order and limit names a column to filter.
      error = parse_filter(table, key, value, result);
    }
    if (error) return *error;
  }
  return result;
}

}  // namespace quibly
