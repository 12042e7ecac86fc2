/*
 * Checks how the chunks of one message become a single message: one set of headers, the bodies in
 * sequence order, and a size field rewritten for the whole. Chunks come from the shared builder,
 * which puts 24 bytes of headers before the body. The refusals are compared by their full text.
 */
#include <gtest/gtest.h>

#include "opc/codec/reassembly.hpp"
#include "test_bytes.hpp"

namespace opc {
namespace {

using opc_test::Bytes;
using opc_test::chunk;
using Chunks = std::vector<std::vector<std::uint8_t>>;

// The message size is the little-endian word at offset 4, after the three type letters and the
// chunk type.
std::uint32_t size_of(const std::vector<std::uint8_t>& c) {
  return std::uint32_t{c[4]} | (std::uint32_t{c[5]} << 8) | (std::uint32_t{c[6]} << 16) | (std::uint32_t{c[7]} << 24);
}

TEST(Reassembly, JoinsInSequenceOrder) {
  // Bodies of 76, 36 and 16 bytes behind one 24-byte header give 152. The fill values 1, 2 and 3
  // mark where each body lands: at 24, at 100, and up to the last byte, 151.
  Chunks parts{chunk("MSG", 'C', Bytes().fill(76, 1).b, 10), chunk("MSG", 'C', Bytes().fill(36, 2).b, 11),
               chunk("MSG", 'F', Bytes().fill(16, 3).b, 12)};
  ASSERT_EQ(parts[0].size(), 100u);
  auto joined = reassemble_chunks(parts);
  ASSERT_TRUE(joined.has_value());
  EXPECT_EQ(joined->size(), 152u);
  EXPECT_EQ(size_of(*joined), 152u);
  EXPECT_EQ((*joined)[3], 'F');
  EXPECT_EQ((*joined)[24], 1);
  EXPECT_EQ((*joined)[24 + 76], 2);
  EXPECT_EQ((*joined)[151], 3);

  // Sequence numbers wrap: 4294967295 comes before 0 whichever is given first.
  Chunks wrap{chunk("MSG", 'C', Bytes().fill(1, 0xA).b, 4294967295u), chunk("MSG", 'F', Bytes().fill(1, 0xB).b, 0)};
  auto w1 = reassemble_chunks(wrap);
  ASSERT_TRUE(w1.has_value());
  EXPECT_EQ((*w1)[24], 0xA);
  Chunks wrap2{chunk("MSG", 'F', Bytes().fill(1, 0xB).b, 0), chunk("MSG", 'C', Bytes().fill(1, 0xA).b, 4294967295u)};
  auto w2 = reassemble_chunks(wrap2);
  ASSERT_TRUE(w2.has_value());
  EXPECT_EQ((*w2)[24], 0xA);
  EXPECT_EQ((*w2)[25], 0xB);

  // An abort chunk replaces the message: the result is that chunk unchanged, and the body bytes
  // gathered before it are dropped.
  Chunks aborted{chunk("MSG", 'C', Bytes().fill(4).b, 1), chunk("MSG", 'A', Bytes().fill(8, 7).b, 2)};
  EXPECT_EQ(*reassemble_chunks(aborted), aborted[1]);
}

TEST(Reassembly, Refusals) {
  auto opn = chunk("OPN", 'F', Bytes().fill(4).b);
  // A single OPN chunk is already a whole message and comes back as it is; two of them are
  // refused.
  EXPECT_EQ(*reassemble_chunks(Chunks{opn}), opn);
  EXPECT_EQ(reassemble_chunks(Chunks{}).error().text(), "no chunk to join");
  EXPECT_EQ(reassemble_chunks(Chunks{opn, opn}).error().text(),
            "only MSG and CLO messages are joined; an OpenSecureChannel is one chunk");
  // Chunk numbers in the texts count from 0, so chunk 1 is the second one.
  Chunks short_one{chunk("MSG", 'C', {}, 1), std::vector<std::uint8_t>(20, 0)};
  EXPECT_EQ(reassemble_chunks(short_one).error().text(), "chunk 1 is 20 bytes, shorter than its 24 bytes of headers");
  // The final chunk has the lower sequence number, so after ordering the message ends with the
  // intermediate one.
  Chunks open_end{chunk("MSG", 'F', {}, 1), chunk("MSG", 'C', {}, 2)};
  EXPECT_EQ(reassemble_chunks(open_end).error().text(), "the message ends with Intermediate, not a final chunk");
  Chunks odd_end{chunk("CLO", 'C', {}, 1), chunk("MSG", 'X', {}, 2)};
  EXPECT_EQ(reassemble_chunks(odd_end).error().text(), "the message ends with Other(88), not a final chunk");
}

}  // namespace
}  // namespace opc
