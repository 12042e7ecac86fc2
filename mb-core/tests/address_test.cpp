/*
 * Pins down how register addresses are written and read in the three notations: protocol numbers
 * from 0, numbers from 1, and Modicon numbers with a leading table digit. Fixed examples cover the
 * edges of each notation and the exact error texts. A final exhaustive test feeds the formatter's
 * output back to the parser, so a change to one side that the other does not follow shows up
 * there.
 */
#include <gtest/gtest.h>

#include "mb/address.hpp"

using namespace mb;

// Modicon text is the table digit followed by address + 1, padded to at least four digits. Address
// 9998 becomes 9999 and gives 49999; address 9999 becomes 10000 and makes the text one digit
// longer, 410000.
TEST(Address, FormatEdges) {
  EXPECT_EQ(format_register_address(0, RegisterKind::Holding, AddressNotation::Modicon), "40001");
  EXPECT_EQ(format_register_address(9998, RegisterKind::Holding, AddressNotation::Modicon), "49999");
  EXPECT_EQ(format_register_address(9999, RegisterKind::Holding, AddressNotation::Modicon), "410000");
  EXPECT_EQ(format_register_address(65535, RegisterKind::Holding, AddressNotation::Modicon), "465536");
  EXPECT_EQ(format_register_address(5, RegisterKind::Coil, AddressNotation::Modicon), "00006");
  EXPECT_EQ(format_register_address(5, RegisterKind::Discrete, AddressNotation::Modicon), "10006");
  EXPECT_EQ(format_register_address(5, RegisterKind::Input, AddressNotation::Modicon), "30006");
  EXPECT_EQ(format_register_address(5, RegisterKind::Input, AddressNotation::OneBased), "6");
  EXPECT_EQ(format_register_address(5, RegisterKind::Input, AddressNotation::Protocol), "5");
}

TEST(Address, ParseCases) {
  struct Case {
    std::string_view text;
    AddressNotation notation;
    int address;  // -1: fails with `error`
    std::string_view error;
  };
  using N = AddressNotation;
  // All of these are parsed as Holding addresses. A plus sign is accepted after 0x but not before
  // a decimal number. Overflow is reported in two ways: a hex value beyond 32 bits is "not a
  // number", while a decimal one of any length is outside the range. It is the value that counts,
  // not the digits, so 0x000000001 is still 1. In Modicon notation 40001 and 400001 both mean
  // address 0.
  const Case cases[] = {
      {" 100 ", N::Protocol, 100, ""},
      {"0x10", N::Protocol, 16, ""},
      {"0X1f", N::Protocol, 31, ""},
      {"0x+5", N::Protocol, 5, ""},
      {"0x", N::Protocol, -1, "\"0x\" is not a number"},
      {"0x-5", N::Protocol, -1, "\"0x-5\" is not a number"},
      {"0x+", N::Protocol, -1, "\"0x+\" is not a number"},
      {"0x10000", N::Protocol, -1, "0x10000 is outside the address range for this notation"},
      {"0x100000000", N::Protocol, -1, "\"0x100000000\" is not a number"},
      {"0x000000001", N::Protocol, 1, ""},
      {"65535", N::Protocol, 65535, ""},
      {"65536", N::Protocol, -1, "65536 is outside the address range for this notation"},
      {"99999999999", N::Protocol, -1, "99999999999 is outside the address range for this notation"},
      {"+5", N::Protocol, -1, "\"+5\" is not a number"},
      {"12a", N::Protocol, -1, "\"12a\" is not a number"},
      {"  ", N::Protocol, -1, "empty address"},
      {"\u00A0\u3000", N::Protocol, -1, "empty address"},
      {"1", N::OneBased, 0, ""},
      {"65536", N::OneBased, 65535, ""},
      {"0", N::OneBased, -1, "0 is outside the address range for this notation"},
      {"99999999999", N::OneBased, -1, "99999999999 is outside the address range for this notation"},
      {"0x10", N::OneBased, -1, "\"0x10\" is not a number"},
      {"40001", N::Modicon, 0, ""},
      {"400001", N::Modicon, 0, ""},
      {"465536", N::Modicon, 65535, ""},
      {"40000", N::Modicon, -1, "40000 is outside the address range for this notation"},
      {"465537", N::Modicon, -1, "465537 is outside the address range for this notation"},
      {"4001", N::Modicon, -1, "4001 is outside the address range for this notation"},
      {"4000a", N::Modicon, -1, "\"4000a\" is not a number"},
      {"30001", N::Modicon, -1, "\"30001\" starts with 3, but a Holding register address starts with 4"},
  };
  for (const auto& c : cases) {
    const auto r = parse_register_address(c.text, RegisterKind::Holding, c.notation);
    if (c.address >= 0) {
      // ASSERT guards the dereference below, and the streamed r.error() is evaluated only when the
      // assertion fails, that is, when there is an error to read.
      ASSERT_TRUE(r.has_value()) << c.text << ": " << r.error().message();
      EXPECT_EQ(*r, c.address) << c.text;
    } else {
      ASSERT_FALSE(r.has_value()) << c.text;
      EXPECT_EQ(r.error().message(), c.error) << c.text;
    }
  }
  EXPECT_EQ(parse_register_address("40001", RegisterKind::Coil, AddressNotation::Modicon).error().message(),
            "\"40001\" starts with 4, but a Coil address starts with 0");
}

// Only the first character after leading blanks decides, so a lone "4" is enough. 2 names no table
// and gives nullopt, as do empty text and a letter.
TEST(Address, ModiconTableDigit) {
  EXPECT_EQ(modicon_table_digit(" 30001"), RegisterKind::Input);
  EXPECT_EQ(modicon_table_digit("00001"), RegisterKind::Coil);
  EXPECT_EQ(modicon_table_digit("1"), RegisterKind::Discrete);
  EXPECT_EQ(modicon_table_digit("4"), RegisterKind::Holding);
  EXPECT_EQ(modicon_table_digit("20001"), std::nullopt);
  EXPECT_EQ(modicon_table_digit(""), std::nullopt);
  EXPECT_EQ(modicon_table_digit("x"), std::nullopt);
}

// Runs 4 tables by 3 notations by 65536 addresses, 786432 round trips, which includes the step
// from five to six Modicon digits.
TEST(Address, EveryAddressRoundTripsInEveryNotationAndTable) {
  for (auto kind : {RegisterKind::Coil, RegisterKind::Discrete, RegisterKind::Input, RegisterKind::Holding}) {
    for (auto notation : {AddressNotation::Protocol, AddressNotation::OneBased, AddressNotation::Modicon}) {
      // The loop needs a type wider than 16 bits, since a uint16_t is never above 65535 and the
      // loop would not end.
      for (std::uint32_t a = 0; a <= 65535; ++a) {
        const auto text = format_register_address(static_cast<std::uint16_t>(a), kind, notation);
        const auto back = parse_register_address(text, kind, notation);
        // A plain test with a return reports the first mismatch only; an EXPECT here could print a
        // failure for each address.
        if (!back || *back != a) {
          ADD_FAILURE() << "address " << a << " as " << text << " in " << notation_name(notation);
          return;
        }
      }
    }
  }
}
