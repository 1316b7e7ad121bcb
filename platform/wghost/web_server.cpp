// The web server. Every connection is a chain of asynchronous steps on the
// one event loop: wait for a request, read it under a deadline, answer it
// with the per-request routine, send head and body block by block under a
// deadline. A slow or broken client only ever holds up its own chain, and
// at most max_connections chains exist at once.
#include "platform/wghost/web_server.h"

#include <signal.h>

#include <array>
#include <csignal>
#include <cstdio>
#include <memory>
#include <optional>
#include <string>
#include <utility>  // before Asio, whose headers use std::exchange without it

#include <boost/asio.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>

#include "host/dos_clock.h"
#include "host/module.h"
#include "host/web.h"
#include "platform/wghost/audit_trail.h"
#include "platform/wghost/channels.h"
#include "platform/wghost/host_harness.h"
#include "platform/wghost/modules.h"
#include "platform/wghost/services.h"

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
using tcp = asio::ip::tcp;

namespace {

constexpr std::size_t send_block_size = 65536;

int open_connections = 0;

std::array<std::uint8_t, 4> client_address_of(const tcp::socket& socket) {
  boost::system::error_code error;
  const tcp::endpoint remote = socket.remote_endpoint(error);
  if (error) return {0, 0, 0, 0};
  asio::ip::address address = remote.address();
  if (address.is_v6() && address.to_v6().is_v4_mapped()) {
    address = asio::ip::make_address_v4(asio::ip::v4_mapped, address.to_v6());
  }
  if (!address.is_v4()) return {0, 0, 0, 0};
  return address.to_v4().to_bytes();
}

// Modules and files are addressed by path: an absolute-form target
// ("http://host/path?q") loses its scheme and authority.
std::string origin_form(beast::string_view target) {
  std::string text(target);
  const auto scheme = text.find("://");
  if (scheme == std::string::npos || text.front() == '/') return text;
  const auto path = text.find('/', scheme + 3);
  return path == std::string::npos ? "/" : text.substr(path);
}

class connection : public std::enable_shared_from_this<connection> {
 public:
  explicit connection(tcp::socket socket)
      : client_address_(client_address_of(socket)), stream_(std::move(socket)) {
    ++open_connections;
  }

  ~connection() {
    finish_reply();
    --open_connections;
  }

  void start() { wait_for_request(std::chrono::seconds(host_settings().header_timeout)); }

 private:
  // Waiting for the first byte of a request is bounded on its own, so a
  // kept-alive connection gets the idle time-out and a new one the header
  // time-out.
  void wait_for_request(std::chrono::seconds limit) {
    if (buffer_.size() > 0) return read_request();
    stream_.expires_after(limit);
    stream_.async_read_some(buffer_.prepare(4096),
                            [self = shared_from_this()](beast::error_code error, std::size_t got) {
                              if (error) return self->close();
                              self->buffer_.commit(got);
                              self->read_request();
                            });
  }

  void read_request() {
    const web_settings& settings = host_settings();
    parser_.emplace();
    parser_->header_limit(static_cast<std::uint32_t>(settings.max_header));
    parser_->body_limit(static_cast<std::uint64_t>(settings.max_body));
    stream_.expires_after(std::chrono::seconds(settings.header_timeout));
    http::async_read(stream_, buffer_, *parser_,
                     [self = shared_from_this()](beast::error_code error, std::size_t) { self->on_request(error); });
  }

  void on_request(beast::error_code error) {
    if (error == http::error::end_of_stream || error == beast::error::timeout || error == asio::error::eof ||
        error == asio::error::connection_reset) {
      return close();
    }
    host_request request;
    request.protocol = protocol_http10;
    if (error == http::error::header_limit) return reply_error(431, request);
    if (error == http::error::body_limit) return reply_error(413, request);
    if (error) return reply_error(400, request);

    const http::request<http::string_body>& message = parser_->get();
    request.protocol = message.version() >= 11 ? protocol_http11 : protocol_http10;
    request.client_keep_alive = message.keep_alive();
    request.head_only = message.method() == http::verb::head;
    request.target = origin_form(message.target());
    if (request.target.size() > static_cast<std::size_t>(host_settings().max_url)) {
      return reply_error(414, request);
    }
    if (message.method() != http::verb::get && message.method() != http::verb::head &&
        message.method() != http::verb::post) {
      return reply_error(501, request);
    }
    channel_ = take_free_channel();
    if (channel_ < 0) return reply_error(503, request);
    request.channel = static_cast<std::uint16_t>(channel_);
    request.client_address = client_address_;
    response_ = answer_request(request);
    send_head();
  }

  // Errors of the request itself end the connection: what follows in the
  // buffer cannot be trusted to start a request.
  void reply_error(int status, host_request& request) {
    request.client_keep_alive = false;
    response_ = error_response(status, request);
    response_.keep_alive = false;
    send_head();
  }

  // The head goes out together with the first block of the body: one write,
  // one packet for a small page.
  void send_head() { send_block(response_.head.size()); }

  void send_body() { send_block(0); }

  void send_block(std::size_t head_bytes) {
    std::size_t got = 0;
    bool last = true;
    if (response_.body != nullptr) {
      if (!block_) block_ = std::make_unique_for_overwrite<char[]>(send_block_size);
      got = std::fread(block_.get(), 1, send_block_size, response_.body);
      // fread comes back short only at the end of the stream (or on an
      // error, which ends it too): no further read is needed to learn that.
      last = got < send_block_size;
    }
    if (head_bytes + got == 0) return reply_sent();
    const std::array<asio::const_buffer, 2> buffers{asio::buffer(response_.head.data(), head_bytes),
                                                    asio::buffer(block_.get(), got)};
    stream_.expires_after(std::chrono::seconds(host_settings().send_timeout));
    asio::async_write(stream_, buffers, [self = shared_from_this(), last](beast::error_code error, std::size_t) {
      if (error) return self->close();
      if (last) return self->reply_sent();
      self->send_body();
    });
  }

  void reply_sent() {
    const bool keep_alive = response_.keep_alive;
    finish_reply();
    if (!keep_alive) return close();
    wait_for_request(std::chrono::seconds(host_settings().idle_timeout));
  }

  void finish_reply() {
    if (response_.body != nullptr) std::fclose(response_.body);
    response_ = host_response{};
    release_channel(channel_);
    channel_ = -1;
  }

  void close() {
    finish_reply();
    beast::error_code ignored;
    stream_.socket().shutdown(tcp::socket::shutdown_both, ignored);
    stream_.socket().close(ignored);
  }

  // Read once: the peer of a connection does not change.
  const std::array<std::uint8_t, 4> client_address_;
  beast::tcp_stream stream_;
  beast::flat_buffer buffer_;
  std::optional<http::request_parser<http::string_body>> parser_;
  host_response response_;
  int channel_ = -1;
  std::unique_ptr<char[]> block_;  // made at the first body, kept for the connection
};

void accept_next(tcp::acceptor& acceptor, asio::steady_timer& pause) {
  acceptor.async_accept([&acceptor, &pause](beast::error_code error, tcp::socket socket) {
    if (error == asio::error::operation_aborted || !acceptor.is_open()) return;
    if (error) {
      // Out of descriptors or the like: wait a little instead of spinning.
      pause.expires_after(std::chrono::milliseconds(100));
      pause.async_wait([&acceptor, &pause](beast::error_code waited) {
        if (!waited) accept_next(acceptor, pause);
      });
      return;
    }
    if (open_connections >= host_settings().max_connections) {
      beast::error_code ignored;
      socket.close(ignored);
    } else {
      beast::error_code ignored;
      socket.set_option(tcp::no_delay(true), ignored);
      std::make_shared<connection>(std::move(socket))->start();
    }
    accept_next(acceptor, pause);
  });
}

// Once a second: the modules' idle routines, the daily cleanup once
// whenever the clock's date has changed, a commit point for what the
// modules wrote to the generic database, and the gathered audit entries
// written out (all off the path of any request).
void watch_date(asio::steady_timer& timer, std::uint16_t date) {
  timer.expires_after(std::chrono::seconds(1));
  timer.async_wait([&timer, date](beast::error_code error) {
    if (error) return;
    call_module_slots(module_slot_idle);
    const std::uint16_t now = clock_date();
    if (now != date) host_daily_cleanup();
    commit_generic_database();
    flush_audit_trail();
    watch_date(timer, now);
  });
}

}  // namespace

int run_web_server() {
  const web_settings& settings = host_settings();
  asio::io_context events(1);
  beast::error_code error;
  const asio::ip::address address = asio::ip::make_address(settings.listen_address, error);
  if (error) {
    std::printf("Cannot listen: bad address \"%s\"\n", settings.listen_address.c_str());
    host_shutdown();
    return 1;
  }
  tcp::acceptor acceptor(events);
  const tcp::endpoint endpoint(address, static_cast<unsigned short>(settings.port));
  acceptor.open(endpoint.protocol(), error);
  if (!error) acceptor.set_option(asio::socket_base::reuse_address(true), error);
  if (!error) acceptor.bind(endpoint, error);
  if (!error) acceptor.listen(asio::socket_base::max_listen_connections, error);
  if (error) {
    std::printf("Cannot listen on %s:%d: %s\n", settings.listen_address.c_str(), settings.port,
                error.message().c_str());
    // The modules have started: they are told, and what they wrote is kept.
    host_shutdown();
    return 1;
  }
  const tcp::endpoint bound = acceptor.local_endpoint(error);
  std::printf("Listening on http://%s:%u/\n", bound.address().to_string().c_str(),
              static_cast<unsigned>(bound.port()));
  std::fflush(stdout);

  asio::signal_set stop_signals(events, SIGTERM, SIGINT);
  // wghost holds these back while its modules start; from here the loop
  // takes them.
  sigset_t stops;
  sigemptyset(&stops);
  sigaddset(&stops, SIGTERM);
  sigaddset(&stops, SIGINT);
  sigprocmask(SIG_UNBLOCK, &stops, nullptr);
  asio::steady_timer date_timer(events);
  asio::steady_timer accept_pause(events);
  stop_signals.async_wait([&](beast::error_code, int) {
    beast::error_code ignored;
    acceptor.close(ignored);
    date_timer.cancel();
    accept_pause.cancel();
    host_shutdown();
    events.stop();
  });
  defer_audit_writes(true);
  watch_date(date_timer, clock_date());
  accept_next(acceptor, accept_pause);
  events.run();
  defer_audit_writes(false);
  return 0;
}
