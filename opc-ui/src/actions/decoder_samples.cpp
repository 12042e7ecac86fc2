#include "actions/decoder_samples.hpp"

#include <array>
#include <string_view>

#include "opc/codec/hex_text.hpp"
#include "opc/codec/paste_decode.hpp"

namespace opc::ui {
namespace {

// The next chunk, sequence 12100, request 6120: a ReadRequest of ns=2;s=Sim.Setpoint and
// i=2258, both their Value.
constexpr std::string_view read_hex =
    "4D 53 47 46 8D 00 00 00 07 00 00 00 01 00 00 00 "
    "44 2F 00 00 E8 17 00 00 01 00 77 02 04 00 00 5B "
    "0E 93 D6 27 A8 4C F1 B3 60 D4 19 8E 72 C5 0A 80 "
    "D8 CA 76 1C 5B DD 01 E8 17 00 00 00 00 00 00 FF "
    "FF FF FF 10 27 00 00 00 00 00 00 00 00 00 00 00 "
    "00 00 02 00 00 00 02 00 00 00 03 02 00 0C 00 00 "
    "00 53 69 6D 2E 53 65 74 70 6F 69 6E 74 0D 00 00 "
    "00 FF FF FF FF 00 00 FF FF FF FF 01 00 D2 08 0D "
    "00 00 00 FF FF FF FF 00 00 FF FF FF FF";

// A HEL of version 0 with 65535-byte buffers and no limits, for the bench on this machine
// (named "benchhost", so the sample is the same everywhere).
constexpr std::string_view hello_hex =
    "48 45 4C 46 43 00 00 00 00 00 00 00 FF FF 00 00 "
    "FF FF 00 00 00 00 00 00 00 00 00 00 23 00 00 00 "
    "6F 70 63 2E 74 63 70 3A 2F 2F 62 65 6E 63 68 68 "
    "6F 73 74 3A 34 38 34 31 2F 6F 70 63 2D 76 61 6E "
    "74 72 79";

// An ERR Bad_SecurityChecksFailed, "Certificate validation failed".
constexpr std::string_view err_hex =
    "45 52 52 46 2D 00 00 00 00 00 13 80 1D 00 00 00 "
    "43 65 72 74 69 66 69 63 61 74 65 20 76 61 6C 69 "
    "64 61 74 69 6F 6E 20 66 61 69 6C 65 64";

constexpr std::size_t truncated_pairs = 70;

struct Sample {
  std::string_view key;
  std::string_view title;
};
constexpr std::array<Sample, 5> samples{{
    {"publish", "PublishResponse"},
    {"read", "ReadRequest"},
    {"hello", "HEL"},
    {"err", "ERR Bad_SecurityChecksFailed"},
    {"broken", "Truncated chunk"},
}};

}  // namespace

std::string sample_chunk_hex(std::size_t index) {
  switch (index) {
    case 1: return std::string(read_hex);
    case 2: return std::string(hello_hex);
    case 3: return std::string(err_hex);
    case 4: return std::string(read_hex.substr(0, truncated_pairs * 3 - 1));
    // The decoder page's built-in sample: a MSG final chunk on SecureChannel 7, token 1,
    // sequence 12099, request 6119, a PublishResponse of subscription 1 with three data changes.
    default: return std::string(builtin_decoder_sample());
  }
}

std::vector<korv::DecoderFormat> ua_decoder_formats() { return {{"ua", "OPC UA TCP"}}; }

std::vector<korv::DecoderSample> ua_decoder_samples() {
  std::vector<korv::DecoderSample> out;
  for (std::size_t i = 0; i < samples.size(); ++i) {
    korv::DecoderSample s;
    s.name = "ua-" + std::string(samples[i].key);
    s.description = std::string(samples[i].title);
    if (auto bytes = parse_hex_pairs(sample_chunk_hex(i))) s.bytes = std::move(*bytes);
    out.push_back(std::move(s));
  }
  return out;
}

}  // namespace opc::ui
