/*
 * Keeps exactly one accept pending at a time. start issues the first accept. Each completion hands
 * a good socket to a new HttpSession on a fresh strand and then issues the next accept, or logs
 * the error and retries after 100 ms. Handlers hold the Listener through shared_from_this, so it
 * must be owned by a shared_ptr before start is called.
 */
#include "listener.h"

#include <boost/asio/strand.hpp>

#include <chrono>
#include <cstdio>

#include "http_session.h"

namespace quibly {

Listener::Listener(boost::asio::io_context& io, const boost::asio::ip::tcp::endpoint& endpoint,
                   ServerContext& context)
    : io_(io), acceptor_(io), pause_(io), context_(context) {
  acceptor_.open(endpoint.protocol());
  // Lets a restarted server bind the port while sockets from an earlier run still linger.
  acceptor_.set_option(boost::asio::socket_base::reuse_address(true));
  acceptor_.bind(endpoint);
  acceptor_.listen(boost::asio::socket_base::max_listen_connections);
}

void Listener::start() {
  accept();
}

void Listener::accept() {
  acceptor_.async_accept(boost::asio::make_strand(io_), [self = shared_from_this()](
                                                            boost::system::error_code error,
                                                            boost::asio::ip::tcp::socket socket) {
    if (!error) {
      std::make_shared<HttpSession>(std::move(socket), self->context_)->start();
      self->accept();
      return;
    }
    // Out of descriptors or similar: wait a little instead of spinning.
    std::fprintf(stderr, "accept failed: %s\n", error.message().c_str());
    self->pause_.expires_after(std::chrono::milliseconds(100));
    self->pause_.async_wait([self](boost::system::error_code) { self->accept(); });
  });
}

}  // namespace quibly
