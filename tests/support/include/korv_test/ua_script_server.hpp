#pragma once
// A server-role secure channel on loopback for the tests of the stack and of the OPC UA engine:
// it answers HEL and OPN through the stack's server role, answers CreateSession,
// ActivateSession, CloseSession and Read itself, and lets a test replace the answer to any
// request (an ERR, an Abort chunk, silence, an oversized response, a wrong request handle ...).
#include <asio/io_context.hpp>
#include <asio/ip/tcp.hpp>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "channel/secure_channel.hpp"
#include "ua/codec/message.hpp"
#include "ua/types/generated.hpp"

namespace ua_test {

using ua::SecureChannel;

class ScriptServer {
 public:
  // Return true when the request was answered (or deliberately left unanswered).
  using Script = std::function<bool(SecureChannel& channel, std::uint32_t request_id, const SecureChannel::Message& m)>;

  explicit ScriptServer(asio::io_context& io, ua::ServerChannelOptions options = {}, ua::ChannelSettings settings = {});
  ~ScriptServer();

  std::uint16_t port() const { return port_; }
  std::string url() const { return "opc.tcp://127.0.0.1:" + std::to_string(port_); }
  ua::EndpointDescription endpoint() const;
  void set_script(Script script) { script_ = std::move(script); }
  // The policy of the connections accepted from now on (None by default).
  using PolicyFactory = std::function<std::unique_ptr<ua::SecurityPolicy>()>;
  void set_policy_factory(PolicyFactory factory) { policy_factory_ = std::move(factory); }
  std::shared_ptr<SecureChannel> channel() const { return channel_; }
  // Every request type id the server saw, in order.
  const std::vector<std::uint32_t>& seen() const { return seen_; }
  void stop();
  // The RevisedSessionTimeout of the standard CreateSession answer (60 s by default).
  void set_revised_session_timeout(double ms) { revised_session_timeout_ = ms; }

  // The standard answer to a ReadRequest: one Double per node, value = index.
  static ua::ReadResponse read_answer(const ua::ReadRequest& request);

 private:
  void accept();
  void standard_answer(SecureChannel& channel, std::uint32_t request_id, const SecureChannel::Message& m);

  asio::io_context& io_;
  asio::ip::tcp::acceptor acceptor_;
  ua::ServerChannelOptions options_;
  ua::ChannelSettings settings_;
  std::uint16_t port_ = 0;
  Script script_;
  PolicyFactory policy_factory_;
  std::shared_ptr<SecureChannel> channel_;
  std::vector<std::uint32_t> seen_;
  double revised_session_timeout_ = 60000;
};

template <class T>
void respond(SecureChannel& channel, std::uint32_t request_id, const T& message) {
  (void)channel.send(ua::MessageType::Message, request_id, ua::encode_message(message));
}

// The request header of a request body, decoded.
ua::RequestHeader request_header_of(const SecureChannel::Message& m);

}  // namespace ua_test
