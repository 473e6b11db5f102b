/*
 * Runs one HTTP/1.1 connection as a chain of asynchronous steps, each holding a shared pointer to
 * the session so it lives until the last step finishes. Reading a request reads the header first.
 * It then picks the body limit for that path and reads the body, refusing oversized or malformed
 * requests with a JSON error. A parsed request goes either to a RealtimeSession for a websocket
 * upgrade on the live-feed path, to a RelayStream when the router asks for one, or to the router's
 * response. A response is written from a string or a file. Then the loop reads the next request or
 * half-closes the connection.
 */
#include "http_session.h"

#include <boost/asio/dispatch.hpp>
#include <boost/beast/websocket.hpp>

#include <cstdio>

#include "api_error.h"
#include "picture_api.h"
#include "realtime_session.h"
#include "relay_stream.h"

namespace quibly {
namespace {

namespace beast = boost::beast;
namespace http = beast::http;

// Applies to each request read, and is reset every time read_request starts one.
constexpr std::chrono::seconds kIdleTimeout{30};
// Time a client has to take a whole file download.
constexpr std::chrono::minutes kFileSendTimeout{30};

// Header names are lower-cased so HttpRequest::header finds them; when a name repeats, the last
// value wins. A target without '?' leaves query empty.
HttpRequest to_request(const http::request<http::string_body>& message, const std::string& peer) {
  HttpRequest request;
  request.method = std::string(message.method_string());
  const std::string_view target(message.target().data(), message.target().size());
  const auto question = target.find('?');
  request.path = std::string(target.substr(0, question));
  if (question != std::string_view::npos) request.query = std::string(target.substr(question + 1));
  for (const auto& field : message) {
    std::string name(field.name_string());
    for (char& c : name) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    request.headers[name] = std::string(field.value());
  }
  request.body = message.body();
  request.peer_address = peer;
  return request;
}

std::string peer_of(const boost::asio::ip::tcp::socket& socket) {
  boost::system::error_code error;
  const auto endpoint = socket.remote_endpoint(error);
  // "?" stands in when the remote endpoint cannot be read, so the log line still has a peer.
  return error ? std::string("?") : endpoint.address().to_string();
}

}  // namespace

HttpSession::HttpSession(boost::asio::ip::tcp::socket socket, ServerContext& context)
    : stream_(std::move(socket)), context_(context), peer_(peer_of(stream_.socket())) {}

void HttpSession::start() {
  // The first read runs on the stream's executor. The captured shared pointer keeps the session
  // alive until the read completes.
  boost::asio::dispatch(stream_.get_executor(),
                        [self = shared_from_this()] { self->read_request(); });
}

void HttpSession::read_request() {
  // A parser handles one message, so each request on a kept-alive connection gets a fresh one.
  parser_.emplace();
  // The header is checked against the largest limit; its path then sets the request's own.
  parser_->body_limit(kMaxPictureBytes);
  stream_.expires_after(kIdleTimeout);
  http::async_read_header(stream_, buffer_, *parser_,
                          [self = shared_from_this()](beast::error_code error, std::size_t) {
                            self->on_header(error);
                          });
}

void HttpSession::on_header(beast::error_code error) {
  if (error) return on_read(error);
  const auto target = parser_->get().target();
  // find returns npos when there is no '?', and min then keeps the whole target.
  const std::string_view path(target.data(), std::min(target.size(), target.find('?')));
  const std::size_t limit = Router::body_limit(path);
  // A declared Content-Length over the route's limit is refused before any body byte is read.
  // Bodies without one are held to the same limit by the parser.
  if (parser_->content_length().value_or(0) > limit) return on_read(http::error::body_limit);
  parser_->body_limit(limit);
  http::async_read(
      stream_, buffer_, *parser_,
      [self = shared_from_this()](beast::error_code error, std::size_t) { self->on_read(error); });
}

void HttpSession::on_read(beast::error_code error) {
  // Timing starts once the request is read, so the logged time covers handling, not waiting for
  // the client.
  started_ = std::chrono::steady_clock::now();
  // The peer closed or idled; only the sending side is shut down and nothing is answered.
  if (error == http::error::end_of_stream || error == beast::error::timeout ||
      error == boost::asio::error::connection_reset || error == boost::asio::error::eof) {
    stream_.socket().shutdown(boost::asio::ip::tcp::socket::shutdown_send, error);
    return;
  }
  if (error == http::error::body_limit) {
    // The request was not fully parsed, so the log line shows "?" for method and path, and the
    // connection closes after the answer.
    method_ = "?";
    path_ = "?";
    answer(json_response(413, {{"message", "The request body is too large"}}), false);
    return;
  }
  if (error) {
    method_ = "?";
    path_ = "?";
    answer(json_response(400, {{"message", "Malformed HTTP request"}}), false);
    return;
  }
  auto message = parser_->release();
  HttpRequest request = to_request(message, peer_);
  method_ = request.method;
  path_ = request.path;
  // An upgrade on any other path is handled as an ordinary request.
  if (beast::websocket::is_upgrade(message) && request.path == kRealtimePath) {
    if (auto refusal = context_.router.realtime_refusal(request)) {
      answer(std::move(*refusal), false);
      return;
    }
    log(101);
    // The socket is released to the RealtimeSession. With no further operation holding this
    // session, it is destroyed after returning.
    std::make_shared<RealtimeSession>(stream_.release_socket(), context_)
        ->start(std::move(message));
    return;
  }
  auto outcome = context_.router.handle(request);
  if (auto* stream = std::get_if<RelayStreamRequest>(&outcome)) {
    log(200);
    // stream_ now belongs to the RelayStream, so this session must not touch it again and simply
    // returns.
    std::make_shared<RelayStream>(std::move(stream_), context_.relay, std::move(*stream),
                                  context_.relay_keepalive)
        ->start(peer_);
    return;
  }
  // Whether the connection stays open follows the client's request.
  answer(std::move(std::get<HttpResponse>(outcome)), message.keep_alive());
}

template <class Body>
void HttpSession::send(std::shared_ptr<http::response<Body>> message, bool keep_alive) {
  message->set(http::field::server, "quibly-server");
  message->keep_alive(keep_alive);
  // prepare_payload sets Content-Length (or chunking) from the body, so headers copied from the
  // response cannot leave it wrong.
  message->prepare_payload();
  log(message->result_int());
  // async_write only references the message, so response_ keeps it alive until on_written releases
  // it.
  response_ = message;
  http::async_write(stream_, *message,
                    [self = shared_from_this(), keep_alive](beast::error_code error, std::size_t) {
                      self->on_written(keep_alive, error);
                    });
}

void HttpSession::answer(HttpResponse response, bool keep_alive) {
  // The file is opened only now. If opening fails, the answer becomes a JSON 404 instead.
  if (!response.file.empty()) {
    http::file_body::value_type file;
    beast::error_code error;
    file.open(response.file.c_str(), beast::file_mode::scan, error);
    if (!error) {
      auto message = std::make_shared<http::response<http::file_body>>(
          static_cast<http::status>(response.status), 11);
      for (auto& [name, value] : response.headers) message->set(name, value);
      message->body() = std::move(file);
      // Replaces the idle timeout, which would otherwise cut off long downloads.
      stream_.expires_after(kFileSendTimeout);
      send(std::move(message), keep_alive);
      return;
    }
    response = json_response(404, {{"message", "Not found"}});
  }
  auto message = std::make_shared<http::response<http::string_body>>(
      static_cast<http::status>(response.status), 11);
  for (auto& [name, value] : response.headers) message->set(name, value);
  message->body() = std::move(response.body);
  send(std::move(message), keep_alive);
}

void HttpSession::on_written(bool keep_alive, beast::error_code error) {
  response_.reset();
  // On a write error no further step is scheduled, so the session ends when its last shared
  // pointer goes.
  if (error) return;
  if (!keep_alive) {
    stream_.socket().shutdown(boost::asio::ip::tcp::socket::shutdown_send, error);
    return;
  }
  read_request();
}

// Writes one stderr line per answered request: peer, method, path, status and milliseconds since
// the request was read.
void HttpSession::log(int status) const {
  const auto elapsed = std::chrono::duration_cast<std::chrono::microseconds>(
      std::chrono::steady_clock::now() - started_);
  // The path only: queries and bodies may carry tokens.
  std::fprintf(stderr, "%s %s %s %d %.1fms\n", peer_.c_str(), method_.c_str(), path_.c_str(),
               status, static_cast<double>(elapsed.count()) / 1000.0);
}

}  // namespace quibly
