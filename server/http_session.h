#pragma once

#include <boost/asio/ip/tcp.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>

#include <chrono>
#include <memory>
#include <optional>

#include "server_context.h"

namespace quibly {

// One HTTP/1.1 connection: reads requests one after the other (bodies up to a limit), answers
// each through the router, logs one line per request, and hands live-feed upgrades over to a
// RealtimeSession.
class HttpSession : public std::enable_shared_from_this<HttpSession> {
 public:
  HttpSession(boost::asio::ip::tcp::socket socket, ServerContext& context);
  void start();

 private:
  using Parser = boost::beast::http::request_parser<boost::beast::http::string_body>;

  void read_request();
  void on_header(boost::beast::error_code error);
  void on_read(boost::beast::error_code error);
  void answer(HttpResponse response, bool keep_alive);
  template <class Body>
  void send(std::shared_ptr<boost::beast::http::response<Body>> message, bool keep_alive);
  void on_written(bool keep_alive, boost::beast::error_code error);
  void log(int status) const;

  boost::beast::tcp_stream stream_;
  boost::beast::flat_buffer buffer_;
  std::optional<Parser> parser_;
  ServerContext& context_;
  std::string peer_;
  std::string method_;
  std::string path_;
  std::chrono::steady_clock::time_point started_;
  std::shared_ptr<void> response_;  // the message being written
};

}  // namespace quibly
