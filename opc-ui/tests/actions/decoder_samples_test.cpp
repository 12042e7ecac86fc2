// The decoder's five sample chunks: their sizes against their headers, their ids and titles.
#include <gtest/gtest.h>

#include "actions/decoder_samples.hpp"

namespace opc::ui {
namespace {

// Compares the built-in samples with a fixed table, reading the size each chunk claims from bytes
// 4 to 7, lowest byte first, and giving 0 when there are fewer than eight bytes.
std::uint32_t header_size(const std::vector<std::uint8_t>& b) {
  return b.size() < 8 ? 0 : std::uint32_t(b[4]) | std::uint32_t(b[5]) << 8 | std::uint32_t(b[6]) << 16 | std::uint32_t(b[7]) << 24;
}

TEST(OpcFrontendSamples, SizesIdsAndTitles) {
  const auto samples = ua_decoder_samples();
  ASSERT_EQ(samples.size(), 5u);
  struct Expect {
    std::string_view id, title;
    std::size_t size;
    std::uint32_t header;
  };
  // The last sample is cut on purpose: its header claims 141 bytes and 70 are there.
  const std::vector<Expect> expected = {{"ua-publish", "PublishResponse", 193, 193},
                                        {"ua-read", "ReadRequest", 141, 141},
                                        {"ua-hello", "HEL", 67, 67},
                                        {"ua-err", "ERR Bad_SecurityChecksFailed", 45, 45},
                                        {"ua-broken", "Truncated chunk", 70, 141}};
  for (std::size_t i = 0; i < expected.size(); ++i) {
    EXPECT_EQ(samples[i].name, expected[i].id);
    EXPECT_EQ(samples[i].description, expected[i].title);
    EXPECT_EQ(samples[i].bytes.size(), expected[i].size) << expected[i].id;
    EXPECT_EQ(header_size(samples[i].bytes), expected[i].header) << expected[i].id;
  }
  // An index past the end falls back to the first sample.
  EXPECT_EQ(sample_chunk_hex(9), sample_chunk_hex(0));
  // The endpoint URL follows 8 header bytes, five 4-byte numbers and a 4-byte length, 32 in all,
  // and fills the remaining 35 of 67.
  const std::string hello(samples[2].bytes.begin() + 32, samples[2].bytes.end());
  EXPECT_EQ(hello, "opc.tcp://benchhost:4841/opc-vantry");
  EXPECT_EQ(ua_decoder_formats().size(), 1u);
}

}  // namespace
}  // namespace opc::ui
