// The session's byte stream and its opening: resolution, TCP without Nagle, TLS.
#include "transport/stream.hpp"

#include <asio/experimental/as_tuple.hpp>
#include <fmt/format.h>
#include <fcntl.h>
#include <openssl/ssl.h>
#include <openssl/x509v3.h>

#include "mqtt/engine/summary.hpp"
#include "mqtt/host_port.hpp"
#include "session/clock.hpp"
#include "korv/text/unicode.hpp"
#include "transport/tls_names.hpp"

namespace mqtt::engine {

using asio::experimental::as_tuple;
using asio::ip::tcp;

// Opens a connection and then carries its bytes, over plain TCP or TLS behind one interface.
// open_stream resolves the host, tries its addresses in turn and, when TLS is configured, does the
// handshake; a single timer covers all of these steps by cancelling or closing whatever is
// pending. The finished socket is moved into a SessionStream, whose reads and writes return error
// codes that session_error_from_io turns into session errors.
SessionStream::SessionStream(tcp::socket s) : s_(std::move(s)) {
  std::error_code ignored;  // a socket that stays blocking is written through the io_context alone
  std::get<tcp::socket>(s_).non_blocking(true, ignored);
}

// For TLS this is the socket beneath the TLS layer, so shutdown and close act on TCP directly and
// send no close_notify.
tcp::socket& SessionStream::tcp() {
  if (auto* s = std::get_if<tcp::socket>(&s_)) return *s;
  return std::get<std::unique_ptr<TlsSocket>>(s_)->next_layer();
}

asio::awaitable<std::tuple<std::error_code, std::size_t>> SessionStream::read_some(asio::mutable_buffer buf) {
  if (auto* s = std::get_if<tcp::socket>(&s_)) co_return co_await s->async_read_some(buf, as_tuple(asio::use_awaitable));
  auto [ec, n] = co_await std::get<std::unique_ptr<TlsSocket>>(s_)->async_read_some(buf, as_tuple(asio::use_awaitable));
  // A TCP close without close_notify (a broker that crashed or was killed) is the end of the
  // stream, so the session reconnects; alerts and certificate errors stay TLS errors.
  if (ec == asio::ssl::error::stream_truncated) ec = asio::error::eof;
  co_return std::tuple<std::error_code, std::size_t>{ec, n};
}

// The buffer is not copied, so its memory must stay valid until the coroutine finishes. Writes
// must not overlap: async_write may take several steps, and a second write could land between
// them.
asio::awaitable<std::error_code> SessionStream::write_all(asio::const_buffer buf) {
  std::error_code ec;
  if (auto* s = std::get_if<tcp::socket>(&s_)) {
    // On a blocking socket write_some could hold up the io_context's thread, so the direct attempt
    // is made only in non-blocking mode.
    if (s->non_blocking()) {
      const std::size_t n = s->write_some(buf, ec);
      if (!ec && n == buf.size()) co_return ec;
      if (ec && ec != asio::error::would_block && ec != asio::error::try_again) co_return ec;
      // After 300 of 1000 bytes went out, the asynchronous write sends the other 700; after
      // would_block n is 0 and it sends everything.
      buf += n;
    }
    std::tie(ec, std::ignore) = co_await asio::async_write(*s, buf, as_tuple(asio::use_awaitable));
  } else
    std::tie(ec, std::ignore) =
        co_await asio::async_write(*std::get<std::unique_ptr<TlsSocket>>(s_), buf, as_tuple(asio::use_awaitable));
  co_return ec;
}

void SessionStream::shutdown_write() {
  std::error_code ignored;
  tcp().shutdown(tcp::socket::shutdown_send, ignored);
}

void SessionStream::close() {
  std::error_code ignored;
  tcp().close(ignored);
}

SessionError session_error_from_io(const std::error_code& ec) {
  // read_some has already turned a truncated TLS stream into eof, which belongs to neither
  // category, so it counts as a lost connection that may be retried.
  if (ec.category() == asio::error::get_ssl_category() || ec.category() == asio::ssl::error::get_stream_category())
    return new_session_error(SessionErrorKind::Tls, fmt::format("TLS: {}", ec.message()), true);
  return new_session_error(SessionErrorKind::Network, fmt::format("connection lost: {}", ec.message()), false);
}

namespace {

// Ends what is pending when the deadline passes first.
struct Watchdog {
  // Set by the timer alone. open_stream tests it after each await, before the error code, because
  // the cancel or close would otherwise look like a network failure.
  bool fired = false;
  bool done = false;
  tcp::resolver* resolver = nullptr;
  tcp::socket* socket = nullptr;
};

std::string tls_version_text(const SSL* ssl) {
  const int v = SSL_version(ssl);
  if (v == TLS1_3_VERSION) return "TLS 1.3";
  if (v == TLS1_2_VERSION) return "TLS 1.2";
  const char* name = SSL_get_version(ssl);
  return name ? name : "";
}

TlsSummary tls_summary(SSL* ssl, bool verify) {
  TlsSummary t;
  t.version = tls_version_text(ssl);
  if (const SSL_CIPHER* c = SSL_get_current_cipher(ssl))
    if (const char* name = SSL_CIPHER_standard_name(c)) t.cipher_suite = name;
  const unsigned char* alpn = nullptr;
  unsigned int alpn_len = 0;
  SSL_get0_alpn_selected(ssl, &alpn, &alpn_len);
  if (alpn && alpn_len) t.alpn = korv::text::sanitize_utf8(as_text(ByteView(alpn, alpn_len)));
  // On the client side this chain starts with the server's own certificate. It is borrowed from
  // the SSL object and must not be freed here.
  if (STACK_OF(X509)* chain = SSL_get_peer_cert_chain(ssl)) {
    for (int i = 0; i < sk_X509_num(chain); ++i) {
      X509* cert = sk_X509_value(chain, i);
      // Given a null pointer, i2d_X509 allocates the buffer itself, hence the OPENSSL_free after
      // the bytes have been used.
      unsigned char* der = nullptr;
      const int n = i2d_X509(cert, &der);
      if (n <= 0) continue;
      t.peer_certificates.push_back(certificate_fingerprint_text(ByteView(der, static_cast<std::size_t>(n))));
      OPENSSL_free(der);
    }
  }
  t.verification_off = !verify;
  return t;
}

}  // namespace

// The configuration is held by reference across suspensions, so it must outlive the coroutine.
asio::awaitable<std::expected<OpenedStream, SessionError>> open_stream(const MqttSessionConfig& config) {
  auto ex = co_await asio::this_coro::executor;
  const std::uint64_t t_ms = std::max<std::uint64_t>(config.connect_timeout_ms, 1);
  const std::string where = mqtt::host_port_text(config.host, config.port);
  auto timeout_error = [&] {
    return new_session_error(SessionErrorKind::Timeout, fmt::format("{}: no connection in {} ms", where, t_ms), false);
  };
  tcp::resolver resolver(ex);
  tcp::socket socket(ex);
  // Shared with the timer's handler, which may still run after this coroutine's frame is gone:
  // cancelling a timer only queues its handler with an error.
  auto watch = std::make_shared<Watchdog>();
  watch->resolver = &resolver;
  watch->socket = &socket;
  asio::steady_timer timer(ex);
  // The cap of 2^40 ms, about 35 years, is roughly 1.1e18 ns and still fits a signed 64-bit
  // nanosecond count, so a huge time-out cannot overflow the deadline.
  timer.expires_after(std::chrono::milliseconds(std::min<std::uint64_t>(t_ms, 1ull << 40)));
  timer.async_wait([watch](std::error_code ec) {
    if (ec || watch->done) return;
    watch->fired = true;
    if (watch->resolver) watch->resolver->cancel();
    if (watch->socket) {
      std::error_code ignored;
      watch->socket->close(ignored);
    }
  });
  // Runs on every way out. Being declared after the resolver, socket and timer, it is destroyed
  // before them, so the handler never follows a pointer to a dead local; done also stops a handler
  // already queued without an error.
  struct Disarm {
    std::shared_ptr<Watchdog> w;
    asio::steady_timer& t;
    ~Disarm() {
      w->done = true;
      w->resolver = nullptr;
      w->socket = nullptr;
      t.cancel();
    }
  } disarm{watch, timer};

  auto [rec, endpoints] = co_await resolver.async_resolve(config.host, std::to_string(config.port), as_tuple(asio::use_awaitable));
  if (watch->fired) co_return std::unexpected(timeout_error());
  if (rec || endpoints.empty()) {
    const std::string text = rec && rec != asio::error::host_not_found && rec != asio::error::host_not_found_try_again
                                 ? rec.message()
                                 : std::string("could not resolve to any address");
    co_return std::unexpected(new_session_error(SessionErrorKind::Network, fmt::format("{}: {}", where, text), false));
  }
  std::error_code last;
  bool connected = false;
  for (const auto& entry : endpoints) {
    std::error_code ignored;
    // Drops the socket of the previous failed address, since the next one may need another
    // protocol, such as IPv4 after IPv6. On the first pass nothing is open yet.
    socket.close(ignored);
    std::error_code oec;
    socket.open(entry.endpoint().protocol(), oec);
    if (oec) {
      last = oec;
      continue;
    }
    // Programs this process starts (file dialogs, peers) must not inherit the connection.
    ::fcntl(socket.native_handle(), F_SETFD, FD_CLOEXEC);
    auto [cec] = co_await socket.async_connect(entry.endpoint(), as_tuple(asio::use_awaitable));
    if (watch->fired) co_return std::unexpected(timeout_error());
    if (!cec) {
      connected = true;
      break;
    }
    // When no address connects, only the last failure is reported.
    last = cec;
  }
  if (!connected)
    co_return std::unexpected(new_session_error(SessionErrorKind::Network, fmt::format("{}: {}", where, last.message()), false));
  {
    std::error_code ignored;
    socket.set_option(tcp::no_delay(true), ignored);
  }
  if (!config.tls) {
    OpenedStream out;
    out.stream = std::make_unique<SessionStream>(std::move(socket));
    co_return out;
  }
  const TlsOptions& tls = *config.tls;
  auto ctx = build_tls_client_config(tls);
  if (!ctx) co_return std::unexpected(ctx.error());
  const std::string name = tls.server_name.value_or(config.host);
  const bool is_ip = is_ip_literal(name);
  if (!is_ip && !is_dns_name(name))
    co_return std::unexpected(
        new_session_error(SessionErrorKind::Local, fmt::format("\"{}\" is not a valid TLS server name", name), true));
  auto stream = std::make_unique<TlsSocket>(std::move(socket), **ctx);
  // The connection now lives inside the TLS stream. Without this the time-out would close the
  // moved-from socket and leave the handshake waiting.
  watch->socket = &stream->next_layer();
  SSL* ssl = stream->native_handle();
  // The server name extension carries host names only, so an IP literal is not sent.
  if (!is_ip) SSL_set_tlsext_host_name(ssl, name.c_str());
  // Chain verification alone accepts a trusted certificate issued for any host; this ties it to
  // the expected name or address.
  if (tls.verify) {
    if (is_ip)
      X509_VERIFY_PARAM_set1_ip_asc(SSL_get0_param(ssl), name.c_str());
    else
      SSL_set1_host(ssl, name.c_str());
  }
  auto [hec] = co_await stream->async_handshake(asio::ssl::stream_base::client, as_tuple(asio::use_awaitable));
  if (watch->fired) co_return std::unexpected(timeout_error());
  if (hec) {
    std::string text = hec.message();
    if (hec.category() == asio::error::get_ssl_category()) {
      const long verify = SSL_get_verify_result(ssl);
      if (verify != X509_V_OK) text = fmt::format("{} (certificate verify failed)", X509_verify_cert_error_string(verify));
    }
    // Any text that mentions a certificate ends the retries. The verification text built above
    // always does; a connection reset during the handshake does not and may be retried.
    const bool no_retry = text.find("certificate") != std::string::npos || text.find("Certificate") != std::string::npos;
    co_return std::unexpected(new_session_error(SessionErrorKind::Tls, fmt::format("TLS handshake: {}", text), no_retry));
  }
  OpenedStream out;
  out.tls = tls_summary(ssl, tls.verify);
  // The context moves along with the stream, so both have the same owner.
  out.stream = std::make_unique<SessionStream>(std::move(stream), std::move(*ctx));
  co_return out;
}

}  // namespace mqtt::engine
