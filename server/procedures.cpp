/*
 * Implements the POST procedure calls and answers with PostgREST-style error codes. call_procedure
 * looks the name up in kProcedures, then requires POST and a signed-in caller. read_arguments then
 * demands exactly the listed names, all as texts, with a valid cid and a four-digit pin where
 * present. Each handler runs one store operation and publishes the changes it returns to the live
 * feed.
 */
#include "procedures.h"

#include <algorithm>
#include <map>
#include <set>
#include <vector>

#include "pin_hash.h"
#include "time_format.h"
#include "validation.h"

namespace quibly {
namespace {

using nlohmann::json;
using Arguments = std::map<std::string, std::string>;

HttpResponse no_content() {
  return {204, {}, {}};
}

HttpResponse boolean_result(bool value) {
  return {200, {{"Content-Type", "application/json; charset=utf-8"}}, value ? "true" : "false"};
}

HttpResponse refuse(int status, const char* code, std::string message) {
  return rest_error_response({status, code, std::move(message)});
}

// The body's named arguments, when they are exactly `names` and all texts.
std::variant<Arguments, HttpResponse> read_arguments(std::string_view procedure,
                                                     const std::string& body,
                                                     const std::vector<std::string_view>& names) {
  // An empty body counts as {}. With exceptions off, malformed JSON parses to a discarded value,
  // which is not an object and so gets 400.
  const json parsed = json::parse(body.empty() ? "{}" : body, nullptr, false);
  if (!parsed.is_object()) return refuse(400, "PGRST102", "The body must be a JSON object");
  std::set<std::string> given;
  for (const auto& item : parsed.items()) given.insert(item.key());
  std::set<std::string> wanted;
  for (const auto name : names) wanted.emplace(name);
  // Names are compared as sets, so a missing or extra key gets 404. For example, {"cid","pn"} sent
  // to claim_remote is reported as claim_remote(cid, pn).
  if (given != wanted) {
    std::string listed;
    for (const auto& name : given) listed += (listed.empty() ? "" : ", ") + name;
    return refuse(404, "PGRST202",
                  "Could not find the function public." + std::string(procedure) + "(" + listed +
                      ") in the schema cache");
  }
  Arguments arguments;
  for (const auto& item : parsed.items()) {
    if (!item.value().is_string()) {
      return refuse(400, "22P02", "argument " + item.key() + " must be a text");
    }
    arguments[item.key()] = item.value().get<std::string>();
  }
  // Every procedure lists cid, so the key is always present here and the id is always checked.
  if (!is_critter_id(arguments["cid"])) return refuse(400, "22P02", "invalid critter id");
  if (arguments.contains("pin") && !is_pin(arguments["pin"])) {
    return refuse(400, "22023", "the PIN must be four digits");
  }
  return arguments;
}

HttpResponse create_critter(Backend& backend, Arguments& args, const std::string& user_id) {
  // The payload must be a critter code for this same id, so one critter's code cannot register
  // another id.
  if (!is_critter_code_for(args["cpayload"], args["cid"])) {
    return refuse(400, "22023", "cpayload is not a critter code for this critter id");
  }
  auto outcome = backend.store().register_critter(args["cid"], args["cpayload"],
                                                  hash_pin(args["pin"]), user_id, now_micros());
  // Only the PIN's hash reaches the store; any result other than refused publishes its changes.
  if (outcome.result == RegisterResult::refused) {
    return refuse(403, "42501", "this critter belongs to someone else");
  }
  backend.publish(outcome.changes);
  return no_content();
}

HttpResponse adopt(Backend& backend, Arguments& args, const std::string& user_id) {
  auto outcome = backend.store().adopt(args["cid"], user_id, now_micros());
  // joined and already_partner both answer 204 and publish whatever changes the store returned.
  switch (outcome.result) {
    case AdoptResult::unknown_critter:
      return refuse(404, "P0002", "unknown critter");
    case AdoptResult::is_maker:
      return refuse(400, "P0001", "you made this critter, so you cannot adopt it");
    case AdoptResult::joined:
    case AdoptResult::already_partner:
      break;
  }
  backend.publish(outcome.changes);
  return no_content();
}

HttpResponse seen(Backend& backend, Arguments& args, const std::string& user_id) {
  auto outcome = backend.store().mark_seen(args["cid"], user_id, now_micros());
  if (!outcome.result) return refuse(403, "42501", "only a partner of this critter can see it");
  backend.publish(outcome.changes);
  return no_content();
}

HttpResponse leave(Backend& backend, Arguments& args, const std::string& user_id) {
  // Answers 204 in every case, publishing the store's changes.
  auto outcome = backend.store().leave(args["cid"], user_id, now_micros());
  backend.publish(outcome.changes);
  return no_content();
}

HttpResponse claim_remote(Backend& backend, Arguments& args, const std::string& user_id) {
  // begin_claim reports an unknown critter or a lockout, or hands back the stored hash. The slow
  // PIN check runs between the two store calls. A wrong PIN answers false with status 200 and
  // publishes nothing; only a right one reaches confirm_claim.
  const ClaimTicket ticket = backend.store().begin_claim(args["cid"], user_id, now_micros());
  switch (ticket.state) {
    case ClaimState::unknown_critter:
      return refuse(404, "P0002", "unknown critter");
    case ClaimState::locked_out:
      return refuse(429, "P0001", "too many wrong PINs; try again in 15 minutes");
    case ClaimState::check_pin:
      break;
  }
  if (!pin_matches(args["pin"], ticket.pin_hash)) return boolean_result(false);
  auto outcome = backend.store().confirm_claim(ticket, args["cid"], user_id, now_micros());
  backend.publish(outcome.changes);
  return boolean_result(true);
}

// Each entry gives a procedure's name, the exact argument names its body must carry, and the
// handler that receives them with the caller's user id.
struct Procedure {
  std::string_view name;
  std::vector<std::string_view> arguments;
  HttpResponse (*run)(Backend&, Arguments&, const std::string&);
};

const Procedure kProcedures[] = {
    {"create_critter", {"cid", "cpayload", "pin"}, create_critter},
    {"adopt", {"cid"}, adopt},
    {"seen", {"cid"}, seen},
    {"leave", {"cid"}, leave},
    {"claim_remote", {"cid", "pin"}, claim_remote},
};

}  // namespace

HttpResponse call_procedure(Backend& backend, std::string_view name, const HttpRequest& request,
                            const Caller& caller) {
  // An unknown name gets 404 before the method or sign-in is checked.
  const auto* procedure = std::ranges::find(kProcedures, name, &Procedure::name);
  if (procedure == std::end(kProcedures)) {
    return refuse(
        404, "PGRST202",
        "Could not find the function public." + std::string(name) + " in the schema cache");
  }
  if (request.method != "POST") return refuse(405, "PGRST117", "Procedures are called with POST");
  if (!caller) {
    return refuse(401, "42501",
                  "permission denied for function " + std::string(name) + ": sign in first");
  }
  auto arguments = read_arguments(name, request.body, procedure->arguments);
  if (auto* refusal = std::get_if<HttpResponse>(&arguments)) return std::move(*refusal);
  return procedure->run(backend, std::get<Arguments>(arguments), *caller);
}

}  // namespace quibly
