// The decoder on its four built-in samples: the check chips each gets, and the ReadRequest's
// hex written as a TCP segment by text2pcap and read by tshark's OPC UA dissector, which names
// the same message type and service as the chip title.
#include <gtest/gtest.h>

#include <fstream>

#include "korv_test/process.hpp"
#include "korv_test/temp_dir.hpp"
#include "opc/codec/hex_text.hpp"
#include "actions/decoder_samples.hpp"
#include "trace/checks.hpp"
#include "views/decoder/paste.hpp"

namespace opc::ui {
namespace {

// Decodes the built-in sample chunks and checks the chips, the repeat behaviour and the chip title
// against fixed strings or tshark's own reading. Hex text becomes bytes through parse_hex_pairs,
// decode_view_bytes puts the outcome into a DecoderState, and the texts come from the first
// decoded message. A state and its DecodeViewMemory go together across calls: the same bytes a
// second time return false and changed bytes return true. An empty list from chip_texts means the
// sample did not parse or gave no message, which makes the caller's comparison fail.
std::vector<std::string> chip_texts(std::size_t sample) {
  DecoderState state;
  DecodeViewMemory memory;
  const auto bytes = parse_hex_pairs(sample_chunk_hex(sample));
  if (!bytes) return {};
  EXPECT_TRUE(decode_view_bytes(state, memory, *bytes));
  EXPECT_FALSE(decode_view_bytes(state, memory, *bytes)) << "the same bytes decode once";
  const auto* messages = std::get_if<std::vector<DecodedMessage>>(&state.outcome);
  if (messages == nullptr || messages->empty()) return {};
  std::vector<std::string> texts;
  for (const ChunkNote& n : chunk_check_notes(messages->front())) texts.push_back(n.text);
  return texts;
}

TEST(OpcuaTraceDecoder, ChipsOfTheBuiltInSamples) {
  EXPECT_EQ(chip_texts(1), (std::vector<std::string>{"MSG · ReadRequest", "MessageSize 141 matches"}));
  EXPECT_EQ(chip_texts(2), (std::vector<std::string>{"HEL · Hello", "MessageSize 67 matches"}));
  EXPECT_EQ(chip_texts(3),
            (std::vector<std::string>{"ERR · Error", "MessageSize 45 matches", "Bad_SecurityChecksFailed"}));
  // The cut sample still yields a message to take notes from. The stop position is left open here,
  // while the second chip fixes both lengths: 141 bytes by the header, 70 present. The size is
  // asserted first because the next lines index the list.
  const auto cut = chip_texts(4);
  ASSERT_EQ(cut.size(), 2u);
  EXPECT_TRUE(cut[0].starts_with("Stopped at byte ")) << cut[0];
  EXPECT_EQ(cut[1], "header says 141 bytes, pasted 70");
}

TEST(OpcuaTraceDecoder, ChangedBytesDecodeAgain) {
  DecoderState state;
  DecodeViewMemory memory;
  auto bytes = *parse_hex_pairs(sample_chunk_hex(1));
  EXPECT_FALSE(decode_view_bytes(state, memory, {})) << "no bytes, nothing new";
  EXPECT_TRUE(decode_view_bytes(state, memory, bytes));
  state.view_a = 1;
  // Flipping all the bits of one byte is sure to change it while the length stays the same, so a
  // check that compared sizes alone would miss it.
  bytes[30] ^= 0xFF;
  EXPECT_TRUE(decode_view_bytes(state, memory, bytes));
  // Two decodes returned true, so the counter stands at 2; the call with no bytes did not count.
  EXPECT_EQ(state.generation, 2u);
  EXPECT_EQ(state.view_a, 0u) << "a new decode starts at the first message";
  paste_decode(state, "0x48 0x45", pasted_sample);
  DecoderState plain;
  paste_decode(plain, "4845", pasted_sample);
  const auto& a = std::get<std::vector<DecodedMessage>>(state.outcome);
  const auto& b = std::get<std::vector<DecodedMessage>>(plain.outcome);
  EXPECT_EQ(a.front().bytes, b.front().bytes);
}

// Returns the word that follows the first occurrence of the key, up to a space, a line break or an
// opening bracket. With none of these left, end is npos and substr takes the rest of the text; a
// missing key gives an empty string.
std::string after(const std::string& text, std::string_view key) {
  const auto at = text.find(key);
  if (at == std::string::npos) return {};
  const auto start = at + key.size();
  const auto end = text.find_first_of(" \n(", start);
  return text.substr(start, end - start);
}

TEST(OpcuaTraceDecoder, TsharkNamesTheSameMessage) {
  korv_test::TempDir dir{"opc-trace-decoder"};
  DecoderState state;
  DecodeViewMemory memory;
  const auto bytes = *parse_hex_pairs(sample_chunk_hex(1));
  decode_view_bytes(state, memory, bytes);
  const std::string title = chunk_title(std::get<std::vector<DecodedMessage>>(state.outcome).front());
  const auto hex = dir / "read.txt";
  {
    // The inner block closes the stream, so the whole line is on disk before text2pcap opens the
    // file. The leading 000000 is the offset text2pcap expects in front of the bytes of a hex
    // dump.
    std::ofstream out(hex);
    out << "000000 " << state.text << "\n";
  }
  const auto pcap = dir / "read.pcap";
  // The -T option wraps the bytes in a made-up TCP segment from port 40000 to 4840, and the -d
  // rule below ties port 4840 to the OPC UA dissector.
  auto made = korv_test::run_capture({"text2pcap", "-q", "-T", "40000,4840", hex.string(), pcap.string()});
  ASSERT_EQ(made.status.code, 0) << made.err;
  auto read = korv_test::run_capture({"tshark", "-r", pcap.string(), "-d", "tcp.port==4840,opcua", "-V"});
  ASSERT_EQ(read.status.code, 0) << read.err;
  const std::string type = after(read.out, "Message Type: ");
  const std::string service = after(read.out, "NodeId Identifier Numeric: ");
  ASSERT_FALSE(type.empty()) << read.out;
  EXPECT_EQ(title, type + " · " + service);
}

}  // namespace
}  // namespace opc::ui
