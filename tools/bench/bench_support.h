// What the server benchmarks share: a blocking HTTP client, the server's memory, and a book of
// latencies from a numbered send to each copy that arrives.
#pragma once

#include <boost/asio/connect.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace bench {

namespace net = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
using tcp = net::ip::tcp;
using Clock = std::chrono::steady_clock;

struct Options {
  std::string host = "127.0.0.1";
  std::string port;
  std::string key;
  int server_pid = 0;
};

// A keep-alive HTTP connection used from one thread; it sends the publishable key, and the
// token when one is given.
class HttpClient {
 public:
  explicit HttpClient(const Options& options) : options_(options), stream_(io_) {
    stream_.connect(tcp::resolver(io_).resolve(options.host, options.port));
  }

  std::pair<int, std::string> call(http::verb method, const std::string& target,
                                   const std::string& body, const std::string& token) {
    http::request<http::string_body> request(method, target, 11);
    request.set(http::field::host, options_.host);
    request.set("apikey", options_.key);
    request.set(http::field::authorization, "Bearer " + (token.empty() ? options_.key : token));
    request.set(http::field::content_type, "application/json");
    request.body() = body;
    request.prepare_payload();
    http::write(stream_, request);
    http::response<http::string_body> response;
    http::read(stream_, buffer_, response);
    return {response.result_int(), response.body()};
  }

 private:
  const Options& options_;
  net::io_context io_;
  beast::tcp_stream stream_;
  beast::flat_buffer buffer_;
};

inline long resident_kib(int pid) {
  std::ifstream status("/proc/" + std::to_string(pid) + "/status");
  std::string line;
  while (std::getline(status, line)) {
    if (line.rfind("VmRSS:", 0) == 0) return std::stol(line.substr(6));
  }
  return 0;
}

// Times at which each numbered message was sent, and the latencies of the copies it produced.
struct LatencyBook {
  std::mutex mutex;
  std::map<int, Clock::time_point> sent;
  std::vector<double> latencies_ms;
  std::atomic<long> frames{0};

  void record(int sequence, Clock::time_point arrived) {
    std::lock_guard lock(mutex);
    const auto found = sent.find(sequence);
    if (found == sent.end()) return;
    latencies_ms.push_back(
        std::chrono::duration<double, std::milli>(arrived - found->second).count());
    ++frames;
  }
};

inline double percentile(std::vector<double> values, double p) {
  if (values.empty()) return 0;
  std::sort(values.begin(), values.end());
  return values[std::min(values.size() - 1, static_cast<std::size_t>(p * values.size()))];
}

// Polls until done() holds or the time limit passes.
inline void wait_until(const std::function<bool()>& done, std::chrono::seconds limit) {
  const auto deadline = Clock::now() + limit;
  while (!done() && Clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
}

// Sends messages numbered from 1 to count, spacing apart, noting in the book when each left;
// then waits (15 s at most) until the expected number of copies has arrived.
inline void send_numbered(LatencyBook& book, int count, Clock::duration spacing, long expected,
                          const std::function<void(int sequence)>& send) {
  for (int sequence = 1; sequence <= count; ++sequence) {
    {
      std::lock_guard lock(book.mutex);
      book.sent[sequence] = Clock::now();
    }
    send(sequence);
    std::this_thread::sleep_for(spacing);
  }
  wait_until([&] { return book.frames >= expected; }, std::chrono::seconds(15));
}

// One line of fan-out figures: what was measured, then the latency percentiles and counts.
inline void print_fanout(const std::string& what, LatencyBook& book, long expected,
                         int failed_connections) {
  std::vector<double> latencies;
  {
    std::lock_guard lock(book.mutex);
    latencies = book.latencies_ms;
  }
  std::printf(
      "%s: p50 %.1f ms, p99 %.1f ms, max %.1f ms (%zu copies of %ld expected, "
      "%d connections failed)\n",
      what.c_str(), percentile(latencies, 0.5), percentile(latencies, 0.99),
      percentile(latencies, 1.0), latencies.size(), expected, failed_connections);
}

inline void print_memory_per_connection(const char* unit, long rss_before, long rss_after,
                                        int connections) {
  if (connections <= 0) return;
  std::printf("  server memory: +%.1f KiB per idle %s (%ld KiB -> %ld KiB)\n",
              static_cast<double>(rss_after - rss_before) / connections, unit, rss_before,
              rss_after);
}

// PORT PUBLISHABLE_KEY SERVER_PID from the command line.
inline Options options_from(int argc, char** argv, const char* program) {
  if (argc != 4) {
    std::fprintf(stderr, "usage: %s PORT PUBLISHABLE_KEY SERVER_PID\n", program);
    std::exit(2);
  }
  Options options;
  options.port = argv[1];
  options.key = argv[2];
  options.server_pid = std::stoi(argv[3]);
  return options;
}

}  // namespace bench
