// Load generator for quibly-server's backend: mood inserts per second, live-feed fan-out
// latency from insert to frame, and memory per idle live subscriber. Loopback only; every
// phase is bounded in count and time. Run through tools/bench/server-bench.sh.
#include <boost/asio/steady_timer.hpp>
#include <boost/beast/websocket.hpp>
#include <nlohmann/json.hpp>

#include <cstdio>
#include <cstdlib>
#include <functional>
#include <memory>
#include <random>
#include <stdexcept>
#include <string_view>
#include <thread>

#include "bench_support.h"

namespace {

using namespace bench;
namespace websocket = beast::websocket;
using json = nlohmann::json;

// Builds a 12-character id from kAlphabet; random() % 31 covers its 31 letters and never reaches
// the terminating NUL.
std::string new_critter_id(std::mt19937& random) {
  static constexpr char kAlphabet[] = "abcdefghjkmnpqrstuvwxyz23456789";
  std::string id;
  for (int i = 0; i < 12; ++i) id += kAlphabet[random() % 31];
  return id;
}

// Encodes bytes as base64url without padding: each group of 6 collected bits becomes one digit,
// and a leftover of 2 or 4 bits is shifted up to fill a last digit. For "M" (77): 77 >> 2 = 19
// gives T, then (77 << 4) & 63 = 16 gives Q, so the result is TQ.
std::string base64url(const std::string& bytes) {
  static constexpr char kDigits[] =
      "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_";
  std::string out;
  unsigned value = 0;
  int bits = 0;
  for (unsigned char c : bytes) {
    value = (value << 8) | c;
    bits += 8;
    while (bits >= 6) out += kDigits[(value >> (bits -= 6)) & 63];
  }
  if (bits > 0) out += kDigits[(value << (6 - bits)) & 63];
  return out;
}

struct User {
  std::string id;
  std::string token;
};

// Signs up with an empty body and no token, so the client authorizes with the publishable key; any
// status but 200 throws and ends the run.
User sign_up(HttpClient& client) {
  const auto [status, body] = client.call(http::verb::post, "/auth/v1/signup", "{}", "");
  if (status != 200) throw std::runtime_error("sign-up failed: " + body);
  const json session = json::parse(body);
  return {session["user"]["id"], session["access_token"]};
}

// Calls a server function by name with JSON arguments; the reply body is dropped unless the status
// is 300 or more, when it goes into the exception.
void rpc(HttpClient& client, const User& user, const std::string& name, const json& arguments) {
  const auto [status, body] =
      client.call(http::verb::post, "/rest/v1/rpc/" + name, arguments.dump(), user.token);
  if (status >= 300) throw std::runtime_error(name + " failed: " + body);
}

// One live-feed connection subscribed to one critter's channel.
class Subscriber : public std::enable_shared_from_this<Subscriber> {
 public:
  Subscriber(net::io_context& io, LatencyBook& book) : socket_(io), book_(book) {}

  // Connects, upgrades to a websocket, then joins the critter's channel. Each step's
  // shared_from_this capture keeps the object alive, so it must be owned by a shared_ptr; each
  // subscriber adds one to joined or to failed at most once, and options, joined and failed are
  // held by reference, so they must outlive the io loop.
  void start(const Options& options, const tcp::endpoint& endpoint, const std::string& critter,
             const std::string& token, std::atomic<int>& joined, std::atomic<int>& failed) {
    beast::get_lowest_layer(socket_).async_connect(
        endpoint, [self = shared_from_this(), &options, critter, token, &joined,
                   &failed](beast::error_code error) {
          if (error) return void(++failed);
          self->socket_.async_handshake(
              options.host + ":" + options.port,
              "/realtime/v1/websocket?apikey=" + options.key + "&vsn=2.0.0",
              [self, critter, token, &joined, &failed](beast::error_code error) {
                if (error) return void(++failed);
                self->join(critter, token, joined, failed);
              });
        });
  }

  // measure_fanout's timer sends this to every subscriber each 20 seconds while a phase runs.
  void heartbeat() { send(R"([null,"hb","phoenix","heartbeat",{}])"); }
  void close() {
    beast::error_code ignored;
    beast::get_lowest_layer(socket_).socket().close(ignored);
  }

 private:
  // Asks for inserts into moods and for every change to members, both filtered to this critter.
  // The first frame read is taken as the join reply: its fifth element is the payload, and only
  // status ok counts as joined and starts the reading loop.
  void join(const std::string& critter, const std::string& token, std::atomic<int>& joined,
            std::atomic<int>& failed) {
    const std::string filter = "critter_id=eq." + critter;
    const json payload = {
        {"config",
         {{"postgres_changes",
           {{{"event", "INSERT"}, {"schema", "public"}, {"table", "moods"}, {"filter", filter}},
            {{"event", "*"}, {"schema", "public"}, {"table", "members"}, {"filter", filter}}}}}},
        {"access_token", token}};
    send(json::array({"1", "1", "realtime:critter-" + critter, "phx_join", payload}).dump());
    socket_.async_read(buffer_, [self = shared_from_this(), &joined, &failed](
                                    beast::error_code error, std::size_t) {
      if (error) return void(++failed);
      const json reply = json::parse(beast::buffers_to_string(self->buffer_.data()));
      self->buffer_.consume(self->buffer_.size());
      if (reply[4]["status"] != "ok") return void(++failed);
      ++joined;
      self->read();
    });
  }

  void read() {
    socket_.async_read(buffer_, [self = shared_from_this()](beast::error_code error, std::size_t) {
      if (error) return;
      // Taken before the frame is copied or searched, so that work is not counted as latency.
      const auto arrived = Clock::now();
      const std::string text = beast::buffers_to_string(self->buffer_.data());
      self->buffer_.consume(self->buffer_.size());
      // A plain search, not a JSON parse, keeps the generator's share of the CPU small.
      constexpr std::string_view kNote = "\"note\":\"";
      const auto note = text.find(kNote);
      if (text.find("\"postgres_changes\"") != std::string::npos && note != std::string::npos) {
        // atoi reads the digits after "note":" and stops at the closing quote, so "note":"17"
        // records sequence 17. A note that is not a number gives 0, which the book holds no send
        // time for, so record drops it.
        self->book_.record(std::atoi(text.c_str() + note + kNote.size()), arrived);
      }
      self->read();
    });
  }

  // Websocket writes must not overlap, so messages wait in outbox_ and only the send that finds
  // the queue empty starts writing; each completed write removes the front and starts the next.
  // All callers run on the io thread, so the queue needs no lock.
  void send(std::string text) {
    outbox_.push_back(std::move(text));
    if (outbox_.size() == 1) write_next();
  }

  void write_next() {
    socket_.async_write(net::buffer(outbox_.front()),
                        [self = shared_from_this()](beast::error_code error, std::size_t) {
                          if (error) return;
                          self->outbox_.erase(self->outbox_.begin());
                          if (!self->outbox_.empty()) self->write_next();
                        });
  }

  websocket::stream<beast::tcp_stream> socket_;
  beast::flat_buffer buffer_;
  std::vector<std::string> outbox_;
  LatencyBook& book_;
};

// Users and critters set up once and shared by every phase; the maker creates all critters.
struct Fixture {
  User maker;
  std::string hot_critter;
  std::vector<std::string> spread_critters;
  std::vector<User> hot_members;                  // partners of the hot critter
  std::vector<std::vector<User>> spread_members;  // partners per spread critter
};

Fixture build_fixture(const Options& options, int members, int spread) {
  HttpClient client(options);
  std::mt19937 random(std::random_device{}());
  Fixture fixture;
  fixture.maker = sign_up(client);
  const auto create = [&] {
    const std::string id = new_critter_id(random);
    rpc(client, fixture.maker, "create_critter",
        {{"cid", id},
         {"cpayload", base64url(json({{"id", id}, {"s", 1}, {"n", "Bench"}}).dump())},
         {"pin", "1234"}});
    return id;
  };
  fixture.hot_critter = create();
  for (int i = 0; i < spread; ++i) fixture.spread_critters.push_back(create());
  fixture.spread_members.resize(spread);
  // Each member joins the hot critter and spread critter i % spread, so 200 members over 100
  // critters give each two. measure_fanout needs every spread critter to have at least one member.
  for (int i = 0; i < members; ++i) {
    User user = sign_up(client);
    rpc(client, user, "adopt", {{"cid", fixture.hot_critter}});
    const int critter = i % spread;
    rpc(client, user, "adopt", {{"cid", fixture.spread_critters[critter]}});
    fixture.hot_members.push_back(user);
    fixture.spread_members[critter].push_back(user);
  }
  return fixture;
}

// Four threads, each with its own client, post inserts for the hot critter for five seconds;
// clearing writers joins them before the counts are read. Only 201 counts as inserted, so 10000
// inserts print 2000 per second.
void measure_inserts(const Options& options, const Fixture& fixture) {
  constexpr int kWriters = 4;
  constexpr auto kDuration = std::chrono::seconds(5);
  std::atomic<long> inserted{0};
  std::atomic<long> failed{0};
  const auto end = Clock::now() + kDuration;
  const std::string body =
      json({{"critter_id", fixture.hot_critter}, {"mood", "happy"}, {"note", "x"}}).dump();
  std::vector<std::jthread> writers;
  for (int w = 0; w < kWriters; ++w) {
    writers.emplace_back([&] {
      HttpClient client(options);
      while (Clock::now() < end) {
        const auto [status, reply] =
            client.call(http::verb::post, "/rest/v1/moods", body, fixture.maker.token);
        ++(status == 201 ? inserted : failed);
      }
    });
  }
  writers.clear();
  std::printf("mood inserts: %.0f per second (%d writers, %lds, %ld failed)\n",
              static_cast<double>(inserted) / kDuration.count(), kWriters,
              static_cast<long>(kDuration.count()), failed.load());
}

// Memory is reported only for a phase that starts on a server without earlier subscribers'
// freed memory to reuse, so that the figure is the cost of new connections.
void measure_fanout(const Options& options, const Fixture& fixture, int subscribers, bool spread,
                    bool report_memory) {
  net::io_context io;
  LatencyBook book;
  const tcp::endpoint endpoint = *tcp::resolver(io).resolve(options.host, options.port).begin();
  std::atomic<int> joined{0};
  std::atomic<int> failed{0};
  std::vector<std::shared_ptr<Subscriber>> clients;
  // Read before any subscriber is created, so the later difference covers only this phase's
  // connections.
  const long rss_before = resident_kib(options.server_pid);
  const std::size_t critters = spread ? fixture.spread_critters.size() : 1;
  for (int i = 0; i < subscribers; ++i) {
    // Subscriber i goes to critter i % critters and takes member (i / critters) modulo that
    // critter's member count: over 100 critters of two members, i = 250 gets critter 50, member 0.
    // On the hot critter, tokens repeat every 200 subscribers.
    const std::size_t critter = static_cast<std::size_t>(i) % critters;
    const auto& members = spread ? fixture.spread_members[critter] : fixture.hot_members;
    const User& user = members[static_cast<std::size_t>(i / critters) % members.size()];
    auto client = std::make_shared<Subscriber>(io, book);
    client->start(options, endpoint,
                  spread ? fixture.spread_critters[critter] : fixture.hot_critter, user.token,
                  joined, failed);
    clients.push_back(std::move(client));
  }
  net::steady_timer beat(io);
  // Re-arms itself every 20 seconds to heartbeat all clients; cancelling the timer makes the wait
  // fail and ends the chain.
  std::function<void()> keep_alive = [&] {
    beat.expires_after(std::chrono::seconds(20));
    beat.async_wait([&](beast::error_code error) {
      if (error) return;
      for (auto& client : clients) client->heartbeat();
      keep_alive();
    });
  };
  keep_alive();
  // This one thread runs every handler; the timer and the pending reads keep io.run from returning
  // until the shutdown posted below.
  std::jthread loop([&io] { io.run(); });

  // Waits until every subscriber has joined or failed, at most 60 seconds, then pauses briefly
  // before the server's memory is read.
  wait_until([&] { return joined + failed >= subscribers; }, std::chrono::seconds(60));
  std::this_thread::sleep_for(std::chrono::milliseconds(500));
  const long rss_after = resident_kib(options.server_pid);

  const int inserts = spread ? 200 : 20;
  // Each insert reaches only its critter's subscribers. On one critter all 20 inserts reach
  // everyone, so 10000 joined expect 200000 copies; over 100 critters each gets 2 of the 200, so
  // 10000 * 200 / 100 = 20000.
  const long expected = static_cast<long>(joined) * inserts / static_cast<long>(critters);
  HttpClient writer(options);
  send_numbered(
      book, inserts, std::chrono::milliseconds(spread ? 20 : 100), expected, [&](int sequence) {
        // Sequence s goes to critter s % critters, and its note carries s so read() can match each
        // copy to its send time.
        const std::string& critter =
            spread ? fixture.spread_critters[static_cast<std::size_t>(sequence) % critters]
                   : fixture.hot_critter;
        const json body = {
            {"critter_id", critter}, {"mood", "happy"}, {"note", std::to_string(sequence)}};
        writer.call(http::verb::post, "/rest/v1/moods", body.dump(), fixture.maker.token);
      });
  char what[80];
  std::snprintf(what, sizeof what, "fan-out, %5d subscribers %s", subscribers,
                spread ? "over 100 critters" : "on one critter  ");
  print_fanout(what, book, expected, failed);
  if (report_memory) print_memory_per_connection("subscriber", rss_before, rss_after, joined);
  // Sockets and the timer are touched only on the io thread, so the shutdown is posted there; with
  // them closed no work remains, run returns, and join ends the phase while the references held by
  // handlers are still valid.
  net::post(io, [&] {
    beat.cancel();
    for (auto& client : clients) client->close();
  });
  loop.join();
}

}  // namespace

int main(int argc, char** argv) {
  const Options options = options_from(argc, argv, "quibly-server-bench");
  try {
    // 200 members over 100 spread critters; the insert rate is measured before any subscriber
    // connects.
    const Fixture fixture = build_fixture(options, 200, 100);
    measure_inserts(options, fixture);
    // Largest first, so that the memory figure of the first phase is not blurred by reuse.
    for (const int subscribers : {10000, 1000}) {
      for (const bool spread : {false, true}) {
        // Memory is reported only for the first phase, 10000 subscribers on one critter; a
        // one-second pause follows each phase.
        measure_fanout(options, fixture, subscribers, spread, subscribers == 10000 && !spread);
        std::this_thread::sleep_for(std::chrono::seconds(1));
      }
    }
  } catch (const std::exception& error) {
    std::fprintf(stderr, "bench failed: %s\n", error.what());
    return 1;
  }
  return 0;
}
