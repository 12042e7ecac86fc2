#pragma once
// A secure channel over a UA TCP connection, in the client or the server role: HEL and ACK, OPN
// Issue and Renew, chunking and reassembly within the negotiated limits, sequence numbers,
// request ids, the message tap and CLO.
#include <asio/awaitable.hpp>
#include <asio/ip/tcp.hpp>
#include <asio/steady_timer.hpp>
#include <atomic>
#include <expected>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "channel/security_policy.hpp"
#include "channel/sequence_numbers.hpp"
#include "transport/chunks.hpp"
#include "transport/tcp_connection.hpp"
#include "ua/endpoint_url.hpp"
#include "ua/tap.hpp"

namespace ua {

struct ChannelSettings {
  std::uint32_t receive_buffer_size = 65'535;
  std::uint32_t send_buffer_size = 65'535;
  std::uint32_t max_message_size = 0;  // what we accept, 0: no limit
  std::uint32_t max_chunk_count = 0;   // what we accept, 0: no limit
  std::uint32_t channel_lifetime_ms = 3'600'000;
  std::uint32_t request_timeout_ms = 10'000;
  std::string endpoint_url;
  std::uint32_t first_sequence_number = 1;
};

// What the server role answers, for the stack's own tests and the simulator.
struct ServerChannelOptions {
  std::uint32_t channel_id = 1;
  std::uint32_t first_token_id = 1;
  std::optional<std::uint32_t> revised_lifetime_ms;  // else the requested lifetime
  std::optional<std::uint32_t> ack_receive_buffer;   // else ours
  std::optional<std::uint32_t> ack_send_buffer;      // else ours
  bool ignore_peer_limits = false;                   // a faulty server, for tests
  std::optional<std::uint32_t> max_lifetime_ms;      // caps the revised lifetime
  std::uint32_t hello_timeout_ms = 10000;            // a client that sends no HEL, or after it no OPN, by then is closed
  std::optional<Error> refuse;                       // answered at once with ERR and closed (a full server)
  // A server serving several policies: picks the channel's policy from the first OPN chunk's
  // security header (policy URI, sender certificate), or refuses it with the error sent as ERR.
  std::function<std::expected<std::unique_ptr<SecurityPolicy>, Error>(const SecureChunk& chunk)> choose_policy;
  // Judges the OPN request's security mode for the chosen policy; a refusal is sent as ERR.
  std::function<std::optional<Error>(std::string_view policy_uri, MessageSecurityMode mode)> accept_mode;
};

class SecureChannel : public std::enable_shared_from_this<SecureChannel> {
 public:
  enum class Role { Client, Server };

  // A complete message: its type id and body, as decoded from the chunks.
  struct Message {
    MessageType type = MessageType::Message;
    std::vector<std::uint8_t> body;
  };
  using RequestHandler = std::function<void(std::uint32_t request_id, Message message)>;

  SecureChannel(asio::any_io_executor executor, ChannelSettings settings, std::unique_ptr<SecurityPolicy> policy);
  SecureChannel(asio::ip::tcp::socket socket, ChannelSettings settings, std::unique_ptr<SecurityPolicy> policy,
                ServerChannelOptions options);
  ~SecureChannel();

  // Client role: connect, HEL/ACK and OPN Issue; renews the token at 75 % of its lifetime.
  asio::awaitable<std::expected<void, Error>> open(const EndpointAddress& address);
  // Sends a MSG and waits for the response with the same request id, or the timeout.
  asio::awaitable<std::expected<Message, Error>> request(std::vector<std::uint8_t> body, std::uint32_t timeout_ms);
  // Sends CLO (client role) and closes the connection; pending requests fail.
  asio::awaitable<void> close();

  // Server role: answers HEL and the OPN requests; every other message goes to `handler`.
  asio::awaitable<std::expected<void, Error>> serve(RequestHandler handler);
  std::expected<void, Error> send(MessageType type, std::uint32_t request_id, std::span<const std::uint8_t> body);
  void send_abort(std::uint32_t request_id, StatusCode status, std::string_view reason);
  void send_error(StatusCode status, std::string_view reason);
  void send_raw(std::vector<std::uint8_t> bytes);
  // Closes the connection at once, as a lost connection (the lost handler runs).
  void drop(Error why) { fail(std::move(why)); }

  void set_tap(TapCallback tap) { tap_ = std::move(tap); }
  // Client role, secured: judges the SenderCertificate of each OPN response and gives the
  // certificate whose key must verify it (the leaf), or why it is refused.
  using SenderCheck = std::function<std::expected<Certificate, Error>(const ByteString& sender)>;
  void set_sender_check(SenderCheck check) { sender_check_ = std::move(check); }
  const SecurityPolicy& policy() const { return *policy_; }
  // Called once when the connection is lost (not after close()).
  void set_lost_handler(std::function<void(const Error&)> handler) { on_lost_ = std::move(handler); }

  bool is_open() const { return open_; }
  // Server role: a session was created or activated on this channel.
  void mark_session() { carried_session_.store(true, std::memory_order_relaxed); }
  // Server role: a token was issued and no session was ever made on the channel; such a channel
  // is what a full server closes first for a new client. Safe from any thread.
  bool opened_without_session() const {
    return issued_.load(std::memory_order_relaxed) && !carried_session_.load(std::memory_order_relaxed);
  }
  // Server role: the id this channel is given at its first OpenSecureChannel, in the order the
  // server accepted the connections.
  std::uint32_t assigned_channel_id() const { return server_options_.channel_id; }
  const std::optional<Error>& failure() const { return failure_; }
  std::uint32_t channel_id() const { return channel_id_; }
  std::uint32_t token_id() const { return token_id_; }
  std::uint32_t revised_lifetime_ms() const { return revised_lifetime_ms_; }
  std::uint32_t next_request_handle();
  // The last request id and handle given out; the next ones follow (for runs near the wrap).
  void set_counters(std::uint32_t last_request_id, std::uint32_t last_request_handle) {
    request_id_ = last_request_id;
    request_handle_ = last_request_handle;
  }
  std::size_t held_bytes() const { return assembler_.held_bytes(); }
  std::size_t pending_count() const { return pending_.size(); }
  SequenceCounter& send_sequence() { return send_sequence_; }
  const ChunkLimits& send_limits() const { return send_limits_; }

 private:
  struct Pending;
  asio::awaitable<std::expected<Message, Error>> transact(MessageType type, std::vector<std::uint8_t> body,
                                                          std::uint32_t timeout_ms);
  asio::awaitable<std::expected<void, Error>> open_request(bool renew);
  asio::awaitable<void> read_loop();
  // Server role, over the connection's bound of unsent bytes: waits up to the request timeout
  // for the client to read; false when it did not, and the connection is closed with
  // Bad_TcpNotEnoughResources.
  asio::awaitable<bool> wait_for_client_to_read();
  asio::awaitable<void> renew_loop();
  std::optional<Error> handle_chunk(std::vector<std::uint8_t> chunk);
  std::optional<Error> accept_sender(const SecureChunk& chunk);
  void deliver(std::uint32_t request_id, std::expected<Message, Error> result);
  void serve_open(std::uint32_t request_id, const Message& message);
  void tap_tcp(TapDirection direction, std::span<const std::uint8_t> chunk);
  void fail(Error error);
  std::uint32_t next_request_id();

  Role role_;
  asio::any_io_executor executor_;
  ChannelSettings settings_;
  ServerChannelOptions server_options_;
  std::unique_ptr<SecurityPolicy> policy_;
  std::shared_ptr<TcpConnection> conn_;
  ChunkLimits send_limits_;
  ChunkAssembler assembler_;
  SequenceCounter send_sequence_;
  SequenceCheck receive_sequence_;
  std::unordered_map<std::uint32_t, Pending*> pending_;
  asio::steady_timer renew_timer_;
  RequestHandler handler_;
  TapCallback tap_;
  SenderCheck sender_check_;
  std::function<void(const Error&)> on_lost_;
  std::optional<Error> failure_;
  bool open_ = false;
  bool closing_ = false;
  std::uint32_t channel_id_ = 0;
  std::uint32_t token_id_ = 0;
  std::uint32_t send_token_id_ = 0;  // server role: the token the client last used
  bool policy_chosen_ = false;
  bool lingering_ = false;  // a server's last ERR is still leaving
  std::atomic<bool> issued_{false};
  std::atomic<bool> carried_session_{false};
  std::uint32_t revised_lifetime_ms_ = 0;
  std::uint32_t request_id_ = 0;
  std::uint32_t request_handle_ = 0;
};

}  // namespace ua
