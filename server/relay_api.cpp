/*
 * Serves a message relay over HTTP. A path of /<topic> publishes with POST or PUT, and
 * /<topic>/json or /<topic>/sse subscribes with GET. handle_relay splits the path and checks the
 * topic and method, and publish hands the body to RelayHub. subscribe reads the poll and since
 * query parameters and the Last-Event-ID header. It then either answers a JSON poll at once with
 * cached messages as newline-delimited JSON, or returns a RelayStreamRequest for the caller to
 * stream. Errors go out through relay_error with numeric codes.
 */
#include "relay_api.h"

#include "rest_query.h"

namespace quibly {
namespace {

struct RelayQuery {
  bool poll = false;
  std::optional<std::string> since;
};

std::optional<RelayQuery> read_query(const std::string& query_string) {
  const auto pairs = parse_query_string(query_string);
  if (!pairs) return std::nullopt;
  RelayQuery query;
  for (const auto& [key, value] : *pairs) {
    // Any other poll value, including an empty one, means false. When a key repeats, the last
    // value wins.
    if (key == "poll") query.poll = value == "1" || value == "true" || value == "yes";
    if (key == "since") query.since = value;
  }
  return query;
}

HttpResponse publish(RelayHub& hub, const std::string& topic, const HttpRequest& request,
                     std::int64_t now) {
  auto outcome = hub.publish(topic, request.body, now);
  if (const auto* refusal = std::get_if<RelayRefusal>(&outcome)) {
    return relay_refusal_response(*refusal);
  }
  const auto& message = std::get<std::shared_ptr<const RelayMessage>>(outcome);
  // The trailing newline gives the publish reply the same line form as a poll body.
  return {200, {{"Content-Type", "application/json"}}, relay_message_json(*message) + "\n"};
}

HttpResponse poll(RelayHub& hub, const std::string& topic, const RelaySince& since,
                  std::int64_t now) {
  std::string body;
  // One message per line; the body is empty when nothing is cached.
  for (const auto& message : hub.cached(topic, since, now)) {
    body += relay_message_json(*message) + "\n";
  }
  return {200, {{"Content-Type", "application/x-ndjson; charset=utf-8"}}, std::move(body)};
}

std::variant<HttpResponse, RelayStreamRequest> subscribe(RelayHub& hub, const std::string& topic,
                                                         std::string_view format,
                                                         const HttpRequest& request,
                                                         std::int64_t now) {
  const auto query = read_query(request.query);
  if (!query) return relay_error(40001, "invalid query");
  // A reconnecting event stream names the last message it saw.
  const std::string last_event = request.header("last-event-id");
  const std::string since_text =
      query->since.value_or(last_event.empty() ? (query->poll ? "all" : "none") : last_event);
  const auto since = parse_relay_since(since_text, now);
  if (!since) return relay_error(40008, "invalid since parameter");
  // Polling applies only to the json format; an sse request with poll=1 still streams.
  if (format == "json" && query->poll) return poll(hub, topic, *since, now);
  return RelayStreamRequest{
      topic, format == "sse" ? RelayFraming::server_sent_events : RelayFraming::json_lines, *since};
}

}  // namespace

HttpResponse relay_refusal_response(RelayRefusal refusal) {
  switch (refusal) {
    case RelayRefusal::too_large:
      return relay_error(41301, "message too large");
    case RelayRefusal::not_text:
      return relay_error(40011, "message must be UTF-8 text");
    case RelayRefusal::topic_full:
      return relay_error(42908, "limit reached: too many messages in this topic");
    case RelayRefusal::too_many_topics:
      return relay_error(42904, "limit reached: too many topics");
    case RelayRefusal::too_many_subscriptions:
      return relay_error(42903, "limit reached: too many subscriptions");
  }
  // Reached only for a value outside the listed cases.
  return relay_error(40000, "refused");
}

std::variant<HttpResponse, RelayStreamRequest> handle_relay(RelayHub& hub,
                                                            const HttpRequest& request,
                                                            std::string_view path,
                                                            std::int64_t now) {
  if (!path.starts_with('/')) return relay_error(40401, "page not found");
  path.remove_prefix(1);
  const auto slash = path.find('/');
  // With no slash, substr(0, npos) takes the whole rest. For example, "/news/sse" gives topic
  // "news" and format "sse", while "/news" gives an empty format, which means publish.
  const std::string topic(path.substr(0, slash));
  const std::string_view format =
      slash == std::string_view::npos ? std::string_view() : path.substr(slash + 1);
  if (!is_relay_topic(topic)) return relay_error(40009, "invalid topic");
  if (format.empty()) {
    if (request.method == "POST" || request.method == "PUT") {
      return publish(hub, topic, request, now);
    }
    return relay_error(40501, "method not allowed: publish with POST or PUT");
  }
  // Anything after the topic other than exactly "json" or "sse", such as "json/x", is 404.
  if (format != "json" && format != "sse") return relay_error(40401, "page not found");
  if (request.method != "GET") return relay_error(40501, "method not allowed: subscribe with GET");
  return subscribe(hub, topic, format, request, now);
}

}  // namespace quibly
