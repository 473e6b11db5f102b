#pragma once

#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/beast/core.hpp>

#include <array>
#include <chrono>
#include <deque>
#include <memory>
#include <string>

#include "relay_api.h"

namespace quibly {

// One relay subscription on its own connection: a streamed answer (server-sent events or JSON
// lines) that starts with an "open" event and the asked-for cached messages, then carries each
// new message, and a "keepalive" event whenever it was quiet for the keep-alive interval. It
// ends when the client goes away.
class RelayStream : public RelayListener, public std::enable_shared_from_this<RelayStream> {
 public:
  RelayStream(boost::beast::tcp_stream stream, RelayHub& hub, RelayStreamRequest request,
              std::chrono::seconds keepalive);
  ~RelayStream() override;

  // Subscribes for the client (or answers the refusal) and starts streaming.
  void start(const std::string& client);
  void deliver(std::shared_ptr<const RelayMessage> message) override;

 private:
  void send(std::string frame);
  void send_event(std::string_view event);
  void write_next();
  void wait_for_close();
  void schedule_keepalive();
  void stop();

  boost::beast::tcp_stream stream_;
  RelayHub& hub_;
  RelayStreamRequest request_;
  std::chrono::seconds keepalive_;
  boost::asio::steady_timer timer_;
  std::array<char, 512> discard_{};
  std::deque<std::string> outbox_;
  bool stopped_ = false;
};

}  // namespace quibly
