/*
 * Carries one OPC UA secure channel over a TCP connection, as client or as server. A client calls
 * open(), which exchanges Hello and Acknowledge, starts read_loop, obtains a token and then starts
 * renew_loop; a server calls serve(), which answers the Hello and runs read_loop itself. Messages
 * leave through send() and arrive through handle_chunk(), which checks and reassembles them, then
 * wakes the waiting transact() on a client or calls serve_open() or the request handler on a
 * server. Both roles share the token ids, the sequence counters and open_, and errors that end an
 * open channel go through fail().
 */
#include "channel/secure_channel.hpp"

#include <algorithm>

#include <asio/co_spawn.hpp>
#include <asio/detached.hpp>
#include <asio/experimental/as_tuple.hpp>
#include <asio/experimental/awaitable_operators.hpp>
#include <asio/this_coro.hpp>
#include <asio/use_awaitable.hpp>
#include <chrono>
#include <cstring>

#include "korv/log.hpp"
#include "ua/codec/message.hpp"
#include "ua/types/generated.hpp"

namespace ua {

namespace {
// Makes a cancelled wait return its error code instead of throwing. The code below cancels timers
// on purpose to wake a coroutine, so cancellation is an ordinary result here.
constexpr auto use_tuple = asio::experimental::as_tuple(asio::use_awaitable);

// The next chunk within `ms`; a timeout closes the connection, named "no <what> within N ms",
// and so does a failed read unless the caller still answers it.
asio::awaitable<std::expected<std::vector<std::uint8_t>, Error>> read_chunk_within(TcpConnection& conn,
                                                                                  std::uint32_t receive_buffer,
                                                                                  std::uint32_t ms,
                                                                                  std::string_view what,
                                                                                  bool close_on_error = true) {
  using namespace asio::experimental::awaitable_operators;
  asio::steady_timer timer(co_await asio::this_coro::executor);
  timer.expires_after(std::chrono::milliseconds(ms));
  // Whichever operation finishes first cancels the other, and the index tells which one it was: 0
  // for the read, 1 for the timer.
  auto raced = co_await (conn.read_chunk(receive_buffer) || timer.async_wait(asio::use_awaitable));
  if (raced.index() == 1) {
    conn.close();
    co_return std::unexpected(Error{status::BadTimeout, "no " + std::string(what) + " within " + std::to_string(ms) + " ms"});
  }
  auto chunk = std::get<0>(std::move(raced));
  // The server's read_loop passes false here, because it may still have to send an ERR over this
  // connection after a failed read.
  if (!chunk && close_on_error) conn.close();
  co_return chunk;
}
constexpr std::string_view log_target = "ua.stack";

// How long a server waits for an opened channel's next message: its token's lifetime and a
// quarter more; a token without a lifetime counts as an hour.
std::uint32_t silence_limit_ms(std::uint32_t revised_lifetime_ms) {
  // The sum is made in 64 bits because it can pass the 32-bit range. A lifetime of 3,600,000 ms
  // gives 4,500,000; one of 4,000,000,000 would give 5,000,000,000 and is cut to 4,294,967,295.
  const std::uint64_t lifetime = revised_lifetime_ms != 0 ? revised_lifetime_ms : 3'600'000;
  return static_cast<std::uint32_t>(std::min<std::uint64_t>(lifetime + lifetime / 4, 0xFFFFFFFF));
}
}  // namespace

// One request waiting for its response. It lives in the frame of transact(), and pending_ holds
// only a pointer to it, so the entry must be gone before that frame ends. The timer doubles as the
// wake-up signal: whoever answers stores the result first and then cancels the timer.
struct SecureChannel::Pending {
  explicit Pending(asio::any_io_executor ex) : timer(ex) {}
  asio::steady_timer timer;
  std::optional<std::expected<Message, Error>> result;
};

// The assembler and the send sequence are built from settings_, not from the moved-from parameter,
// so settings_ has to be declared ahead of them in the class. No connection is made until open().
SecureChannel::SecureChannel(asio::any_io_executor executor, ChannelSettings settings,
                             std::unique_ptr<SecurityPolicy> policy)
    : role_(Role::Client),
      executor_(executor),
      settings_(std::move(settings)),
      policy_(std::move(policy)),
      conn_(std::make_shared<TcpConnection>(executor)),
      assembler_({settings_.max_message_size, settings_.max_chunk_count}),
      send_sequence_(settings_.first_sequence_number),
      renew_timer_(executor) {}

// Takes over an accepted socket. The executor is read from the socket before the socket is moved
// into the connection, so executor_ has to stay declared ahead of conn_.
SecureChannel::SecureChannel(asio::ip::tcp::socket socket, ChannelSettings settings,
                             std::unique_ptr<SecurityPolicy> policy, ServerChannelOptions options)
    : role_(Role::Server),
      executor_(socket.get_executor()),
      settings_(std::move(settings)),
      server_options_(options),
      policy_(std::move(policy)),
      conn_(std::make_shared<TcpConnection>(std::move(socket))),
      assembler_({settings_.max_message_size, settings_.max_chunk_count}),
      send_sequence_(settings_.first_sequence_number),
      renew_timer_(executor_) {
  conn_->set_peer_name("client");
}

// When fail() has set lingering_, the connection is still sending its last bytes and closes on its
// own; closing it here would cut off the ERR.
SecureChannel::~SecureChannel() {
  if (!lingering_) conn_->close();
}

std::uint32_t SecureChannel::next_request_handle() { return next_nonzero(request_handle_); }

// The id is the key in pending_ that matches a response to its request. It is counted separately
// from the request handle, which travels inside the message body.
std::uint32_t SecureChannel::next_request_id() { return next_nonzero(request_id_); }

// Shows the tap a message of the plain TCP layer, which has no token, sequence number or request
// id. The first 8 bytes are the header: three letters of type, one of chunk type and four bytes of
// size, so the body starts at 8.
void SecureChannel::tap_tcp(TapDirection direction, std::span<const std::uint8_t> chunk) {
  if (!tap_ || chunk.size() < 8) return;
  TapChunk t;
  t.direction = direction;
  t.chunk = chunk;
  t.body_start = 8;
  t.body_end = chunk.size();
  t.message_type = std::string_view(reinterpret_cast<const char*>(chunk.data()), 3);
  t.chunk_type = static_cast<char>(chunk[3]);
  t.secure_channel_id = channel_id_;
  tap_(t);
}

// The order of the steps matters: connect, Hello, Acknowledge, read_loop, first token, renew_loop.
// Failures before open_ is set are returned directly; a failure to get the token also goes through
// fail(), because the read loop is running by then.
asio::awaitable<std::expected<void, Error>> SecureChannel::open(const EndpointAddress& address) {
  using namespace asio::experimental::awaitable_operators;
  auto self = shared_from_this();
  if (auto c = co_await conn_->connect(address); !c) co_return std::unexpected(c.error());
  // The connection belongs to the channel, so a handler with a shared pointer would form a cycle
  // and neither would ever be freed. With a weak pointer, a write error after the channel is gone
  // does nothing.
  conn_->set_write_error_handler([weak = weak_from_this()](const Error& e) {
    if (auto s = weak.lock()) s->fail(e);
  });

  Hello hello;
  hello.protocol_version = 0;
  hello.receive_buffer_size = settings_.receive_buffer_size;
  hello.send_buffer_size = settings_.send_buffer_size;
  hello.max_message_size = settings_.max_message_size;
  hello.max_chunk_count = settings_.max_chunk_count;
  hello.endpoint_url = String(settings_.endpoint_url);
  auto hel = tcp_message(MessageType::Hello, encode_to_bytes(hello));
  tap_tcp(TapDirection::Sent, hel);
  conn_->write(std::move(hel));

  // A server that took the connection and says nothing is told apart from one not reached.
  auto chunk = co_await read_chunk_within(*conn_, settings_.receive_buffer_size, settings_.request_timeout_ms,
                                          "Acknowledge to the Hello");
  if (!chunk) co_return std::unexpected(chunk.error());
  tap_tcp(TapDirection::Received, *chunk);
  const std::string_view type(reinterpret_cast<const char*>(chunk->data()), 3);
  // Skips the 8-byte message header, so the reader starts at the first field of the body, whether
  // that is an Error or an Acknowledge.
  BinaryReader r(std::span<const std::uint8_t>(*chunk).subspan(8));
  if (type == "ERR") {
    ErrorMessage err;
    decode(r, err);
    conn_->close();
    co_return std::unexpected(peer_error(r.ok() ? err.error : status::BadCommunicationError,
                                         "the server sent Error: " + err.reason.str()));
  }
  if (type != "ACK") {
    conn_->close();
    co_return std::unexpected(Error{status::BadCommunicationError,
                                    "the server answered Hello with " + std::string(type)});
  }
  Acknowledge ack;
  decode(r, ack);
  std::string invalid;
  // The first failed check supplies the text. A decoding error comes first, since the sizes mean
  // nothing after one; 8192 bytes is the smallest buffer the protocol allows.
  if (!r.ok()) invalid = r.error();
  else if (ack.receive_buffer_size < 8192)
    invalid = "receive buffer " + std::to_string(ack.receive_buffer_size) + " is below 8192";
  else if (ack.send_buffer_size < 8192)
    invalid = "send buffer " + std::to_string(ack.send_buffer_size) + " is below 8192";
  if (!invalid.empty()) {
    conn_->close();
    co_return std::unexpected(
        Error{status::BadCommunicationError, "the server's Acknowledge is not valid: " + invalid});
  }
  // A chunk must fit both our send buffer and the server's receive buffer: with 65,535 here and
  // 8,192 there, chunks are at most 8,192 bytes.
  send_limits_.chunk_size = std::min(settings_.send_buffer_size, ack.receive_buffer_size);
  send_limits_.max_message_size = ack.max_message_size;
  send_limits_.max_chunk_count = ack.max_chunk_count;
  // Must be set before the next two steps: read_loop runs only while it is true, and transact()
  // refuses to send without it.
  open_ = true;
  // The response to the first OpenSecureChannel arrives through this loop, so it has to be started
  // before open_request() waits. The captured pointer keeps the channel alive while the detached
  // loop runs.
  asio::co_spawn(executor_, [self]() { return self->read_loop(); }, asio::detached);

  if (auto o = co_await open_request(false); !o) {
    fail(o.error());
    co_return std::unexpected(o.error());
  }
  // Started only now because its first delay comes from the lifetime the server granted with the
  // first token.
  asio::co_spawn(executor_, [self]() { return self->renew_loop(); }, asio::detached);
  co_return std::expected<void, Error>{};
}

// Asks for a first token or a renewed one and installs it. Channel state changes only after the
// response has been checked and the keys added, so a refused renewal leaves the current token as
// it was.
asio::awaitable<std::expected<void, Error>> SecureChannel::open_request(bool renew) {
  OpenSecureChannelRequest req;
  req.request_header.timestamp = now_as_date_time();
  req.request_header.request_handle = next_request_handle();
  req.request_header.timeout_hint = settings_.request_timeout_ms;
  req.client_protocol_version = 0;
  req.request_type = renew ? SecurityTokenRequestType::Renew : SecurityTokenRequestType::Issue;
  req.security_mode = policy_->mode();
  req.client_nonce = policy_->make_nonce();
  // Kept beyond the request because the keys are derived from both nonces, and the server's
  // arrives only with the response.
  const ByteString client_nonce = req.client_nonce;
  req.requested_lifetime = settings_.channel_lifetime_ms;
  auto body = encode_message(req);
  auto reply = co_await transact(MessageType::Open, std::move(body), settings_.request_timeout_ms);
  // A server that acknowledged the Hello and leaves the channel's own request unanswered is told
  // apart from one that leaves a service request unanswered.
  if (!reply && reply.error().status == status::BadTimeout)
    co_return std::unexpected(Error{status::BadTimeout, "no OpenSecureChannel response within " +
                                                            std::to_string(settings_.request_timeout_ms) + " ms"});
  if (!reply) co_return std::unexpected(reply.error());
  const auto tid = read_message_type(reply->body);
  // A server may refuse with a ServiceFault in place of the expected response. Its service result
  // becomes the error, or BadDecodingError if the fault itself cannot be read.
  if (tid.id == ServiceFault::binary_encoding_id) {
    auto fault = decode_message_body<ServiceFault>(reply->body, tid.body_start);
    co_return std::unexpected(peer_error(fault ? fault->response_header.service_result : status::BadDecodingError,
                                         "the server refused the OpenSecureChannelRequest"));
  }
  if (tid.id != OpenSecureChannelResponse::binary_encoding_id)
    co_return std::unexpected(Error{status::BadUnknownResponse, "expected OpenSecureChannelResponse, got type " +
                                                                    std::to_string(tid.id)});
  auto resp = decode_message_body<OpenSecureChannelResponse>(reply->body, tid.body_start);
  if (!resp)
    co_return std::unexpected(
        Error{status::BadDecodingError, "the OpenSecureChannelResponse cannot be decoded: " + resp.error()});
  if (is_bad(resp->response_header.service_result))
    co_return std::unexpected(
        peer_error(resp->response_header.service_result, "the server refused the OpenSecureChannelRequest"));
  // The keys must be in the policy before token_id_ changes below, since send() picks up token_id_
  // for the next message it protects.
  if (auto k = policy_->add_token(resp->security_token.token_id, client_nonce, resp->server_nonce); !k)
    co_return std::unexpected(k.error());
  // A renewal keeps the channel id. Until the first issue it is 0, which is why handle_chunk()
  // skips its channel check for the first response.
  if (!renew) channel_id_ = resp->security_token.channel_id;
  // From here on the new token's keys sign what is sent.
  token_id_ = resp->security_token.token_id;
  revised_lifetime_ms_ = resp->security_token.revised_lifetime;
  co_return std::expected<void, Error>{};
}

// Renews the token again and again until the channel ends. A failed renewal ends the channel,
// because without a new token the old one would simply run out.
asio::awaitable<void> SecureChannel::renew_loop() {
  auto self = shared_from_this();
  while (open_) {
    const std::uint32_t lifetime = revised_lifetime_ms_ ? revised_lifetime_ms_ : settings_.channel_lifetime_ms;
    // Renews after three quarters of the lifetime: 3,600,000 ms gives 2,700,000. Dividing first
    // keeps the product within 32 bits; lifetimes below 4 would come out as 0 and are raised to 1
    // ms.
    renew_timer_.expires_after(std::chrono::milliseconds(std::max<std::uint32_t>(lifetime / 4 * 3, 1)));
    auto [ec] = co_await renew_timer_.async_wait(use_tuple);
    // fail() cancels this timer to end the loop, so an error code here is the normal way out and
    // not a failure of its own.
    if (ec || !open_ || closing_) co_return;
    if (auto r = co_await open_request(true); !r) {
      // If the channel ended or is being closed during the renewal, the error is a consequence of
      // that and is not reported again.
      if (open_ && !closing_) fail(r.error());
      co_return;
    }
  }
}

asio::awaitable<std::expected<SecureChannel::Message, Error>> SecureChannel::request(std::vector<std::uint8_t> body,
                                                                                     std::uint32_t timeout_ms) {
  return transact(MessageType::Message, std::move(body), timeout_ms);
}

// Sends a message and suspends until deliver() or fail() stores a result, or the timeout passes.
// On a channel that is no longer open it returns the error that ended it, if one was recorded.
asio::awaitable<std::expected<SecureChannel::Message, Error>> SecureChannel::transact(MessageType type,
                                                                                      std::vector<std::uint8_t> body,
                                                                                      std::uint32_t timeout_ms) {
  auto self = shared_from_this();
  if (!open_)
    co_return std::unexpected(failure_ ? *failure_ : Error{status::BadNotConnected, "the secure channel is not open"});
  const std::uint32_t id = next_request_id();
  Pending pending(executor_);
  // Registered before sending, because handle_chunk() drops chunks for request ids that are not in
  // pending_.
  pending_[id] = &pending;
  // Removes the entry on every way out, including a failed send and a timeout, so that pending_
  // never points into a finished frame. deliver() and fail() may have removed it already, and the
  // pointer comparison spares an entry that another request has since placed under the same id.
  struct Guard {
    SecureChannel* channel;
    std::uint32_t id;
    Pending* p;
    ~Guard() {
      auto it = channel->pending_.find(id);
      if (it != channel->pending_.end() && it->second == p) channel->pending_.erase(it);
    }
  } guard{this, id, &pending};
  if (auto sent = send(type, id, body); !sent) co_return std::unexpected(sent.error());
  pending.timer.expires_after(std::chrono::milliseconds(timeout_ms));
  auto [ec] = co_await pending.timer.async_wait(use_tuple);
  // The result is checked before the error code, so a response that arrives just as the timer
  // expires still counts. No error code and no result means the timeout ran out; an error code
  // without a result means the wait was cancelled from outside.
  if (pending.result) co_return std::move(*pending.result);
  if (!ec) co_return std::unexpected(Error{status::BadTimeout, "no response within " + std::to_string(timeout_ms) + " ms"});
  co_return std::unexpected(Error{status::BadRequestCancelledByClient, "the request was cancelled"});
}

// Splits a message into protected chunks and queues them without waiting for them to leave.
// Nothing is queued unless write_chunks() succeeds for the whole message.
std::expected<void, Error> SecureChannel::send(MessageType type, std::uint32_t request_id,
                                               std::span<const std::uint8_t> body) {
  if (!open_) return std::unexpected(failure_ ? *failure_ : Error{status::BadNotConnected, "the secure channel is not open"});
  // A server keeps answering under the token the client last used. After a renewal from 7 to 8,
  // token_id_ is 8 but answers still go out under 7 until a chunk naming 8 arrives.
  const std::uint32_t token = role_ == Role::Server && send_token_id_ != 0 ? send_token_id_ : token_id_;
  ChunkAddress a{type, channel_id_, token, request_id};
  PlainChunkView plain;
  // Protection would hide the content, so the tap is called from within write_chunks() with each
  // chunk's plain part. Without a tap the callback stays empty.
  if (tap_)
    plain = [&](const OutgoingChunk& c) {
      TapChunk t;
      t.direction = TapDirection::Sent;
      t.chunk = std::span<const std::uint8_t>(c.bytes).first(c.plain_end);
      t.body_start = c.body_start;
      t.body_end = c.plain_end;
      t.message_type = message_type_text(type);
      t.chunk_type = c.chunk_type;
      t.secure_channel_id = channel_id_;
      // An OpenSecureChannel chunk carries certificate fields in its security header where other
      // chunks carry the token id.
      if (type != MessageType::Open) t.token_id = token;
      t.sequence_number = c.sequence_number;
      t.request_id = request_id;
      tap_(t);
    };
  auto chunks = write_chunks(a, body, send_limits_, *policy_, send_sequence_, plain);
  if (!chunks) return std::unexpected(chunks.error());
  for (auto& c : *chunks) conn_->write(std::move(c.bytes));
  return {};
}

// Tells the peer to discard the chunks of a request already sent. It takes its number from the
// same counter as send(), since the receiver checks one sequence across all chunks.
void SecureChannel::send_abort(std::uint32_t request_id, StatusCode status, std::string_view reason) {
  conn_->write(abort_chunk({MessageType::Message, channel_id_, token_id_, request_id}, send_sequence_.take(), status,
                           reason));
}

// Only queues the ERR; the caller ends the channel with fail() afterwards. The message belongs to
// the TCP layer and needs no token or sequence number, so it also works before a channel is open.
void SecureChannel::send_error(StatusCode status, std::string_view reason) {
  ErrorMessage e;
  e.error = status;
  e.reason = String(reason);
  conn_->write(tcp_message(MessageType::Error, encode_to_bytes(e)));
}

// Queues the bytes exactly as given: no chunking, protection, sequence number or tap.
void SecureChannel::send_raw(std::vector<std::uint8_t> bytes) { conn_->write(std::move(bytes)); }

// The single reader of the connection once the handshake is done. It handles chunks strictly one
// after another, which the sequence check relies on, and ends when open_ becomes false or an error
// has been passed to fail().
asio::awaitable<void> SecureChannel::read_loop() {
  auto self = shared_from_this();
  while (open_) {
    if (role_ == Role::Server && conn_->over_bound() && !co_await wait_for_client_to_read()) co_return;
    if (!open_) co_return;
    std::expected<std::vector<std::uint8_t>, Error> chunk;
    if (role_ == Role::Server) {
      // A client holds its place only while it speaks: its first OpenSecureChannel within the
      // Hello timeout, and then some message within its token's lifetime (with a quarter more
      // for a renewal under way).
      const bool opened = token_id_ != 0;
      const std::uint32_t limit = opened ? silence_limit_ms(revised_lifetime_ms_) : server_options_.hello_timeout_ms;
      chunk = co_await read_chunk_within(*conn_, settings_.receive_buffer_size, limit,
                                         opened ? "message" : "OpenSecureChannel", false);
    } else {
      chunk = co_await conn_->read_chunk(settings_.receive_buffer_size);
    }
    // The channel may have been closed or failed while the read was suspended; whoever did that
    // has already handled the ending.
    if (!open_) co_return;
    if (!chunk) {
      const auto code = chunk.error().status;
      // These two errors come from what the client sent, so it is told. After a timeout the
      // connection is already closed, and other read errors get no ERR.
      if (role_ == Role::Server && (code == status::BadTcpMessageTooLarge || code == status::BadTcpMessageTypeInvalid))
        send_error(code, chunk.error().detail);
      fail(chunk.error());
      co_return;
    }
    if (auto e = handle_chunk(std::move(*chunk))) {
      // A server tells the client why before it closes the connection.
      if (role_ == Role::Server) send_error(e->status, e->detail);
      fail(std::move(*e));
      co_return;
    }
  }
}

// Returns true once there is room to go on reading, and false when read_loop has to stop, in which
// case the channel has already ended.
asio::awaitable<bool> SecureChannel::wait_for_client_to_read() {
  // No more requests are read while the answers to earlier ones wait to be sent.
  const std::chrono::milliseconds limit(settings_.request_timeout_ms);
  if (co_await conn_->wait_for_room(limit)) co_return true;
  if (!open_) co_return false;
  // Taken before drop_unsent() empties the queue, so that the log and the ERR give the amount that
  // was really waiting.
  const std::size_t unsent = conn_->queued_bytes();
  korv::log_warn(log_target, "a client that does not read its responses is disconnected",
                 {{"channel", std::to_string(channel_id_)},
                  {"unsent_bytes", std::to_string(unsent)},
                  {"limit_bytes", std::to_string(conn_->send_bound())},
                  {"waited_ms", std::to_string(limit.count())}});
  // What has not begun to leave goes; the ERR takes its place, and the client still gets it
  // if it reads within another request timeout.
  conn_->drop_unsent();
  Error why{status::BadTcpNotEnoughResources,
            "the client did not read its responses for " + std::to_string(limit.count()) + " ms (" +
                std::to_string(unsent) + " bytes unsent, " + std::to_string(conn_->send_bound()) + " allowed)"};
  send_error(why.status, why.detail);
  // Must precede fail(), which then finds the connection finishing and leaves the closing to it.
  conn_->close_after_sending(limit);
  fail(std::move(why));
  co_return false;
}

// Takes one chunk through parsing, policy choice, sender check, decryption, then the sequence,
// channel and token checks, and only then to the tap and the assembler. A returned error ends the
// channel; nullopt means carry on, also when the chunk was dropped.
std::optional<Error> SecureChannel::handle_chunk(std::vector<std::uint8_t> chunk) {
  const std::string_view type(reinterpret_cast<const char*>(chunk.data()), 3);
  // These types belong to the TCP layer and bypass all channel checks. An ERR from the peer ends
  // the channel; the others are shown to the tap and otherwise ignored.
  if (type == "HEL" || type == "ACK" || type == "ERR" || type == "RHE") {
    tap_tcp(TapDirection::Received, chunk);
    if (type == "ERR") {
      BinaryReader r(std::span<const std::uint8_t>(chunk).subspan(8));
      ErrorMessage err;
      decode(r, err);
      return peer_error(r.ok() ? err.error : status::BadCommunicationError,
                        std::string("the ") + (role_ == Role::Client ? "server" : "client") + " sent Error: " +
                            err.reason.str());
    }
    return std::nullopt;
  }
  auto parsed = parse_secure_chunk(chunk);
  if (!parsed) return parsed.error();
  // The client's first OpenSecureChannel names the policy, so a server with a chooser can replace
  // its policy only now. It happens once; later chunks, renewals included, use the chosen policy.
  if (role_ == Role::Server && !policy_chosen_ && server_options_.choose_policy) {
    if (parsed->type != MessageType::Open)
      return Error{status::BadTcpMessageTypeInvalid, "the client sent a message before OpenSecureChannel"};
    auto chosen = server_options_.choose_policy(*parsed);
    if (!chosen) return chosen.error();
    policy_ = std::move(*chosen);
    policy_chosen_ = true;
  }
  const bool secured = policy_->uri() != security_policy_none_uri;
  // The policy needs the sender's certificate before it can verify the signature, so this comes
  // ahead of unprotect().
  if (secured && parsed->type == MessageType::Open)
    if (auto e = accept_sender(*parsed)) return e;
  // Works in place: afterwards the chunk holds plaintext up to the returned offset, and what lies
  // behind it is no longer part of the message.
  auto plain = policy_->unprotect(chunk, parsed->security_header_end, parsed->type == MessageType::Open);
  if (!plain) return plain.error();
  // The sequence header takes 8 bytes, four for the sequence number and four for the request id,
  // so a shorter plaintext cannot be a valid chunk.
  if (secured) {
    // The sequence header was encrypted; the plaintext chunk's MessageSize is its own length.
    if (*plain < parsed->security_header_end + 8) return chunk_security_error();
    BinaryReader r(std::span<const std::uint8_t>(chunk).subspan(parsed->security_header_end, 8));
    parsed->sequence_number = r.fixed<std::uint32_t>();
    parsed->request_id = r.fixed<std::uint32_t>();
    const auto size = static_cast<std::uint32_t>(*plain);
    std::memcpy(chunk.data() + 4, &size, 4);
  }
  parsed->body_end = std::min(*plain, chunk.size());
  // Can only be checked after decryption, and comes before any chunk is dropped below, so a
  // dropped chunk still counts and the next one follows it.
  if (!receive_sequence_.accept(parsed->sequence_number))
    return Error{status::BadSequenceNumberInvalid, "the sequence number " + std::to_string(parsed->sequence_number) +
                                                       " does not follow " +
                                                       std::to_string(receive_sequence_.last().value_or(0))};
  if (channel_id_ != 0 && parsed->channel_id != channel_id_)
    return Error{status::BadSecureChannelIdInvalid, "the chunk names secure channel " +
                                                         std::to_string(parsed->channel_id) + ", not " +
                                                         std::to_string(channel_id_)};
  // The server answers under a renewed token once the client uses it.
  if (role_ == Role::Server && parsed->token_id) {
    // Two tokens are valid while a renewal is under way. With token_id_ 8 and send_token_id_ 7
    // both are accepted; the first chunk naming 8 moves send_token_id_ to 8, and from then on 7 is
    // refused.
    if (*parsed->token_id != token_id_ && *parsed->token_id != send_token_id_)
      return Error{status::BadSecurityChecksFailed,
                   "the chunk names security token " + std::to_string(*parsed->token_id) + ", which is unknown"};
    send_token_id_ = *parsed->token_id;
  }
  // Comes after all the checks, so the tap sees accepted chunks only, including those a client
  // drops just below.
  if (tap_) {
    TapChunk t;
    t.direction = TapDirection::Received;
    t.chunk = std::span<const std::uint8_t>(chunk).first(parsed->body_end);
    t.body_start = parsed->body_start;
    t.body_end = parsed->body_end;
    t.message_type = message_type_text(parsed->type);
    t.chunk_type = parsed->chunk_type;
    t.secure_channel_id = parsed->channel_id;
    if (parsed->type != MessageType::Open) t.token_id = parsed->token_id;
    t.sequence_number = parsed->sequence_number;
    t.request_id = parsed->request_id;
    tap_(t);
  }
  // A client stores chunks only for the requests it waits for, so that a server cannot make it
  // hold partial messages beyond the limit under made-up request ids.
  if (role_ == Role::Client && !pending_.contains(parsed->request_id)) {
    korv::log_debug(log_target, "dropped a chunk nobody waits for",
                    {{"request_id", std::to_string(parsed->request_id)},
                     {"chunk_type", std::string(1, parsed->chunk_type)}});
    // A request that timed out may have left earlier chunks in the assembler; they are freed here,
    // as nobody will collect the message.
    assembler_.forget(parsed->request_id);
    return std::nullopt;
  }
  auto body = std::span<const std::uint8_t>(chunk).subspan(parsed->body_start, parsed->body_end - parsed->body_start);
  auto result = assembler_.add(parsed->request_id, parsed->chunk_type, body);
  switch (result.outcome) {
    case ChunkAssembler::Outcome::Complete:
      if (role_ == Role::Server) {
        Message m{parsed->type, std::move(result.message)};
        if (parsed->type == MessageType::Open) serve_open(parsed->request_id, m);
        else if (parsed->type == MessageType::Close) {
          // A client's Close ends the channel without fail(), so on_lost_ is not called, and
          // read_loop stops at its next look at open_.
          closing_ = true;
          open_ = false;
          conn_->close();
        } else if (handler_) handler_(parsed->request_id, std::move(m));
      } else {
        deliver(parsed->request_id, Message{parsed->type, std::move(result.message)});
      }
      break;
    case ChunkAssembler::Outcome::Aborted:
    case ChunkAssembler::Outcome::Refused:
      // An aborted or refused message fails only the request it belongs to; the channel and its
      // other requests go on.
      if (role_ == Role::Client) deliver(parsed->request_id, std::unexpected(std::move(result.error)));
      break;
    case ChunkAssembler::Outcome::Partial:
    case ChunkAssembler::Outcome::Ignored: break;
  }
  return std::nullopt;
}

// Gives the policy the certificate that the peer's signature is checked against. A client without
// a sender_check_ refuses every server certificate rather than accepting one unchecked.
std::optional<Error> SecureChannel::accept_sender(const SecureChunk& chunk) {
  if (chunk.sender_certificate.size() == 0)
    return Error{status::BadCertificateInvalid, std::string("the OpenSecureChannel ") +
                                                    (role_ == Role::Client ? "response" : "request") +
                                                    " carries no sender certificate"};
  if (role_ == Role::Client) {
    if (!sender_check_) return Error{status::BadCertificateUntrusted, "the server's certificate is not one the client trusts"};
    auto leaf = sender_check_(chunk.sender_certificate);
    if (!leaf) return leaf.error();
    policy_->set_peer_certificate(std::move(*leaf));
    return std::nullopt;
  }
  auto chain = split_chain(chunk.sender_certificate.bytes());
  if (!chain) return chain.error();
  policy_->set_peer_certificate(std::move(chain->leaf));
  return std::nullopt;
}

// Hands a result to the transact() waiting for it. Taking the entry out of pending_ means a second
// response with the same id finds nobody and is dropped.
void SecureChannel::deliver(std::uint32_t request_id, std::expected<Message, Error> result) {
  auto it = pending_.find(request_id);
  if (it == pending_.end()) {
    korv::log_debug(log_target, "dropped a response nobody waits for", {{"request_id", std::to_string(request_id)}});
    return;
  }
  Pending* p = it->second;
  pending_.erase(it);
  p->result = std::move(result);
  // Cancelling only schedules the waiting coroutine, which reads the result when it resumes, so
  // the result has to be stored first.
  p->timer.cancel();
}

// The common end of a channel: it records the error, wakes all waiting requests with it, stops the
// renewal and closes the connection, at once or after its last bytes.
void SecureChannel::fail(Error error) {
  // The first error wins and later calls do nothing. A server that refuses during the handshake is
  // not open yet but has no failure recorded either, so it still gets through.
  if (!open_ && failure_) return;
  const bool was_open = open_;
  open_ = false;
  failure_ = error;
  // Works on a local copy, so that requests ending because of this find pending_ empty and cannot
  // disturb the loop.
  auto pending = std::move(pending_);
  pending_.clear();
  for (auto& [id, p] : pending) {
    p->result = std::unexpected(error);
    p->timer.cancel();
  }
  renew_timer_.cancel();
  if (role_ == Role::Server && conn_->finishing()) {
    // The connection closes itself once its last words have left.
    lingering_ = true;
  } else if (role_ == Role::Server && conn_->queued_bytes() > 0) {
    // Lets the ERR that tells the client why leave before the connection closes, within a bound.
    lingering_ = true;
    // The coroutine owns the connection and the timer but not the channel, which may be destroyed
    // while the last bytes are still leaving.
    auto conn = conn_;
    auto timer = std::make_shared<asio::steady_timer>(executor_);
    asio::co_spawn(
        executor_,
        [conn, timer]() -> asio::awaitable<void> {
          // Checks every 5 ms, at most 100 times, so the connection closes after about half a
          // second even if the peer reads nothing.
          for (int i = 0; i < 100 && conn->is_open() && conn->queued_bytes() > 0; ++i) {
            timer->expires_after(std::chrono::milliseconds(5));
            co_await timer->async_wait(use_tuple);
          }
          conn->close();
        },
        asio::detached);
  } else {
    conn_->close();
  }
  // Reports only the unexpected loss of an open channel, not a wanted close or a failed handshake.
  // The handler is moved out first, so it runs at most once.
  if (was_open && !closing_ && on_lost_) {
    auto handler = std::move(on_lost_);
    handler(error);
  }
}

asio::awaitable<void> SecureChannel::close() {
  auto self = shared_from_this();
  if (!open_) co_return;
  // Set before anything is sent, so that renew_loop and fail() take what follows as a wanted end
  // and not as a loss.
  closing_ = true;
  if (role_ == Role::Client) {
    CloseSecureChannelRequest req;
    req.request_header.timestamp = now_as_date_time();
    req.request_header.request_handle = next_request_handle();
    req.request_header.timeout_hint = settings_.request_timeout_ms;
    (void)send(MessageType::Close, next_request_id(), encode_message(req));
    // Let the CLO leave before the socket closes, within a bound.
    asio::steady_timer t(executor_);
    for (int i = 0; i < 100 && conn_->queued_bytes() > 0; ++i) {
      t.expires_after(std::chrono::milliseconds(5));
      co_await t.async_wait(use_tuple);
    }
  }
  // Requests still waiting receive this error. If the channel failed during the wait above, that
  // earlier error stays and this call does nothing.
  fail(Error{status::BadSecureChannelClosed, "the secure channel was closed"});
}

// Runs a server connection from the Hello to its end and returns only then. An error comes back
// only for a failed handshake; once read_loop has run the result is a success, and the reason for
// the ending is in failure_.
asio::awaitable<std::expected<void, Error>> SecureChannel::serve(RequestHandler handler) {
  auto self = shared_from_this();
  handler_ = std::move(handler);
  conn_->set_write_error_handler([weak = weak_from_this()](const Error& e) {
    if (auto s = weak.lock()) s->fail(e);
  });
  // Tells the client why, lets the ERR leave and closes.
  auto refuse = [this](Error e) -> std::expected<void, Error> {
    // Queued before fail() so that fail() sees unsent bytes and lets the connection linger.
    send_error(e.status, e.detail);
    fail(e);
    return std::unexpected(std::move(e));
  };
  if (server_options_.refuse) co_return refuse(*server_options_.refuse);
  // A connection that never says Hello holds a descriptor for nothing.
  auto chunk = co_await read_chunk_within(*conn_, settings_.receive_buffer_size, server_options_.hello_timeout_ms, "Hello");
  if (!chunk) co_return std::unexpected(chunk.error());
  tap_tcp(TapDirection::Received, *chunk);
  if (std::string_view(reinterpret_cast<const char*>(chunk->data()), 3) != "HEL")
    co_return std::unexpected(Error{status::BadCommunicationError, "the client did not begin with Hello"});
  BinaryReader r(std::span<const std::uint8_t>(*chunk).subspan(8));
  Hello hello;
  decode(r, hello);
  if (!r.ok()) co_return std::unexpected(Error{status::BadDecodingError, "the Hello cannot be decoded: " + r.error()});
  if (hello.receive_buffer_size < 8192)
    co_return refuse(Error{status::BadCommunicationError,
                           "receive buffer " + std::to_string(hello.receive_buffer_size) + " is below 8192"});
  if (hello.send_buffer_size < 8192)
    co_return refuse(Error{status::BadCommunicationError,
                           "send buffer " + std::to_string(hello.send_buffer_size) + " is below 8192"});
  Acknowledge ack;
  ack.protocol_version = 0;
  // The directions cross: what we receive is what the client sends. If we can receive 65,535 bytes
  // and the client sends at most 8,192, the answer is 8,192. A value in the options replaces the
  // computed one.
  ack.receive_buffer_size = server_options_.ack_receive_buffer.value_or(std::min(settings_.receive_buffer_size, hello.send_buffer_size));
  ack.send_buffer_size = server_options_.ack_send_buffer.value_or(std::min(settings_.send_buffer_size, hello.receive_buffer_size));
  ack.max_message_size = settings_.max_message_size;
  ack.max_chunk_count = settings_.max_chunk_count;
  send_limits_.chunk_size = ack.send_buffer_size;
  // A limit of 0 stands for no limit.
  send_limits_.max_message_size = server_options_.ignore_peer_limits ? 0 : hello.max_message_size;
  send_limits_.max_chunk_count = server_options_.ignore_peer_limits ? 0 : hello.max_chunk_count;
  // The answers held for a client that does not read: one whole message of its size, at most
  // 16 MiB.
  constexpr std::size_t most_unsent = 16 * 1024 * 1024;
  // Multiplied as size_t so that large limits do not wrap at 32 bits on 64-bit platforms. Chunks
  // of 8,192 bytes times 100 give 819,200; 65,535 times 1,000 gives 65,535,000, which is cut to
  // 16,777,216.
  const std::size_t one_message = send_limits_.max_chunk_count == 0
                                      ? most_unsent
                                      : std::size_t{send_limits_.chunk_size} * send_limits_.max_chunk_count;
  conn_->set_send_bound(std::min(one_message, most_unsent));
  auto bytes = tcp_message(MessageType::Acknowledge, encode_to_bytes(ack));
  tap_tcp(TapDirection::Sent, bytes);
  conn_->write(std::move(bytes));
  open_ = true;
  co_await read_loop();
  co_return std::expected<void, Error>{};
}

// Answers an OpenSecureChannelRequest: checks it, sets the ids and the lifetime, adds the keys and
// sends the response. A refusal ends the whole channel through fail().
void SecureChannel::serve_open(std::uint32_t request_id, const Message& message) {
  const auto tid = read_message_type(message.body);
  auto req = decode_message_body<OpenSecureChannelRequest>(message.body, tid.body_start);
  if (tid.id != OpenSecureChannelRequest::binary_encoding_id || !req) {
    fail(Error{status::BadDecodingError, "the OpenSecureChannelRequest cannot be decoded"});
    return;
  }
  const bool renew = req->request_type == SecurityTokenRequestType::Renew;
  if (renew && token_id_ == 0) {
    send_error(status::BadRequestTypeInvalid, "the first OpenSecureChannel request must issue a token");
    fail(Error{status::BadRequestTypeInvalid, "the client renewed a token it was never issued"});
    return;
  }
  // Asked only when a token is first issued, since the security mode is set then and a renewal
  // does not change it.
  if (!renew && server_options_.accept_mode) {
    if (auto refused = server_options_.accept_mode(policy_->uri(), req->security_mode)) {
      send_error(refused->status, refused->detail);
      fail(*refused);
      return;
    }
  }
  if (!renew) policy_->set_mode(req->security_mode);
  if (!renew) {
    channel_id_ = server_options_.channel_id;
    token_id_ = server_options_.first_token_id;
    send_token_id_ = token_id_;
  } else {
    // send_token_id_ stays at the old token, because the client cannot use the new one before it
    // has read the response.
    ++token_id_;
  }
  revised_lifetime_ms_ = server_options_.revised_lifetime_ms.value_or(req->requested_lifetime);
  // A requested lifetime of 0 counts as unlimited and gets the maximum. With a maximum of
  // 3,600,000, a request for 0 is granted 3,600,000 and one for 600,000 keeps its value.
  if (server_options_.max_lifetime_ms && (revised_lifetime_ms_ == 0 || revised_lifetime_ms_ > *server_options_.max_lifetime_ms))
    revised_lifetime_ms_ = *server_options_.max_lifetime_ms;
  OpenSecureChannelResponse resp;
  resp.response_header.timestamp = now_as_date_time();
  resp.response_header.request_handle = req->request_header.request_handle;
  resp.server_protocol_version = 0;
  resp.security_token.channel_id = channel_id_;
  resp.security_token.token_id = token_id_;
  resp.security_token.created_at = now_as_date_time();
  resp.security_token.revised_lifetime = revised_lifetime_ms_;
  resp.server_nonce = policy_->make_nonce();
  // A policy without nonces has no keys to derive, so none are added and the response carries an
  // empty nonce.
  if (policy_->nonce_length() != 0) {
    if (auto k = policy_->add_token(token_id_, req->client_nonce, resp.server_nonce); !k) {
      send_error(k.error().status, k.error().detail);
      fail(k.error());
      return;
    }
  } else {
    resp.server_nonce = ByteString(std::vector<std::uint8_t>{});
  }
  (void)send(MessageType::Open, request_id, encode_message(resp));
  // Relaxed order carries the flag alone: a thread that sees it set cannot conclude that it also
  // sees the other channel fields written above.
  issued_.store(true, std::memory_order_relaxed);
}

}  // namespace ua
