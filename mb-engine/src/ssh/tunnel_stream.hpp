#pragma once
// The byte stream of an SSH tunnel as the connection's transport sees it: a direct-tcpip
// channel on a non-blocking libssh session, awaited on the session's socket.
#include <asio/awaitable.hpp>
#include <asio/buffer.hpp>
#include <cstddef>
#include <memory>
#include <system_error>
#include <tuple>

namespace mb::engine {

struct SshTunnelStream;
struct SshTunnelClose {
  // Closes the channel, ends the session and frees both.
  void operator()(SshTunnelStream* stream) const;
};
using SshTunnel = std::unique_ptr<SshTunnelStream, SshTunnelClose>;

// Channel data into `buf` (at least one byte), end of stream as asio::error::eof, a
// cancelled wait as operation_aborted.
asio::awaitable<std::tuple<std::error_code, std::size_t>> tunnel_read_some(SshTunnelStream& t, asio::mutable_buffer buf);
asio::awaitable<std::error_code> tunnel_write_all(SshTunnelStream& t, asio::const_buffer buf);
// Channel bytes that can be read without waiting, and reading them.
std::size_t tunnel_available(SshTunnelStream& t);
std::size_t tunnel_read_ready(SshTunnelStream& t, asio::mutable_buffer buf);
// Ends a waiting read or write with operation_aborted.
void tunnel_cancel(SshTunnelStream& t);
// Sends end-of-file on the channel.
void tunnel_shutdown(SshTunnelStream& t);

}  // namespace mb::engine
