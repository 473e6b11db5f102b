// Load generator for quibly-server's relay: posts per second, fan-out latency from a post to
// each server-sent event stream that carries it, and memory per idle stream. Loopback only;
// every phase is bounded in count and time. Run through tools/bench/server-bench.sh.
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <stdexcept>
#include <string_view>
#include <thread>

#include "bench_support.h"

namespace {

using namespace bench;

// Builds a topic name from a phase and an index, e.g. ("10000x100", 42) gives bench-10000x100-42,
// so each phase posts and listens on topics no other phase uses.
std::string topic_name(std::string_view phase, std::size_t index) {
  return "bench-" + std::string(phase) + "-" + std::to_string(index);
}

// One GET /relay/<topic>/sse stream. The relay's own open and keepalive events are named;
// messages come as unnamed events whose data carries the posted text, here a sequence number.
class SseSubscriber : public std::enable_shared_from_this<SseSubscriber> {
 public:
  SseSubscriber(net::io_context& io, LatencyBook& book) : socket_(io), book_(book) {}

  // Connects, writes the GET request, then reads for the rest of the stream's life. The
  // shared_from_this captures keep the object alive, and the counters are held by reference, so
  // they must outlive the io loop.
  void start(const Options& options, const tcp::endpoint& endpoint, const std::string& topic,
             std::atomic<int>& opened, std::atomic<int>& failed) {
    request_ = "GET /relay/" + topic + "/sse HTTP/1.1\r\nHost: " + options.host +
               "\r\nAccept: text/event-stream\r\n\r\n";
    socket_.async_connect(
        endpoint, [self = shared_from_this(), &opened, &failed](beast::error_code error) {
          if (error) return void(++failed);
          net::async_write(self->socket_, net::buffer(self->request_),
                           [self, &opened, &failed](beast::error_code error, std::size_t) {
                             if (error) return void(++failed);
                             self->read(opened, failed);
                           });
        });
  }

  void close() {
    beast::error_code ignored;
    socket_.close(ignored);
  }

 private:
  // Bytes are appended to pending_ because an event may be split across reads, and every event in
  // one chunk shares the time the read completed. A read error counts as failed only before the
  // open event, so closing the streams at the end is not a failure.
  void read(std::atomic<int>& opened, std::atomic<int>& failed) {
    socket_.async_read_some(net::buffer(chunk_), [self = shared_from_this(), &opened, &failed](
                                                     beast::error_code error, std::size_t size) {
      if (error) {
        if (!self->open_) ++failed;
        return;
      }
      const auto arrived = Clock::now();
      self->pending_.append(self->chunk_.data(), size);
      self->take_events(arrived, opened);
      self->read(opened, failed);
    });
  }

  void take_events(Clock::time_point arrived, std::atomic<int>& opened) {
    std::size_t end;
    // Each block ends at a blank line. The first block containing event: open marks the stream
    // opened, once. Only unnamed events are timed: a block with "message":"17" records sequence
    // 17, with atoi stopping at the quote; named open and keepalive events are skipped.
    while ((end = pending_.find("\n\n")) != std::string::npos) {
      const std::string_view event(pending_.data(), end);
      if (!open_ && event.find("event: open") != std::string_view::npos) {
        open_ = true;
        ++opened;
      }
      // A plain search, not a JSON parse, keeps the generator's share of the CPU small.
      constexpr std::string_view kMessage = "\"message\":\"";
      const auto message = event.find(kMessage);
      if (!event.starts_with("event:") && message != std::string_view::npos) {
        book_.record(std::atoi(event.data() + message + kMessage.size()), arrived);
      }
      // Removes the block and its two newlines, leaving any partial event for the next read.
      pending_.erase(0, end + 2);
    }
  }

  tcp::socket socket_;
  LatencyBook& book_;
  std::string request_;
  std::array<char, 4096> chunk_{};
  std::string pending_;
  bool open_ = false;
};

// Four threads post for five seconds; writer w uses topics w, w + 4, w + 8 and so on modulo 1000,
// so each writer has its own 250 topics. No stream listens on these topics, the empty token sends
// the publishable key, and only status 200 counts as posted.
void measure_posts(const Options& options) {
  constexpr int kWriters = 4;
  constexpr std::size_t kTopics = 1000;
  constexpr auto kDuration = std::chrono::seconds(5);
  std::atomic<long> posted{0};
  std::atomic<long> failed{0};
  const auto end = Clock::now() + kDuration;
  std::vector<std::jthread> writers;
  for (int w = 0; w < kWriters; ++w) {
    writers.emplace_back([&, w] {
      HttpClient client(options);
      for (std::size_t i = static_cast<std::size_t>(w); Clock::now() < end; i += kWriters) {
        const auto [status, reply] = client.call(
            http::verb::post, "/relay/" + topic_name("post", i % kTopics), "happy|note", "");
        ++(status == 200 ? posted : failed);
      }
    });
  }
  writers.clear();
  std::printf("relay posts: %.0f per second (%d writers over %zu topics, %lds, %ld failed)\n",
              static_cast<double>(posted) / kDuration.count(), kWriters, kTopics,
              static_cast<long>(kDuration.count()), failed.load());
}

// Memory is reported only for the first phase, so that the figure is the cost of new streams
// rather than of reused memory.
void measure_fanout(const Options& options, int subscribers, std::size_t topics,
                    bool report_memory) {
  net::io_context io;
  LatencyBook book;
  const tcp::endpoint endpoint = *tcp::resolver(io).resolve(options.host, options.port).begin();
  std::atomic<int> opened{0};
  std::atomic<int> failed{0};
  std::vector<std::shared_ptr<SseSubscriber>> clients;
  const std::string phase = std::to_string(subscribers) + "x" + std::to_string(topics);
  const long rss_before = resident_kib(options.server_pid);
  for (int i = 0; i < subscribers; ++i) {
    auto client = std::make_shared<SseSubscriber>(io, book);
    // Subscriber i listens on topic i % topics.
    client->start(options, endpoint, topic_name(phase, static_cast<std::size_t>(i) % topics),
                  opened, failed);
    clients.push_back(std::move(client));
  }
  // The pending reads keep io.run busy until the streams are closed below; no heartbeat is sent
  // here.
  std::jthread loop([&io] { io.run(); });

  wait_until([&] { return opened + failed >= subscribers; }, std::chrono::seconds(60));
  std::this_thread::sleep_for(std::chrono::milliseconds(500));
  const long rss_after = resident_kib(options.server_pid);

  const int posts = topics > 1 ? 200 : 20;
  // Post s goes to topic s % topics. On one topic all 20 posts reach every stream; over 100 topics
  // each stream gets 2 of the 200. So 10000 opened streams expect 200000 or 20000 copies.
  const long expected = static_cast<long>(opened) * posts / static_cast<long>(topics);
  HttpClient writer(options);
  send_numbered(
      book, posts, std::chrono::milliseconds(topics > 1 ? 20 : 100), expected, [&](int sequence) {
        writer.call(http::verb::post,
                    "/relay/" + topic_name(phase, static_cast<std::size_t>(sequence) % topics),
                    std::to_string(sequence), "");
      });
  char what[80];
  std::snprintf(what, sizeof what, "relay fan-out, %5d streams %s", subscribers,
                topics > 1 ? "over 100 topics" : "on one topic   ");
  print_fanout(what, book, expected, failed);
  if (report_memory) print_memory_per_connection("stream", rss_before, rss_after, opened);
  // Closing on the io thread ends the pending reads, which leaves run with no work, so join
  // returns.
  net::post(io, [&] {
    for (auto& client : clients) client->close();
  });
  loop.join();
}

}  // namespace

int main(int argc, char** argv) {
  const Options options = options_from(argc, argv, "quibly-relay-bench");
  try {
    measure_posts(options);
    // Largest first, so that the memory figure of the first phase is not blurred by reuse.
    for (const int subscribers : {10000, 1000}) {
      for (const std::size_t topics : {std::size_t{1}, std::size_t{100}}) {
        // Memory is reported only for 10000 streams on one topic, the first fan-out phase.
        measure_fanout(options, subscribers, topics, subscribers == 10000 && topics == 1);
        std::this_thread::sleep_for(std::chrono::seconds(1));
      }
    }
  } catch (const std::exception& error) {
    std::fprintf(stderr, "bench failed: %s\n", error.what());
    return 1;
  }
  return 0;
}
