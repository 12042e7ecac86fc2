/*
 * Checks the status code table and the texts made from it. A code's top two bits give its
 * severity, its upper half selects the table entry, and its low 16 bits hold extra details that do
 * not affect the name.
 */
#include <gtest/gtest.h>

#include "opc/codec/status_codes.hpp"

namespace opc {
namespace {

TEST(StatusCodes, TableIsSortedAndComplete) {
  auto table = status_code_table();
  ASSERT_EQ(table.size(), 274u);
  int good = 0, uncertain = 0, bad = 0;
  for (std::size_t i = 0; i < table.size(); ++i) {
    // Lookup ignores the low half of a code, so an entry with bits there could not be found;
    // strictly rising codes also rule out duplicates.
    EXPECT_EQ(table[i].code & 0xFFFFu, 0u);
    if (i) {
      EXPECT_LT(table[i - 1].code, table[i].code);
    }
    auto top = table[i].code >> 30;
    (top == 0 ? good : top == 1 ? uncertain : bad)++;
  }
  EXPECT_EQ(good, 32);
  EXPECT_EQ(uncertain, 20);
  EXPECT_EQ(bad, 222);
  EXPECT_EQ(table.back().name, "Bad_TicketInvalid");
}

TEST(StatusCodes, NamesDescriptionsAndTexts) {
  EXPECT_EQ(status_code_name(0), "Good");
  EXPECT_EQ(status_code_description(0), "The operation succeeded.");
  EXPECT_EQ(status_code_name(0x40000000), "Uncertain");
  EXPECT_EQ(status_code_name(0x80000000), "Bad");
  EXPECT_EQ(status_code_name(0x80340000), "Bad_NodeIdUnknown");
  EXPECT_EQ(status_code_description(0x80340000),
            "The node id refers to a node that does not exist in the server address space.");
  EXPECT_EQ(status_code_name(0x80340400), "Bad_NodeIdUnknown");
  EXPECT_EQ(status_code_name(0x01160000), "Good_Edited_DependentValueChanged");
  EXPECT_EQ(status_code_name(0x81200000), "Bad_TicketInvalid");
  EXPECT_EQ(status_code_description(0x81200000), status_code_description(0x811F0000));
  EXPECT_EQ(status_code_description(0x00A50000), status_code_description(0x809B0000));
  // The first unknown code lies just past the last entry and the second in a gap between entries,
  // so a search by order must compare the entry it lands on.
  EXPECT_EQ(status_code_name(0x81210000), std::nullopt);
  EXPECT_EQ(status_code_name(0x80FF0000), std::nullopt);

  // 0x0482 splits into 0x0400, which makes the overflow bit 0x0080 count, and 0x0002 for
  // Interpolated; 0x0005 is Calculated (1) plus Partial (4). Unknown codes show their severity and
  // upper half in hex, and severity 3 also reads as Bad.
  struct Case {
    std::uint32_t code;
    std::string_view full;
  } cases[] = {
      {0x80340400, "Bad_NodeIdUnknown"},   {0x00000482, "Good, Overflow, Interpolated"},
      {0x00000005, "Good, Calculated, Partial"}, {0x00000003, "Good"},
      {0x80FF0000, "Bad_0x80FF0000"},      {0xC0000000, "Bad_0xC0000000"},
      {0x00FF0000, "Good_0x00FF0000"},     {0x40AB1234, "Uncertain_0x40AB0000, Partial"},
  };
  for (const auto& c : cases) EXPECT_EQ(status_code_full_text(c.code), c.full) << std::hex << c.code;
  EXPECT_EQ(status_code_text(0x40AB1234), "Uncertain_0x40AB0000");
}

}  // namespace
}  // namespace opc
