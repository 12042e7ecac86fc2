/*
 * Runs whole chunks through dissect_chunk and checks the field list, the decoded header and body
 * values, and the error text for bad input. Chunks are built by hand with Bytes, by the chunk
 * helper, or by read_request, which makes a ReadRequest of adjustable length and content. The
 * field helper then finds a recorded entry by name. Errors are returned inside the result beside
 * what was decoded up to that point, so many tests check both.
 */
#include <gtest/gtest.h>

#include <fmt/format.h>

#include "opc/codec/dissector.hpp"
#include "opc/codec/service_names.hpp"
#include "korv_test/temp_dir.hpp"
#include "test_bytes.hpp"

namespace opc {
namespace {

using opc_test::Bytes;
using opc_test::chunk;

// nth counts matches and not positions: the decrement runs only when the name matches, so nth = 1
// gives the second such field. The pointer refers into `c` and is valid only as long as it.
const DissectedField* field(const DissectedChunk& c, std::string_view name, std::size_t nth = 0) {
  for (const auto& f : c.fields)
    if (f.name.view() == name && nth-- == 0) return &f;
  return nullptr;
}

// `nodes` is the array length that gets written, which need not match the entries that follow.
// From 10 upwards no entry is written, so a test can declare a huge array cheaply and pad it; -1
// declares a null array.
std::vector<std::uint8_t> read_request(std::int32_t nodes, std::uint32_t attribute = 13, std::int32_t timestamps = 2) {
  Bytes body;
  body.u8(1).u8(0).u16(631);
  opc_test::request_header(body);
  body.u64(0).i32(timestamps).i32(nodes);
  // One ReadValueId: two-byte NodeId i=85, attribute, null index range, and a QualifiedName with
  // namespace 0 and a null name.
  for (std::int32_t i = 0; i < nodes && nodes < 10; ++i) body.u8(0).u8(85).u32(attribute).i32(-1).u16(0).i32(-1);
  return chunk("MSG", 'F', body);
}

TEST(Dissector, HeaderFailures) {
  // The message header is 8 bytes long, so 7 bytes lack one and 5 lack three. The last case stops
  // after channel and token id at byte 16, where the sequence header would begin.
  struct Case {
    std::vector<std::uint8_t> bytes;
    std::string_view error;
  } cases[] = {
      {Bytes().raw("MSGF").u8(0).u8(0).u8(0), "message ends at byte 7, Message header needs 1 more byte"},
      {Bytes().raw("MSGF").u8(0), "message ends at byte 5, Message header needs 3 more bytes"},
      {Bytes().raw("XYZF").u32(8),
       "MessageType at byte 0: [88, 89, 90] is not a UA TCP message type (HEL, ACK, ERR, RHE, OPN, MSG, CLO)"},
      {Bytes().raw("msgF").u32(8),
       "MessageType at byte 0: [109, 115, 103] is not a UA TCP message type (HEL, ACK, ERR, RHE, OPN, MSG, CLO)"},
      {Bytes().raw("MSGF").u32(16).u32(1).u32(2),
       "message ends at byte 16, Sequence header.SequenceNumber needs 4 more bytes"},
  };
  for (const auto& c : cases) {
    auto d = dissect_chunk(c.bytes, DecodeLimits{}, true);
    ASSERT_TRUE(d.error.has_value());
    EXPECT_EQ(d.error->text(), c.error);
    EXPECT_EQ(d.trailing_bytes, 0u);
  }
  // A cut header or an unknown message type leaves no fields at all, not even a partial header
  // group.
  EXPECT_TRUE(dissect_chunk(cases[0].bytes, DecodeLimits{}, true).fields.empty());
  EXPECT_TRUE(dissect_chunk(cases[2].bytes, DecodeLimits{}, true).fields.empty());
  auto sixteen = dissect_chunk(cases[4].bytes, DecodeLimits{}, true);
  EXPECT_EQ(sixteen.error->path, "Sequence header.SequenceNumber");
  EXPECT_EQ(sixteen.error->position, 16u);
}

TEST(Dissector, HelloWithAnUnknownChunkType) {
  auto d = dissect_chunk(Bytes().raw("HELX").u32(8), DecodeLimits{}, true);
  ASSERT_TRUE(d.error.has_value());
  // The unknown chunk type `X` does not stop the dissection; the error comes later, from the Hello
  // body that isn't there.
  EXPECT_EQ(d.error->text(), "message ends at byte 8, Hello.ProtocolVersion needs 4 more bytes");
  EXPECT_EQ(d.chunk_type, ChunkTypeTag::Other);
  // 0x58 is the letter X, the 88 that debug_text prints in decimal.
  EXPECT_EQ(d.chunk_type_byte, 0x58);
  ASSERT_GE(d.fields.size(), 5u);
  EXPECT_EQ(d.fields[0].name.view(), "Message header");
  EXPECT_TRUE(d.fields[0].is_group);
  EXPECT_EQ(d.fields[0].end, 8u);
  EXPECT_EQ(d.fields[1].value_text, "\"HEL\"");
  EXPECT_EQ(d.fields[2].value_text, "\"X\" ?");
  EXPECT_EQ(d.fields[3].value_text, "8 bytes");
  EXPECT_EQ(d.fields[4].name.view(), "Hello");
  EXPECT_EQ(d.fields[1].depth, 1u);
  EXPECT_EQ(d.fields[1].section, 0);
  EXPECT_EQ(ChunkType::of('X').debug_text(), "Other(88)");
}

TEST(Dissector, HelloShowsItsLimits) {
  Bytes hello;
  // The first number after HELF is the message size, left at 0 here. Dissection still succeeds, so
  // that size is not held against the bytes present.
  hello.raw("HELF").u32(0).u32(0).u32(65536).u32(65536).u32(0).u32(0).str("opc.tcp://h:4840");
  auto d = dissect_chunk(hello, DecodeLimits{}, true);
  ASSERT_FALSE(d.error.has_value()) << d.error->text();
  EXPECT_EQ(d.service_name, "Hello");
  EXPECT_EQ(d.chunk_type, ChunkTypeTag::Final);
  EXPECT_EQ(field(d, "ChunkType")->value_text, "\"F\" final");
  EXPECT_EQ(field(d, "ReceiveBufferSize")->value_text, "65536 bytes");
  EXPECT_EQ(field(d, "MaxMessageSize")->value_text, "0 (no limit)");
  EXPECT_EQ(field(d, "MaxChunkCount")->value_text, "0 (no limit)");
  EXPECT_EQ(field(d, "EndpointUrl")->value_text, "\"opc.tcp://h:4840\"");
  EXPECT_EQ(field(d, "EndpointUrl")->depth, 1u);
}

TEST(Dissector, ReadRequestFieldByField) {
  auto bytes = read_request(1);
  bytes.insert(bytes.end(), {0xEE, 0xEE, 0xEE});
  auto d = dissect_chunk(bytes, DecodeLimits{}, true);
  ASSERT_FALSE(d.error.has_value()) << d.error->text();
  EXPECT_EQ(d.service_name, "ReadRequest");
  // Bytes after a complete body are counted and raise no error.
  EXPECT_EQ(d.trailing_bytes, 3u);
  EXPECT_EQ(d.message_kind, MessageKind::Message);
  ASSERT_TRUE(std::holds_alternative<SymmetricHeader>(d.security_header));
  // Token id 9 and sequence number 1 are put in by the chunk helper, not by read_request.
  EXPECT_EQ(std::get<SymmetricHeader>(d.security_header).token_id, 9u);
  EXPECT_EQ(d.sequence_header->sequence_number, 1u);
  EXPECT_EQ(d.type_id, NodeId::numeric(0, 631));
  EXPECT_EQ(field(d, "TypeId")->value_text, "i=631 ReadRequest_Encoding_DefaultBinary");
  // Sections count from 0 for the message header, so the TypeId lies in section 3, behind the
  // security and sequence headers.
  EXPECT_EQ(field(d, "TypeId")->section, 3);
  EXPECT_EQ(field(d, "TimestampsToReturn")->value_text, "2 (Both)");
  const auto* nodes = field(d, "NodesToRead");
  ASSERT_NE(nodes, nullptr);
  EXPECT_EQ(nodes->type_label.view(), "ReadValueId[]");
  EXPECT_EQ(nodes->value_text, "1 item");
  EXPECT_EQ(nodes->depth, 0u);
  EXPECT_EQ(field(d, "[0]")->type_label.view(), "ReadValueId");
  EXPECT_EQ(field(d, "AttributeId")->value_text, "13 (Value)");
  // The depths run from NodesToRead at 0 over its element [0] at 1 to the element's fields at 2.
  EXPECT_EQ(field(d, "AttributeId")->depth, 2u);
  EXPECT_EQ(field(d, "RequestHeader")->type_label.view(), "RequestHeader");
  EXPECT_EQ(field(d, "AdditionalHeader")->value_text, "null (TypeId i=0, no body)");

  // Passing false as the last argument leaves out the display fields, while values, names and the
  // trailing count must come out the same.
  auto quiet = dissect_chunk(bytes, DecodeLimits{}, false);
  EXPECT_TRUE(quiet.fields.empty());
  EXPECT_EQ(quiet.service_name, d.service_name);
  EXPECT_EQ(quiet.body, d.body);
  EXPECT_EQ(quiet.type_id, d.type_id);
  EXPECT_EQ(quiet.trailing_bytes, 3u);
  const auto& body = **d.body->get_if<WireValue::Structure>();
  ASSERT_NE(find_field(body, "MaxAge"), nullptr);
  // The decoded value stays the plain Int32 2; the name `Both` belongs to the display text alone.
  EXPECT_EQ(*find_field(body, "TimestampsToReturn"), WireValue::make<WireValue::Int32>(2));
}

TEST(Dissector, ArrayLengths) {
  auto null_nodes = dissect_chunk(read_request(-1), DecodeLimits{}, true);
  ASSERT_FALSE(null_nodes.error.has_value());
  const auto* nodes = field(null_nodes, "NodesToRead");
  EXPECT_EQ(nodes->value_text, "null");
  EXPECT_EQ(field(null_nodes, "length")->value_text, "-1 (null)");
  EXPECT_EQ(field(null_nodes, "length")->depth, nodes->depth + 1);
  // Using the pointer from a temporary result works here because the temporary lives to the end of
  // the full expression; storing the pointer would leave it dangling.
  EXPECT_EQ(field(dissect_chunk(read_request(0), DecodeLimits{}, true), "NodesToRead")->value_text, "0 items");
  // Values without a name, 7 here and attribute 28 below, are shown with `(?)` and do not fail the
  // decode.
  EXPECT_EQ(field(dissect_chunk(read_request(1, 0, 7), DecodeLimits{}, true), "TimestampsToReturn")->value_text, "7 (?)");
  EXPECT_EQ(field(dissect_chunk(read_request(1, 28), DecodeLimits{}, true), "AttributeId")->value_text, "28 (?)");

  auto big = read_request(300000);
  big.resize(1000, 0);
  auto d = dissect_chunk(big, DecodeLimits{}, true);
  ASSERT_TRUE(d.error.has_value());
  // A request with 0 nodes ends right after the array length, so its size is the offset at which
  // the elements would start and where the error is placed.
  std::size_t after_length = read_request(0).size();
  EXPECT_EQ(d.error->text(), fmt::format("NodesToRead at byte {}: array of 300000 elements cannot fit in the {} "
                                          "remaining bytes", after_length, 1000 - after_length));
  EXPECT_EQ(d.trailing_bytes, 0u);
  // The group left open by the error is closed at the failure point.
  EXPECT_EQ(field(d, "NodesToRead")->end, after_length);

  auto huge = read_request(1000001);
  huge.resize(20'000'000, 0);
  // Twenty million bytes are present, so the refusal comes from the count, one past 1000000, and
  // not from a short input.
  EXPECT_EQ(dissect_chunk(huge, DecodeLimits{}, false).error->kind.text(), "array length 1000001 exceeds the limit of 1000000");
}

TEST(Dissector, SecurityAndChunkTypes) {
  Bytes opn;
  opn.raw("OPNF").u32(0).u32(0).str("http://opcfoundation.org/UA/SecurityPolicy#Basic256Sha256").str("cert").i32(-1);
  // Sequence number 51 and request id 1 are followed by 40 filler bytes. Under the Basic256Sha256
  // policy these become one Body field up to the end of the chunk, with no TypeId read and nothing
  // counted as trailing.
  opn.u32(51).u32(1).fill(40, 0xAA);
  auto d = dissect_chunk(opn, DecodeLimits{}, true);
  ASSERT_FALSE(d.error.has_value()) << d.error->text();
  EXPECT_EQ(field(d, "Security header")->value_text, "asymmetric");
  EXPECT_EQ(field(d, "SecurityPolicyUri")->value_text, "\"http://opcfoundation.org/UA/SecurityPolicy#Basic256Sha256\"");
  EXPECT_EQ(field(d, "SenderCertificate")->value_text, "4 bytes");
  EXPECT_EQ(field(d, "ReceiverCertificateThumbprint")->value_text, "null (-1)");
  EXPECT_EQ(field(d, "Body")->value_text, "encrypted, not decoded");
  EXPECT_EQ(field(d, "Body")->end, opn.size());
  EXPECT_EQ(field(d, "TypeId"), nullptr);
  EXPECT_EQ(d.trailing_bytes, 0u);
  EXPECT_EQ(std::get<AsymmetricHeader>(d.security_header).sender_certificate, (ByteString{'c', 'e', 'r', 't'}));

  auto intermediate = dissect_chunk(chunk("MSG", 'C', Bytes().fill(10).b), DecodeLimits{}, true);
  EXPECT_EQ(field(intermediate, "Body")->value_text, "intermediate chunk, not reassembled");
  auto abort = dissect_chunk(chunk("MSG", 'A', Bytes().u32(0x80340000).str("gone").b), DecodeLimits{}, true);
  ASSERT_FALSE(abort.error.has_value());
  EXPECT_EQ(abort.service_name, "Error");
  // Two fields are called Error here; index 1 picks the second, which holds the status code.
  EXPECT_EQ(field(abort, "Error", 1)->value_text, "0x80340000 Bad_NodeIdUnknown");

  auto unknown = dissect_chunk(chunk("MSG", 'F', Bytes().u8(1).u8(1).u16(631).b), DecodeLimits{}, true);
  ASSERT_TRUE(unknown.error.has_value());
  // Position 28 lies behind the TypeId: 8 bytes each for message, security and sequence header,
  // then 4 for the TypeId. The id 631 is known in namespace 0 only, and the TypeId remains
  // available in the result.
  EXPECT_EQ(unknown.error->text(), "TypeId at byte 28: TypeId ns=1;i=631 is not a service this decoder knows");
  EXPECT_EQ(field(unknown, "TypeId")->value_text, "ns=1;i=631 (not a service this decoder knows)");
  EXPECT_EQ(unknown.type_id, NodeId::numeric(1, 631));
}

}  // namespace
}  // namespace opc

namespace opc {
namespace {

TEST(Dissector, HundredThousandNestedVariantsStopAtTheLimit) {
  auto text = korv_test::read_file(std::string(KORVEL_SOURCE_DIR) + "/opc-core/fuzz/corpus/chunk/nested-variants-100000.bin");
  std::vector<std::uint8_t> bytes(text.begin(), text.end());
  auto d = dissect_chunk(bytes, DecodeLimits{}, true);
  ASSERT_TRUE(d.error.has_value());
  EXPECT_EQ(d.error->kind.text(), "nesting is deeper than the limit of 32");
  // The nested Variants add nothing to the path, so it ends at the outermost argument. The service
  // name is kept even though the body fails.
  EXPECT_EQ(d.error->path, "MethodsToCall[0].InputArguments[0]");
  EXPECT_EQ(d.service_name, "CallRequest");
}

}  // namespace
}  // namespace opc

namespace opc {
namespace {

// Every service message of the standard's table is named by its TypeId, whether or not its
// body has a field table here; the four transport messages by their type.
TEST(Dissector, EveryServiceAndTransportMessageIsNamed) {
  // Without this an empty table would skip the loop and let the test pass with nothing checked.
  ASSERT_FALSE(service_name_table().empty());
  for (const ServiceName& row : service_name_table()) {
    // The body holds nothing but a four-byte TypeId, whose id field is 16 bits wide; hence the
    // cast.
    auto d = dissect_chunk(chunk("MSG", 'F', Bytes().u8(1).u8(0).u16(static_cast<std::uint16_t>(row.encoding_id)).b),
                           DecodeLimits{}, true);
    EXPECT_EQ(d.service_name, std::optional<std::string_view>(row.name)) << "i=" << row.encoding_id;
    // An error is allowed, because the service's own fields are absent; it just must not be the
    // one for an unknown service.
    if (d.error) {
      EXPECT_EQ(d.error->text().find("is not a service"), std::string::npos) << d.error->text();
    }
    EXPECT_EQ(service_name_of(row.encoding_id), std::optional<std::string_view>(row.name));
  }
  auto transfer = dissect_chunk(chunk("MSG", 'F', Bytes().u8(1).u8(0).u16(841).b), DecodeLimits{}, true);
  EXPECT_EQ(field(transfer, "TypeId")->value_text, "i=841 TransferSubscriptionsRequest_Encoding_DefaultBinary");
  EXPECT_EQ(service_name_of(842), std::nullopt);

  struct Transport {
    const char* type;
    std::string_view name;
  };
  for (const Transport& t : {Transport{"HEL", "Hello"}, Transport{"ACK", "Acknowledge"}, Transport{"ERR", "Error"},
                             Transport{"RHE", "ReverseHello"}}) {
    // Eight bytes are a header without a body, so the name has to come from the message type
    // alone, before the body is read.
    auto d = dissect_chunk(Bytes().raw(std::string(t.type) + "F").u32(8).b, DecodeLimits{}, true);
    EXPECT_EQ(d.service_name, std::optional<std::string_view>(t.name)) << t.type;
    EXPECT_EQ(transport_message_name(t.type), std::optional<std::string_view>(t.name));
  }
  // MSG is not a transport message; its service name comes from the TypeId in the body.
  EXPECT_EQ(transport_message_name("MSG"), std::nullopt);
}

}  // namespace
}  // namespace opc
