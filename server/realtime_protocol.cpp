/*
 * Reads and writes Phoenix frames as five-element JSON arrays, and builds the messages of the
 * postgres_changes subscriptions. parse_frame reads client text into a Frame. parse_bindings
 * validates a join's entries and numbers them from the caller's counter, and join_response echoes
 * them back with their ids. binding_matches tests a RowChange against one binding.
 * change_data_json serializes a change's data once, and change_frame splices that text into each
 * channel's frame without parsing it again.
 */
#include "realtime_protocol.h"

#include <array>
#include <numeric>

#include "time_format.h"
#include "validation.h"

namespace quibly::realtime {
namespace {

using nlohmann::json;

constexpr std::string_view kFilterPrefix = "critter_id=eq.";

bool is_text_or_null(const json& value) {
  return value.is_string() || value.is_null();
}

// Any kind other than update or remove gives "INSERT".
std::string_view change_type(ChangeKind kind) {
  switch (kind) {
    case ChangeKind::update:
      return "UPDATE";
    case ChangeKind::remove:
      return "DELETE";
    case ChangeKind::insert:
      break;
  }
  return "INSERT";
}

std::variant<ChangeBinding, std::string> parse_binding(const json& entry, std::int64_t id) {
  if (!entry.is_object()) return std::string("a postgres_changes entry must be an object");
  const std::string schema = entry.value("schema", "");
  const std::string table_name = entry.value("table", "");
  const std::string event = entry.value("event", "");
  const std::string filter = entry.value("filter", "");
  if (schema != "public") return std::string("only schema public can be watched");
  const TableSchema* table = find_table(table_name);
  if (table == nullptr) return "table " + table_name + " cannot be watched";
  if (event != "*" && event != "INSERT" && event != "UPDATE" && event != "DELETE") {
    return "unknown event " + event;
  }
  // A filter without this exact prefix leaves the id empty before the is_critter_id check;
  // "critter_id=eq.abc" gives "abc".
  const std::string critter_id =
      filter.starts_with(kFilterPrefix) ? filter.substr(kFilterPrefix.size()) : std::string();
  if (!is_critter_id(critter_id)) {
    return std::string("each subscription needs the filter critter_id=eq.<critter id>");
  }
  // The entry is kept as sent, so join_response echoes the client's own fields.
  return ChangeBinding{entry, event, table->table, critter_id, id};
}

nlohmann::ordered_json record_json(Table table, const Row& row) {
  const TableSchema& schema = schema_of(table);
  std::vector<std::size_t> all(schema.columns.size());
  // Indexes 0 to n-1 in schema order, so the record holds every column.
  std::iota(all.begin(), all.end(), std::size_t{0});
  return row_to_json(schema, all, row);
}

}  // namespace

std::optional<Frame> parse_frame(std::string_view text) {
  const json parsed = json::parse(text, nullptr, false);
  // The refs may be text or null, the topic and event must be strings, and the payload may be any
  // JSON.
  if (!parsed.is_array() || parsed.size() != 5 || !is_text_or_null(parsed[0]) ||
      !is_text_or_null(parsed[1]) || !parsed[2].is_string() || !parsed[3].is_string()) {
    return std::nullopt;
  }
  return Frame{parsed[0], parsed[1], parsed[2].get<std::string>(), parsed[3].get<std::string>(),
               parsed[4]};
}

std::string encode_frame(const json& join_ref, const json& ref, std::string_view topic,
                         std::string_view event, const json& payload) {
  return json::array({join_ref, ref, topic, event, payload}).dump();
}

std::string reply_frame(const Frame& request, bool ok, const json& response) {
  return encode_frame(request.join_ref, request.ref, request.topic, "phx_reply",
                      {{"status", ok ? "ok" : "error"}, {"response", response}});
}

std::variant<std::vector<ChangeBinding>, std::string> parse_bindings(const json& config,
                                                                     std::int64_t& next_id) {
  std::vector<ChangeBinding> bindings;
  // A config that is not an object, or that has no postgres_changes, is a join with no bindings
  // rather than an error.
  if (!config.is_object() || !config.contains("postgres_changes")) return bindings;
  const json& entries = config["postgres_changes"];
  if (!entries.is_array()) return std::string("postgres_changes must be a list");
  for (const json& entry : entries) {
    // The counter advances for each entry, even one that then fails, and parsing stops at the
    // first bad entry.
    auto binding = parse_binding(entry, next_id++);
    if (auto* error = std::get_if<std::string>(&binding)) return std::move(*error);
    bindings.push_back(std::move(std::get<ChangeBinding>(binding)));
  }
  return bindings;
}

json join_response(const std::vector<ChangeBinding>& bindings) {
  json entries = json::array();
  for (const auto& binding : bindings) {
    json entry = binding.entry;
    // The id is set on a copy, so the stored binding's entry stays as the client sent it.
    entry["id"] = binding.id;
    entries.push_back(std::move(entry));
  }
  return {{"postgres_changes", std::move(entries)}};
}

bool binding_matches(const ChangeBinding& binding, const RowChange& change) {
  // An event of "*" matches every kind of change.
  return binding.table == change.table && binding.critter_id == change.critter_id &&
         (binding.event == "*" || binding.event == change_type(change.kind));
}

std::string change_data_json(const RowChange& change) {
  const TableSchema& schema = schema_of(change.table);
  nlohmann::ordered_json columns = nlohmann::ordered_json::array();
  for (const Column& column : schema.columns) {
    columns.push_back({{"name", column.name}, {"type", type_name(column.type)}});
  }
  nlohmann::ordered_json data = {{"schema", "public"},
                                 {"table", schema.name},
                                 {"commit_timestamp", format_commit_timestamp(change.committed_at)},
                                 {"type", change_type(change.kind)},
                                 {"columns", std::move(columns)},
                                 {"errors", nullptr}};
  // An insert carries only record, a delete only old_record, and an update both.
  if (change.kind != ChangeKind::remove) data["record"] = record_json(change.table, change.record);
  if (change.kind != ChangeKind::insert) {
    data["old_record"] = record_json(change.table, change.old_record);
  }
  // ordered_json keeps keys in insertion order, so every receiver sees the same field order.
  return data.dump();
}

std::string change_frame(const json& join_ref, std::string_view topic, std::string_view data_json,
                         const std::vector<std::int64_t>& ids) {
  // Built by hand so data_json goes in unchanged; the topic passes through json to gain quotes and
  // escaping. The ref is always null.
  std::string frame = "[";
  frame.append(join_ref.dump()).append(",null,").append(json(topic).dump());
  frame.append(",\"postgres_changes\",{\"data\":").append(data_json).append(",\"ids\":[");
  for (std::size_t i = 0; i < ids.size(); ++i) {
    if (i > 0) frame.push_back(',');
    frame.append(std::to_string(ids[i]));
  }
  frame.append("]}]");
  return frame;
}

}  // namespace quibly::realtime
