/*
 * Drives one subscription connection. start subscribes, then writes the head, an "open" event and
 * the backlog, and then keeps a read pending to notice the client leaving and a timer for
 * keepalives. Every frame goes through send into a bounded outbox, which is written one
 * async_write at a time. deliver runs on publishing threads and only posts its work to the
 * stream's executor. Each handler holds a shared_ptr to the stream, which keeps it alive until its
 * last pending operation ends.
 */
#include "relay_stream.h"

#include <boost/asio/post.hpp>
#include <boost/asio/write.hpp>

#include "backend.h"

namespace quibly {
namespace {

// A client that falls this far behind is dropped rather than buffered without bound.
constexpr std::size_t kMaxQueuedFrames = 1024;

std::string stream_head(RelayFraming framing) {
  const char* type = framing == RelayFraming::server_sent_events
                         ? "text/event-stream; charset=utf-8"
                         : "application/x-ndjson; charset=utf-8";
  // There is no Content-Length, so the body runs until the connection is closed.
  return std::string("HTTP/1.1 200 OK\r\nContent-Type: ") + type +
         "\r\nCache-Control: no-cache\r\nAccess-Control-Allow-Origin: *\r\n"
         "Server: quibly-server\r\nConnection: close\r\n\r\n";
}

std::string error_head(const HttpResponse& response) {
  return "HTTP/1.1 " + std::to_string(response.status) +
         " Refused\r\nContent-Type: application/json\r\nAccess-Control-Allow-Origin: *\r\n"
         "Content-Length: " +
         std::to_string(response.body.size()) + "\r\nConnection: close\r\n\r\n" + response.body;
}

}  // namespace

RelayStream::RelayStream(boost::beast::tcp_stream stream, RelayHub& hub, RelayStreamRequest request,
                         std::chrono::seconds keepalive)
    : stream_(std::move(stream)),
      hub_(hub),
      request_(std::move(request)),
      keepalive_(keepalive),
      timer_(stream_.get_executor()) {}

RelayStream::~RelayStream() {
  hub_.unsubscribe(this);
}

void RelayStream::start(const std::string& client) {
  // Turns off the tcp_stream timeout, because the stream stays open until the client leaves.
  stream_.expires_never();
  if (const auto refusal = hub_.subscribe(request_.topic, client, shared_from_this())) {
    send(error_head(relay_refusal_response(*refusal)));
    // The stream is marked stopped without calling stop, so the error answer is still written;
    // once the outbox drains, the write handler shuts down the sending side. No read and no
    // keepalive is started.
    stopped_ = true;
    return;
  }
  send(stream_head(request_.framing));
  send_event("open");
  for (const auto& message : hub_.cached(request_.topic, request_.since, now_seconds())) {
    send(relay_frame(request_.framing, relay_message_json(*message), "message", message->id));
  }
  wait_for_close();
  schedule_keepalive();
}

void RelayStream::deliver(std::shared_ptr<const RelayMessage> message) {
  boost::asio::post(stream_.get_executor(), [self = shared_from_this(), message] {
    if (self->stopped_) return;
    self->send(
        relay_frame(self->request_.framing, relay_message_json(*message), "message", message->id));
    // Rearming the timer cancels the pending wait, so a keepalive only follows a full quiet
    // interval.
    self->schedule_keepalive();
  });
}

void RelayStream::send_event(std::string_view event) {
  send(relay_frame(request_.framing, relay_event_json(event, request_.topic, now_seconds()), event,
                   {}));
}

void RelayStream::send(std::string frame) {
  // A client already 1024 frames behind is disconnected, and the new frame is dropped.
  if (outbox_.size() >= kMaxQueuedFrames) return stop();
  outbox_.push_back(std::move(frame));
  // Only the first queued frame starts a write; the write handler picks up later frames as each
  // write finishes. The buffer refers to outbox_.front(), which stays valid because deque
  // push_back does not move existing elements.
  if (outbox_.size() == 1) write_next();
}

void RelayStream::write_next() {
  boost::asio::async_write(
      stream_, boost::asio::buffer(outbox_.front()),
      [self = shared_from_this()](boost::beast::error_code error, std::size_t) {
        if (error) return self->stop();
        self->outbox_.pop_front();
        if (!self->outbox_.empty()) return self->write_next();
        if (self->stopped_) {
          self->stream_.socket().shutdown(boost::asio::ip::tcp::socket::shutdown_send, error);
        }
      });
}

// The client sends nothing more; a read ends when it goes away.
void RelayStream::wait_for_close() {
  stream_.async_read_some(boost::asio::buffer(discard_),
                          [self = shared_from_this()](boost::beast::error_code error, std::size_t) {
                            // Any error, including end of stream when the client closes, stops the
                            // stream.
                            if (error) return self->stop();
                            self->wait_for_close();
                          });
}

void RelayStream::schedule_keepalive() {
  timer_.expires_after(keepalive_);
  timer_.async_wait([self = shared_from_this()](boost::beast::error_code error) {
    // A wait cancelled by rearming or by stop arrives with an error and ends this chain.
    if (error || self->stopped_) return;
    self->send_event("keepalive");
    self->schedule_keepalive();
  });
}

void RelayStream::stop() {
  if (stopped_) return;
  stopped_ = true;
  hub_.unsubscribe(this);
  timer_.cancel();
  boost::beast::error_code ignored;
  // Closing the socket aborts the pending read and write; their handlers call stop again and
  // return at the guard.
  stream_.socket().close(ignored);
}

}  // namespace quibly
