// The message tap's copies: secrets masked in ActivateSession, CreateSession and every request
// header, the facts read from handshake chunks, and the sink's bounds.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <string>
#include <vector>

#include "opc/codec/encoder.hpp"
#include "opc/codec/hex_text.hpp"
#include "stack/message_tap.hpp"

namespace {

using namespace opc;
using W = WireValue;

// A null string and an empty one are different values here: std::nullopt gives the null string, ""
// a string of length zero. The EncryptionAlgorithm cases below depend on that difference.
W text(std::optional<std::string> s) { return W::make<W::String>(UaString(std::move(s))); }
W bytes_value(std::string_view s) { return W::make<W::ByteString>(UaByteString(ByteString(s.begin(), s.end()))); }
W u32(std::uint32_t v) { return W::make<W::UInt32>(v); }
W structure(std::string type, std::vector<std::pair<std::string, W>> fields) {
  return wire_structure(Structure{std::move(type), std::move(fields)});
}
// Without a body the object is marked Body::None, which is how the null AdditionalHeader of a
// request header is built. The test of `body` has to come before the move in the line that fills
// `decoded`.
W extension(std::uint32_t encoding_id, std::optional<Structure> body) {
  ExtensionObject e;
  e.type_id = NodeId::numeric(0, encoding_id);
  e.body = body ? ExtensionObject::Body::Decoded : ExtensionObject::Body::None;
  e.decoded = std::move(body);
  return W::make<W::ExtensionObject>(std::move(e));
}
W array(std::vector<W> values) {
  return W::make<W::Array>(ArrayValue{std::optional<std::vector<W>>(std::move(values))});
}

// None of these bytes equals '*' (0x2A), so masking changes all eight and changed() can count
// them. They are also distinctive enough for find() to locate the identifier in a chunk.
const ByteString token_id = {0xA1, 0xA2, 0xA3, 0xA4, 0xA5, 0xA6, 0xA7, 0xA8};

// The opaque token comes first, so in an encoded request it lies directly behind the type id: an
// encoding byte, two bytes of namespace, a four-byte length, then the eight bytes of token_id.
W request_header() {
  return structure("RequestHeader", {{"AuthenticationToken", W::make<W::NodeId>(NodeId::opaque(1, token_id))},
                                     {"Timestamp", W::make<W::DateTime>(DateTime{1})},
                                     {"RequestHandle", u32(5)},
                                     {"ReturnDiagnostics", u32(0)},
                                     {"AuditEntryId", text(std::nullopt)},
                                     {"TimeoutHint", u32(1000)},
                                     {"AdditionalHeader", extension(0, std::nullopt)}});
}
W signature() { return structure("SignatureData", {{"Algorithm", text(std::nullopt)}, {"Signature", bytes_value("")}}); }

// The body of an ActivateSessionRequest (type id first) carrying `token`.
std::vector<std::uint8_t> activate_body(W token) {
  Writer w;
  // The type id is written by hand ahead of the structure: a four-byte NodeId with encoding 0x01,
  // namespace 0 and a little-endian identifier, so D3 01 reads as 0x01D3 = 467. The encoder then
  // appends the fields behind it.
  w.out = {0x01, 0x00, 0xD3, 0x01};
  const Structure s{"ActivateSessionRequest",
                    {{"RequestHeader", request_header()},
                     {"ClientSignature", signature()},
                     {"ClientSoftwareCertificates", array({})},
                     {"LocaleIds", array({})},
                     {"UserIdentityToken", std::move(token)},
                     {"UserTokenSignature", signature()}}};
  auto r = encode_structure_body(w, s);
  // gtest's ASSERT macros need a function returning void, so an encoding failure is reported with
  // EXPECT and the bytes written so far are still returned.
  EXPECT_TRUE(r.has_value()) << (r ? "" : r.error().text());
  return w.out;
}

// The algorithm decides whether the password counts as clear text: null and empty both mean clear,
// a named algorithm means the bytes are already encrypted. The password itself is "alice-pw" in
// each case, so the tests can search for it.
W user_name_token(std::optional<std::string> algorithm) {
  return extension(324, Structure{"UserNameIdentityToken",
                                  {{"PolicyId", text("username_plain")},
                                   {"UserName", text("alice")},
                                   {"Password", bytes_value("alice-pw")},
                                   {"EncryptionAlgorithm", text(std::move(algorithm))}}});
}

// Chunks of one message: a 24-byte symmetric header before each piece of the body.
std::vector<std::vector<std::uint8_t>> chunks_of(std::string_view type, const std::vector<std::uint8_t>& body,
                                                 std::uint32_t request_id, std::vector<std::size_t> cuts = {}) {
  // `cuts` holds the body offsets at which chunks end. They must ascend and stay within the body,
  // as the size is an unsigned difference and the offsets become iterators. The body's end is
  // added as the last cut, so no cuts means one chunk, and cuts {40, 90} on a body of 200 bytes
  // give pieces of 40, 50 and 110 bytes.
  std::vector<std::vector<std::uint8_t>> out;
  cuts.push_back(body.size());
  std::size_t from = 0;
  for (std::size_t i = 0; i < cuts.size(); ++i) {
    std::vector<std::uint8_t> c(type.begin(), type.end());
    // The chunk that reaches the body's end is marked final, those before it as intermediate. A
    // last cut equal to the body size therefore yields one more chunk, final and empty.
    c.push_back(i + 1 == cuts.size() ? 'F' : 'C');
    const std::uint32_t size = static_cast<std::uint32_t>(24 + cuts[i] - from);
    // Type and chunk flag take 4 bytes and these five little-endian words 20, which makes the
    // 24-byte header. The 7 and 9 are the channel and token ids that feed() reports, and the
    // sequence number counts from 1 in each message.
    for (std::uint32_t v : {size, 7u, 9u, static_cast<std::uint32_t>(i + 1), request_id})
      for (int k = 0; k < 4; ++k) c.push_back(static_cast<std::uint8_t>(v >> (8 * k)));
    c.insert(c.end(), body.begin() + static_cast<std::ptrdiff_t>(from), body.begin() + static_cast<std::ptrdiff_t>(cuts[i]));
    from = cuts[i];
    out.push_back(std::move(c));
  }
  return out;
}

// The sink must be declared before the tap: members are initialised in declaration order, and the
// tap is constructed from the sink.
struct Tapped {
  std::shared_ptr<TapSink> sink = std::make_shared<TapSink>();
  MessageTap tap{sink};
  // Stands in for the stack by describing a complete chunk to the tap. The default body_start fits
  // the symmetric header from chunks_of(); handshake chunks have a longer header and must pass the
  // offset that opn_chunk() returns.
  void feed(const std::vector<std::uint8_t>& c, ua::TapDirection direction, std::uint32_t request_id,
            std::size_t body_start = 24) {
    ua::TapChunk t;
    t.direction = direction;
    t.chunk = c;
    t.body_start = body_start;
    t.body_end = c.size();
    // This view points into `c`, which the caller keeps alive until on_chunk() has returned.
    t.message_type = std::string_view(reinterpret_cast<const char*>(c.data()), 3);
    t.chunk_type = static_cast<char>(c[3]);
    t.secure_channel_id = 7;
    t.token_id = 9;
    t.request_id = request_id;
    tap.on_chunk(t);
  }
  // Empties the sink, so each call returns just what the tap has let through since the last one.
  // An empty result means the tap is still holding the chunks, and the tests for held messages use
  // it that way.
  std::vector<CapturedChunk> take() {
    std::vector<CapturedChunk> out;
    sink->drain(out, 1000);
    return out;
  }
};

std::size_t find(const std::vector<std::uint8_t>& hay, std::string_view needle) {
  // The cast matters for bytes above 0x7F, such as those of token_id: where char is signed they
  // would be negative and never equal the unsigned wire bytes.
  auto it = std::search(hay.begin(), hay.end(), needle.begin(), needle.end(),
                        [](std::uint8_t a, char b) { return a == static_cast<std::uint8_t>(b); });
  return it == hay.end() ? std::string_view::npos : static_cast<std::size_t>(it - hay.begin());
}

// The bytes that differ between the wire chunk and its copy, as [first, last] of each run.
std::vector<std::size_t> changed(const std::vector<std::uint8_t>& a, const std::vector<std::uint8_t>& b) {
  // Each differing byte adds its own index, in ascending order, so a masked run of eight gives
  // eight entries. Only the common length is compared, which is why callers that care about the
  // size check it separately.
  std::vector<std::size_t> out;
  for (std::size_t i = 0; i < a.size() && i < b.size(); ++i)
    if (a[i] != b[i]) out.push_back(i);
  return out;
}

// Compares the copy with the wire byte for byte. Every case must differ at the authentication
// token, and the cases marked `masked` also at the eight bytes of the secret; a difference
// anywhere else fails the test.
TEST(MessageTap, ActivateSessionSecrets) {
  struct Case {
    const char* name;
    W token;
    bool masked;
  };
  const std::vector<Case> cases = {
      {"clear password", user_name_token(std::nullopt), true},
      {"empty algorithm is clear", user_name_token(std::string()), true},
      {"encrypted password", user_name_token("http://www.w3.org/2001/04/xmlenc#rsa-oaep"), false},
      {"issued token", extension(940, Structure{"IssuedIdentityToken", {{"PolicyId", text("issued")},
                                                                       {"TokenData", bytes_value("alice-pw")},
                                                                       {"EncryptionAlgorithm", text(std::nullopt)}}}),
       true},
      {"x509 token", extension(327, Structure{"X509IdentityToken", {{"PolicyId", text("x509")},
                                                                    {"CertificateData", bytes_value("alice-pw")}}}),
       false},
      {"anonymous", extension(321, Structure{"AnonymousIdentityToken", {{"PolicyId", text("anonymous")}}}), false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const auto wire = chunks_of("MSG", activate_body(c.token), 4).front();
    Tapped t;
    t.feed(wire, ua::TapDirection::Sent, 4);
    auto out = t.take();
    ASSERT_EQ(out.size(), 1u);
    const auto& copy = out[0].bytes;
    ASSERT_EQ(copy.size(), wire.size());
    const std::size_t secret = find(wire, "alice-pw");
    // Guards the test itself: each token but the anonymous one must really contain the marker on
    // the wire, otherwise a case without masking would pass for the wrong reason.
    ASSERT_EQ(secret == std::string_view::npos, std::string_view(c.name) == "anonymous");
    // The token's identifier is masked in every request header; the rest only when clear.
    std::vector<std::size_t> expected;
    const std::size_t token_at = find(wire, std::string_view(reinterpret_cast<const char*>(token_id.data()), token_id.size()));
    // The order has to match changed(), which ascends. The request header is encoded before the
    // identity token, so the identifier's positions come first and the secret's follow.
    for (std::size_t i = 0; i < token_id.size(); ++i) expected.push_back(token_at + i);
    if (c.masked)
      for (std::size_t i = 0; i < 8; ++i) expected.push_back(secret + i);
    EXPECT_EQ(changed(wire, copy), expected);
    for (auto i : expected) EXPECT_EQ(copy[i], '*');
    // The length prefix before the secret stays.
    if (secret != std::string_view::npos) {
      const auto at = static_cast<std::ptrdiff_t>(secret);
      EXPECT_TRUE(std::equal(wire.begin() + at - 4, wire.begin() + at, copy.begin() + at - 4));
    }
    // This holds for the anonymous and encrypted cases too, since the authentication token in the
    // request header has been masked there.
    EXPECT_TRUE(out[0].redacted);
  }
}

TEST(MessageTap, ActivateSessionOverThreeChunksIsHeldAndMaskedWhereThePasswordLies) {
  const auto body = activate_body(user_name_token(std::nullopt));
  const std::size_t password = find(body, "alice-pw");
  // The password is cut between the second and the third chunk.
  const auto wire = chunks_of("MSG", body, 11, {40, password + 3});
  ASSERT_EQ(wire.size(), 3u);
  Tapped t;
  t.feed(wire[0], ua::TapDirection::Sent, 11);
  t.feed(wire[1], ua::TapDirection::Sent, 11);
  // A chunk of another request goes through at once.
  const auto other = chunks_of("MSG", {0x01, 0x00, 0x77, 0x02, 0x00, 0x00}, 12).front();
  t.feed(other, ua::TapDirection::Sent, 12);
  auto early = t.take();
  // The two chunks of request 11 are still held at this point, so the one record is that of
  // request 12. Holding one message must not delay another.
  ASSERT_EQ(early.size(), 1u);
  EXPECT_EQ(early[0].request_id, 12u);
  t.feed(wire[2], ua::TapDirection::Sent, 11);
  auto out = t.take();
  ASSERT_EQ(out.size(), 3u);
  std::string joined;
  for (std::size_t i = 0; i < 3; ++i) {
    // Masking overwrites bytes in place and never changes a length, so the three copies keep the
    // sizes and the order of the wire chunks.
    ASSERT_EQ(out[i].bytes.size(), wire[i].size());
    EXPECT_TRUE(std::equal(out[i].bytes.begin(), out[i].bytes.begin() + 24, wire[i].begin())) << "headers stay";
    joined.append(out[i].bytes.begin() + 24, out[i].bytes.end());
  }
  EXPECT_EQ(joined.find("alice-pw"), std::string::npos);
  EXPECT_NE(joined.find("\x08\x00\x00\x00********"), std::string::npos);
  EXPECT_TRUE(out[1].redacted);
  EXPECT_TRUE(out[2].redacted);
  EXPECT_EQ(changed(wire[2], out[2].bytes).size(), 5u);  // only the password's last five bytes
}

// When the body can't be dissected, the position of a secret is unknown, so everything behind the
// type id is masked. Byte 28 is the 24-byte header plus the 4 bytes of the type id, which stay
// readable.
TEST(MessageTap, AnActivateSessionThatDoesNotDissectIsMaskedFromByte28) {
  std::vector<std::uint8_t> body = {0x01, 0x00, 0xD3, 0x01, 'x', 'y', 'z', 1, 2, 3};
  const auto wire = chunks_of("MSG", body, 3).front();
  Tapped t;
  t.feed(wire, ua::TapDirection::Sent, 3);
  auto out = t.take();
  ASSERT_EQ(out.size(), 1u);
  EXPECT_TRUE(std::equal(wire.begin(), wire.begin() + 28, out[0].bytes.begin()));
  EXPECT_TRUE(std::all_of(out[0].bytes.begin() + 28, out[0].bytes.end(), [](auto b) { return b == '*'; }));
  EXPECT_TRUE(out[0].redacted);
  // The same chunk gives no identity either, as that too would have to come from the body that
  // does not dissect.
  EXPECT_FALSE(activate_session_identity(wire).has_value());
}

// Waiting for the final chunk has a bound. Up to 63 chunks stay held; the 64th makes the tap give
// out all of them, masked, although the message is incomplete.
TEST(MessageTap, AnActivateSessionThatNeverEndsIsLetGoAtItsSixtyFourthChunk) {
  std::vector<std::uint8_t> body = {0x01, 0x00, 0xD3, 0x01};
  std::vector<std::size_t> cuts;
  for (std::size_t i = 1; i <= 64; ++i) {
    body.insert(body.end(), {'p', 'w'});
    // The first cut is at 6, behind the type id and one "pw", and each later chunk carries two
    // bytes. The last cut, 4 + 128 = 132, is also the body size, so chunks_of() adds a 65th chunk
    // that is empty and final.
    cuts.push_back(4 + 2 * i);
  }
  auto wire = chunks_of("MSG", body, 5, cuts);
  wire.pop_back();  // the final chunk never comes
  ASSERT_EQ(wire.size(), 64u);
  Tapped t;
  for (std::size_t i = 0; i < 63; ++i) t.feed(wire[i], ua::TapDirection::Sent, 5);
  EXPECT_TRUE(t.take().empty()) << "held while it may still end";
  t.feed(wire[63], ua::TapDirection::Sent, 5);
  auto out = t.take();
  ASSERT_EQ(out.size(), 64u);
  for (const auto& c : out) {
    EXPECT_TRUE(c.redacted);
    // The first 24 bytes are header and stay as they are. In the bodies 'p' occurs only in the
    // filler, so a count of zero shows that no chunk slipped through unmasked.
    EXPECT_EQ(std::count(c.bytes.begin() + 24, c.bytes.end(), 'p'), 0);
  }
}

// Returns the bytes of the first line that starts with "chunk ", read as hex pairs from column 6;
// a leftover single character at the end is ignored. A missing file or line gives an empty vector,
// so callers must check the size before they cut off a header.
std::vector<std::uint8_t> fixture_chunk(const char* name) {
  std::ifstream in(std::string(KORVEL_SOURCE_DIR) + "/opc-core/tests/fixtures/" + name);
  std::string line;
  while (std::getline(in, line))
    if (line.starts_with("chunk ")) {
      std::vector<std::uint8_t> out;
      for (std::size_t i = 6; i + 1 < line.size(); i += 2) out.push_back(static_cast<std::uint8_t>(std::stoi(line.substr(i, 2), nullptr, 16)));
      return out;
    }
  return {};
}

TEST(MessageTap, CreateSessionResponseOverTwoChunksGivesItsFactsAndMasksItsSecrets) {
  const auto whole = fixture_chunk("CreateSessionResponse.txt");
  ASSERT_GT(whole.size(), 100u);
  // The fixture's own 24-byte header is dropped, because chunks_of() writes a new one with the
  // right size in front of each half.
  const std::vector<std::uint8_t> body(whole.begin() + 24, whole.end());
  const auto wire = chunks_of("MSG", body, 1, {body.size() / 2});
  Tapped t;
  t.feed(wire[0], ua::TapDirection::Received, 1);
  EXPECT_TRUE(t.take().empty()) << "held until its final chunk";
  t.feed(wire[1], ua::TapDirection::Received, 1);
  auto out = t.take();
  ASSERT_EQ(out.size(), 2u);
  const auto& last = out[1];
  // The facts belong to the whole message, so they are found on the record of the final chunk,
  // where the body is complete.
  ASSERT_TRUE(last.session_facts.has_value());
  EXPECT_EQ(last.session_facts->server_certificate, (Bytes{0x11, 0xab, 0xcd, 0x77}));
  ASSERT_EQ(last.session_facts->endpoints.size(), 2u);
  EXPECT_EQ(last.session_facts->endpoints[0].certificate, (Bytes{0x1b, 0xab, 0xcd, 0xbd}));
  EXPECT_EQ(last.session_facts->endpoints[0].mode, SecurityMode::SignAndEncrypt);
  EXPECT_EQ(last.session_facts->endpoints[0].policy_uri, "text 29");
  EXPECT_EQ(last.session_facts->endpoints[0].endpoint_url, "Füllstand 18");
  EXPECT_EQ(last.revised_session_timeout_ms, 15.25);
  EXPECT_EQ(last.session_id, NodeId::numeric(3, 70012));
  // The ServerNonce 10abcd70 and the token's identifier 0e0f10 are masked.
  std::vector<std::uint8_t> joined(out[0].bytes.begin(), out[0].bytes.end());
  // The second chunk's header is left out so that the body is contiguous again. A secret lying
  // across the cut could otherwise not be found by the searches below.
  joined.insert(joined.end(), out[1].bytes.begin() + 24, out[1].bytes.end());
  const std::vector<std::uint8_t> nonce = {0x04, 0x00, 0x00, 0x00, 0x10, 0xab, 0xcd, 0x70};
  EXPECT_EQ(std::search(joined.begin(), joined.end(), nonce.begin(), nonce.end()), joined.end());
  const std::vector<std::uint8_t> masked_nonce = {0x04, 0x00, 0x00, 0x00, '*', '*', '*', '*'};
  EXPECT_NE(std::search(joined.begin(), joined.end(), masked_nonce.begin(), masked_nonce.end()), joined.end());
  // An opaque NodeId in namespace 4: encoding byte 05, the namespace, a length of 3, then the
  // identifier. Only the identifier is masked, so the structure around it still decodes.
  const std::vector<std::uint8_t> token = {0x05, 0x04, 0x00, 0x03, 0x00, 0x00, 0x00, '*', '*', '*'};
  EXPECT_NE(std::search(joined.begin(), joined.end(), token.begin(), token.end()), joined.end());
}

// The type id 0x01D0 announces a CreateSessionResponse, but three bytes are too few for its
// response header. The chunk is still delivered, with the flag set in place of the facts.
TEST(MessageTap, AnUnreadableCreateSessionResponseIsFlagged) {
  const auto wire = chunks_of("MSG", {0x01, 0x00, 0xD0, 0x01, 1, 2, 3}, 1).front();
  Tapped t;
  t.feed(wire, ua::TapDirection::Received, 1);
  auto out = t.take();
  ASSERT_EQ(out.size(), 1u);
  ASSERT_TRUE(out[0].unreadable_session_response.has_value());
  EXPECT_FALSE(out[0].session_facts.has_value());
}

// Answers are matched to requests by request id, and the type id decides between Answered and
// OtherAnswer. The bodies hold a single byte behind the type id, so the timing can't depend on
// dissecting them.
TEST(MessageTap, PublishRoundTrips) {
  Tapped t;
  t.feed(chunks_of("MSG", {0x01, 0x00, 0x3A, 0x03, 0x00}, 20).front(), ua::TapDirection::Sent, 20);
  t.feed(chunks_of("MSG", {0x01, 0x00, 0x3A, 0x03, 0x00}, 21).front(), ua::TapDirection::Sent, 21);
  t.feed(chunks_of("MSG", {0x01, 0x00, 0x3D, 0x03, 0x00}, 20).front(), ua::TapDirection::Received, 20);
  t.feed(chunks_of("MSG", {0x01, 0x00, 0x8D, 0x01, 0x00}, 21).front(), ua::TapDirection::Received, 21);  // ServiceFault
  t.feed(chunks_of("MSG", {0x01, 0x00, 0x3D, 0x03, 0x00}, 99).front(), ua::TapDirection::Received, 99);
  auto out = t.take();
  ASSERT_EQ(out.size(), 5u);
  EXPECT_EQ(out[0].publish_timing, PublishTiming::RequestSent);
  // The count includes the request just sent: two are open after the second request, and the
  // answer to request 20 brings it down to one.
  EXPECT_EQ(out[1].publish_pending, 2u);
  EXPECT_EQ(out[2].publish_timing, PublishTiming::Answered);
  EXPECT_EQ(out[2].publish_pending, 1u);
  EXPECT_EQ(out[3].publish_timing, PublishTiming::OtherAnswer);
  // Request 99 was never sent through this tap, so its response has nothing to be matched with.
  EXPECT_EQ(out[4].publish_timing, PublishTiming::NotTracked);
}

void put_u32(std::vector<std::uint8_t>& out, std::uint32_t v) {
  for (int k = 0; k < 4; ++k) out.push_back(static_cast<std::uint8_t>(v >> (8 * k)));
}
// Low half first, as the encoding is little-endian. The value becomes unsigned before the shift so
// that the high half is taken from its plain bit pattern.
void put_i64(std::vector<std::uint8_t>& out, std::int64_t v) {
  put_u32(out, static_cast<std::uint32_t>(v));
  put_u32(out, static_cast<std::uint32_t>(static_cast<std::uint64_t>(v) >> 32));
}
// A response header with the given service result and a null additional header.
void put_response_header(std::vector<std::uint8_t>& out, std::int64_t timestamp, std::uint32_t result) {
  // Adds 24 bytes in all: 8 for the timestamp, 4 each for handle and result, 1 for the diagnostics
  // mask, 4 for the null string table and 3 for the null extension object. The truncated case in
  // the handshake test counts on that size.
  put_i64(out, timestamp);
  put_u32(out, 1);  // request handle
  put_u32(out, result);
  out.push_back(0);  // no diagnostics
  put_u32(out, 0xFFFFFFFF);  // no string table
  out.insert(out.end(), {0, 0, 0});
}

constexpr std::string_view policy_none = "http://opcfoundation.org/UA/SecurityPolicy#None";

// An OpenSecureChannel chunk in the clear, as the stack hands it to the tap: OPN, its size and
// channel, `policy`, no certificates, the sequence header, then `body`; with the body's offset.
std::pair<std::vector<std::uint8_t>, std::size_t> opn_chunk(std::string_view policy,
                                                            const std::vector<std::uint8_t>& body) {
  std::vector<std::uint8_t> c = {'O', 'P', 'N', 'F'};
  // Message header 12, policy length 4, the policy, two null certificate fields 8, sequence header
  // 8. For policy_none with its 47 characters that is 79, the offset at which the body starts.
  const std::size_t header = 12 + 4 + policy.size() + 8 + 8;
  put_u32(c, static_cast<std::uint32_t>(header + body.size()));
  put_u32(c, 12);
  put_u32(c, static_cast<std::uint32_t>(policy.size()));
  c.insert(c.end(), policy.begin(), policy.end());
  // A length of -1 marks a null byte string: first the sender certificate, then the receiver's
  // thumbprint.
  put_u32(c, 0xFFFFFFFF);
  put_u32(c, 0xFFFFFFFF);
  put_u32(c, 1);
  put_u32(c, 1);
  c.insert(c.end(), body.begin(), body.end());
  return {c, header};
}

TEST(MessageTap, PublishResponsesAreKeptForTheirBatches) {
  // SubscriptionId 7, AvailableSequenceNumbers [40, 41], MoreNotifications, SequenceNumber 41.
  auto publish_response = [](std::uint32_t result) {
    // The body stops right after the sequence number, so the tracker's entry must come from this
    // leading part alone. Keeping the number in the last four bytes also lets the loop further
    // down replace it.
    std::vector<std::uint8_t> body = {0x01, 0x00, 0x3D, 0x03};
    put_response_header(body, 1, result);
    put_u32(body, 7);
    put_u32(body, 2);
    put_u32(body, 40);
    put_u32(body, 41);
    body.push_back(0);
    put_u32(body, 41);
    return body;
  };
  const std::vector<std::uint8_t> publish_request = {0x01, 0x00, 0x3A, 0x03, 0x00};
  Tapped t;
  t.feed(chunks_of("MSG", publish_request, 1).front(), ua::TapDirection::Sent, 1);
  t.feed(chunks_of("MSG", publish_response(0), 1).front(), ua::TapDirection::Received, 1);
  const auto tracker = t.tap.publish_tracker();
  EXPECT_FALSE(tracker->take(7, 40)) << "the response's own sequence number, not the available ones";
  EXPECT_TRUE(tracker->take(7, 41));
  EXPECT_FALSE(tracker->take(7, 41)) << "taken once";

  // A bad response header is answered but kept for no batch.
  t.feed(chunks_of("MSG", publish_request, 2).front(), ua::TapDirection::Sent, 2);
  t.feed(chunks_of("MSG", publish_response(0x80790000), 2).front(), ua::TapDirection::Received, 2);
  auto out = t.take();
  // Nothing was taken before, so both rounds are here: request and response 1, then request and
  // response 2.
  ASSERT_EQ(out.size(), 4u);
  EXPECT_EQ(out[3].publish_timing, PublishTiming::Answered);
  EXPECT_FALSE(tracker->take(7, 41));

  // The 257th entry pushes out the oldest.
  for (std::uint32_t id = 100; id < 100 + PublishTracker::limit + 1; ++id) {
    t.feed(chunks_of("MSG", publish_request, id).front(), ua::TapDirection::Sent, id);
    auto body = publish_response(0);
    const std::size_t sequence_at = body.size() - 4;
    // Writes the id over the sequence number, so each entry has a key of its own and the checks
    // below can tell which one was pushed out.
    for (int k = 0; k < 4; ++k) body[sequence_at + k] = static_cast<std::uint8_t>(id >> (8 * k));
    t.feed(chunks_of("MSG", body, id).front(), ua::TapDirection::Received, id);
  }
  EXPECT_FALSE(tracker->take(7, 100));
  EXPECT_TRUE(tracker->take(7, 101));
  EXPECT_TRUE(tracker->take(7, 100 + PublishTracker::limit));
}

TEST(MessageTap, OpenSecureChannelResponsesGiveTheTokenAndTheServerClock) {
  // Timestamps count 100 ns ticks from 1601; this is the distance to 1970. Subtracting it and
  // dividing by 10000 gives Unix milliseconds, so server_ticks becomes 946684800000.
  constexpr std::int64_t unix_epoch_ticks = 116444736000000000;
  constexpr std::int64_t server_ticks = unix_epoch_ticks + 946684800LL * 10'000'000;  // 2000-01-01
  auto response = [&](std::int64_t timestamp, std::uint32_t result) {
    std::vector<std::uint8_t> body = {0x01, 0x00, 0xC1, 0x01};
    put_response_header(body, timestamp, result);
    put_u32(body, 0);  // server protocol version
    put_u32(body, 12);  // channel id
    put_u32(body, 34);  // token id
    put_i64(body, timestamp);
    put_u32(body, 600000);
    put_u32(body, 0xFFFFFFFF);  // no server nonce
    return body;
  };
  auto chunk = [](const std::vector<std::uint8_t>& body) { return opn_chunk(policy_none, body); };
  const auto to_ms = [&](std::int64_t ticks) { return (ticks - unix_epoch_ticks) / 10000; };

  Tapped t;
  const auto [good, header] = chunk(response(server_ticks, 0));
  // The tap reads the local clock somewhere inside feed(), so the offset can't be predicted
  // exactly. The readings before and after it bound the result: a later local time gives a smaller
  // offset. The extra 1 ms in the lower bound allows for rounding to milliseconds.
  const std::int64_t before = stamp_now().time;
  t.feed(good, ua::TapDirection::Received, 1, header);
  const std::int64_t after = stamp_now().time;
  auto out = t.take();
  ASSERT_EQ(out.size(), 1u);
  ASSERT_TRUE(out[0].channel && out[0].channel->clock_offset_ms);
  EXPECT_TRUE(out[0].channel->certificate.empty());
  EXPECT_LE(*out[0].channel->clock_offset_ms, to_ms(server_ticks) - to_ms(before));
  EXPECT_GE(*out[0].channel->clock_offset_ms, to_ms(server_ticks) - to_ms(after) - 1);
  ASSERT_TRUE(out[0].channel_token);
  EXPECT_EQ(out[0].channel_token->channel_id, 12u);
  EXPECT_EQ(out[0].channel_token->token_id, 34u);
  EXPECT_EQ(out[0].channel_token->revised_lifetime_ms, 600000u);

  EXPECT_EQ(out[0].channel->message, ChannelMessage::Response);

  struct Case {
    // `offset` and `token` say whether the clock offset and the channel token must be present.
    // They vary independently: a bad service result still carries a usable timestamp, while a
    // timestamp of 0 leaves the token intact.
    const char* what;
    std::vector<std::uint8_t> wire;
    std::size_t body_start;
    bool offset, token;
    ChannelMessage message;
    std::uint32_t type_id;
  };
  auto [refused, refused_header] = chunk(response(server_ticks, 0x80010000));
  auto [no_clock, no_clock_header] = chunk(response(0, 0));
  auto truncated = good;
  // The 40 bytes are type id 4, response header 24, protocol version 4, channel id 4 and token id
  // 4. The cut comes before the token's creation time, so the type id still says Response but
  // neither offset nor token is given.
  truncated.resize(header + 40);  // the token cut off: the chunk does not dissect
  std::vector<std::uint8_t> fault_body = {0x01, 0x00, 0x8D, 0x01};
  // The fault carries the same valid timestamp as the good response, so the missing offset comes
  // from the message type and not from the clock value.
  put_response_header(fault_body, server_ticks, 0x80130000);
  auto [fault, fault_header] = chunk(fault_body);
  std::vector<std::uint8_t> read_body = {0x01, 0x00, 0x7A, 0x02};  // a ReadResponse where none belongs
  put_response_header(read_body, server_ticks, 0);
  put_u32(read_body, 0xFFFFFFFF);
  put_u32(read_body, 0xFFFFFFFF);
  auto [stray, stray_header] = chunk(read_body);
  auto headless = good;
  // Two of the four type id bytes remain, so the type is reported as 0 and the message as Other.
  headless.resize(header + 2);  // not even a type id
  auto garbage = good;
  // The first 12 bytes survive, so the chunk can still be recognised as OPN although its policy,
  // sequence header and body are overwritten.
  std::fill(garbage.begin() + 12, garbage.end(), std::uint8_t{0xEE});  // nothing after the header reads
  for (const Case& c :
       {Case{"a bad service result", refused, refused_header, true, false, ChannelMessage::Response, 449},
        Case{"a timestamp of 0", no_clock, no_clock_header, false, true, ChannelMessage::Response, 449},
        Case{"a chunk that does not dissect", truncated, header, false, false, ChannelMessage::Response, 449},
        Case{"a ServiceFault", fault, fault_header, false, false, ChannelMessage::Fault, 397},
        Case{"a body of another service", stray, stray_header, false, false, ChannelMessage::Other, 634},
        Case{"a body too short for its type id", headless, header, false, false, ChannelMessage::Other, 0},
        Case{"a chunk of garbage", garbage, header, false, false, ChannelMessage::Other, 0}}) {
    SCOPED_TRACE(c.what);
    t.feed(c.wire, ua::TapDirection::Received, 1, c.body_start);
    out = t.take();
    ASSERT_EQ(out.size(), 1u);
    ASSERT_TRUE(out[0].channel) << "every received handshake chunk has its facts";
    EXPECT_TRUE(out[0].channel->received);
    EXPECT_EQ(out[0].channel->clock_offset_ms.has_value(), c.offset);
    EXPECT_EQ(out[0].channel_token.has_value(), c.token);
    EXPECT_EQ(out[0].channel->message, c.message);
    EXPECT_EQ(out[0].channel->type_id, c.type_id);
  }

  // What the client sends is told apart the same way.
  std::vector<std::uint8_t> request_body = {0x01, 0x00, 0xBE, 0x01};
  // Zeros behind the type id 0x01BE are enough here, since the test only asks for direction and
  // message kind.
  request_body.resize(40, 0);
  auto [request, request_header] = chunk(request_body);
  t.feed(request, ua::TapDirection::Sent, 1, request_header);
  out = t.take();
  ASSERT_EQ(out.size(), 1u);
  ASSERT_TRUE(out[0].channel);
  EXPECT_FALSE(out[0].channel->received);
  EXPECT_EQ(out[0].channel->message, ChannelMessage::Request);
}

// Crosses both policies with both directions. The chunks hold a readable body under either policy,
// so a policy other than None must not make the tap skip the masking.
TEST(MessageTap, OpenSecureChannelNoncesAreMaskedUnderEveryPolicy) {
  const std::string nonce(32, 'N');
  Writer w;
  w.out = {0x01, 0x00, 0xBE, 0x01};
  const Structure request{"OpenSecureChannelRequest",
                          {{"RequestHeader", request_header()},
                           {"ClientProtocolVersion", u32(0)},
                           {"RequestType", W::make<W::Int32>(0)},
                           {"SecurityMode", W::make<W::Int32>(3)},
                           {"ClientNonce", bytes_value(nonce)},
                           {"RequestedLifetime", u32(600000)}}};
  ASSERT_TRUE(encode_structure_body(w, request).has_value());
  const std::vector<std::uint8_t> request_body = w.out;
  std::vector<std::uint8_t> response_body = {0x01, 0x00, 0xC1, 0x01};
  put_response_header(response_body, 1, 0);
  put_u32(response_body, 0);  // server protocol version
  put_u32(response_body, 12);
  put_u32(response_body, 34);
  put_i64(response_body, 1);
  put_u32(response_body, 600000);
  put_u32(response_body, static_cast<std::uint32_t>(nonce.size()));
  // The nonce is the last field of the response, and none of the fields before it is secret. That
  // is why the response expects 32 changed bytes and the request 32 + 8 = 40.
  response_body.insert(response_body.end(), nonce.begin(), nonce.end());

  const std::string_view basic256sha256 = "http://opcfoundation.org/UA/SecurityPolicy#Basic256Sha256";
  for (std::string_view policy : {policy_none, basic256sha256}) {
    for (const auto& [direction, body] :
         {std::pair{ua::TapDirection::Sent, request_body}, std::pair{ua::TapDirection::Received, response_body}}) {
      SCOPED_TRACE(std::string(policy) + (direction == ua::TapDirection::Sent ? " request" : " response"));
      Tapped t;
      const auto [wire, header] = opn_chunk(policy, body);
      t.feed(wire, direction, 1, header);
      auto out = t.take();
      ASSERT_EQ(out.size(), 1u);
      const std::size_t at = find(wire, nonce);
      ASSERT_NE(at, std::string_view::npos);
      // Besides the nonce only the request header's authentication token.
      const std::size_t masked = nonce.size() + (direction == ua::TapDirection::Sent ? token_id.size() : 0);
      EXPECT_EQ(changed(wire, out[0].bytes).size(), masked);
      EXPECT_EQ(std::string(out[0].bytes.begin() + static_cast<std::ptrdiff_t>(at),
                            out[0].bytes.begin() + static_cast<std::ptrdiff_t>(at + nonce.size())),
                std::string(nonce.size(), '*'));
      EXPECT_TRUE(out[0].redacted);
      ASSERT_TRUE(out[0].channel);
      if (direction == ua::TapDirection::Received) {
        // Masking the nonce must not cost the facts: the channel token is still read from the same
        // response.
        EXPECT_TRUE(out[0].channel_token);
      }
    }
  }
}

TEST(MessageTap, EveryRequestHeaderHasItsTokenMasked) {
  // The encoded start of a request header: an opaque NodeId in namespace 1 with length 8, and then
  // token_id. The rest of the header is absent, so the token must be masked without reading
  // further.
  std::vector<std::uint8_t> header = {0x05, 0x01, 0x00, 0x08, 0x00, 0x00, 0x00};
  header.insert(header.end(), token_id.begin(), token_id.end());
  for (auto [type, id] : {std::pair{"MSG", std::uint8_t{0x77}}, std::pair{"CLO", std::uint8_t{0xC4}}}) {
    SCOPED_TRACE(type);
    // `id` is the low byte of the type id and 0x01 the high one, giving 0x0177 for MSG and 0x01C4
    // for CLO.
    std::vector<std::uint8_t> body = {0x01, 0x00, id, 0x01};
    body.insert(body.end(), header.begin(), header.end());
    const auto wire = chunks_of(type, body, 30).front();
    Tapped t;
    t.feed(wire, ua::TapDirection::Sent, 30);
    auto out = t.take();
    ASSERT_EQ(out.size(), 1u);
    EXPECT_EQ(changed(wire, out[0].bytes).size(), token_id.size());
    EXPECT_EQ(std::string(out[0].bytes.end() - 8, out[0].bytes.end()), "********");
    // The same bytes received are not a request header.
    t.feed(wire, ua::TapDirection::Received, 30);
    EXPECT_EQ(t.take()[0].bytes, wire);
  }
}

// A session name is enough to make the record one with facts, which the sink treats differently
// from a plain one when it is full.
CapturedChunk record(std::size_t size, bool facts) {
  CapturedChunk c;
  c.bytes.assign(size, 0);
  if (facts) c.session_name = "s";
  return c;
}

TEST(TapSinkRules, BoundsAndTheSideList) {
  {
    // Two records are the limit that takes effect here: the third is refused with just 20 bytes
    // queued.
    TapSink sink(2, 1000);
    sink.push(record(10, false));
    sink.push(record(10, false));
    sink.push(record(10, false));  // full: plain records are dropped
    sink.push(record(10, true));   // full: a record with facts goes aside
    // The record set aside is not part of this count, which stays at the two queued records of 10
    // bytes each.
    EXPECT_EQ(sink.in_flight_bytes(), 20u);
    EXPECT_EQ(sink.side_size(), 1u);
    std::vector<CapturedChunk> out;
    sink.drain(out, 256);
    // One drain returns the queue and the side list together: two queued records and the one with
    // facts.
    EXPECT_EQ(out.size(), 3u);
    EXPECT_EQ(sink.in_flight_bytes(), 0u);
    EXPECT_EQ(sink.take_dropped(), 1u);
    // Reading the drop count resets it, so each loss is reported once.
    EXPECT_EQ(sink.take_dropped(), 0u);
    sink.push(record(10, false));  // room again
    EXPECT_EQ(sink.in_flight_bytes(), 10u);
  }
  {
    TapSink sink(1, 1000);
    sink.push(record(1, false));
    // The single place in the queue is taken, so every one of these goes to the side list until
    // that is full at 256. The side list is bounded too, and the last record is counted as
    // dropped.
    for (int i = 0; i < 257; ++i) sink.push(record(1, true));
    EXPECT_EQ(sink.side_size(), 256u);
    EXPECT_EQ(sink.take_dropped(), 1u);  // the 257th with facts, too
  }
  {
    TapSink sink;
    // 17 << 20 is 17 MiB, too much even for an empty queue. The plain record is dropped, while the
    // same size with facts is accepted on the side list.
    sink.push(record(17 << 20, false));  // over the byte budget on its own
    sink.push(record(17 << 20, true));
    EXPECT_EQ(sink.in_flight_bytes(), 0u);
    EXPECT_EQ(sink.side_size(), 1u);
    EXPECT_EQ(sink.take_dropped(), 1u);
    sink.close();
    sink.push(record(10, false));  // after the end: dropped, not counted
    // The earlier drop was already read and reset above, so a zero here shows that pushing after
    // close() leaves the count alone.
    EXPECT_EQ(sink.take_dropped(), 0u);
    EXPECT_EQ(sink.in_flight_bytes(), 0u);
  }
}

}  // namespace
