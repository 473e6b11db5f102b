/*
 * Answers table requests. handle_rest checks the API key, the schema profile and the caller, then
 * routes the request to a procedure or to a single table. GET reads rows through the parsed query.
 * POST inserts moods only, checks every row first, and publishes the resulting changes. Each
 * refusal is built by rest_error_response from a status, an error code and a message.
 */
#include "rest_api.h"

#include "procedures.h"
#include "rest_query.h"
#include "time_format.h"
#include "validation.h"

namespace quibly {
namespace {

using nlohmann::json;

constexpr std::size_t kMaxNoteBytes = 400;
constexpr std::size_t kMaxRowsPerInsert = 100;

HttpResponse refuse(int status, const char* code, std::string message) {
  return rest_error_response({status, code, std::move(message)});
}

bool is_mood(const std::string& text) {
  return text == "happy" || text == "grumpy" || text == "sleepy";
}

HttpResponse read_rows(Backend& backend, const TableSchema& table, const HttpRequest& request,
                       const Caller& caller) {
  auto parsed = parse_row_query(table, request.query);
  if (const auto* error = std::get_if<ApiError>(&parsed)) return rest_error_response(*error);
  const auto& query = std::get<RowQuery>(parsed);
  nlohmann::ordered_json rows = nlohmann::ordered_json::array();
  for (const Row& row : backend.store().select_rows(query, caller)) {
    rows.push_back(row_to_json(table, query.columns, row));
  }
  // Each row holds the selected columns in the order the query asked for them.
  return {200, {{"Content-Type", "application/json; charset=utf-8"}}, rows.dump()};
}

// A row to insert, checked: only critter_id, mood and an optional note may be given.
std::variant<NewMood, HttpResponse> read_mood(const json& row) {
  if (!row.is_object()) return refuse(400, "PGRST102", "Each row must be a JSON object");
  NewMood mood;
  for (const auto& [key, value] : row.items()) {
    // A key that names a real moods column that cannot be set is refused with 403; a key that
    // names no column at all is refused with 400.
    if (key != "critter_id" && key != "mood" && key != "note") {
      if (column_index(schema_of(Table::moods), key)) {
        return refuse(403, "42501", "permission denied to set column " + key);
      }
      return refuse(400, "PGRST204",
                    "Could not find the '" + key + "' column of 'moods' in the schema cache");
    }
    if (!value.is_string()) return refuse(400, "22P02", "column " + key + " must be a text");
  }
  // An absent key reads as an empty string, so an absent note is an empty note, and an absent
  // critter_id or mood goes through the checks below as the empty string.
  mood.critter_id = row.value("critter_id", "");
  mood.mood = row.value("mood", "");
  mood.note = row.value("note", "");
  if (!is_critter_id(mood.critter_id)) return refuse(400, "22P02", "invalid critter id");
  if (!is_mood(mood.mood)) {
    return refuse(400, "23514",
                  "new row for relation \"moods\" violates check constraint \"moods_mood_check\"");
  }
  // The limit counts bytes, not characters.
  if (mood.note.size() > kMaxNoteBytes) return refuse(400, "22001", "the note is too long");
  return mood;
}

HttpResponse insert_moods(Backend& backend, const HttpRequest& request, const Caller& caller) {
  if (!request.query.empty()) return refuse(400, "PGRST100", "inserts take no query parameters");
  // Parsing with exceptions turned off yields a discarded value, rather than a throw, for empty or
  // invalid input.
  const json body = json::parse(request.body, nullptr, false);
  if (body.is_discarded()) return refuse(400, "PGRST102", "Empty or invalid json");
  // A single object is wrapped so that it is handled as one row; an empty array fails the count
  // check below.
  const json rows = body.is_array() ? body : json::array({body});
  if (rows.empty() || rows.size() > kMaxRowsPerInsert) {
    return refuse(400, "PGRST102", "Insert between 1 and 100 rows");
  }
  std::vector<NewMood> moods;
  // Every row is checked before anything is stored, so one bad row refuses the whole insert.
  for (const json& row : rows) {
    auto mood = read_mood(row);
    if (auto* refusal = std::get_if<HttpResponse>(&mood)) return std::move(*refusal);
    moods.push_back(std::move(std::get<NewMood>(mood)));
  }
  // Sign-in is checked after the rows, so a malformed body gets a 400 even without a caller.
  if (!caller) return refuse(401, "42501", "permission denied for table moods: sign in first");
  auto outcome = backend.store().insert_moods(moods, *caller, now_micros());
  if (!outcome.result) {
    return refuse(403, "42501", "new row violates row-level security policy for table \"moods\"");
  }
  // Changes are published only after the store has accepted the rows.
  backend.publish(outcome.changes);
  return {201, {}, {}};
}

HttpResponse table_route(Backend& backend, const HttpRequest& request, std::string_view name,
                         const Caller& caller) {
  const TableSchema* table = find_table(name);
  if (table == nullptr) {
    return refuse(
        404, "PGRST205",
        "Could not find the table 'public." + std::string(name) + "' in the schema cache");
  }
  if (request.method == "GET") return read_rows(backend, *table, request, caller);
  // Only GET and POST are handled; every table found can be read, but POST to any table other than
  // moods is refused with 403.
  if (request.method != "POST") return refuse(405, "PGRST117", "Unsupported HTTP method");
  if (table->table != Table::moods) {
    return refuse(403, "42501", "permission denied for table " + std::string(name));
  }
  return insert_moods(backend, request, caller);
}

bool wrong_profile(const HttpRequest& request) {
  for (const char* header : {"accept-profile", "content-profile"}) {
    const std::string profile = request.header(header);
    // An absent header reads as empty and passes; any value other than "public" is refused.
    if (!profile.empty() && profile != "public") return true;
  }
  return false;
}

}  // namespace

HttpResponse handle_rest(Backend& backend, const HttpRequest& request, std::string_view route) {
  if (!backend.has_api_key(request)) return refuse(401, "PGRST301", "Invalid API key");
  if (wrong_profile(request)) {
    return refuse(406, "PGRST106", "The schema must be one of the following: public");
  }
  auto caller = backend.caller_of(request);
  if (const auto* error = std::get_if<ApiError>(&caller)) return rest_error_response(*error);
  constexpr std::string_view kProcedurePrefix = "/rpc/";
  if (route.starts_with(kProcedurePrefix)) {
    return call_procedure(backend, route.substr(kProcedurePrefix.size()), request,
                          std::get<Caller>(caller));
  }
  // The table route must be a single segment: "/moods" becomes "moods", while "/moods/1" gets a
  // 404.
  if (!route.starts_with("/") || route.find('/', 1) != std::string_view::npos) {
    return refuse(404, "PGRST125", "Invalid path");
  }
  return table_route(backend, request, route.substr(1), std::get<Caller>(caller));
}

}  // namespace quibly
