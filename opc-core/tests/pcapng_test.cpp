/*
 * Checks the trace file format from both sides: single blocks are compared byte by byte with the
 * pcapng layout, and whole files, written by our code or built by hand, are read back. A file is a
 * section header, an interface description and then packet blocks, each packet holding a 24-byte
 * trace header followed by the chunk. Damage to the block structure ends the reading with an error
 * but keeps the packets already read, while a bad trace header costs just that packet.
 */
#include <gtest/gtest.h>

#include <fmt/format.h>

#include "opc/recording/pcapng.hpp"
#include "test_bytes.hpp"

namespace opc {
namespace {

using B = std::vector<std::uint8_t>;

// Reads four bytes as a little-endian number, the order our writer uses; the caller must keep at +
// 3 inside the vector.
std::uint32_t le32(const B& b, std::size_t at) {
  return std::uint32_t{b[at]} | (std::uint32_t{b[at + 1]} << 8) | (std::uint32_t{b[at + 2]} << 16) | (std::uint32_t{b[at + 3]} << 24);
}

// Sets token id and wire size, so both presence flags are on, and gives each field a different
// number so that swapped fields show. The wire size differs from the chunk's own length, so
// neither can stand in for the other.
TraceCapture capture(std::size_t n) {
  TraceCapture c;
  c.chunk.assign(n, 0x5A);
  c.secure_channel_id = 7;
  c.token_id = 9;
  c.sequence_number = 11;
  c.request_id = 13;
  c.wire_size = n + 40;
  return c;
}

TEST(TraceFile, BlockLayout) {
  // The smallest packet block: 28 bytes of fixed fields, the 24-byte trace header with no chunk
  // after it, and the repeated 4-byte block length make 56.
  auto empty = pcapng_chunk_block(TraceCapture{}, 0);
  EXPECT_EQ(empty.size(), 56u);
  EXPECT_EQ(le32(empty, 20), 24u);
  // 24 + 57 = 81 bytes of data are padded to 84, and 28 + 84 + 4 = 116. The captured and original
  // lengths at offsets 20 and 24 stay at the unpadded 81, which is how a reader knows where the
  // data ends.
  auto b57 = pcapng_chunk_block(capture(57), 0);
  EXPECT_EQ(b57.size(), 116u);
  EXPECT_EQ(le32(b57, 4), 116u);
  EXPECT_EQ(le32(b57, 20), 81u);
  EXPECT_EQ(le32(b57, 24), 81u);
  // The data starts at offset 28, so the padding takes up bytes 81 to 83 after it; the first and
  // last of them are checked.
  EXPECT_EQ(b57[28 + 81], 0);
  EXPECT_EQ(b57[28 + 83], 0);
  EXPECT_EQ(b57[28 + 1], 0x06);  // token id and wire size present, sent

  TraceCapture opn;
  opn.direction = korv::PacketDirection::received;
  auto received = pcapng_chunk_block(opn, 0);
  // Without a token id and wire size just the direction bit remains, and the token field at header
  // offset 8 is written as zero.
  EXPECT_EQ(received[28 + 1], 0x01);
  EXPECT_EQ(le32(received, 28 + 8), 0u);
  TraceCapture huge = capture(1);
  // One more than a 32-bit field can hold: the writer then clears the wire size flag and leaves
  // the field zero instead of storing the low half, which would read as a real size of 0.
  huge.wire_size = 1ull << 32;
  auto no_size = pcapng_chunk_block(huge, 0);
  EXPECT_EQ(no_size[28 + 1], 0x02);
  EXPECT_EQ(le32(no_size, 28 + 20), 0u);

  // 116444736000000000 is 1970-01-01 in 100 ns ticks since 1601. 15 ticks are 1.5 microseconds and
  // are cut to 1; a time before 1970 becomes 0 instead of wrapping around.
  EXPECT_EQ(file_time_to_unix_us(116444736000000000ull + 15), 1u);
  EXPECT_EQ(file_time_to_unix_us(1000), 0u);
  EXPECT_EQ(unix_us_to_file_time(1), 116444736000000010ull);

  auto header = pcapng_trace_header("Korvel 0.2.0");
  // Section header: 28 bytes + the 12-byte application option (4 + 12 padded) + end of options.
  EXPECT_EQ(le32(header, 0), 0x0A0D0D0Au);
  std::uint32_t shb = le32(header, 4);
  EXPECT_EQ(shb, 28u + 16u + 4u);
  // The interface description, block type 1, must directly follow the section header; its link
  // type comes after the type and length words, at offset 8.
  EXPECT_EQ(le32(header, shb), 1u);
  EXPECT_EQ(header[shb + 8], 147);
}

// The header's direction bit is the file's; the other flags beside it never change the reading.
TEST(TraceFile, DirectionBitBothWays) {
  struct Case {
    korv::PacketDirection direction;
    std::uint8_t bit;
  };
  for (const Case c : {Case{korv::PacketDirection::sent, 0}, Case{korv::PacketDirection::received, 1}}) {
    SCOPED_TRACE(c.bit);
    EXPECT_EQ(trace_direction_bit(c.direction), c.bit);
    // Covers each mix of the two presence flags, and 0xF8 for the five upper bits, so the reader
    // has to mask bit 0 and not compare the whole byte.
    for (std::uint8_t others : {0x00, 0x02, 0x04, 0x06, 0xF8})
      EXPECT_EQ(trace_direction_of(static_cast<std::uint8_t>(others | c.bit)), c.direction) << int(others);
    TraceCapture written = capture(4);
    written.direction = c.direction;
    auto file = pcapng_trace_header("Korvel test");
    const auto block = pcapng_chunk_block(written, 0);
    file.insert(file.end(), block.begin(), block.end());
    const auto read = read_pcapng_trace(file);
    ASSERT_FALSE(read.error) << *read.error;
    ASSERT_EQ(read.packets.size(), 1u);
    EXPECT_EQ(read.packets[0].capture.direction, c.direction);
    EXPECT_EQ(block[28 + 1] & 1, c.bit);
  }
}

TEST(TraceFile, ReadsBackWhatWasWritten) {
  auto file = pcapng_trace_header("Korvel 0.2.0");
  // With the 24-byte header these give 24, 29 and 81 bytes of data, so padding of none and of
  // three bytes is read back. Adding n to the time makes the three timestamps differ.
  for (std::size_t n : {0, 5, 57}) {
    auto block = pcapng_chunk_block(capture(n), 1'700'000'000'000'000ull + n);
    file.insert(file.end(), block.begin(), block.end());
  }
  auto r = read_pcapng_trace(file);
  ASSERT_FALSE(r.error.has_value()) << *r.error;
  ASSERT_EQ(r.packets.size(), 3u);
  EXPECT_EQ(r.packets[2].capture, capture(57));
  EXPECT_EQ(r.packets[1].timestamp_us, 1'700'000'000'000'005ull);
  EXPECT_EQ(r.packets[1].file_time, unix_us_to_file_time(1'700'000'000'000'005ull));

  auto cut = file;
  // Cuts into the last block, which is 116 bytes for a 57-byte chunk; that is why the error names
  // file.size() - 116 and the two earlier packets survive.
  cut.resize(cut.size() - 3);
  auto rc = read_pcapng_trace(cut);
  EXPECT_EQ(rc.packets.size(), 2u);
  EXPECT_EQ(*rc.error, fmt::format("the file ends inside the block at byte {}", file.size() - 116));
  EXPECT_TRUE(rc.cut_off);
}

TEST(TraceFile, ReaderErrors) {
  using opc_test::Bytes;
  // A whole section header of 28 bytes. The section length of all ones means unspecified, so the
  // reader has to walk block by block.
  auto shb = [](std::uint32_t magic) { return Bytes().u32(0x0A0D0D0A).u32(28).u32(magic).u16(1).u16(0).u64(~0ull).u32(28); };
  auto idb = [](std::uint16_t link) { return Bytes().u32(1).u32(20).u16(link).u16(0).u32(0).u32(20); };
  // The data is padded to a multiple of four, and 32 counts the 28 bytes of fixed fields plus the
  // trailing length. The 27-byte good packet becomes 28, in a block of 60.
  auto epb = [](const B& data) {
    Bytes b;
    std::uint32_t padded = static_cast<std::uint32_t>((data.size() + 3) / 4 * 4);
    b.u32(6).u32(32 + padded).u32(0).u32(0).u32(0).u32(static_cast<std::uint32_t>(data.size())).u32(static_cast<std::uint32_t>(data.size()));
    b.bytes(data).fill(padded - data.size()).u32(32 + padded);
    return b;
  };
  B good_packet = Bytes().u8(1).fill(23).raw("MSG").b;
  // Offsets in the errors add up from the builders: the section header ends at 28, the interface
  // at 48 and one good packet at 108. 13 is no multiple of four, 28 is less than the 32 bytes a
  // packet block needs, and 33 captured bytes do not fit in a block of 32.
  struct Case {
    B file;
    std::string_view error;
    std::size_t packets;
  } cases[] = {
      {Bytes().u32(1).u32(12).u32(12).b, "not a pcapng file: no section header at byte 0", 0},
      // Fewer than 12 bytes cannot hold a first block: the file was cut off, whatever it holds.
      {{}, "the file ends inside the block at byte 0", 0},
      {Bytes().u32(1).b, "the file ends inside the block at byte 0", 0},
      {Bytes().u32(0x0A0D0D0A).u32(28).b, "the file ends inside the block at byte 0", 0},
      {shb(0xDEADBEEF).b, "byte 0: the byte-order magic 0xdeadbeef is not 0x1A2B3C4D", 0},
      {Bytes().bytes(shb(0x1A2B3C4D)).u32(6).u32(13).fill(8).b, "byte 28: a block of 13 bytes is not valid", 0},
      {Bytes().bytes(shb(0x1A2B3C4D)).bytes(idb(1)).b, "the interface has link type 1, not 147", 0},
      {Bytes().bytes(shb(0x1A2B3C4D)).bytes(idb(147)).bytes(epb(good_packet)).u32(6).u32(64).b,
       "the file ends inside the block at byte 108", 1},
      {Bytes().bytes(shb(0x1A2B3C4D)).bytes(idb(147)).u32(6).u32(28).fill(16).u32(28).b,
       "byte 48: a block of 28 bytes is not valid", 0},
      {Bytes().bytes(shb(0x1A2B3C4D)).bytes(idb(147)).u32(6).u32(32).fill(12).u32(33).u32(0).u32(32).b,
       "byte 48: a block of 32 bytes is not valid", 0},
  };
  for (const auto& c : cases) {
    auto r = read_pcapng_trace(c.file);
    ASSERT_TRUE(r.error.has_value()) << c.error;
    EXPECT_EQ(*r.error, c.error);
    EXPECT_EQ(r.packets.size(), c.packets) << c.error;
    // cut_off separates a file that merely stops early, as one still being written may, from one
    // whose content is invalid.
    EXPECT_EQ(r.cut_off, c.error.starts_with("the file ends inside")) << c.error;
  }
  // Bad chunk headers skip one packet; packets before the first interface are skipped too.
  B short_packet(20, 1);
  B v2 = good_packet;
  v2[0] = 2;
  // The packet before the interface is passed over without a note, as no link type is known for it
  // yet; the short one and the version 2 one each leave a text in skipped, in file order.
  auto file = Bytes().bytes(shb(0x1A2B3C4D)).bytes(epb(good_packet)).bytes(idb(147)).bytes(epb(short_packet)).bytes(epb(v2)).bytes(epb(good_packet));
  auto r = read_pcapng_trace(file.b);
  EXPECT_FALSE(r.error.has_value());
  EXPECT_EQ(r.packets.size(), 1u);
  EXPECT_EQ(r.skipped, (std::vector<std::string>{"20 bytes are fewer than the 24-byte header",
                                                 "header version 2 is not supported (this reader reads version 1)"}));
  // A byte-swapped section reads as well.
  Bytes be;
  // The magic is stored as 1A 2B 3C 4D, high byte first, which tells the reader to swap the block
  // fields that follow. The trace header in good_packet is zero after its version byte, so its own
  // byte order plays no part here.
  be.b = {0x0A, 0x0D, 0x0D, 0x0A, 0, 0, 0, 28, 0x1A, 0x2B, 0x3C, 0x4D, 0, 1, 0, 0};
  be.fill(8, 0xFF).u8(0).u8(0).u8(0).u8(28);
  be.b.insert(be.b.end(), {0, 0, 0, 1, 0, 0, 0, 20, 0, 147, 0, 0, 0, 0, 0, 0, 0, 0, 0, 20});
  be.b.insert(be.b.end(), {0, 0, 0, 6, 0, 0, 0, 60, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 2, 0, 0, 0, 27, 0, 0, 0, 27});
  be.bytes(good_packet).u8(0).b.insert(be.b.end(), {0, 0, 0, 60});
  auto rb = read_pcapng_trace(be.b);
  ASSERT_FALSE(rb.error.has_value()) << *rb.error;
  ASSERT_EQ(rb.packets.size(), 1u);
  EXPECT_EQ(rb.packets[0].timestamp_us, 2u);
  EXPECT_EQ(rb.packets[0].capture.chunk, (B{'M', 'S', 'G'}));
}

}  // namespace
}  // namespace opc
