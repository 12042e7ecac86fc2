// Dissects the committed OPC UA fixture chunks, repeated to 100,000 chunks, with and without the
// field tree, and has node-opcua decode the same chunks in the same run: five alternating rounds,
// so that a burst of load beside one side does not decide the ratio. Prints chunks per second
// for each round, the medians and their ratios; the last line is `ratio R`, R the ratio with the
// field tree. --smoke runs one short round and judges nothing.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "korv_test/process.hpp"
#include "korv_test/temp_dir.hpp"
#include "opc/codec/dissector.hpp"
#include "opc/codec/hex_text.hpp"

namespace {

std::vector<std::vector<std::uint8_t>> load_chunks(const std::filesystem::path& dir) {
  std::vector<std::vector<std::uint8_t>> out;
  std::vector<std::filesystem::path> files;
  for (const auto& e : std::filesystem::directory_iterator(dir))
    if (e.path().extension() == ".txt") files.push_back(e.path());
  std::sort(files.begin(), files.end());
  for (const auto& f : files) {
    auto text = korv_test::read_file(f);
    auto at = text.find("\nchunk ");
    if (at == std::string::npos) continue;
    auto end = text.find('\n', at + 1);
    if (auto bytes = opc::parse_hex_pairs(std::string_view(text).substr(at + 7, end - at - 7))) out.push_back(*bytes);
  }
  return out;
}

double chunks_per_second(const std::vector<std::vector<std::uint8_t>>& chunks, std::size_t total, bool record) {
  std::size_t errors = 0;
  auto start = std::chrono::steady_clock::now();
  for (std::size_t i = 0; i < total; ++i) {
    auto d = opc::dissect_chunk(chunks[i % chunks.size()], opc::DecodeLimits{}, record);
    errors += d.error.has_value();
  }
  std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
  if (errors) fmt::print(stderr, "{} chunks did not dissect\n", errors);
  return static_cast<double>(total) / took.count();
}

double median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v.empty() ? 0 : v[v.size() / 2];
}

}  // namespace

int main(int argc, char** argv) {
  bool smoke = argc > 1 && std::string(argv[1]) == "--smoke";
  const std::filesystem::path source = KORVEL_SOURCE_DIR;
  auto chunks = load_chunks(source / "opc-core/tests/fixtures");
  if (chunks.empty()) {
    fmt::print(stderr, "no fixture chunks under opc-core/tests/fixtures\n");
    return 1;
  }
  const std::size_t total = smoke ? 500 : 100'000;
  const int rounds = smoke ? 1 : 5;

  korv_test::TempDir dir("opc-bench");
  std::string lines;
  for (const auto& c : chunks) {
    for (auto b : c) lines += fmt::format("{:02x}", b);
    lines += '\n';
  }
  korv_test::write_file(dir / "chunks.hex", lines);
  korv_test::SpawnOptions options;
  options.cwd = source / "tests/peers";
  const std::size_t repeat = (total + chunks.size() - 1) / chunks.size();
  auto node_round = [&]() -> double {
    auto r = korv_test::run_capture({korv_test::node_program(), (source / "tests/peers/ua-decode-bench.mjs").string(),
                                     (dir / "chunks.hex").string(), std::to_string(repeat)},
                                    options, std::chrono::seconds(240));
    if (r.status.exited && r.status.code == 0) return nlohmann::json::parse(r.out)["per_second"].get<double>();
    fmt::print(stderr, "node-opcua benchmark did not run: {}\n", r.err);
    return 0;
  };

  (void)chunks_per_second(chunks, chunks.size(), true);  // the tables and the allocator warmed
  std::vector<double> quiet, full, node;
  for (int round = 1; round <= rounds; ++round) {
    quiet.push_back(chunks_per_second(chunks, total, false));
    full.push_back(chunks_per_second(chunks, total, true));
    node.push_back(node_round());
    if (node.back() <= 0) break;
    fmt::print("round {}: record_fields false {:.0f}/s, record_fields true {:.0f}/s, node-opcua {:.0f}/s\n", round,
               quiet.back(), full.back(), node.back());
  }
  const double q = median(quiet), f = median(full), n = node.back() > 0 ? median(node) : 0;
  fmt::print("opc_dissect: {} chunks a round ({} fixtures), medians of {} rounds\n", total, chunks.size(), node.size());
  fmt::print("  dissect_chunk, record_fields false: {:.0f} chunks/s\n", q);
  fmt::print("  dissect_chunk, record_fields true:  {:.0f} chunks/s\n", f);
  fmt::print("  node-opcua decode:                  {:.0f} chunks/s\n", n);
  if (n <= 0) return smoke ? 0 : 1;
  fmt::print("  ratio quiet / node-opcua: {:.2f}\n", q / n);
  fmt::print("  ratio full / node-opcua:  {:.2f}\n", f / n);
  fmt::print("ratio {:.2f}\n", f / n);
  return 0;
}
