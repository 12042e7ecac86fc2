// trace.pcapng files we write, read by capinfos and tshark, and a file text2pcap made, read by us.
#include <gtest/gtest.h>

#include <fmt/format.h>

#include "korv_test/process.hpp"
#include "korv_test/temp_dir.hpp"
#include "opc/recording/pcapng.hpp"

namespace opc {
namespace {

// The test helpers write and read files as strings, while the trace code works on byte vectors;
// both conversions keep zero bytes, since they copy by range and not up to a terminator.
std::string as_text(const std::vector<std::uint8_t>& b) { return std::string(b.begin(), b.end()); }
std::vector<std::uint8_t> as_bytes(const std::string& s) { return {s.begin(), s.end()}; }

TEST(TracePeers, CapinfosAndTsharkReadOurTrace) {
  korv_test::TempDir dir("opc-trace");
  auto file = pcapng_trace_header("Korvel 0.2.0");
  // 28 and 100 need no padding, while 57 needs three bytes to reach a multiple of four, so a
  // reader that finds the packet after it has followed the padded block length.
  const std::size_t lengths[] = {28, 57, 100};
  // Microseconds since 1970. The second has a zero fraction and the third ends just below a full
  // second, which shows up a lost leading zero or a rounding error in the split into two words.
  const std::uint64_t times[] = {1'700'000'000'123'456ull, 1'700'000'001'000'000ull, 1'700'000'002'999'999ull};
  for (int i = 0; i < 3; ++i) {
    TraceCapture c;
    c.chunk.assign(lengths[i], static_cast<std::uint8_t>(0x41 + i));
    c.direction = i % 2 == 0 ? korv::PacketDirection::sent : korv::PacketDirection::received;
    c.token_id = 3;
    c.sequence_number = 10 + i;
    auto block = pcapng_chunk_block(c, times[i]);
    file.insert(file.end(), block.begin(), block.end());
  }
  auto path = dir / "trace.pcapng";
  korv_test::write_file(path, as_text(file));

  // USER 0 is the name capinfos gives link type 147, a number reserved for private use, so the
  // outside tools show the packets as plain data.
  auto info = korv_test::run_capture({"capinfos", "-c", "-E", path.string()});
  ASSERT_TRUE(info.status.exited && info.status.code == 0) << info.err;
  EXPECT_NE(info.out.find("Number of packets:   3"), std::string::npos) << info.out;
  EXPECT_NE(info.out.find("File encapsulation:  USER 0"), std::string::npos) << info.out;

  auto fields = korv_test::run_capture(
      {"tshark", "-r", path.string(), "-T", "fields", "-e", "frame.cap_len", "-e", "frame.time_epoch"});
  ASSERT_TRUE(fields.status.exited && fields.status.code == 0) << fields.err;
  std::string expected;
  // Each captured length includes the 24-byte trace header before the chunk: 28 becomes 52. tshark
  // prints nine decimals, so six digits of microseconds are followed by three zeros, as in
  // 1700000000.123456000.
  for (int i = 0; i < 3; ++i)
    expected += fmt::format("{}\t{}.{:06}000\n", 24 + lengths[i], times[i] / 1'000'000, times[i] % 1'000'000);
  EXPECT_EQ(fields.out, expected);
}

TEST(TracePeers, WeReadAText2pcapFile) {
  korv_test::TempDir dir("opc-trace");
  // A chunk header (version 1, received, token id present), then the bytes "MSGF".
  std::string hex = "0000  01 03 00 00 07 00 00 00 09 00 00 00 0b 00 00 00 0d 00 00 00 00 00 00 00 4d 53 47 46\n";
  // Flag byte 03 is bit 0 (received) plus bit 1 (token id present). The little-endian words after
  // it are channel 7, token 9, sequence 11, request 13 and a zero wire size.
  korv_test::write_file(dir / "packet.txt", hex);
  // -n asks for pcapng instead of the older pcap format, and -l 147 sets the link type, without
  // which our reader refuses the interface.
  auto made = korv_test::run_capture({"text2pcap", "-q", "-n", "-l", "147", (dir / "packet.txt").string(),
                                      (dir / "made.pcapng").string()});
  ASSERT_TRUE(made.status.exited && made.status.code == 0) << made.err;
  auto bytes = as_bytes(korv_test::read_file(dir / "made.pcapng"));
  auto r = read_pcapng_trace(bytes);
  ASSERT_FALSE(r.error.has_value()) << *r.error;
  ASSERT_EQ(r.packets.size(), 1u);
  const auto& p = r.packets[0].capture;
  EXPECT_EQ(p.direction, korv::PacketDirection::received);
  EXPECT_EQ(p.token_id, 9u);
  EXPECT_EQ(p.secure_channel_id, 7u);
  EXPECT_EQ(p.sequence_number, 11u);
  EXPECT_EQ(p.request_id, 13u);
  // Bit 2 of the flags is clear, so the zero in the wire size field means absent and not a size of
  // 0.
  EXPECT_EQ(p.wire_size, std::nullopt);
  EXPECT_EQ(p.chunk, as_bytes("MSGF"));

  // The packet block is the last in the file, so losing three bytes damages its trailing length:
  // the packet is dropped and the error names the offset where its block starts.
  bytes.resize(bytes.size() - 3);
  auto cut = read_pcapng_trace(bytes);
  EXPECT_TRUE(cut.packets.empty());
  ASSERT_TRUE(cut.error.has_value());
  EXPECT_EQ(*cut.error, fmt::format("the file ends inside the block at byte {}", r.packets[0].block_offset));
}

}  // namespace
}  // namespace opc
