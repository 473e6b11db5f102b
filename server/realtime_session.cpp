/*
 * Runs one live-feed WebSocket connection on top of RealtimeChannels. start accepts the upgrade
 * and then loops read_frame, on_frame, read_frame. The replies to each frame go through send into
 * outbox_, which write_next drains one message at a time. After each frame the set of watched
 * critters is compared, and the feed is told only when it changes. deliver posts published changes
 * onto the socket's executor, and stop marks the session stopped and removes it from the feed, as
 * the destructor does too.
 */
#include "realtime_session.h"

#include <boost/asio/post.hpp>

#include <chrono>

namespace quibly {
namespace {

namespace beast = boost::beast;
namespace websocket = beast::websocket;

constexpr std::size_t kMaxFrameBytes = 64 * 1024;
// A client that falls this far behind is dropped rather than buffered without bound.
constexpr std::size_t kMaxQueuedFrames = 1024;
// Clients beat every 25 s; a connection silent for longer than two beats is gone.
constexpr std::chrono::seconds kIdleTimeout{60};

}  // namespace

RealtimeSession::RealtimeSession(boost::asio::ip::tcp::socket socket, ServerContext& context)
    : socket_(std::move(socket)),
      context_(context),
      channels_(
          [&backend = context.backend](std::string_view token) { return backend.verify(token); }) {}

RealtimeSession::~RealtimeSession() {
  context_.feed.forget(this);
}

void RealtimeSession::start(beast::http::request<beast::http::string_body> upgrade) {
  // The stream's own timer is switched off because the websocket timeout option set next governs
  // timing.
  beast::get_lowest_layer(socket_).expires_never();
  socket_.set_option(
      websocket::stream_base::timeout{std::chrono::seconds(30), kIdleTimeout, false});
  // A larger message fails the read, and the session stops.
  socket_.read_message_max(kMaxFrameBytes);
  socket_.text(true);
  socket_.async_accept(upgrade, [self = shared_from_this()](beast::error_code error) {
    if (error) return self->stop();
    self->read_frame();
  });
}

void RealtimeSession::read_frame() {
  socket_.async_read(buffer_, [self = shared_from_this()](beast::error_code error, std::size_t) {
    self->on_frame(error);
  });
}

void RealtimeSession::on_frame(beast::error_code error) {
  if (error) return stop();
  const std::string text = beast::buffers_to_string(buffer_.data());
  // The buffer is emptied so that the next read holds only the next message.
  buffer_.consume(buffer_.size());
  for (auto& frame : channels_.on_frame(text)) send(std::move(frame));
  auto critters = channels_.watched_critters();
  if (critters != watched_) {
    watched_ = std::move(critters);
    // The feed is told only when the set differs; a second join for a critter already watched
    // changes nothing.
    context_.feed.watch(shared_from_this(), watched_);
  }
  read_frame();
}

void RealtimeSession::deliver(std::shared_ptr<const PublishedChange> change) {
  // Posting moves the work to the connection's executor, where channels_ and outbox_ are used.
  // Copying the shared_ptr keeps the change alive until the handler runs.
  boost::asio::post(socket_.get_executor(), [self = shared_from_this(), change] {
    if (self->stopped_) return;
    for (auto& frame : self->channels_.on_change(*change, now_seconds())) {
      self->send(std::move(frame));
    }
  });
}

void RealtimeSession::send(std::string frame) {
  if (stopped_) return;
  if (outbox_.size() >= kMaxQueuedFrames) {
    stop();
    // Closing the TCP layer ends the pending reads and writes.
    beast::get_lowest_layer(socket_).close();
    return;
  }
  outbox_.push_back(std::move(frame));
  // Only the first queued frame starts a write; the completion handler picks up the rest, so a
  // single async_write is in flight at a time.
  if (outbox_.size() == 1) write_next();
}

void RealtimeSession::write_next() {
  socket_.async_write(boost::asio::buffer(outbox_.front()),
                      [self = shared_from_this()](beast::error_code error, std::size_t) {
                        if (error) return self->stop();
                        // The front is popped only after its write completes, because the write
                        // buffer points into that string.
                        self->outbox_.pop_front();
                        if (!self->outbox_.empty()) self->write_next();
                      });
}

void RealtimeSession::stop() {
  // A second call returns at once.
  if (stopped_) return;
  stopped_ = true;
  context_.feed.forget(this);
}

}  // namespace quibly
