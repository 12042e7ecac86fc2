// The chunk layer: headers, splitting within the limits, reassembly and its limits, and the
// sequence numbers around their wrap.
#include <gtest/gtest.h>

#include "transport/chunks.hpp"

namespace ua {
namespace {

// Checks the chunk layer on plain byte vectors, with no socket involved. Headers are parsed
// against a receive buffer, a body is split into numbered chunks and parsed back, and chunks are
// put together again by request id within limits. The assembler and the sequence objects keep
// state between calls, so the order of the expectations in those tests matters. Errors are
// compared by their whole text, figures included.
TEST(ChunkHeader, UnknownTypesAndOversizedChunksAreRefused) {
  struct Case {
    std::vector<std::uint8_t> header;
    std::string message;
  };
  const Case cases[] = {
      {{'X', 'Y', 'Z', 'F', 8, 0, 0, 0}, "Bad_TcpMessageTypeInvalid: `XYZ` is not a UA TCP message type"},
      {{'M', 'S', 'G', 'F', 0x28, 0x23, 0, 0}, "Bad_TcpMessageTooLarge: a chunk of 9000 bytes exceeds the receive buffer of 8192 bytes"},
      {{'H', 'E', 'L', 'C', 32, 0, 0, 0}, "Bad_TcpMessageTypeInvalid: `HELC` is not a UA TCP message type"},
      {{'M', 'S', 'G'}, "Bad_TcpMessageTypeInvalid: a chunk of 3 bytes is shorter than its headers"},
  };
  for (const auto& c : cases) {
    auto h = parse_chunk_header(c.header, 8192);
    ASSERT_FALSE(h);
    EXPECT_EQ(h.error().message(), c.message);
  }
  // 0x2000 is 8192, exactly the receive buffer, so the limit is inclusive. Only the header is
  // given; the body need not be there for it to be judged.
  auto ok = parse_chunk_header(std::vector<std::uint8_t>{'M', 'S', 'G', 'C', 0, 0x20, 0, 0}, 8192);
  ASSERT_TRUE(ok);
  EXPECT_EQ(ok->chunk_type, 'C');
  EXPECT_EQ(ok->size, 8192u);
  // A secured chunk cut off before its message header is an error, not a read past its end.
  auto cut = parse_secure_chunk(std::vector<std::uint8_t>{'O'});
  ASSERT_FALSE(cut);
  EXPECT_EQ(cut.error().message(), "Bad_DecodingError: the chunk cannot be decoded: it is 1 bytes, shorter than a message header");
}

TEST(ChunkWriter, SplitsWithinThePeersBufferAndChecksItsLimits) {
  auto policy = make_policy_none();
  SequenceCounter seq(10);
  std::vector<std::uint8_t> body(20000, 7);
  // The receive buffer, then the largest message, then the most chunks; 0 turns either of the last
  // two off.
  ChunkLimits limits{8192, 0, 0};
  auto chunks = write_chunks({MessageType::Message, 5, 6, 99}, body, limits, *policy, seq);
  ASSERT_TRUE(chunks);
  // Each chunk of 8192 bytes has 24 bytes of headers and room for 8168 of body. Two full ones take
  // 16336 of the 20000 bytes, and the third takes the remaining 3664.
  ASSERT_EQ(chunks->size(), 3u);
  std::size_t total = 0;
  for (std::size_t i = 0; i < chunks->size(); ++i) {
    const auto& c = (*chunks)[i];
    EXPECT_LE(c.bytes.size(), 8192u);
    EXPECT_EQ(c.chunk_type, i == 2 ? 'F' : 'C');
    EXPECT_EQ(c.sequence_number, 10 + i);
    auto parsed = parse_secure_chunk(c.bytes);
    ASSERT_TRUE(parsed);
    EXPECT_EQ(parsed->channel_id, 5u);
    EXPECT_EQ(parsed->token_id, 6u);
    EXPECT_EQ(parsed->request_id, 99u);
    total += parsed->body_end - parsed->body_start;
  }
  // The bodies add up to the input, so the split neither loses nor repeats a byte.
  EXPECT_EQ(total, body.size());
  limits.max_chunk_count = 2;
  auto refused = write_chunks({MessageType::Message, 5, 6, 99}, body, limits, *policy, seq);
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().message(), "Bad_EncodingLimitsExceeded: the message has more than 2 chunks");
  // Assigning the whole struct also sets the chunk limit back to 0; left at 2, it could be the
  // check that refuses this message.
  limits = {8192, 10000, 0};
  refused = write_chunks({MessageType::Message, 5, 6, 99}, body, limits, *policy, seq);
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().message(), "Bad_TcpMessageTooLarge: the message of 20000 bytes exceeds the limit of 10000 bytes");
}

TEST(ChunkAssembler, CollectsByRequestIdAndRefusesBeforeStoring) {
  // At most 1000 bytes and 3 chunks for a message.
  ChunkAssembler a({1000, 3});
  std::vector<std::uint8_t> part(400, 1);
  EXPECT_EQ(a.add(1, 'C', part).outcome, ChunkAssembler::Outcome::Partial);
  // Request 2 completes while request 1 is still half collected, so chunks of different requests
  // may interleave.
  EXPECT_EQ(a.add(2, 'F', part).outcome, ChunkAssembler::Outcome::Complete);
  auto done = a.add(1, 'F', part);
  ASSERT_EQ(done.outcome, ChunkAssembler::Outcome::Complete);
  EXPECT_EQ(done.message.size(), 800u);
  EXPECT_EQ(a.held_bytes(), 0u);

  EXPECT_EQ(a.add(3, 'C', part).outcome, ChunkAssembler::Outcome::Partial);
  EXPECT_EQ(a.add(3, 'C', part).outcome, ChunkAssembler::Outcome::Partial);
  // 800 bytes are held and this chunk would make 1200. It is refused before being stored, and the
  // 800 are released with it.
  auto over = a.add(3, 'C', part);
  ASSERT_EQ(over.outcome, ChunkAssembler::Outcome::Refused);
  EXPECT_EQ(over.error.message(), "Bad_TcpMessageTooLarge: the message of 1200 bytes exceeds the limit of 1000 bytes");
  EXPECT_EQ(a.held_bytes(), 0u);
  // The id stays marked after the refusal, so the rest of that message is ignored up to and
  // including its final chunk. The final chunk clears the mark.
  EXPECT_EQ(a.add(3, 'C', part).outcome, ChunkAssembler::Outcome::Ignored);
  EXPECT_EQ(a.add(3, 'F', part).outcome, ChunkAssembler::Outcome::Ignored);
  EXPECT_EQ(a.add(3, 'F', part).outcome, ChunkAssembler::Outcome::Complete);  // a new message

  std::vector<std::uint8_t> small(10, 1);
  for (int i = 0; i < 3; ++i) EXPECT_EQ(a.add(4, 'C', small).outcome, ChunkAssembler::Outcome::Partial);
  // Only 40 bytes in all, far below 1000, so it is the count that refuses the fourth chunk.
  auto many = a.add(4, 'C', small);
  ASSERT_EQ(many.outcome, ChunkAssembler::Outcome::Refused);
  EXPECT_EQ(many.error.message(), "Bad_EncodingLimitsExceeded: the message has more than 3 chunks");

  // An abort body is a little-endian status, 0x80B90000, followed by a string: its length, 3, and
  // the text "big".
  std::vector<std::uint8_t> abort_body = {0x00, 0x00, 0xB9, 0x80, 3, 0, 0, 0, 'b', 'i', 'g'};
  EXPECT_EQ(a.add(5, 'C', part).outcome, ChunkAssembler::Outcome::Partial);
  auto aborted = a.add(5, 'A', abort_body);
  ASSERT_EQ(aborted.outcome, ChunkAssembler::Outcome::Aborted);
  EXPECT_EQ(aborted.error.message(), "Bad_ResponseTooLarge: the server aborted the response: big");
}

TEST(SequenceNumbers, RollOverBelow1024AfterTheThreshold) {
  SequenceCounter c(4'294'966'270u);
  EXPECT_EQ(c.take(), 4'294'966'270u);
  EXPECT_EQ(c.take(), 4'294'966'271u);
  // 4,294,966,271 is the last number before the wrap, well short of the 32-bit maximum, and the
  // counter then restarts at 1.
  EXPECT_EQ(c.take(), 1u);
  EXPECT_EQ(c.take(), 2u);

  SequenceCheck check;
  EXPECT_TRUE(check.accept(4'294'966'270u));
  EXPECT_TRUE(check.accept(4'294'966'271u));
  // After the threshold the checker takes a low number other than 1 as a wrap too. From there on
  // each number must be one more than the last, so 8 after 6 is refused.
  EXPECT_TRUE(check.accept(5u));
  EXPECT_TRUE(check.accept(6u));
  EXPECT_FALSE(check.accept(8u));
  SequenceCheck early;
  EXPECT_TRUE(early.accept(100));
  EXPECT_FALSE(early.accept(1));  // no wrap before the threshold
  EXPECT_FALSE(early.accept(100));
  // The two refused numbers did not move the checker: it still expects the one after 100.
  EXPECT_TRUE(early.accept(101));
}

TEST(RequestCounters, WrapAndSkipZero) {
  std::uint32_t counter = 0xFFFFFFFEu;
  // The counter is advanced first and then returned, so its starting value is not handed out. The
  // step that would give 0 gives 1.
  EXPECT_EQ(next_nonzero(counter), 0xFFFFFFFFu);
  EXPECT_EQ(next_nonzero(counter), 1u);
  EXPECT_EQ(next_nonzero(counter), 2u);
}

}  // namespace
}  // namespace ua
