#include "korv_test/ua_script_server.hpp"

#include <asio/co_spawn.hpp>
#include <asio/detached.hpp>

#include "ua/codec/message.hpp"

namespace ua_test {

using namespace ua;

ScriptServer::ScriptServer(asio::io_context& io, ServerChannelOptions options, ChannelSettings settings)
    : io_(io),
      acceptor_(io, asio::ip::tcp::endpoint(asio::ip::make_address("127.0.0.1"), 0)),
      options_(options),
      settings_(settings) {
  // The acceptor was bound to port 0, which lets the system pick a free port; the number is known
  // only now.
  port_ = acceptor_.local_endpoint().port();
  accept();
}

ScriptServer::~ScriptServer() { stop(); }

// Closing the acceptor completes the pending accept with an error, and its handler then returns
// without accepting again.
void ScriptServer::stop() {
  asio::error_code ignored;
  acceptor_.close(ignored);
  if (channel_) channel_->drop(Error{status::BadConnectionClosed, "the test server stopped"});
}

EndpointDescription ScriptServer::endpoint() const {
  EndpointDescription e;
  e.endpoint_url = String(url());
  e.server.application_uri = String("urn:korvel:test:script");
  e.security_mode = MessageSecurityMode::None;
  e.security_policy_uri = String(std::string(security_policy_none_uri));
  UserTokenPolicy anonymous;
  anonymous.policy_id = String("anonymous");
  anonymous.token_type = UserTokenType::Anonymous;
  e.user_identity_tokens.push_back(anonymous);
  return e;
}

void ScriptServer::accept() {
  acceptor_.async_accept([this](asio::error_code ec, asio::ip::tcp::socket socket) {
    if (ec) return;
    // The factory is looked up per connection, so one set after construction applies from the next
    // accepted socket on; without one the channel uses the None policy.
    auto channel = std::make_shared<SecureChannel>(std::move(socket), settings_,
                                                   policy_factory_ ? policy_factory_() : make_policy_none(), options_);
    // Makes the newest channel reachable for stop(). An earlier channel that is still serving
    // survives the replacement, because its coroutine holds a shared_ptr of its own.
    channel_ = channel;
    asio::co_spawn(
        io_,
        [this, channel]() -> asio::awaitable<void> {
          // The raw pointer stays valid during serve() because the enclosing lambda, which
          // co_spawn keeps until the coroutine ends, owns the channel.
          co_await channel->serve([this, raw = channel.get()](std::uint32_t id, SecureChannel::Message m) {
            const auto tid = read_message_type(m.body);
            // Noted before the script runs, so requests the script answers are listed too.
            seen_.push_back(tid.id);
            // True means the script has dealt with the request. A script that returns false must
            // not have answered, or the client gets a second response for the same id.
            if (script_ && script_(*raw, id, m)) return;
            standard_answer(*raw, id, m);
          });
        },
        asio::detached);
    // One async_accept takes one socket, so the next has to be started here.
    accept();
  });
}

// The header is the first field after the type id, so decoding from body_start works for any
// request type without knowing the rest of the body.
RequestHeader request_header_of(const SecureChannel::Message& m) {
  const auto tid = read_message_type(m.body);
  BinaryReader r(std::span<const std::uint8_t>(m.body).subspan(tid.body_start));
  RequestHeader h;
  decode(r, h);
  return h;
}

// Each value is the node's index as a Double: three nodes read give 0.0, 1.0 and 2.0, which lets a
// test check that results keep the order of the request.
ReadResponse ScriptServer::read_answer(const ReadRequest& request) {
  ReadResponse resp;
  resp.response_header.request_handle = request.request_header.request_handle;
  resp.response_header.timestamp = now_as_date_time();
  for (std::size_t i = 0; i < request.nodes_to_read.size(); ++i) {
    DataValue v;
    v.value = Variant(BuiltinType::Double, static_cast<double>(i));
    resp.results.push_back(v);
  }
  return resp;
}

void ScriptServer::standard_answer(SecureChannel& channel, std::uint32_t request_id, const SecureChannel::Message& m) {
  const auto tid = read_message_type(m.body);
  const auto header = request_header_of(m);
  ResponseHeader rh;
  // Echoes the client's handle, in the fault below as well, so the response can be matched to its
  // request.
  rh.request_handle = header.request_handle;
  rh.timestamp = now_as_date_time();
  switch (tid.id) {
    case CreateSessionRequest::binary_encoding_id: {
      CreateSessionResponse r;
      r.response_header = rh;
      // The ids, token and nonce are constants, so every session created here looks the same.
      r.session_id = NodeId(1, std::uint32_t{77});
      r.authentication_token = NodeId(1, ByteString::from_text("token"));
      r.revised_session_timeout = revised_session_timeout_;
      r.server_nonce = ByteString(std::vector<std::uint8_t>(32, 7));
      respond(channel, request_id, r);
      break;
    }
    case ActivateSessionRequest::binary_encoding_id: {
      ActivateSessionResponse r;
      r.response_header = rh;
      respond(channel, request_id, r);
      break;
    }
    case CloseSessionRequest::binary_encoding_id: {
      CloseSessionResponse r;
      r.response_header = rh;
      respond(channel, request_id, r);
      break;
    }
    case ReadRequest::binary_encoding_id: {
      auto req = decode_message_body<ReadRequest>(m.body, tid.body_start);
      if (req) respond(channel, request_id, read_answer(*req));
      break;
    }
    default: {
      ServiceFault f;
      f.response_header = rh;
      f.response_header.service_result = 0x800B0000;  // Bad_ServiceUnsupported
      respond(channel, request_id, f);
    }
  }
}

}  // namespace ua_test
