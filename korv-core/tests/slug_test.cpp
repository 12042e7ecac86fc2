// The file-name slug: Unicode letters and digits kept in lower case, other runs one "-".
#include <gtest/gtest.h>

#include "korv/text/slug.hpp"

namespace {

TEST(FileNameSlug, LettersAndDigitsOfEveryScriptInLowerCase) {
  const struct {
    const char* text;
    const char* slug;
  } cases[] = {
      {"Line 2 / Pumps", "line-2-pumps"},
      {"\xC3\x96lpumpe", "\xC3\xB6lpumpe"},                                     // Ölpumpe
      {"\xD0\x9D\xD0\xB0\xD1\x81\xD0\xBE\xD1\x81 1", "\xD0\xBD\xD0\xB0\xD1\x81\xD0\xBE\xD1\x81-1"},  // Насос 1
      {"Stra\xC3\x9F" "e 3", "stra\xC3\x9F" "e-3"},                             // Straße 3: ß stays one letter
      {"--A__b--", "a-b"},
      {"\xE6\xB3\xB5 \xD9\xA3", "\xE6\xB3\xB5-\xD9\xA3"},                        // a CJK letter, an Arabic-Indic digit
      {"\xE2\x85\xA2 x", "\xE2\x85\xB2-x"},                                     // Roman numeral three, lowered
      {"a\xFF" "b", "a-b"},                                                     // an ill-formed byte
      {"!? / --", ""},
      {"", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(korv::file_name_slug(c.text), c.slug) << c.text;
}

}  // namespace
