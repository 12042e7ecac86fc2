// The decimal-number grammar the fields check before reading a float.
#include <gtest/gtest.h>

#include "korv/text/decimal.hpp"

namespace {

// Digits may be missing on one side of the point but not both: ".5" and "5." pass, "." fails. An
// exponent needs digits, so "1e" fails. Special words may carry a sign and any case, and must
// match whole, so "nans" is neither.
TEST(DecimalText, GrammarAndSpecialWords) {
  struct Case {
    const char* text;
    bool number;
    bool special;
  } cases[] = {
      {"12.5", true, false}, {"-3", true, false},   {"+1e3", true, false},  {".5", true, false},   {"5.", true, false},
      {"1E-2", true, false}, {"", false, false},    {".", false, false},    {"1e", false, false},  {"12,5", false, false},
      {"0x10", false, false}, {"1 bar", false, false}, {"inf", false, true}, {"-Infinity", false, true},
      {"NaN", false, true},  {"nans", false, false}, {"+", false, false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(korv::text::is_decimal_number(c.text), c.number) << c.text;
    EXPECT_EQ(korv::text::is_special_float_word(c.text), c.special) << c.text;
  }
}

}  // namespace
