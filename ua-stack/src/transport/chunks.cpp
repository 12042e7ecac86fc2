#include "transport/chunks.hpp"

#include <cstring>

#include "ua/codec/builtins_codec.hpp"

namespace ua {

namespace {
constexpr std::string_view type_texts[] = {"HEL", "ACK", "ERR", "RHE", "MSG", "OPN", "CLO"};

void put_header(std::vector<std::uint8_t>& out, MessageType type, char chunk_type) {
  auto t = message_type_text(type);
  out.insert(out.end(), t.begin(), t.end());
  out.push_back(static_cast<std::uint8_t>(chunk_type));
  out.insert(out.end(), 4, 0);  // size, patched
}
void patch_size(std::vector<std::uint8_t>& out) {
  const auto n = static_cast<std::uint32_t>(out.size());
  std::memcpy(out.data() + 4, &n, 4);
}
template <class T>
void put(std::vector<std::uint8_t>& out, T v) {
  std::uint8_t b[sizeof(T)];
  std::memcpy(b, &v, sizeof(T));
  out.insert(out.end(), b, b + sizeof(T));
}
std::uint32_t get_u32(std::span<const std::uint8_t> s, std::size_t at) {
  std::uint32_t v;
  std::memcpy(&v, s.data() + at, 4);
  return v;
}
}  // namespace

std::string_view message_type_text(MessageType t) { return type_texts[static_cast<int>(t)]; }

std::expected<ChunkHeader, Error> parse_chunk_header(std::span<const std::uint8_t> h, std::uint32_t receive_buffer) {
  if (h.size() < 8)
    return std::unexpected(Error{status::BadTcpMessageTypeInvalid,
                                 "a chunk of " + std::to_string(h.size()) + " bytes is shorter than its headers"});
  const std::string_view text(reinterpret_cast<const char*>(h.data()), 3);
  ChunkHeader out;
  bool known = false;
  for (int i = 0; i < 7; ++i)
    if (text == type_texts[i]) {
      out.type = static_cast<MessageType>(i);
      known = true;
    }
  std::string shown;
  for (char c : text) shown += (c >= 0x20 && c < 0x7F) ? c : '?';
  if (!known)
    return std::unexpected(Error{status::BadTcpMessageTypeInvalid, "`" + shown + "` is not a UA TCP message type"});
  out.chunk_type = static_cast<char>(h[3]);
  const bool secure = out.type == MessageType::Message || out.type == MessageType::Open || out.type == MessageType::Close;
  if (out.chunk_type != 'F' && !(secure && (out.chunk_type == 'C' || out.chunk_type == 'A')))
    return std::unexpected(Error{status::BadTcpMessageTypeInvalid,
                                 "`" + shown + std::string(1, out.chunk_type >= 0x20 && out.chunk_type < 0x7F ? out.chunk_type : '?') +
                                     "` is not a UA TCP message type"});
  out.size = get_u32(h, 4);
  if (out.size < 8 || (secure && out.size < 16))
    return std::unexpected(Error{status::BadTcpMessageTypeInvalid,
                                 "a chunk of " + std::to_string(out.size) + " bytes is shorter than its headers"});
  if (out.size > receive_buffer)
    return std::unexpected(Error{status::BadTcpMessageTooLarge, "a chunk of " + std::to_string(out.size) +
                                                                    " bytes exceeds the receive buffer of " +
                                                                    std::to_string(receive_buffer) + " bytes"});
  return out;
}

std::expected<SecureChunk, Error> parse_secure_chunk(std::span<const std::uint8_t> chunk) {
  auto bad = [](std::string what) {
    return std::unexpected(Error{status::BadDecodingError, "the chunk cannot be decoded: " + what});
  };
  if (chunk.size() < 8) return bad("it is " + std::to_string(chunk.size()) + " bytes, shorter than a message header");
  auto header = parse_chunk_header(chunk.first(8), 0xFFFFFFFFu);
  if (!header) return std::unexpected(header.error());
  SecureChunk out;
  out.type = header->type;
  out.chunk_type = header->chunk_type;
  BinaryReader r(chunk);
  r.bytes(8);
  out.channel_id = r.fixed<std::uint32_t>();
  if (out.type == MessageType::Open) {
    decode(r, out.policy_uri);
    decode(r, out.sender_certificate);
    decode(r, out.receiver_thumbprint);
  } else {
    out.token_id = r.fixed<std::uint32_t>();
  }
  out.security_header_end = r.position();
  out.sequence_number = r.fixed<std::uint32_t>();
  out.request_id = r.fixed<std::uint32_t>();
  if (!r.ok()) return bad(r.error());
  out.body_start = r.position();
  out.body_end = chunk.size();
  return out;
}

std::expected<std::vector<OutgoingChunk>, Error> write_chunks(const ChunkAddress& a, std::span<const std::uint8_t> body,
                                                             const ChunkLimits& limits, SecurityPolicy& policy,
                                                             SequenceCounter& sequence, const PlainChunkView& plain) {
  if (limits.max_message_size != 0 && body.size() > limits.max_message_size)
    return std::unexpected(Error{status::BadTcpMessageTooLarge, "the message of " + std::to_string(body.size()) +
                                                                    " bytes exceeds the limit of " +
                                                                    std::to_string(limits.max_message_size) + " bytes"});
  // The headers in front of every chunk of this message.
  std::vector<std::uint8_t> security;
  const bool asymmetric = a.type == MessageType::Open;
  put(security, a.channel_id);
  if (asymmetric) {
    BinaryWriter w;
    encode(w, String(policy.uri()));
    encode(w, policy.sender_certificate());
    encode(w, policy.receiver_thumbprint());
    security.insert(security.end(), w.data().begin(), w.data().end());
  } else {
    put(security, a.token_id);
  }
  const std::size_t header_size = 8 + security.size() + 8;
  const std::size_t max_body = policy.max_body_size(limits.chunk_size, header_size, asymmetric);
  if (max_body == 0)
    return std::unexpected(Error{status::BadTcpMessageTooLarge, "the chunk size of " + std::to_string(limits.chunk_size) +
                                                                    " bytes leaves no room for a body"});
  const std::size_t count = body.empty() ? 1 : (body.size() + max_body - 1) / max_body;
  if (limits.max_chunk_count != 0 && count > limits.max_chunk_count)
    return std::unexpected(Error{status::BadEncodingLimitsExceeded,
                                 "the message has more than " + std::to_string(limits.max_chunk_count) + " chunks"});
  // What the protection adds to a full chunk (padding, signature): a chunk reserves its own
  // body and that, not the whole chunk size, so the thousands of small requests a client may
  // have queued hold their bytes and little more.
  const std::size_t protection_room =
      limits.chunk_size > header_size + max_body ? limits.chunk_size - header_size - max_body : 0;
  std::vector<OutgoingChunk> out;
  out.reserve(count);
  for (std::size_t i = 0; i < count; ++i) {
    OutgoingChunk c;
    c.chunk_type = i + 1 == count ? 'F' : 'C';
    const std::size_t from = i * max_body;
    const std::size_t n = std::min(max_body, body.size() - from);
    c.bytes.reserve(header_size + n + protection_room);
    put_header(c.bytes, a.type, c.chunk_type);
    c.bytes.insert(c.bytes.end(), security.begin(), security.end());
    c.sequence_number = sequence.take();
    put(c.bytes, c.sequence_number);
    put(c.bytes, a.request_id);
    c.body_start = c.bytes.size();
    c.bytes.insert(c.bytes.end(), body.begin() + static_cast<std::ptrdiff_t>(from),
                   body.begin() + static_cast<std::ptrdiff_t>(from + n));
    c.plain_end = c.bytes.size();
    patch_size(c.bytes);
    if (plain) plain(c);
    if (auto p = policy.protect(c.bytes, 8 + security.size(), asymmetric); !p) return std::unexpected(p.error());
    out.push_back(std::move(c));
  }
  return out;
}

std::vector<std::uint8_t> abort_chunk(const ChunkAddress& a, std::uint32_t sequence_number, StatusCode status,
                                      std::string_view reason) {
  std::vector<std::uint8_t> out;
  put_header(out, a.type, 'A');
  put(out, a.channel_id);
  put(out, a.token_id);
  put(out, sequence_number);
  put(out, a.request_id);
  BinaryWriter w;
  w.fixed(status);
  encode(w, String(reason));
  out.insert(out.end(), w.data().begin(), w.data().end());
  patch_size(out);
  return out;
}

std::vector<std::uint8_t> tcp_message(MessageType type, std::span<const std::uint8_t> body) {
  std::vector<std::uint8_t> out;
  out.reserve(8 + body.size());
  put_header(out, type, 'F');
  out.insert(out.end(), body.begin(), body.end());
  patch_size(out);
  return out;
}

void ChunkAssembler::forget(std::uint32_t request_id) {
  auto it = partial_.find(request_id);
  if (it == partial_.end()) return;
  held_ -= it->second.bytes.size();
  partial_.erase(it);
}

ChunkAssembler::Result ChunkAssembler::add(std::uint32_t request_id, char chunk_type, std::span<const std::uint8_t> body) {
  Result result;
  if (chunk_type == 'A') {
    forget(request_id);
    BinaryReader r(body);
    const auto status = r.fixed<std::uint32_t>();
    String reason;
    decode(r, reason);
    result.outcome = Outcome::Aborted;
    result.error = r.ok() ? peer_error(status, "the server aborted the response: " + reason.str())
                          : Error{status::BadDecodingError, "the server aborted the response: (undecodable)"};
    return result;
  }
  auto [it, fresh] = partial_.try_emplace(request_id);
  Partial& p = it->second;
  if (p.refused) {
    if (chunk_type == 'F') partial_.erase(it);
    result.outcome = Outcome::Ignored;
    return result;
  }
  ++p.chunks;
  const std::uint64_t size = p.bytes.size() + body.size();
  auto refuse = [&](Error e) {
    held_ -= p.bytes.size();
    p.bytes.clear();
    p.bytes.shrink_to_fit();
    if (chunk_type == 'F') partial_.erase(it);
    else p.refused = true;
    result.outcome = Outcome::Refused;
    result.error = std::move(e);
    return result;
  };
  if (limits_.max_chunk_count != 0 && p.chunks > limits_.max_chunk_count)
    return refuse(Error{status::BadEncodingLimitsExceeded,
                        "the message has more than " + std::to_string(limits_.max_chunk_count) + " chunks"});
  if (limits_.max_message_size != 0 && size > limits_.max_message_size)
    return refuse(Error{status::BadTcpMessageTooLarge, "the message of " + std::to_string(size) +
                                                           " bytes exceeds the limit of " +
                                                           std::to_string(limits_.max_message_size) + " bytes"});
  if (chunk_type == 'F' && fresh) {
    partial_.erase(it);
    result.outcome = Outcome::Complete;
    result.message.assign(body.begin(), body.end());
    return result;
  }
  p.bytes.insert(p.bytes.end(), body.begin(), body.end());
  held_ += body.size();
  if (chunk_type == 'F') {
    held_ -= p.bytes.size();
    result.outcome = Outcome::Complete;
    result.message = std::move(p.bytes);
    partial_.erase(it);
  }
  return result;
}

}  // namespace ua
