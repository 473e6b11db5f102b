#pragma once

#include <boost/asio/ip/tcp.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <boost/beast/websocket.hpp>

#include <deque>
#include <memory>
#include <set>
#include <string>

#include "realtime_channels.h"
#include "server_context.h"

namespace quibly {

// One live-feed WebSocket connection. Frames are read and written on the connection's strand;
// changes published from other threads are posted onto it.
class RealtimeSession : public LiveSubscriber,
                        public std::enable_shared_from_this<RealtimeSession> {
 public:
  RealtimeSession(boost::asio::ip::tcp::socket socket, ServerContext& context);
  ~RealtimeSession() override;

  void start(boost::beast::http::request<boost::beast::http::string_body> upgrade);
  void deliver(std::shared_ptr<const PublishedChange> change) override;

 private:
  void read_frame();
  void on_frame(boost::beast::error_code error);
  void send(std::string frame);
  void write_next();
  void stop();

  boost::beast::websocket::stream<boost::beast::tcp_stream> socket_;
  boost::beast::flat_buffer buffer_;
  ServerContext& context_;
  RealtimeChannels channels_;
  std::set<std::string> watched_;
  std::deque<std::string> outbox_;
  bool stopped_ = false;
};

}  // namespace quibly
