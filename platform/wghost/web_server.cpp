// The web server. Every connection is a chain of asynchronous steps: wait
// for a request, read it under a deadline, answer it with the per-request
// routine, send head and body block by block under a deadline. A slow or
// broken client only ever holds up its own chain, and at most
// max_connections chains exist at once.
//
// Two event loops on two threads: the network loop accepts, reads, parses
// and sends; the host loop runs every module and host routine, one at a
// time as the modules expect. A request crosses to the host loop once it is
// read and its reply crosses back whole, so the host thread never waits on
// a socket and a reply's send runs beside the next request's answer.
#include "platform/wghost/web_server.h"

#include <pthread.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/sendfile.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <unordered_map>

#include <array>
#include <csignal>
#include <cstdio>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <utility>  // before Asio, whose headers use std::exchange without it

#include <boost/asio.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <boost/range/iterator_range.hpp>

#include "host/dos_clock.h"
#include "host/module.h"
#include "host/web.h"
#include "platform/recman/read_session.h"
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
constexpr std::size_t file_turn_bytes = 1 << 20;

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

// Connections per client address, for the per-address cap.
std::unordered_map<std::uint32_t, int> connections_of_address;

std::uint32_t address_number(const std::array<std::uint8_t, 4>& address) {
  return static_cast<std::uint32_t>(address[0]) << 24 | static_cast<std::uint32_t>(address[1]) << 16 |
         static_cast<std::uint32_t>(address[2]) << 8 | address[3];
}

bool is_trusted_proxy(std::uint32_t address) {
  const std::vector<std::uint32_t>& proxies = host_settings().trusted_proxies;
  return std::find(proxies.begin(), proxies.end(), address) != proxies.end();
}

// A trusted reverse proxy speaks for every visitor from one address.
bool address_is_capped(std::uint32_t address) {
  return host_settings().max_per_address > 0 && !is_trusted_proxy(address);
}

std::array<std::uint8_t, 4> address_bytes(std::uint32_t address) {
  return {static_cast<std::uint8_t>(address >> 24), static_cast<std::uint8_t>(address >> 16),
          static_cast<std::uint8_t>(address >> 8), static_cast<std::uint8_t>(address)};
}

// The client of a request that came through trusted proxies: the last
// address of X-Forwarded-For that is not itself a trusted proxy (each proxy
// appends the address it was reached from, so the entries before it could
// be anything the client wrote). The connection's peer when the peer is no
// trusted proxy or the field names no usable address.
std::array<std::uint8_t, 4> client_of(const http::request<http::string_body>& message,
                                      const std::array<std::uint8_t, 4>& peer) {
  std::uint32_t client = address_number(peer);
  if (!is_trusted_proxy(client)) return peer;
  // Several fields of the name count as one list, in their order.
  std::string list;
  for (const auto& field : boost::make_iterator_range(message.equal_range("X-Forwarded-For"))) {
    if (!list.empty()) list += ',';
    list.append(field.value().data(), field.value().size());
  }
  std::string_view rest(list);
  while (!rest.empty() && is_trusted_proxy(client)) {
    const std::size_t comma = rest.rfind(',');
    std::string_view entry = comma == std::string_view::npos ? rest : rest.substr(comma + 1);
    rest = comma == std::string_view::npos ? std::string_view() : rest.substr(0, comma);
    while (!entry.empty() && (entry.front() == ' ' || entry.front() == '\t')) entry.remove_prefix(1);
    while (!entry.empty() && (entry.back() == ' ' || entry.back() == '\t')) entry.remove_suffix(1);
    const std::optional<std::uint32_t> address = parse_ipv4(entry);
    if (!address) break;
    client = *address;
  }
  return address_bytes(client);
}

// A head's size as it came: request line and fields with their line ends.
std::size_t head_size(const http::request<http::string_body>& message) {
  std::size_t size = message.method_string().size() + message.target().size() + 12;
  for (const auto& field : message) size += field.name_string().size() + field.value().size() + 4;
  return size + 2;
}

// Only "chunked" frames a request body here; any other coding cannot be
// read (RFC 9112 section 6.1).
bool transfer_coding_refused(const http::request<http::string_body>& message) {
  const auto field = message.find(http::field::transfer_encoding);
  if (field == message.end()) return false;
  std::string_view value(field->value().data(), field->value().size());
  while (!value.empty() && (value.back() == ' ' || value.back() == '\t')) value.remove_suffix(1);
  const std::size_t comma = value.rfind(',');
  std::string_view last = comma == std::string_view::npos ? value : value.substr(comma + 1);
  while (!last.empty() && (last.front() == ' ' || last.front() == '\t')) last.remove_prefix(1);
  return !beast::iequals(beast::string_view(last.data(), last.size()), "chunked");
}

using host_executor = asio::io_context::executor_type;

class connection : public std::enable_shared_from_this<connection> {
 public:
  connection(tcp::socket socket, host_executor host)
      : host_(std::move(host)),
        client_address_(client_address_of(socket)),
        address_(address_number(client_address_)),
        stream_(std::move(socket)),
        send_timer_(stream_.get_executor()) {
    ++open_connections;
    if (address_is_capped(address_)) ++connections_of_address[address_];
  }

  ~connection() {
    finish_reply();
    --open_connections;
    if (address_is_capped(address_) && --connections_of_address[address_] <= 0) {
      connections_of_address.erase(address_);
    }
  }

  void start() { wait_for_request(std::chrono::seconds(host_settings().first_byte_timeout)); }

 private:
  // Waiting for the first byte of a request is bounded on its own: a new
  // connection gets the first-byte time-out, a kept-alive one the idle
  // time-out. From the first byte the head has its own short deadline, so
  // a client that trickles its head holds a connection only briefly.
  void wait_for_request(std::chrono::seconds limit) {
    if (buffer_.size() > 0) return read_head();
    stream_.expires_after(limit);
    stream_.async_read_some(buffer_.prepare(4096),
                            [self = shared_from_this()](beast::error_code error, std::size_t got) {
                              if (error) return self->close();
                              self->buffer_.commit(got);
                              self->read_head();
                            });
  }

  void read_head() {
    const web_settings& settings = host_settings();
    parser_.emplace();
    // Room for the longest URL on top of the head limit, so that a head too
    // large because of its URL is read far enough to be answered 414.
    parser_->header_limit(static_cast<std::uint32_t>(settings.max_header + settings.max_url));
    parser_->body_limit(static_cast<std::uint64_t>(settings.max_body));
    stream_.expires_after(std::chrono::seconds(settings.head_timeout));
    http::async_read_header(
        stream_, buffer_, *parser_,
        [self = shared_from_this()](beast::error_code error, std::size_t) { self->on_head(error); });
  }

  static bool client_gone(beast::error_code error) {
    return error == http::error::end_of_stream || error == beast::error::timeout || error == asio::error::eof ||
           error == asio::error::connection_reset;
  }

  void on_head(beast::error_code error) {
    if (client_gone(error)) return close();
    request_ = host_request{};
    request_.protocol = protocol_http10;
    if (error == http::error::header_limit) return reply_error(431);
    // A stated length over the limit is known with the head.
    if (error == http::error::body_limit) return reply_error(413);
    if (error) return reply_error(400);

    const http::request<http::string_body>& message = parser_->get();
    request_.protocol = message.version() >= 11 ? protocol_http11 : protocol_http10;
    request_.client_keep_alive = message.keep_alive();
    request_.head_only = message.method() == http::verb::head;
    request_.client_address = client_of(message, client_address_);
    request_.target = origin_form(message.target());
    if (request_.target.size() > static_cast<std::size_t>(host_settings().max_url)) return reply_error(414);
    if (head_size(message) > static_cast<std::size_t>(host_settings().max_header)) {
      request_.protocol = protocol_http10;
      return reply_error(431);
    }
    if (message.method() != http::verb::get && message.method() != http::verb::head &&
        message.method() != http::verb::post) {
      return reply_error(501);
    }
    if (transfer_coding_refused(message)) return reply_error(400);
    if (parser_->is_done()) return answer();
    stream_.expires_after(std::chrono::seconds(host_settings().header_timeout));
    http::async_read(stream_, buffer_, *parser_,
                     [self = shared_from_this()](beast::error_code error, std::size_t) { self->on_body(error); });
  }

  void on_body(beast::error_code error) {
    if (client_gone(error)) return close();
    if (error) {
      // As for a head that could not be read: the reply claims no more
      // than HTTP/1.0.
      request_.protocol = protocol_http10;
      return reply_error(error == http::error::body_limit ? 413 : 400);
    }
    answer();
  }

  // The channel is held only while the module answers: the reply is whole
  // in memory (or a document file) once answer_request returns, so a client
  // that reads slowly or not at all holds no channel.
  void answer() {
    on_host([](connection& self) {
      const int channel = take_free_channel();
      if (channel < 0) return self.make_error_reply(503);
      self.request_.channel = static_cast<std::uint16_t>(channel);
      self.response_ = answer_request(self.request_);
      release_channel(channel);
    });
  }

  // Errors of the request itself end the connection: what follows in the
  // buffer cannot be trusted to start a request.
  void reply_error(int status) {
    request_.client_keep_alive = false;
    on_host([status](connection& self) { self.make_error_reply(status); });
  }

  void make_error_reply(int status) {
    response_ = error_response(status, request_);
    response_.keep_alive = false;
  }

  // Makes the reply on the host loop, then sends it from the network loop.
  // Nothing else touches the connection meanwhile: no read or send of it is
  // pending while the host loop holds it.
  template <typename Make>
  void on_host(Make make) {
    asio::post(host_, [self = shared_from_this(), make]() mutable {
      make(*self);
      // The reference moves on, so that a connection always ends on the
      // network thread, whose counts its destructor keeps.
      const auto network = self->stream_.get_executor();
      asio::post(network, [self = std::move(self)] { self->send_reply(); });
    });
  }

  void send_reply() {
    text_sent_ = 0;
    send_text();
  }

  // The head and any body text, block by block, each block under the send
  // deadline; then the document file, if any.
  void send_text() {
    const std::size_t left = response_.head.size() - text_sent_;
    if (left == 0) return start_file();
    const std::size_t block = std::min(left, send_block_size);
    stream_.expires_after(std::chrono::seconds(host_settings().send_timeout));
    asio::async_write(stream_, asio::buffer(response_.head.data() + text_sent_, block),
                      [self = shared_from_this(), block](beast::error_code error, std::size_t) {
                        if (error) return self->close();
                        self->text_sent_ += block;
                        self->send_text();
                      });
  }

  void start_file() {
    if (response_.body == nullptr) return reply_sent();
    struct stat info {};
    const long at = std::ftell(response_.body.get());
    if (at < 0 || fstat(fileno(response_.body.get()), &info) != 0) return close();
    file_offset_ = at;
    file_end_ = info.st_size;
    beast::error_code error;
    stream_.socket().native_non_blocking(true, error);
    if (error) return close();
    send_file();
  }

  // The document file goes out with sendfile from the page cache, never with
  // a blocking read on the event loop; a client that cannot take more is
  // waited for under the send deadline. One turn sends a bounded amount so
  // that other connections are served in between.
  void send_file() {
    const int socket = stream_.socket().native_handle();
    const int file = fileno(response_.body.get());
    for (std::size_t turn = 0; turn < file_turn_bytes && file_offset_ < file_end_;) {
      const auto want = static_cast<std::size_t>(std::min<off_t>(file_end_ - file_offset_, send_block_size));
      const ssize_t sent = ::sendfile(socket, file, &file_offset_, want);
      if (sent > 0) {
        turn += static_cast<std::size_t>(sent);
        continue;
      }
      if (sent < 0 && errno == EINTR) continue;
      if (sent < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return wait_writable();
      // The file shrank under us, or the client is gone: the stated length
      // can no longer be met.
      return close();
    }
    if (file_offset_ >= file_end_) return reply_sent();
    asio::post(stream_.get_executor(), [self = shared_from_this()] { self->send_file(); });
  }

  void wait_writable() {
    send_timer_.expires_after(std::chrono::seconds(host_settings().send_timeout));
    send_timer_.async_wait([weak = weak_from_this()](beast::error_code error) {
      if (error) return;
      if (const auto self = weak.lock()) self->close();
    });
    stream_.socket().async_wait(tcp::socket::wait_write, [self = shared_from_this()](beast::error_code error) {
      self->send_timer_.cancel();
      if (error) return self->close();
      self->send_file();
    });
  }

  void reply_sent() {
    const bool keep_alive = response_.keep_alive;
    finish_reply();
    if (!keep_alive) return close();
    wait_for_request(std::chrono::seconds(host_settings().idle_timeout));
  }

  void finish_reply() { response_ = host_response{}; }

  void close() {
    finish_reply();
    send_timer_.cancel();
    beast::error_code ignored;
    stream_.socket().shutdown(tcp::socket::shutdown_both, ignored);
    stream_.socket().close(ignored);
  }

  const host_executor host_;
  // Read once: the peer of a connection does not change.
  const std::array<std::uint8_t, 4> client_address_;
  const std::uint32_t address_;
  beast::tcp_stream stream_;
  asio::steady_timer send_timer_;
  beast::flat_buffer buffer_;
  std::optional<http::request_parser<http::string_body>> parser_;
  host_request request_;
  host_response response_;
  std::size_t text_sent_ = 0;
  off_t file_offset_ = 0;
  off_t file_end_ = 0;
};

void accept_next(tcp::acceptor& acceptor, asio::steady_timer& pause, const host_executor& host) {
  acceptor.async_accept([&acceptor, &pause, &host](beast::error_code error, tcp::socket socket) {
    if (error == asio::error::operation_aborted || !acceptor.is_open()) return;
    if (error) {
      // Out of descriptors or the like: wait a little instead of spinning.
      pause.expires_after(std::chrono::milliseconds(100));
      pause.async_wait([&acceptor, &pause, &host](beast::error_code waited) {
        if (!waited) accept_next(acceptor, pause, host);
      });
      return;
    }
    const std::uint32_t address = address_number(client_address_of(socket));
    const auto held = connections_of_address.find(address);
    const bool address_full = address_is_capped(address) && held != connections_of_address.end() &&
                              held->second >= host_settings().max_per_address;
    if (open_connections >= host_settings().max_connections || address_full) {
      beast::error_code ignored;
      socket.close(ignored);
    } else {
      beast::error_code ignored;
      socket.set_option(tcp::no_delay(true), ignored);
      std::make_shared<connection>(std::move(socket), host)->start();
    }
    accept_next(acceptor, pause, host);
  });
}

// Every tick: the index snapshots the requests of the last tick read in are
// let go, then the modules' idle routines (their commit points) and a commit
// point for what they wrote to the generic database run, off the path of
// any request.
void tick_commits(asio::steady_timer& timer) {
  timer.expires_after(host_commit_tick);
  timer.async_wait([&timer](beast::error_code error) {
    if (error) return;
    keyed_read_session_release();
    call_module_slots(module_slot_idle);
    commit_generic_database();
    tick_commits(timer);
  });
}

// Once a second: the daily cleanup once whenever the clock's date has
// changed, and the gathered audit entries written out.
void watch_date(asio::steady_timer& timer, std::uint16_t date) {
  timer.expires_after(std::chrono::seconds(1));
  timer.async_wait([&timer, date](beast::error_code error) {
    if (error) return;
    const std::uint16_t now = clock_date();
    if (now != date) host_daily_cleanup();
    flush_audit_trail();
    watch_date(timer, now);
  });
}

}  // namespace

namespace {

// Every connection is a descriptor: the soft limit (often 1,024) would cap
// the connections far below the setting.
void allow_descriptors(int connections) {
  rlimit limit{};
  if (getrlimit(RLIMIT_NOFILE, &limit) != 0) return;
  const rlim_t wanted = static_cast<rlim_t>(connections) + 256;
  if (limit.rlim_cur >= wanted) return;
  limit.rlim_cur = limit.rlim_max == RLIM_INFINITY ? wanted : std::min(wanted, limit.rlim_max);
  setrlimit(RLIMIT_NOFILE, &limit);
}

}  // namespace

int run_web_server() {
  const web_settings& settings = host_settings();
  allow_descriptors(settings.max_connections);
  // Declared before the host loop: the host loop's queued work can hold
  // connections, whose sockets must go before the network loop does.
  asio::io_context network(1);
  asio::io_context host(1);
  beast::error_code error;
  const asio::ip::address address = asio::ip::make_address(settings.listen_address, error);
  if (error) {
    std::printf("Cannot listen: bad address \"%s\"\n", settings.listen_address.c_str());
    host_shutdown();
    return 1;
  }
  tcp::acceptor acceptor(network);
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
  std::printf("Listening on http://%s:%u/\n", bound.address().to_string().c_str(), static_cast<unsigned>(bound.port()));
  std::fflush(stdout);

  asio::steady_timer accept_pause(network);
  const host_executor host_side = host.get_executor();
  accept_next(acceptor, accept_pause, host_side);
  // Started while wghost still holds the stop signals back, so that they
  // stay blocked on the network thread and reach the host loop.
  std::thread network_thread([&network] {
    pthread_setname_np(pthread_self(), "wghost-network");
    network.run();
  });

  asio::signal_set stop_signals(host);
  sigset_t stops;
  sigemptyset(&stops);
  for (const int stop : host_stop_signals) {
    stop_signals.add(stop);
    sigaddset(&stops, stop);
  }
  pthread_sigmask(SIG_UNBLOCK, &stops, nullptr);
  asio::steady_timer date_timer(host);
  asio::steady_timer commit_timer(host);
  stop_signals.async_wait([&](beast::error_code, int) {
    // Nothing new is read or answered from here; the shutdown routines run
    // with no request between them.
    network.stop();
    date_timer.cancel();
    commit_timer.cancel();
    keyed_read_sessions_keep(false);
    host_shutdown();
    host.stop();
  });
  defer_audit_writes(true);
  // Requests read the index in snapshots kept from one tick to the next: a
  // snapshot's locks and first read are paid once a tick, not per request.
  keyed_read_sessions_keep(true);
  watch_date(date_timer, clock_date());
  tick_commits(commit_timer);
  host.run();
  network_thread.join();
  defer_audit_writes(false);
  return 0;
}
