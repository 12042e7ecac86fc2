// Pasted hex cut into chunks, joined into messages and dissected, with the texts of what went
// wrong; and the built-in sample the decoder page starts with.
#include <gtest/gtest.h>

#include <fmt/format.h>

#include "opc/codec/paste_decode.hpp"

namespace opc {
namespace {

// A chunk: the three type letters, the chunk type, the size and `body` bytes after 8 header
// bytes; with a RequestId at offset 20 when the body is long enough.
std::string chunk_hex(std::string_view type, char chunk, std::size_t body, std::uint32_t request_id = 7,
                      std::optional<std::uint32_t> declared = std::nullopt) {
  std::vector<std::uint8_t> b(8 + body, 0);
  b[0] = type[0], b[1] = type[1], b[2] = type[2], b[3] = static_cast<std::uint8_t>(chunk);
  const std::uint32_t size = declared.value_or(static_cast<std::uint32_t>(b.size()));
  for (int i = 0; i < 4; ++i) b[4 + i] = static_cast<std::uint8_t>(size >> (8 * i));
  if (b.size() >= 24) {
    for (int i = 0; i < 4; ++i) b[20 + i] = static_cast<std::uint8_t>(request_id >> (8 * i));
  }
  std::string out;
  for (std::uint8_t x : b) out += fmt::format("{:02X} ", x);
  return out;
}

const std::vector<DecodedMessage>& messages(const DecoderState& s) {
  return std::get<std::vector<DecodedMessage>>(s.outcome);
}

TEST(PasteDecode, BuiltInSampleIsOnePublishResponseWithThreeValues) {
  EXPECT_EQ(builtin_decoder_sample().size(), 578u);
  DecoderState s;
  paste_decode(s, std::string(builtin_decoder_sample()), 0);
  ASSERT_EQ(messages(s).size(), 1u);
  const DecodedMessage& m = messages(s)[0];
  EXPECT_EQ(m.bytes.size(), 193u);
  EXPECT_EQ(m.chunks, 1u);
  EXPECT_EQ(m.first_size, 193u);
  EXPECT_FALSE(m.size_mismatch);
  EXPECT_FALSE(m.join_error) << *m.join_error;
  EXPECT_FALSE(m.decode_error) << *m.decode_error;
  EXPECT_EQ(m.dissected.service_name, std::optional<std::string_view>("PublishResponse"));
  ASSERT_TRUE(m.dissected.sequence_header.has_value());
  EXPECT_EQ(m.dissected.sequence_header->request_id, 6119u);
  int client_handles = 0;
  for (const DissectedField& f : m.dissected.fields) {
    if (f.name.view() == "ClientHandle") ++client_handles;
  }
  EXPECT_EQ(client_handles, 3);
  EXPECT_EQ(s.sample, 0);
  EXPECT_EQ(s.generation, 1u);
}

TEST(PasteDecode, CuttingAndJoining) {
  DecoderState s;
  paste_decode(s, chunk_hex("HEL", 'F', 24) + chunk_hex("ACK", 'F', 20), pasted_sample);
  ASSERT_EQ(messages(s).size(), 2u);
  EXPECT_EQ(messages(s)[0].chunks, 1u);
  EXPECT_EQ(messages(s)[1].bytes.size(), 28u);

  paste_decode(s, chunk_hex("MSG", 'C', 40, 9) + chunk_hex("MSG", 'F', 40, 9), pasted_sample);
  ASSERT_EQ(messages(s).size(), 1u);
  EXPECT_EQ(messages(s)[0].chunks, 2u);
  EXPECT_EQ(messages(s)[0].chunk_bytes, 96u);
  EXPECT_FALSE(messages(s)[0].join_error);
  EXPECT_FALSE(messages(s)[0].incomplete);

  paste_decode(s, chunk_hex("OPN", 'F', 40) + chunk_hex("MSG", 'C', 40) + chunk_hex("MSG", 'F', 40), pasted_sample);
  ASSERT_EQ(messages(s).size(), 2u);
  EXPECT_EQ(messages(s)[1].chunks, 2u);

  // Bytes that start no chunk stay with the last piece, whose size then differs.
  paste_decode(s, chunk_hex("HEL", 'F', 24) + "01 02 03 04", pasted_sample);
  ASSERT_EQ(messages(s).size(), 1u);
  ASSERT_TRUE(messages(s)[0].size_mismatch.has_value());
  EXPECT_EQ(*messages(s)[0].size_mismatch, (SizeMismatch{0, 32, 36}));
  EXPECT_EQ(s.generation, 4u);
}

TEST(PasteDecode, TextsOfWhatWentWrong) {
  DecoderState s;
  paste_decode(s, "", pasted_sample);
  EXPECT_TRUE(std::holds_alternative<EmptyPaste>(s.outcome));
  EXPECT_EQ(s.generation, 1u);
  paste_decode(s, "4D 5", pasted_sample);
  ASSERT_TRUE(std::holds_alternative<HexError>(s.outcome));
  EXPECT_EQ(s.text, "4D 5");
  EXPECT_EQ(s.sample, pasted_sample);

  // Two intermediate chunks of one request and nothing after them.
  paste_decode(s, chunk_hex("MSG", 'C', 40) + chunk_hex("MSG", 'C', 40), pasted_sample);
  ASSERT_EQ(messages(s).size(), 1u);
  EXPECT_TRUE(messages(s)[0].incomplete);
  EXPECT_EQ(messages(s)[0].chunks, 2u);
  EXPECT_EQ(messages(s)[0].join_error, "the message ends with Intermediate, not a final chunk");
  EXPECT_EQ(messages(s)[0].bytes.size(), 48u);

  // The sample cut short: one piece to the end, dissected until the bytes run out.
  paste_decode(s, std::string(builtin_decoder_sample().substr(0, 3 * 100)), pasted_sample);
  ASSERT_EQ(messages(s).size(), 1u);
  const DecodedMessage& cut = messages(s)[0];
  EXPECT_EQ(cut.size_mismatch, (SizeMismatch{0, 193, 100}));
  ASSERT_TRUE(cut.decode_error.has_value());
  EXPECT_TRUE(cut.decode_error->starts_with("message ends at byte 100, ")) << *cut.decode_error;
}

}  // namespace
}  // namespace opc
