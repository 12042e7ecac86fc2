// Caseless matching: the folded forms of texts typed in any case, and substring search over them.
#include "korv/text/fold_case.hpp"

#include <gtest/gtest.h>

namespace {

TEST(FoldCase, FoldsEveryCaseToOneForm) {
  struct Case {
    const char* text;
    const char* folded;
  } cases[] = {
      {"\xC3\x96l-Pumpe", "\xC3\xB6l-pumpe"},   // Öl-Pumpe
      {"\xC3\xB6l-pumpe", "\xC3\xB6l-pumpe"},   // already folded
      {"\xC3\x96L-PUMPE", "\xC3\xB6l-pumpe"},   // ÖL-PUMPE
      {"Stra\xC3\x9F" "e", "strasse"},           // ß folds to ss (full folding, not lowering)
      {"\xE1\xBA\x9E", "ss"},                    // capital sharp s
      {"\xCE\xA3\xCE\xB9\xCF\x82", "\xCF\x83\xCE\xB9\xCF\x83"},  // Σις: final sigma folds to σ
      {"\xEF\xAC\x81le", "file"},                // the fi ligature
      {"I", "i"},                                // no Turkic dotless i
      {"\xC4\xB0", "i\xCC\x87"},                 // İ folds to i and a combining dot
      {"Line 1 / 0x1F", "line 1 / 0x1f"},
      {"", ""},
      {"a\x80Z", "a\x80z"},                      // an ill-formed byte stays as it was
  };
  for (const auto& c : cases) EXPECT_EQ(korv::fold_case(c.text), c.folded) << c.text;
}

TEST(FoldCase, FoldedQueriesFindTextsOfAnyCase) {
  struct Case {
    const char* text;
    const char* query;  // as typed; folded before the search
    bool found;
  } cases[] = {
      {"\xC3\x96l-Pumpe", "\xC3\x96l", true},    // Öl
      {"\xC3\x96l-Pumpe", "\xC3\xB6l", true},    // öl
      {"\xC3\x96l-Pumpe", "\xC3\x96L", true},    // ÖL
      {"\xC3\xB6l-pumpe", "\xC3\x96L-P", true},
      {"Ma\xC3\x9F" "band", "MASS", true},
      {"Massband", "ma\xC3\x9F", true},
      {"\xC3\x96l-Pumpe", "ol", false},          // no accent stripping
      {"Boiler", "pump", false},
      {"anything", "", true},
  };
  for (const auto& c : cases)
    EXPECT_EQ(korv::folded_contains(c.text, korv::fold_case(c.query)), c.found) << c.text << " / " << c.query;
}

}  // namespace
