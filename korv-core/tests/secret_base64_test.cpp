// The strict base64 coder of secret entries.
#include <gtest/gtest.h>

#include <random>
#include <string>

#include "korv/base64.hpp"

namespace {

// The lengths 0 to 6 cover each remainder of division by three, and so no padding, one sign and
// two. Every row is checked in both directions.
TEST(Base64, EncodesTheStandardVectors) {
  const std::pair<const char*, const char*> table[] = {
      {"", ""},         {"f", "Zg=="},         {"fo", "Zm8="},         {"foo", "Zm9v"},
      {"foob", "Zm9vYg=="}, {"fooba", "Zm9vYmE="}, {"foobar", "Zm9vYmFy"},
  };
  for (auto [plain, coded] : table) {
    EXPECT_EQ(korv::base64_encode(plain), coded);
    EXPECT_EQ(korv::base64_decode(coded).value(), plain);
  }
  // These bits split into 62, 63, 62, 63, the two symbols that the URL-safe alphabet replaces.
  EXPECT_EQ(korv::base64_encode(std::string("\xfb\xff\xbf", 3)), "+/+/");
}

TEST(Base64, RoundTripsEveryLengthAndByte) {
  // The fixed seed gives the same bytes in every run, so a failure can be repeated.
  std::mt19937 random(7);
  for (std::size_t n = 0; n < 100; ++n) {
    std::string bytes(n, '\0');
    for (auto& b : bytes) b = static_cast<char>(random() & 0xff);
    const std::string text = korv::base64_encode(bytes);
    // Every started group of three bytes takes four symbols: for n = 4, 6 / 3 * 4 = 8.
    EXPECT_EQ(text.size(), (n + 2) / 3 * 4);
    EXPECT_EQ(korv::base64_decode(text).value(), bytes);
  }
}

// The length is checked before the symbols, so the text with a newline is refused for its 9
// characters. In "Zh==" the h is 33, binary 100001, and its low four bits belong to no byte;
// accepting it would give "f" a second spelling beside "Zg==".
TEST(Base64, RefusesEveryNonCanonicalText) {
  const std::pair<const char*, const char*> table[] = {
      {"Zg=", "invalid base64 length 3: not a multiple of 4"},
      {"Zm9vY", "invalid base64 length 5: not a multiple of 4"},
      {"Zg", "invalid base64 length 2: not a multiple of 4"},
      {"Zm9!", "invalid base64 symbol '!' (0x21) at offset 3"},
      {"Zm 9", "invalid base64 symbol 0x20 at offset 2"},
      {"Zm-_", "invalid base64 symbol '-' (0x2d) at offset 2"},
      {"Zm9v\nYmFy", "invalid base64 length 9: not a multiple of 4"},
      {"Zm=v", "invalid base64 padding at offset 2"},
      {"Z===", "invalid base64 padding at offset 1"},
      {"====", "invalid base64 padding at offset 0"},
      {"Zg==Zm8=", "invalid base64 padding at offset 2"},
      {"Zh==", "invalid base64 last symbol 'h' (0x68) at offset 1: set bits after the last full byte"},
      {"Zm9=", "invalid base64 last symbol '9' (0x39) at offset 2: set bits after the last full byte"},
  };
  for (auto [text, message] : table) {
    auto decoded = korv::base64_decode(text);
    ASSERT_FALSE(decoded.has_value()) << text;
    EXPECT_EQ(decoded.error(), message) << text;
  }
  // A byte above 0x7f must be reported as 0xc3, not as a negative char, and without a quoted
  // symbol.
  std::string with_high("Zm9\xC3", 4);
  EXPECT_EQ(korv::base64_decode(with_high).error(), "invalid base64 symbol 0xc3 at offset 3");
}

}  // namespace
