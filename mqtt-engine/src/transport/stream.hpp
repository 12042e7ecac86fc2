#pragma once
// The byte stream of one connection attempt (TCP, or TLS over TCP) and its opening within
// the connect time-out. Asio and OpenSSL live here, never in the public headers.
#include <asio.hpp>
#include <asio/ssl.hpp>
#include <cstdint>
#include <expected>
#include <memory>
#include <optional>
#include <tuple>
#include <variant>

#include "mqtt/engine/config.hpp"
#include "mqtt/engine/records.hpp"

namespace mqtt::engine {

using TlsSocket = asio::ssl::stream<asio::ip::tcp::socket>;

class SessionStream {
 public:
  // The socket is put in non-blocking mode, so a write it takes at once is done without waiting.
  explicit SessionStream(asio::ip::tcp::socket s);
  SessionStream(std::unique_ptr<TlsSocket> s, std::shared_ptr<asio::ssl::context> ctx)
      : s_(std::move(s)), ctx_(std::move(ctx)) {}

  asio::awaitable<std::tuple<std::error_code, std::size_t>> read_some(asio::mutable_buffer buf);
  // Over TCP the bytes the socket takes at once are written without suspending; the rest, if
  // any, as the socket takes them.
  asio::awaitable<std::error_code> write_all(asio::const_buffer buf);
  // Ends the sending direction; errors are ignored.
  void shutdown_write();
  // Closes the connection; a pending read ends with an error.
  void close();

 private:
  asio::ip::tcp::socket& tcp();
  std::variant<asio::ip::tcp::socket, std::unique_ptr<TlsSocket>> s_;
  std::shared_ptr<asio::ssl::context> ctx_;
};

struct OpenedStream {
  std::unique_ptr<SessionStream> stream;
  std::optional<TlsSummary> tls;
};

// Resolution, TCP without Nagle and, with TLS options, the handshake, all within the
// connect time-out.
asio::awaitable<std::expected<OpenedStream, SessionError>> open_stream(const MqttSessionConfig& config);

// The TLS client context for one attempt (files are read again each time).
std::expected<std::shared_ptr<asio::ssl::context>, SessionError> build_tls_client_config(const TlsOptions& options);

// A read or write failure of an open stream: "TLS: {}" (Tls, no retry) or "connection lost: {}".
SessionError session_error_from_io(const std::error_code& ec);

}  // namespace mqtt::engine
