// The message tap: copies, facts, Publish timing and masking of each chunk.
#include "stack/message_tap.hpp"

#include <algorithm>
#include <cstring>

#include "opc/codec/dissector.hpp"
#include "ua/pki/certificate.hpp"

namespace opc {

namespace {

// These ids are compared with what `type_id_at` reads from the front of a message body.
constexpr std::uint32_t open_secure_channel_response = 449;
constexpr std::uint32_t open_secure_channel_request = 446;
constexpr std::uint32_t service_fault = 397;
constexpr std::uint32_t create_session_request = 461;
constexpr std::uint32_t create_session_response = 464;
constexpr std::uint32_t activate_session_request = 467;
constexpr std::uint32_t activate_session_response = 470;
constexpr std::uint32_t publish_request = 826;
constexpr std::uint32_t publish_response = 829;
// Bounds the memory spent on a message whose last chunk does not arrive: at this count the held
// chunks are processed and released as they are.
constexpr std::size_t max_held_chunks = 64;
constexpr auto publish_forget_after = std::chrono::seconds(300);
// A tick is 100 ns, which is why differences are divided by 10000 to get milliseconds.
constexpr std::int64_t ticks_1601_to_1970_epoch = 116444736000000000;

// Reads little-endian, so 01 02 00 00 gives 513. There is no bounds check: the caller must make
// sure that `at + 4` does not pass the end. Each byte is widened before its shift to keep the top
// one out of a sign bit.
std::uint32_t u32_at(std::span<const std::uint8_t> b, std::size_t at) {
  return static_cast<std::uint32_t>(b[at]) | static_cast<std::uint32_t>(b[at + 1]) << 8 |
         static_cast<std::uint32_t>(b[at + 2]) << 16 | static_cast<std::uint32_t>(b[at + 3]) << 24;
}
std::int32_t i32_at(std::span<const std::uint8_t> b, std::size_t at) { return static_cast<std::int32_t>(u32_at(b, at)); }
std::int64_t i64_at(std::span<const std::uint8_t> b, std::size_t at) {
  return static_cast<std::int64_t>(static_cast<std::uint64_t>(u32_at(b, at)) |
                                   static_cast<std::uint64_t>(u32_at(b, at + 4)) << 32);
}

// The namespace-0 type id in the four-byte NodeId form at `at`, or 0.
std::uint32_t type_id_at(std::span<const std::uint8_t> b, std::size_t at) {
  if (at + 4 > b.size()) return 0;
  // The bytes 01 00 C1 01 give 193 + 256 = 449. The two-byte form is accepted as well, and any
  // other encoding gives 0, which matches none of the ids above.
  if (b[at] == 0x01 && b[at + 1] == 0x00) return static_cast<std::uint32_t>(b[at + 2]) | b[at + 3] << 8;
  if (b[at] == 0x00) return b[at + 1];
  return 0;
}

// One set of limits for each dissection here, so repeated passes over the same bytes are bound
// alike.
DecodeLimits tap_limits() { return DecodeLimits{1'000'000, 16'777'216, 32}; }

// A certificate field may hold a whole chain; only the leaf is kept. Bytes that cannot be split
// are returned unchanged.
Bytes leaf_of(const Bytes& der) {
  if (der.empty()) return der;
  if (auto chain = ua::split_chain(der)) return chain->leaf.der();
  return der;
}

// The pointer refers into `d`, so the dissected chunk must outlive its use.
const Structure* body_structure(const DissectedChunk& d) {
  if (!d.body) return nullptr;
  const auto* s = d.body->get_if<WireValue::Structure>();
  return s && *s ? s->get() : nullptr;
}

// An absent field, a field of another type and a null value all come back as empty bytes.
Bytes byte_string_of(const WireValue* v) {
  if (v == nullptr) return {};
  const auto* b = v->get_if<WireValue::ByteString>();
  return b && *b ? Bytes(**b) : Bytes{};
}
std::string string_of(const WireValue* v) {
  if (v == nullptr) return {};
  const auto* s = v->get_if<WireValue::String>();
  return s && *s ? **s : std::string();
}

// The identifier bytes of a NodeId encoded at [start, end) of `b`, or an empty range for a null
// or unreadable one.
std::pair<std::size_t, std::size_t> node_id_identifier(std::span<const std::uint8_t> b, std::size_t start) {
  if (start >= b.size()) return {0, 0};
  auto within = [&](std::size_t from, std::size_t to) -> std::pair<std::size_t, std::size_t> {
    // A range that would run past the buffer is reported as empty, not cut short.
    return to <= b.size() ? std::pair{from, to} : std::pair<std::size_t, std::size_t>{0, 0};
  };
  // The mask drops the two high flag bits of the encoding byte. What remains decides where the
  // identifier starts: after a one-byte namespace in the four-byte form, after a two-byte one in
  // the longer forms.
  switch (b[start] & 0x3F) {
    case 0x00:
      if (start + 2 > b.size() || b[start + 1] == 0) return {0, 0};
      return within(start + 1, start + 2);
    case 0x01: return within(start + 2, start + 4);
    case 0x02: return within(start + 3, start + 7);
    case 0x04: return within(start + 3, start + 19);
    // String and opaque identifiers have a four-byte length after the namespace. With `start` 32
    // and length 32 the range is 39 to 71, so the length itself stays readable.
    case 0x03:
    case 0x05: {
      if (start + 7 > b.size()) return {0, 0};
      const std::int32_t length = i32_at(b, start + 3);
      if (length <= 0) return {0, 0};
      return within(start + 7, start + 7 + static_cast<std::size_t>(length));
    }
    default: return {0, 0};
  }
}

// A message of one or more chunks joined: the first chunk whole, then each further one without
// its 24 header bytes; `covered[i]` is where chunk i's bytes from 24 on lie in the join.
struct Joined {
  std::vector<std::uint8_t> bytes;
  std::vector<std::size_t> covered;
};
Joined join_chunks(const std::vector<CapturedChunk>& chunks) {
  Joined j;
  for (std::size_t i = 0; i < chunks.size(); ++i) {
    const auto& b = chunks[i].bytes;
    // Chunks of 100 and 80 bytes join to 156 bytes, with `covered` holding 24 and 100.
    j.covered.push_back(i == 0 ? 24 : j.bytes.size());
    if (i == 0) j.bytes.insert(j.bytes.end(), b.begin(), b.end());
    else if (b.size() > 24) j.bytes.insert(j.bytes.end(), b.begin() + 24, b.end());
  }
  // Byte 3 is the chunk type. The joined copy is marked final so that it reads as one complete
  // message.
  if (chunks.size() > 1 && j.bytes.size() > 3) j.bytes[3] = 'F';
  return j;
}

// Overwrites the joined ranges with '*' in whichever chunk copies hold them.
void mask_joined(std::vector<CapturedChunk>& chunks, const Joined& j, const ByteRanges& ranges) {
  // Maps each range back by intersecting it with the part of the join a chunk supplied. With
  // chunks of 100 and 80 bytes, the range 90 to 110 masks bytes 90 to 100 of the first and 24 to
  // 34 of the second.
  for (const auto& [from, to] : ranges) {
    for (std::size_t i = 0; i < chunks.size(); ++i) {
      auto& bytes = chunks[i].bytes;
      if (bytes.size() <= 24) continue;
      const std::size_t begin = j.covered[i];
      const std::size_t end = begin + (bytes.size() - 24);
      const std::size_t lo = std::max(from, begin), hi = std::min(to, end);
      if (lo >= hi) continue;
      // Overwriting in place keeps the sizes and offsets, so a masked chunk can still be
      // dissected.
      std::memset(bytes.data() + 24 + (lo - begin), '*', hi - lo);
      chunks[i].redacted = true;
    }
  }
}

// The nonces and the authentication token of a dissected message.
ByteRanges secret_fields(const DissectedChunk& d, std::span<const std::uint8_t> bytes) {
  // `bytes` must be the buffer `d` was dissected from, because field offsets index into it. A
  // nonce starts with a four-byte length that is left visible: a field at 100 to 136 yields 104 to
  // 136.
  ByteRanges out;
  for (const auto& f : d.fields) {
    if (f.is_group) continue;
    const std::string_view name = f.name.view();
    if ((name == "ClientNonce" || name == "ServerNonce") && f.end >= f.start + 4 && f.end > f.start + 4)
      out.emplace_back(f.start + 4, f.end);
    else if (name == "AuthenticationToken") {
      auto id = node_id_identifier(bytes, f.start);
      if (id.second > id.first) out.push_back(id);
    }
  }
  return out;
}

void mask_one(CapturedChunk& chunk, std::pair<std::size_t, std::size_t> range) {
  // An empty range, which `node_id_identifier` returns when there is nothing to hide, leaves the
  // chunk untouched and not marked as redacted.
  if (range.second <= range.first || range.second > chunk.bytes.size()) return;
  std::memset(chunk.bytes.data() + range.first, '*', range.second - range.first);
  chunk.redacted = true;
}

// Needs at least one chunk. The facts are read from the unmasked join and attached to the last
// chunk; masking comes after.
void read_create_session_response(std::vector<CapturedChunk>& chunks) {
  Joined j = join_chunks(chunks);
  DissectedChunk d = dissect_chunk(j.bytes, tap_limits(), true);
  CapturedChunk& last = chunks.back();
  const Structure* body = body_structure(d);
  // On failure the mask starts at byte 28, which leaves the 24 header bytes and a four-byte type
  // id readable.
  if (d.error || body == nullptr) {
    last.unreadable_session_response =
        d.error ? d.error->text() : std::string("the message holds no CreateSessionResponse");
    // What cannot be read cannot be told apart from a secret.
    mask_joined(chunks, j, {{std::min<std::size_t>(28, j.bytes.size()), j.bytes.size()}});
    return;
  }
  if (const auto* v = find_field(*body, "RevisedSessionTimeout"))
    if (const auto* x = v->get_if<WireValue::Double>()) last.revised_session_timeout_ms = *x;
  if (const auto* v = find_field(*body, "SessionId"))
    if (const auto* x = v->get_if<WireValue::NodeId>()) last.session_id = *x;
  SessionFacts facts;
  facts.server_certificate = leaf_of(byte_string_of(find_field(*body, "ServerCertificate")));
  if (const auto* v = find_field(*body, "ServerEndpoints")) {
    if (const auto* a = v->get_if<WireValue::Array>(); a && *a && (*a)->values) {
      for (const auto& element : *(*a)->values) {
        const auto* s = element.get_if<WireValue::Structure>();
        if (s == nullptr || !*s) continue;
        const WireValue* mode = find_field(**s, "SecurityMode");
        std::optional<SecurityMode> m;
        // The mode may have been decoded as either a signed or an unsigned integer. An endpoint
        // without a recognised mode is dropped, while an unknown policy URI is kept as text.
        if (mode) {
          if (const auto* x = mode->get_if<WireValue::Int32>()) m = security_mode_from_message_mode(*x);
          else if (const auto* y = mode->get_if<WireValue::UInt32>()) m = security_mode_from_message_mode(*y);
        }
        if (!m) continue;
        facts.endpoints.push_back({string_of(find_field(**s, "SecurityPolicyUri")),
                                   leaf_of(byte_string_of(find_field(**s, "ServerCertificate"))), *m,
                                   string_of(find_field(**s, "EndpointUrl"))});
      }
    }
  }
  last.session_facts = std::move(facts);
  mask_joined(chunks, j, secret_fields(d, j.bytes));
}

// The subscription id and sequence number of a PublishResponse with a Good, plain header.
std::optional<PublishTracker::Response> publish_response_entry(std::span<const std::uint8_t> bytes, std::size_t body) {
  // `body` is the offset of the type id, and this check covers the fixed part up to the count at
  // `body + 32`.
  if (body + 36 > bytes.size()) return std::nullopt;
  // The offsets below hold only if the header's variable parts are empty: a zero service result,
  // no diagnostics, no string table and a null additional header.
  if (u32_at(bytes, body + 16) != 0 || bytes[body + 20] != 0 || i32_at(bytes, body + 21) > 0 || bytes[body + 25] != 0 ||
      bytes[body + 26] != 0 || bytes[body + 27] != 0)
    return std::nullopt;
  const std::int32_t available = std::max(i32_at(bytes, body + 32), 0);
  // Skips the available sequence numbers, four bytes each, and the one-byte more-notifications
  // flag. With `body` 24 and two numbers available, the sequence number is at 24 + 36 + 8 + 1 =
  // 69. A null array, length -1, counts as zero.
  const std::size_t sequence_at = body + 36 + static_cast<std::size_t>(available) * 4 + 1;
  if (sequence_at + 4 > bytes.size()) return std::nullopt;
  // The round trip is zero here and is filled in by `on_chunk`, which knows when the request was
  // sent.
  return PublishTracker::Response{std::chrono::nanoseconds(0), u32_at(bytes, body + 28), u32_at(bytes, sequence_at)};
}

}  // namespace

void PublishTracker::add(Response response) {
  std::lock_guard lock(mutex_);
  // A full queue gives up its oldest entry, so responses that nobody takes cannot pile up.
  if (responses_.size() >= limit) responses_.pop_front();
  responses_.push_back(response);
}

// Returns the oldest match and removes it, so a round trip is handed out once. A `subscription_id`
// of 0 matches any subscription.
std::optional<std::chrono::nanoseconds> PublishTracker::take(std::uint32_t subscription_id,
                                                             std::uint32_t sequence_number) {
  std::lock_guard lock(mutex_);
  for (auto it = responses_.begin(); it != responses_.end(); ++it) {
    if (it->sequence_number != sequence_number || (subscription_id != 0 && it->subscription_id != subscription_id))
      continue;
    const auto round_trip = it->round_trip;
    responses_.erase(it);
    return round_trip;
  }
  return std::nullopt;
}

// Expects a complete message. An empty result means that there is no readable secret to hide; an
// error means that this could not be decided, and `redact_identity` then masks the whole body.
std::expected<ByteRanges, std::string> activate_session_identity(std::span<const std::uint8_t> message) {
  DissectedChunk d = dissect_chunk(message, tap_limits(), true);
  if (d.error) return std::unexpected(d.error->text());
  const Structure* body = body_structure(d);
  if (body == nullptr || body->type_name != "ActivateSessionRequest")
    return std::unexpected(std::string("the message is not an ActivateSessionRequest"));
  const WireValue* token = find_field(*body, "UserIdentityToken");
  if (token == nullptr) return std::unexpected(std::string("the request has no UserIdentityToken"));
  const auto* extension = token->get_if<WireValue::ExtensionObject>();
  if (extension == nullptr || !*extension) return std::unexpected(std::string("the UserIdentityToken is not an extension object"));
  const ExtensionObject& e = **extension;
  if (e.body == ExtensionObject::Body::None) return ByteRanges{};
  if (e.body != ExtensionObject::Body::Decoded || !e.decoded)
    return std::unexpected(std::string("the UserIdentityToken's body was not decoded"));
  const std::string& type = e.decoded->type_name;
  if (type != "UserNameIdentityToken" && type != "IssuedIdentityToken") return ByteRanges{};
  // A token that names an encryption algorithm carries its secret encrypted, so it is left as it
  // is. A missing or null name counts as plain text.
  if (!string_of(find_field(*e.decoded, "EncryptionAlgorithm")).empty()) return ByteRanges{};
  const std::string_view secret = type == "UserNameIdentityToken" ? "Password" : "TokenData";
  const DissectedField* outer = nullptr;
  // The shallowest field of this name is the token itself; its span limits the search below, so a
  // field of the same name elsewhere in the message is not taken for the secret.
  for (const auto& f : d.fields)
    if (f.name.view() == "UserIdentityToken" && (outer == nullptr || f.depth < outer->depth)) outer = &f;
  if (outer == nullptr) return std::unexpected(std::string("the UserIdentityToken field was not found"));
  for (const auto& f : d.fields)
    if (f.name.view() == secret && f.start >= outer->start && f.end <= outer->end && f.end >= f.start + 4)
      return ByteRanges{{static_cast<std::size_t>(f.start + 4), static_cast<std::size_t>(f.end)}};
  return std::unexpected(std::string("the token's ") + std::string(secret) + " field was not found");
}

// Masks the identity secret together with the nonces and the authentication token. If the identity
// cannot be read, the mask runs from byte 28 to the end.
void redact_identity(std::vector<CapturedChunk>& chunks) {
  if (chunks.empty()) return;
  Joined j = join_chunks(chunks);
  auto ranges = activate_session_identity(j.bytes);
  ByteRanges masked = ranges ? *ranges : ByteRanges{{std::min<std::size_t>(28, j.bytes.size()), j.bytes.size()}};
  if (ranges) {
    DissectedChunk d = dissect_chunk(j.bytes, tap_limits(), true);
    auto more = secret_fields(d, j.bytes);
    masked.insert(masked.end(), more.begin(), more.end());
  }
  mask_joined(chunks, j, masked);
}

ua::TapCallback MessageTap::callback(std::shared_ptr<MessageTap> tap) {
  // The callback owns a share of the tap, so the tap lives as long as the callback is held.
  return [tap = std::move(tap)](const ua::TapChunk& chunk) { tap->on_chunk(chunk); };
}

// Masking works on this copy, so the stack's own bytes stay as they are. A missing sequence number
// or request id becomes 0.
CapturedChunk MessageTap::capture(const ua::TapChunk& c) {
  CapturedChunk out;
  out.bytes.assign(c.chunk.begin(), c.chunk.end());
  out.received = c.direction == ua::TapDirection::Received;
  out.secure_channel_id = c.secure_channel_id;
  out.token_id = c.token_id;
  out.sequence_number = c.sequence_number.value_or(0);
  out.request_id = c.request_id.value_or(0);
  out.captured_at = stamp_now();
  return out;
}

void MessageTap::on_chunk(const ua::TapChunk& c) {
  CapturedChunk rec = capture(c);
  // This view points into `rec.bytes`, so masking shows through it; do not read it after `rec` has
  // been moved.
  const std::span<const std::uint8_t> bytes(rec.bytes);
  // Clamping keeps a body offset beyond the chunk from being used; the type is then 0.
  const std::size_t body = std::min(c.body_start, bytes.size());
  const bool is_final = c.chunk_type == 'F';
  const std::uint32_t type = body + 4 <= bytes.size() ? type_id_at(bytes, body) : 0;

  if (c.message_type == "OPN") {
    DissectedChunk d = dissect_chunk(bytes, tap_limits(), true);
    ChannelFacts facts;
    facts.received = rec.received;
    facts.type_id = type;
    facts.message = type == open_secure_channel_request    ? ChannelMessage::Request
                    : type == open_secure_channel_response ? ChannelMessage::Response
                    : type == service_fault                ? ChannelMessage::Fault
                                                           : ChannelMessage::Other;
    if (!d.error) {
      if (const auto* h = std::get_if<AsymmetricHeader>(&d.security_header); h && h->sender_certificate)
        facts.certificate = leaf_of(Bytes(h->sender_certificate->begin(), h->sender_certificate->end()));
    }
    // A chunk that does not dissect tells nothing of the server's clock.
    if (rec.received && !d.error && body + 12 <= bytes.size() && type == open_secure_channel_response) {
      // The response header's timestamp follows the four-byte type id. A server clock 1.5 seconds
      // ahead differs by 15000000 ticks and gives about 1500 ms; a positive offset means the
      // server is ahead.
      const std::int64_t server_ticks = i64_at(bytes, body + 4);
      const std::int64_t local_ticks = stamp_now().time;
      if (server_ticks > 0 && local_ticks >= ticks_1601_to_1970_epoch)
        facts.clock_offset_ms = (server_ticks - ticks_1601_to_1970_epoch) / 10000 -
                                (local_ticks - ticks_1601_to_1970_epoch) / 10000;
    }
    // The fixed offsets need the same plain header as in `publish_response_entry`. After it come
    // the protocol version at 28, channel id at 32, token id at 36, creation time at 40 and
    // lifetime at 48, which is why 52 bytes are required.
    if (rec.received && is_final && type == open_secure_channel_response && body + 52 <= bytes.size() &&
        u32_at(bytes, body + 16) == 0 && bytes[body + 20] == 0 && i32_at(bytes, body + 21) <= 0 &&
        bytes[body + 25] == 0 && bytes[body + 26] == 0 && bytes[body + 27] == 0)
      rec.channel_token = ChannelToken{u32_at(bytes, body + 32), u32_at(bytes, body + 36), u32_at(bytes, body + 48)};
    rec.channel = std::move(facts);
    // The copy is in the clear whatever policy the header names, so the nonces the channel's keys
    // are made from are found on secured channels too.
    const DissectedChunk clear = dissect_plaintext_chunk(bytes, tap_limits(), true);
    for (const auto& range : secret_fields(clear, bytes)) mask_one(rec, range);
    deliver({std::move(rec)});
    return;
  }
  if (c.message_type != "MSG") {
    // A CloseSecureChannelRequest has a request header too.
    if (c.message_type == "CLO" && !rec.received) mask_one(rec, node_id_identifier(bytes, body + 4));
    deliver({std::move(rec)});
    return;
  }

  // Chunks and the timed response are collected under the lock but handed on after it is released,
  // so the sink and the tracker are not called while `mutex_` is held.
  std::vector<CapturedChunk> ready;
  std::optional<PublishTracker::Response> answered;
  {
    std::lock_guard lock(mutex_);
    // Publish timing.
    if (!rec.received) {
      // A request id not yet in `open_requests_` marks the first chunk of a message. This must be
      // tested before the code below inserts the id.
      const bool first = !open_requests_.contains(rec.request_id);
      if (first && type == publish_request) {
        const auto now = rec.captured_at.at;
        outstanding_publish_[rec.request_id] = now;
        // Requests unanswered for 300 seconds are dropped so that they stop counting as pending.
        // The one just added has age zero and stays in the count.
        std::erase_if(outstanding_publish_, [&](const auto& e) { return now - e.second >= publish_forget_after; });
        rec.publish_timing = PublishTiming::RequestSent;
        rec.publish_pending = static_cast<std::uint32_t>(outstanding_publish_.size());
      }
    } else if (auto it = outstanding_publish_.find(rec.request_id); it != outstanding_publish_.end()) {
      const auto sent = it->second;
      // Erasing at the first chunk of the answer means that later chunks of the same response are
      // not timed again. A fault or other answer also ends the wait.
      outstanding_publish_.erase(it);
      rec.publish_pending = static_cast<std::uint32_t>(outstanding_publish_.size());
      if (type == publish_response) {
        rec.publish_timing = PublishTiming::Answered;
        // A send time that is not earlier than the receive time gives zero, not a negative
        // duration.
        rec.round_trip = rec.captured_at.at > sent ? rec.captured_at.at - sent : std::chrono::nanoseconds(0);
        if (auto response = publish_response_entry(bytes, body)) {
          response->round_trip = rec.round_trip;
          answered = response;
        }
      } else {
        rec.publish_timing = PublishTiming::OtherAnswer;
      }
    }

    if (!rec.received) {
      const bool first = !open_requests_.contains(rec.request_id);
      if (first) {
        // Every request header opens with the authentication token.
        mask_one(rec, node_id_identifier(bytes, body + 4));
        // The id stays open until the final or aborting chunk, so the chunks between are not taken
        // for new requests.
        if (!is_final) open_requests_.insert(rec.request_id);
      } else if (c.chunk_type != 'C') {
        open_requests_.erase(rec.request_id);
      }
      const bool holding = !held_activate_.empty();
      if (holding && rec.request_id == held_activate_.front().request_id) {
        // An activation in several chunks is held back because a secret may cross a chunk boundary
        // and can be located only in the join.
        held_activate_.push_back(std::move(rec));
        if (c.chunk_type != 'C' || held_activate_.size() >= max_held_chunks) {
          ready = std::move(held_activate_);
          // A moved-from vector has no guaranteed content; the clear makes it empty, which
          // `holding` relies on.
          held_activate_.clear();
          redact_identity(ready);
        }
      } else if (!holding && first && bytes.size() >= 28 && type_id_at(bytes, 24) == activate_session_request) {
        if (is_final) {
          ready.push_back(std::move(rec));
          redact_identity(ready);
        } else {
          held_activate_.push_back(std::move(rec));
        }
      } else {
        if (first && is_final && type == create_session_request) {
          // The authentication token is already masked at this point, but its length is unchanged,
          // so the field offsets still fit.
          DissectedChunk d = dissect_chunk(bytes, tap_limits(), true);
          if (const Structure* s = body_structure(d); s && !d.error)
            if (const auto* name = find_field(*s, "SessionName"))
              if (const auto* text = name->get_if<WireValue::String>(); text && *text) rec.session_name = **text;
          for (const auto& range : secret_fields(d, bytes)) mask_one(rec, range);
        }
        ready.push_back(std::move(rec));
      }
    } else {
      const bool holding = !held_create_.empty();
      if (holding && rec.request_id == held_create_.front().request_id) {
        // Held like an activation, so that the session facts and nonce can be read from the whole
        // response before any of its chunks leaves.
        held_create_.push_back(std::move(rec));
        if (c.chunk_type != 'C' || held_create_.size() >= max_held_chunks) {
          ready = std::move(held_create_);
          held_create_.clear();
          read_create_session_response(ready);
        }
      } else if (!holding && type == create_session_response) {
        if (is_final) {
          ready.push_back(std::move(rec));
          read_create_session_response(ready);
        } else {
          held_create_.push_back(std::move(rec));
        }
      } else {
        // The activation response brings a fresh server nonce, which is masked here.
        if (is_final && type == activate_session_response) {
          DissectedChunk d = dissect_chunk(bytes, tap_limits(), true);
          for (const auto& range : secret_fields(d, bytes)) mask_one(rec, range);
        }
        ready.push_back(std::move(rec));
      }
    }
  }
  // The round trip is registered before the chunk reaches the sink, so it can already be taken
  // when the chunk is seen.
  if (answered) tracker_->add(*answered);
  deliver(std::move(ready));
}

void MessageTap::deliver(std::vector<CapturedChunk> chunks) {
  // Chunks are pushed in the order they were captured, so a held message comes out in sequence.
  for (auto& chunk : chunks) sink_->push(std::move(chunk));
}

}  // namespace opc
