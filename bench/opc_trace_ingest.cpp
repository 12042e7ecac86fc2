// Wire-trace ingestion against tshark: 10,000 messages (Reads, Browses and Publishes, each
// request with its response) go through build_trace_records and then digest_for_seq, ten times
// over, the store dropping to its 5,000; the same chunks written as TCP segments by text2pcap
// are read by tshark's OPC UA dissector for their service ids. Prints both rates in messages
// per second and last "ratio R", ours to tshark's. --smoke uses 1,000 messages.
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "korv_test/process.hpp"
#include "korv_test/temp_dir.hpp"
#include "opc/codec/hex_text.hpp"
#include "trace/cells.hpp"

namespace {

// Builds one numbered message stream from six fixture chunks and times two consumers of it.
// fixture_chunk cuts a hex line out of a text file, session repeats the chunks with fresh numbers
// through put32, and main keeps the result as the shared input. The trace store consumes the
// entries in memory first; then the same bytes go to disk as a hex dump, become a capture and are
// read by tshark. Each step needs the one before it, and a failing tool ends the run with exit
// code 1 before a ratio is printed.
std::vector<std::uint8_t> fixture_chunk(const std::filesystem::path& dir, const std::string& service) {
  const std::string text = korv_test::read_file(dir / (service + ".txt"));
  const auto at = text.find("\nchunk ");
  if (at == std::string::npos) return {};
  // at + 1 skips the newline that begins the match; the 7 below is the length of the whole marker.
  // With no closing newline, end is npos and substr clamps the count to the rest of the text.
  const auto end = text.find('\n', at + 1);
  auto bytes = opc::parse_hex_pairs(std::string_view(text).substr(at + 7, end - at - 7));
  return bytes ? *bytes : std::vector<std::uint8_t>{};
}

void put32(std::vector<std::uint8_t>& b, std::size_t at, std::uint32_t v) {
  // Least significant byte first: 0x01020304 is stored as 04 03 02 01.
  for (std::size_t i = 0; i < 4; ++i) b[at + i] = static_cast<std::uint8_t>(v >> (8 * i));
}

std::vector<opc::TraceEntry> session(const std::filesystem::path& fixtures, std::size_t messages) {
  // Each request stands directly before its response: the pairing by i / 2 and the direction by
  // kind % 2 both rely on this order.
  const std::vector<std::string> names = {"ReadRequest",    "ReadResponse",   "BrowseRequest",
                                          "BrowseResponse", "PublishRequest", "PublishResponse"};
  std::vector<std::vector<std::uint8_t>> chunks;
  for (const auto& n : names) chunks.push_back(fixture_chunk(fixtures, n));
  std::vector<opc::TraceEntry> out;
  for (std::size_t i = 0; i < messages; ++i) {
    const std::size_t kind = i % chunks.size();
    // Both halves of a pair share an id: messages 6 and 7 get request 4, with sequence numbers 7
    // and 8.
    const auto request = static_cast<std::uint32_t>(i / 2 + 1);
    opc::TraceEntry e;
    e.bytes = chunks[kind];
    // The numbers patched into the bytes match the entry's fields set below, so the raw chunk and
    // its metadata agree.
    put32(e.bytes, 16, static_cast<std::uint32_t>(i + 1));
    put32(e.bytes, 20, request);
    e.size = e.bytes.size();
    e.wire_size = e.size;
    e.outgoing = kind % 2 == 0;
    e.request_id = request;
    e.sequence_number = static_cast<std::uint32_t>(i + 1);
    e.secure_channel_id = 1;
    e.token_id = 1;
    e.captured_at = {static_cast<std::int64_t>(i) * 10000, std::chrono::steady_clock::time_point{} +
                                                              std::chrono::microseconds(i * 100)};
    out.push_back(std::move(e));
  }
  return out;
}

}  // namespace

int main(int argc, char** argv) {
  const bool smoke = argc > 1 && std::string(argv[1]) == "--smoke";
  const std::size_t messages = smoke ? 1000 : 10000;
  const std::filesystem::path source = KORVEL_SOURCE_DIR;
  const auto entries = session(source / "opc-core/tests/fixtures", messages);
  for (const auto& e : entries) {
    if (e.bytes.empty()) {
      fmt::print(stderr, "a fixture chunk is missing under opc-core/tests/fixtures\n");
      return 1;
    }
  }

  constexpr int rounds = 10;
  std::size_t digests = 0;
  const auto start = std::chrono::steady_clock::now();
  for (int round = 0; round < rounds; ++round) {
    // A fresh store each round keeps records from carrying over; its setup counts in our time.
    opc::ui::TraceStore store = opc::ui::new_trace_store();
    for (const auto& e : entries) {
      opc::ui::build_trace_records(store, e);
      // Looks up the number just below next_number right after each insertion, adding 1 when a
      // digest is found.
      digests += opc::ui::digest_for_seq(store, store.next_number - 1) != nullptr;
    }
  }
  const std::chrono::duration<double> ours_took = std::chrono::steady_clock::now() - start;
  const double ours = static_cast<double>(messages * rounds) / ours_took.count();

  korv_test::TempDir dir("opc-trace-ingest");
  const std::uint16_t port = 40001;
  {
    // The enclosing block closes the stream, so the dump is fully written before text2pcap opens
    // it.
    std::ofstream hex(dir / "seg.txt");
    for (const auto& e : entries) {
      // An offset of zero makes text2pcap start a new packet, giving one packet per message.
      hex << "000000";
      for (auto b : e.bytes) hex << fmt::format(" {:02x}", b);
      hex << "\n";
    }
  }
  const auto pcap = dir / "seg.pcap";
  auto made = korv_test::run_capture(
      {"text2pcap", "-q", "-T", fmt::format("{},40000", port), (dir / "seg.txt").string(), pcap.string()});
  if (made.status.code != 0) {
    fmt::print(stderr, "text2pcap failed: {}\n", made.err);
    return 1;
  }
  const auto peer_start = std::chrono::steady_clock::now();
  // The measured time includes tshark's startup and its reading of the capture.
  auto read = korv_test::run_capture({"tshark", "-r", pcap.string(), "-d", fmt::format("tcp.port=={},opcua", port),
                                      "-T", "fields", "-e", "opcua.servicenodeid.numeric"},
                                     {}, std::chrono::seconds(240));
  const std::chrono::duration<double> peer_took = std::chrono::steady_clock::now() - peer_start;
  std::size_t named = 0;
  // The fields output has one line per packet, so newlines count packets.
  for (char c : read.out) named += c == '\n';
  if (read.status.code != 0 || named < messages) {
    fmt::print(stderr, "tshark read {} of {} messages: {}\n", named, messages, read.err);
    return 1;
  }
  // tshark reads the messages once, so rounds does not enter here.
  const double peer = static_cast<double>(messages) / peer_took.count();
  fmt::print("opc_trace_ingest: {} messages, {} digests\n", messages, digests);
  fmt::print("  build_trace_records + digest_for_seq: {:.0f} messages/s\n", ours);
  fmt::print("  tshark opcua.servicenodeid.numeric:   {:.0f} messages/s\n", peer);
  fmt::print("ratio {:.2f}\n", ours / peer);
  return 0;
}
