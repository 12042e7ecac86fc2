// Dissects the committed OPC UA fixture chunks, repeated to 20,000 chunks, with and without the
// field tree, and has node-opcua decode the same chunks in the same run. Prints chunks per second
// for each and the ratios. --smoke runs a short round and judges nothing.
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

}  // namespace

int main(int argc, char** argv) {
  bool smoke = argc > 1 && std::string(argv[1]) == "--smoke";
  const std::filesystem::path source = KORVEL_SOURCE_DIR;
  auto chunks = load_chunks(source / "opc-core/tests/fixtures");
  if (chunks.empty()) {
    fmt::print(stderr, "no fixture chunks under opc-core/tests/fixtures\n");
    return 1;
  }
  std::size_t total = smoke ? 500 : 20'000;
  double quiet = chunks_per_second(chunks, total, false);
  double full = chunks_per_second(chunks, total, true);

  korv_test::TempDir dir("opc-bench");
  std::string lines;
  for (const auto& c : chunks) {
    for (auto b : c) lines += fmt::format("{:02x}", b);
    lines += '\n';
  }
  korv_test::write_file(dir / "chunks.hex", lines);
  korv_test::SpawnOptions options;
  options.cwd = source / "tests/peers";
  std::size_t repeat = (total + chunks.size() - 1) / chunks.size();
  auto r = korv_test::run_capture({korv_test::node_program(), (source / "tests/peers/ua-decode-bench.mjs").string(),
                                   (dir / "chunks.hex").string(), std::to_string(repeat)},
                                  options, std::chrono::seconds(240));
  double node = 0;
  if (r.status.exited && r.status.code == 0) {
    node = nlohmann::json::parse(r.out)["per_second"].get<double>();
  } else {
    fmt::print(stderr, "node-opcua benchmark did not run: {}\n", r.err);
  }
  fmt::print("opc_dissect: {} chunks ({} fixtures)\n", total, chunks.size());
  fmt::print("  dissect_chunk, record_fields false: {:.0f} chunks/s\n", quiet);
  fmt::print("  dissect_chunk, record_fields true:  {:.0f} chunks/s\n", full);
  fmt::print("  node-opcua decode:                  {:.0f} chunks/s\n", node);
  if (node > 0) {
    fmt::print("  ratio quiet / node-opcua: {:.2f}\n", quiet / node);
    fmt::print("  ratio full / node-opcua:  {:.2f}\n", full / node);
  }
  return smoke || node > 0 ? 0 : 1;
}
