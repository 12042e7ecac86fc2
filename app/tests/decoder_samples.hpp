/*
 * Loads the tab-separated sample table and finds one sample by its id. The file is read again on
 * each call, so callers share no state.
 */
#pragma once
// The sample frames of the demo decoder, kept as hex in fixtures/decoder_samples.tsv.
#include <fstream>
#include <string>
#include <vector>

struct DecoderSample {
  std::string id;
  std::string format;
  std::string hex;
};

inline std::vector<DecoderSample> decoder_samples() {
  std::vector<DecoderSample> out;
  std::ifstream in(KORVEL_FIXTURES "/decoder_samples.tsv");
  for (std::string line; std::getline(in, line);) {
    if (line.empty() || line[0] == '#') continue;
    // The third column runs to the end of the line, so the hex may contain spaces.
    const auto a = line.find('\t'), b = line.find('\t', a + 1);
    out.push_back({line.substr(0, a), line.substr(a + 1, b - a - 1), line.substr(b + 1)});
  }
  return out;
}

inline DecoderSample decoder_sample(const std::string& id) {
  for (auto& s : decoder_samples()) {
    if (s.id == id) return s;
  }
  // An unknown id gives a sample of empty strings, not an error.
  return {};
}
