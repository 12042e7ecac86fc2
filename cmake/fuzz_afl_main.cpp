// The fuzz build's entry point: afl-fuzz runs the program once per input, naming the input
// file as the first argument (or feeding it on standard input), and the program hands the
// bytes to the harness.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size);

int main(int argc, char** argv) {
  std::FILE* in = argc > 1 ? std::fopen(argv[1], "rb") : stdin;
  if (in == nullptr) return 1;
  std::vector<std::uint8_t> bytes;
  std::uint8_t buffer[65536];
  std::size_t n = 0;
  while ((n = std::fread(buffer, 1, sizeof buffer, in)) > 0) bytes.insert(bytes.end(), buffer, buffer + n);
  if (in != stdin) std::fclose(in);
  LLVMFuzzerTestOneInput(bytes.data(), bytes.size());
  return 0;
}
