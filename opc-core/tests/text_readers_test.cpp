/*
 * Checks the strict readers that turn typed text into a UTC time or a status code. Each returns a
 * value for a fully valid text and nothing otherwise, with no partial result.
 */
#include <gtest/gtest.h>

#include "opc/codec/text_readers.hpp"

namespace opc {
namespace {

TEST(TextReaders, DateTimes) {
  auto base = parse_utc_datetime("2024-05-01T12:00:00Z");
  ASSERT_TRUE(base.has_value());
  EXPECT_EQ(*base, 133590384000000000ll);
  // Times are 100 ns ticks since 1601, so half a second is 5,000,000. Digits past the seventh are
  // cut and not rounded: .123456789 gives 1,234,567.
  EXPECT_EQ(parse_utc_datetime("2024-05-01T12:00:00.5Z"), *base + 5'000'000);
  EXPECT_EQ(parse_utc_datetime("2024-05-01T12:00:00.123456789Z"), *base + 1'234'567);
  EXPECT_TRUE(parse_utc_datetime("2024-02-29T00:00:00Z").has_value());
  // One tick is the smallest time accepted; 1601-01-01T00:00:00Z itself, which would be 0, is
  // among the refused texts below.
  EXPECT_EQ(parse_utc_datetime("1601-01-01T00:00:00.0000001Z"), 1);
  for (std::string_view bad : {"2024-05-01T12:00:00.Z", "2024-05-01 12:00:00Z", "2024-05-01T12:00:00+00:00",
                               "2024-05-01T12:00:00", "2023-02-29T00:00:00Z", "2024-04-31T00:00:00Z",
                               "2024-05-01T24:00:00Z", "2024-05-01T12:00:60Z", "1601-01-01T00:00:00Z",
                               "1600-12-31T00:00:00Z", "+024-05-01T12:00:00Z", "2024-13-01T00:00:00Z",
                               "2024-05-01T12:00:00.1a2Z", ""})
    EXPECT_EQ(parse_utc_datetime(bad), std::nullopt) << bad;
}

TEST(TextReaders, StatusCodes) {
  EXPECT_EQ(parse_status_code_text("0x80340000"), 0x80340000u);
  // A plus sign and leading zeros after 0x are accepted, so the limit is on the value, which must
  // fit 32 bits, and not on the number of digits.
  EXPECT_EQ(parse_status_code_text("0x+80340000"), 0x80340000u);
  EXPECT_EQ(parse_status_code_text("0x0080340000"), 0x80340000u);
  EXPECT_EQ(parse_status_code_text("0xff"), 0xFFu);
  EXPECT_EQ(parse_status_code_text("Good"), 0u);
  EXPECT_EQ(parse_status_code_text("Bad_NodeIdUnknown"), 0x80340000u);
  // Names must match exactly, including case, underscore and no trailing space, and the prefix
  // must be a small 0x.
  for (std::string_view bad : {"0x180340000", "0X80340000", "BadNodeIdUnknown", "good", "0x", "0x+", "0x-", "0x-1",
                               "0x12g4", "Bad_NodeIdUnknown "})
    EXPECT_EQ(parse_status_code_text(bad), std::nullopt) << bad;
}

}  // namespace
}  // namespace opc
