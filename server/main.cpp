// quibly-server: the backend the pages talk to (sign-in, tables, procedures, live feed) and the
// pages themselves, on one port.
#include <boost/asio/io_context.hpp>
#include <boost/asio/signal_set.hpp>

#include <cstdio>
#include <cstdlib>
#include <exception>
#include <thread>
#include <vector>

#include "backend.h"
#include "listener.h"
#include "live_feed.h"
#include "router.h"
#include "secrets_file.h"
#include "server_config.h"
#include "sqlite_store.h"

namespace {

// Turns an unset variable into nullopt, so the parser can tell unset from empty.
std::optional<std::string> environment_variable(const char* name) {
  const char* value = std::getenv(name);
  return value ? std::optional<std::string>(value) : std::nullopt;
}

int run(const quibly::ServerConfig& config) {
  // A data folder made here is private to its owner; an existing one keeps its permissions.
  if (std::filesystem::create_directories(config.data_dir)) {
    // create_directories returns true only when it made the folder, so owner-only permissions are
    // set just for a new folder.
    std::filesystem::permissions(config.data_dir, std::filesystem::perms::owner_all,
                                 std::filesystem::perm_options::replace);
  }
  const auto secrets = quibly::load_or_create_secrets(config.data_dir);
  quibly::SqliteStore store(config.data_dir / "quibly.db");
  // LiveFeed keeps a reference to store; these objects are locals of run and live until io.run
  // returns.
  quibly::LiveFeed feed(store);
  quibly::Backend backend(
      {config.publishable_key, secrets.token_secret, 3600, config.signups_per_hour}, store, feed);
  quibly::RelayHub relay(config.relay);
  const quibly::PictureFolder pictures(config.data_dir / "pictures");
  const std::string site_url =
      config.site_url.empty() ? "http://" + config.host + ":" + std::to_string(config.port) + "/"
                              : config.site_url;
  quibly::Router router(backend, relay, pictures,
                        quibly::SitePages(config.web_dir, site_url, pictures, config.mac_package),
                        quibly::StaticFiles(config.web_dir));
  quibly::ServerContext context{router, feed, backend, relay, config.relay_keepalive};

  // The thread count serves as the io_context's concurrency hint, and the same count of threads
  // runs it below.
  boost::asio::io_context io(static_cast<int>(config.threads));
  const boost::asio::ip::tcp::endpoint endpoint(boost::asio::ip::make_address(config.host),
                                                config.port);
  auto listener = std::make_shared<quibly::Listener>(io, endpoint, context);
  listener->start();
  // Either signal stops io, which makes every io.run return; the jthreads then join when run
  // returns.
  boost::asio::signal_set signals(io, SIGINT, SIGTERM);
  signals.async_wait([&io](boost::system::error_code, int) { io.stop(); });
  // The port comes from the bound socket, so a configured port of 0 prints the port actually
  // chosen.
  std::fprintf(stderr, "quibly-server listening on http://%s:%u (data %s, web %s)\n",
               config.host.c_str(), listener->local_endpoint().port(), config.data_dir.c_str(),
               config.web_dir.c_str());

  std::vector<std::jthread> threads;
  // Starts threads minus one extra threads, because this thread also runs io; a count of 1 or 0
  // starts none.
  for (std::size_t i = 1; i < config.threads; ++i) threads.emplace_back([&io] { io.run(); });
  io.run();
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  const std::vector<std::string_view> arguments(argv + 1, argv + argc);
  const auto parsed =
      quibly::parse_server_config(arguments, environment_variable, QUIBLY_DEFAULT_WEB_DIR);
  // Exit status is 0 for help, 2 for bad arguments, and 1 for any exception from run.
  if (std::holds_alternative<quibly::HelpRequested>(parsed)) {
    std::fputs(quibly::server_usage().c_str(), stdout);
    return 0;
  }
  if (const auto* error = std::get_if<std::string>(&parsed)) {
    std::fprintf(stderr, "quibly-server: %s\n%s", error->c_str(), quibly::server_usage().c_str());
    return 2;
  }
  // Setup failures that throw, such as a bind on a port already in use, end the program with
  // status 1.
  try {
    return run(std::get<quibly::ServerConfig>(parsed));
  } catch (const std::exception& error) {
    std::fprintf(stderr, "quibly-server: %s\n", error.what());
    return 1;
  }
}
