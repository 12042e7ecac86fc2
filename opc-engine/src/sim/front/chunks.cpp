// Chunk framing of the server's stream and the LosePublishResponse rewrite of Publish responses.
#include <cstring>
#include <string_view>

#include "opc/codec/dissector.hpp"
#include "opc/codec/encoder.hpp"
#include "opc/codec/structure_table.hpp"
#include "opc/engine/sim/front.hpp"

namespace opc::sim {

namespace {

// Cuts the server's byte stream into whole OPC UA chunks and, while the fault is on, empties the
// notifications out of some Publish responses. ChunkFramer::feed gathers bytes in pending_, walks
// the complete chunks by their 8-byte headers and keeps an incomplete tail for the next call;
// flush hands that tail out. The first OPN chunk settles the mode: policy None allows inspection,
// while another policy, or a header that does not frame, switches to plain copying. Once in
// pass_through the framer stays there and holds nothing back.
constexpr std::uint32_t publish_response_type_id = 0x033D0001;  // 01 00 3D 03: i=829
constexpr std::string_view policy_none_tail = "SecurityPolicy#None";

// Little-endian read with no bounds check: the caller must have made sure that four bytes follow
// `at`.
std::uint32_t u32_at(std::span<const std::uint8_t> b, std::size_t at) {
  return static_cast<std::uint32_t>(b[at]) | static_cast<std::uint32_t>(b[at + 1]) << 8 |
         static_cast<std::uint32_t>(b[at + 2]) << 16 | static_cast<std::uint32_t>(b[at + 3]) << 24;
}

void put_u32(std::vector<std::uint8_t>& out, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
}

DecodeLimits front_limits() {
  DecodeLimits limits;
  limits.max_array_length = 1'000'000;
  limits.max_string_length = 16'777'216;
  limits.max_depth = 32;
  return limits;
}

// The 28 bytes reach just past the type id: 8 of message header, 4 of channel id, 4 of token id, 8
// of sequence header, then the id at offset 24. The size test comes first because the reads after
// it are unchecked.
bool is_publish_response(std::span<const std::uint8_t> chunk) {
  return chunk.size() >= 28 && std::memcmp(chunk.data(), "MSGF", 4) == 0 && u32_at(chunk, 24) == publish_response_type_id;
}

// The result points into `d`, so it is valid only as long as `d` lives, and edits through it
// change the dissected chunk. Null means no body, or a body that is not a structure.
Structure* body_structure(DissectedChunk& d) {
  if (!d.body) return nullptr;
  auto* boxed = d.body->get_if<WireValue::Structure>();
  return boxed && *boxed ? &**boxed : nullptr;
}

// Calls `f` with the value of every "NotificationData" child of a top-level
// "NotificationMessage" structure field.
template <class F>
void each_notification_data(Structure& body, F&& f) {
  for (auto& [name, value] : body.fields) {
    if (name != "NotificationMessage") continue;
    auto* message = value.template get_if<WireValue::Structure>();
    if (!message || !*message) continue;
    for (auto& [child, data] : (**message).fields)
      if (child == "NotificationData") f(data);
  }
}

// Compares three bytes unchecked; feed calls it only with a full 8-byte header at hand.
bool message_type_frames(std::span<const std::uint8_t> b) {
  for (const char* t : {"ACK", "CLO", "ERR", "MSG", "OPN"})
    if (std::memcmp(b.data(), t, 3) == 0) return true;
  return false;
}

// Whether an OPN chunk opens a channel with the policy None.
bool opens_policy_none(std::span<const std::uint8_t> chunk) {
  if (chunk.size() < 16) return false;
  // The policy URI's length follows the 8-byte header and the channel id. A null string has length
  // -1, which fails the next test before it can reach the pointer arithmetic.
  const auto length = static_cast<std::int32_t>(u32_at(chunk, 12));
  if (length < static_cast<std::int32_t>(policy_none_tail.size())) return false;
  // The sum is made in 64 bits so that a huge length cannot wrap round and pass the test.
  if (16 + static_cast<std::uint64_t>(length) > chunk.size()) return false;
  const auto* end = chunk.data() + 16 + length;
  return std::memcmp(end - policy_none_tail.size(), policy_none_tail.data(), policy_none_tail.size()) == 0;
}

}  // namespace

// The header test spares other chunks a full decode. A missing, null or empty NotificationData
// array counts as no notifications, so keep-alive responses answer false.
bool publish_response_has_notifications(std::span<const std::uint8_t> chunk) {
  if (!is_publish_response(chunk)) return false;
  DissectedChunk d = dissect_chunk(chunk, front_limits(), false);
  Structure* body = body_structure(d);
  if (!body) return false;
  bool any = false;
  each_notification_data(*body, [&](WireValue& data) {
    const auto* array = data.get_if<WireValue::Array>();
    if (array && *array && (**array).values && !(**array).values->empty()) any = true;
  });
  return any;
}

// Decodes the chunk, empties the arrays in the decoded body and encodes everything again, since
// the shorter body changes the chunk's size. No signature or padding is written, so the result
// fits only a channel with policy None. Nullopt means the chunk could not be rebuilt, and the
// caller still has the original bytes to send.
std::optional<std::vector<std::uint8_t>> drop_notification_data(std::span<const std::uint8_t> chunk) {
  if (chunk.size() < 8) return std::nullopt;
  DissectedChunk d = dissect_chunk(chunk, front_limits(), false);
  if (d.message_kind == MessageKind::None || d.error) return std::nullopt;
  Structure* body = body_structure(d);
  if (!body) return std::nullopt;
  each_notification_data(*body, [](WireValue& data) {
    ArrayValue empty;
    // An engaged but empty vector makes an array of no elements, which is distinct from a null
    // array.
    empty.values = std::vector<WireValue>{};
    data = WireValue::make<WireValue::Array>(std::move(empty));
  });
  // An intermediate chunk holds only part of a message, and without a sequence header there are no
  // numbers to copy below.
  if (d.chunk_type == ChunkTypeTag::Intermediate || !d.sequence_header) return std::nullopt;
  const bool symmetric_kind = d.message_kind == MessageKind::Message || d.message_kind == MessageKind::CloseSecureChannel;
  const bool asymmetric_kind = d.message_kind == MessageKind::OpenSecureChannel;
  Writer w;
  w.limits = front_limits();
  w.depth = 1;
  w.out.insert(w.out.end(), chunk.begin(), chunk.begin() + 3);
  const std::uint8_t type_letter = d.chunk_type == ChunkTypeTag::Final          ? 'F'
                                   : d.chunk_type == ChunkTypeTag::Intermediate ? 'C'
                                   : d.chunk_type == ChunkTypeTag::Abort        ? 'A'
                                                                                : d.chunk_type_byte;
  w.out.push_back(type_letter);
  // Holds the place of the size field at offset 4, which is filled in once the whole chunk is
  // written.
  put_u32(w.out, 0);
  if (const auto* sym = std::get_if<SymmetricHeader>(&d.security_header)) {
    if (!symmetric_kind) return std::nullopt;
    put_u32(w.out, sym->secure_channel_id);
    put_u32(w.out, sym->token_id);
  } else if (const auto* asym = std::get_if<AsymmetricHeader>(&d.security_header)) {
    if (!asymmetric_kind) return std::nullopt;
    put_u32(w.out, asym->secure_channel_id);
    if (!write_ua_string(w, asym->policy_uri) || !write_byte_string(w, asym->sender_certificate) ||
        !write_byte_string(w, asym->receiver_thumbprint))
      return std::nullopt;
  } else {
    return std::nullopt;
  }
  // Both numbers are kept, so the client sees no gap in the sequence and can still match the
  // response to its request.
  put_u32(w.out, d.sequence_header->sequence_number);
  put_u32(w.out, d.sequence_header->request_id);
  if (d.chunk_type != ChunkTypeTag::Abort) {
    NodeId type_id;
    if (d.type_id) {
      type_id = *d.type_id;
    } else {
      // With no type id in the dissected chunk, the binary encoding id is looked up by the body's
      // type name.
      const StructureType* type = find_structure_type(body->type_name);
      if (!type || !type->encoding_id()) return std::nullopt;
      type_id = NodeId::numeric(0, *type->encoding_id());
    }
    if (!write_node_id(w, type_id, 0)) return std::nullopt;
  }
  if (!encode_structure_body(w, *body)) return std::nullopt;
  // The size field has 32 bits, so a longer chunk cannot be expressed.
  if (w.out.size() >= (std::uint64_t{1} << 32)) return std::nullopt;
  const auto total = static_cast<std::uint32_t>(w.out.size());
  for (int i = 0; i < 4; ++i) w.out[4 + i] = static_cast<std::uint8_t>(total >> (8 * i));
  return std::move(w.out);
}

void ChunkFramer::flush(std::vector<std::uint8_t>& out) {
  out.insert(out.end(), pending_.begin(), pending_.end());
  pending_.clear();
}

void ChunkFramer::feed(std::span<const std::uint8_t> bytes, FaultSet& faults, std::vector<std::uint8_t>& out) {
  if (mode_ == ChannelMode::pass_through) {
    out.insert(out.end(), bytes.begin(), bytes.end());
    return;
  }
  pending_.insert(pending_.end(), bytes.begin(), bytes.end());
  // Taken after the insert, which may move the buffer; pending_ must not change while this view
  // and the chunks cut from it are in use.
  const std::span<const std::uint8_t> all(pending_);
  std::size_t p = 0;
  while (all.size() - p >= 8) {
    const auto at = all.subspan(p);
    const std::uint32_t size = u32_at(at, 4);
    // The upper bound also limits how much can pile up in pending_ while waiting for a chunk to
    // complete. After a failed test the bytes from `p` on go out raw below.
    if (!message_type_frames(at) || size < 8 || size > max_framed_chunk) {
      mode_ = ChannelMode::pass_through;
      break;
    }
    if (at.size() < size) break;
    const auto chunk = at.first(size);
    // Chunks before the first OPN are framed and forwarded with the mode still undecided.
    if (mode_ == ChannelMode::undecided && std::memcmp(chunk.data(), "OPN", 3) == 0)
      mode_ = opens_policy_none(chunk) ? ChannelMode::inspect : ChannelMode::pass_through;
    bool rewritten = false;
    if (mode_ == ChannelMode::inspect && faults.has(SimFault::LosePublishResponse) &&
        publish_response_has_notifications(chunk)) {
      const std::uint64_t n = faults.second_word.fetch_add(1);
      // The counter moves only for responses that carry notifications while the fault is on, and
      // it starts from the value before the increment: from 0, the values 4 and 9 hit, that is the
      // fifth and tenth such response.
      if (n % 5 == 4) {
        if (auto emptied = drop_notification_data(chunk)) {
          out.insert(out.end(), emptied->begin(), emptied->end());
          rewritten = true;
        }
      }
    }
    // A chunk that could not be rebuilt goes out unchanged, though it has used up its count.
    if (!rewritten) out.insert(out.end(), chunk.begin(), chunk.end());
    p += size;
    // Once the channel passes bytes, nothing after this chunk is framed.
    if (mode_ == ChannelMode::pass_through) break;
  }
  if (mode_ == ChannelMode::pass_through) {
    out.insert(out.end(), pending_.begin() + static_cast<std::ptrdiff_t>(p), pending_.end());
    pending_.clear();
  } else {
    // Drops only what was forwarded: with 100 bytes held and one chunk of 60, the last 40 stay for
    // the next call.
    pending_.erase(pending_.begin(), pending_.begin() + static_cast<std::ptrdiff_t>(p));
  }
}

}  // namespace opc::sim
