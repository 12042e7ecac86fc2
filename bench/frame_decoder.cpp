// Times the pasted-frame decoder on the demo's 13 sample frames, repeated to 100,000 frames,
// against `tshark -r frames.pcap -V` dissecting the same frames (written once with text2pcap,
// one capture per protocol), in the same run. Prints both rates and their ratio; it judges no
// time.
//
//   frame_decoder [--smoke] [--frames N]
// --smoke: 1,300 frames, so the tree's bench test stays quick.
#include <chrono>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "decoder_samples.hpp"
#include "demo/frame_decoder.hpp"
#include "fmt/value_text.hpp"
#include "korv_test/process.hpp"
#include "korv_test/temp_dir.hpp"

namespace {

using Clock = std::chrono::steady_clock;

// The server port and the dissector tshark is told to use for a format.
struct Dissect {
  int port;
  std::string proto;
};
Dissect dissect_of(const std::string& format) {
  if (format == "mb-tcp") return {5020, "mbtcp"};
  if (format == "mb-rtu") return {5021, "mbrtu"};
  if (format == "ua") return {4840, "opcua"};
  if (format == "spb") return {5022, "data"};
  return {1883, "mqtt"};
}

}  // namespace

int main(int argc, char** argv) {
  std::size_t frames = 100'000;
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    if (a == "--smoke") frames = 1'300;
    else if (a == "--frames" && i + 1 < argc) frames = std::stoul(argv[++i]);
  }
  const auto all = decoder_samples();
  if (all.size() != 13) {
    std::fprintf(stderr, "frame_decoder: expected 13 sample frames, found %zu\n", all.size());
    return 1;
  }
  std::vector<std::vector<std::uint8_t>> bytes;
  for (const auto& s : all) bytes.push_back(korvel::parse_hex_bytes(s.hex));

  // Ours.
  std::size_t rows = 0;
  const auto t0 = Clock::now();
  for (std::size_t i = 0; i < frames; ++i) {
    const std::size_t k = i % all.size();
    rows += korvel::decode_pasted_frame(all[k].format, bytes[k]).size();
  }
  const double ours = std::chrono::duration<double>(Clock::now() - t0).count();

  // tshark: one capture per dissector with that format's share of the frames.
  korv_test::TempDir dir("korvel-frame-bench");
  std::map<std::string, std::string> texts;  // proto -> text2pcap input
  std::map<std::string, int> ports;
  for (std::size_t i = 0; i < frames; ++i) {
    const auto& s = all[i % all.size()];
    const Dissect d = dissect_of(s.format);
    texts[d.proto] += "000000 " + s.hex + "\n";
    ports[d.proto] = d.port;
  }
  double theirs = 0;
  for (const auto& [proto, text] : texts) {
    const auto txt = dir / (proto + ".txt");
    const auto pcap = (dir / (proto + ".pcap")).string();
    korv_test::write_file(txt, text);
    const int port = ports[proto];
    auto t2p = korv_test::run_capture({"text2pcap", "-q", "-T", fmt::format("{},40000", port), txt.string(), pcap},
                                      {}, std::chrono::minutes(5));
    if (!t2p.status.exited || t2p.status.code != 0) {
      std::fprintf(stderr, "frame_decoder: text2pcap failed: %s\n", t2p.err.c_str());
      return 1;
    }
    std::vector<std::string> args = {"tshark", "-r", pcap, "-V", "-d", fmt::format("tcp.port=={},{}", port, proto)};
    if (proto == "mbtcp") args.insert(args.end(), {"-o", fmt::format("mbtcp.tcp.port:{}", port)});
    const auto t1 = Clock::now();
    auto r = korv_test::run_capture(args, {}, std::chrono::minutes(10));
    theirs += std::chrono::duration<double>(Clock::now() - t1).count();
    if (!r.status.exited || r.status.code != 0) {
      std::fprintf(stderr, "frame_decoder: tshark failed: %s\n", r.err.c_str());
      return 1;
    }
  }
  const double our_rate = static_cast<double>(frames) / ours;
  const double their_rate = static_cast<double>(frames) / theirs;
  std::printf("frame_decoder: %zu frames (%zu rows)\n", frames, rows);
  std::printf("  korvel decode_pasted_frame: %.3f s, %.0f frames/s\n", ours, our_rate);
  std::printf("  tshark -V (start-up included): %.3f s, %.0f frames/s\n", theirs, their_rate);
  std::printf("  ratio korvel/tshark: %.1f\n", our_rate / their_rate);
  return 0;
}
