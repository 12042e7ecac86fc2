// The colour reader under each form its callers read by: what each reads, to which colour, and
// what each leaves to the caller's default.
#include "korv/text/hex_colour.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace {

using korv::text::HexColour;
using korv::text::HexColourForm;
using korv::text::read_hex_colour;

// Each cast keeps the low byte of the shifted value, so 0x3574F0 gives 0x35, 0x74 and 0xF0, and
// bits above the 24th are dropped. Alpha is fixed at 0xFF, so a row built with this also expects
// the reader to give an opaque colour.
constexpr HexColour rgb(std::uint32_t v) {
  return {static_cast<std::uint8_t>(v >> 16), static_cast<std::uint8_t>(v >> 8), static_cast<std::uint8_t>(v), 0xFF};
}

// One row of the table: the same text may stand under several forms with different results, so the
// form belongs to the row.
struct Case {
  HexColourForm form;
  std::string text;
  std::optional<HexColour> colour;  // nullopt: does not read
};

// These short names keep the rows readable. They must stay constexpr because form_name uses them
// as case labels.
constexpr auto number = HexColourForm::hashes_then_number;
constexpr auto pairs = HexColourForm::hashes_then_pairs;
constexpr auto six_number = HexColourForm::hashes_then_six_digit_number;
constexpr auto trimmed = HexColourForm::hash_six_trimmed;
constexpr auto short_long = HexColourForm::hash_short_or_long;

// Gives the name shown when a row fails. A form without a case here falls through to "?", so a new
// form needs its own line to be told apart in the output.
const char* form_name(HexColourForm form) {
  switch (form) {
    case number: return "hashes_then_number";
    case pairs: return "hashes_then_pairs";
    case six_number: return "hashes_then_six_digit_number";
    case trimmed: return "hash_six_trimmed";
    case short_long: return "hash_short_or_long";
  }
  return "?";
}

// The forms differ most in what they do with a sign or a bad digit. One "+" before the digits
// passes in both number forms, while a "-" or a second "+" fails the text. In the pairs form a
// pair that does not read becomes 0x6E instead: "#1E90ZZ" gives 1E 90 6E, "+F" reads as 0F, and
// "++", "-1" and "0x" each give 6E.
TEST(HexColour, EachFormReadsItsTexts) {
  // Lengths are counted in bytes. "##574F0" is 7 bytes long; skipping both hash signs leaves
  // 574F0, which is 0x0574F0. The literal before "BCD" is split in two because a \x escape takes
  // every hex digit after it, so unsplit it would swallow those letters.
  const Case cases[] = {
      // The shell's connection colour: 7 bytes, hash signs skipped, one number after them.
      {number, "#3574F0", rgb(0x3574F0)},
      {number, "#3574f0", rgb(0x3574F0)},
      {number, "##574F0", rgb(0x0574F0)},
      {number, "#+574F0", rgb(0x0574F0)},
      {number, "#######", std::nullopt},
      {number, "#fff", std::nullopt},
      {number, "3574F0", std::nullopt},
      {number, "#3574F0 ", std::nullopt},
      {number, " #3574F0", std::nullopt},
      {number, "#35-4F0", std::nullopt},
      {number, "#-574F0", std::nullopt},
      {number, "#++574F", std::nullopt},
      {number, "#+#574F", std::nullopt},
      {number, "#+", std::nullopt},
      {number, "#6E7", std::nullopt},
      {number, "", std::nullopt},
      {number, "#\xC3\xA9\xC3\xA9\xC3", std::nullopt},
      // The Modbus connection badge: hash signs dropped, six bytes, each pair read alone.
      {pairs, "#1E90FF", rgb(0x1E90FF)},
      {pairs, "1E90FF", rgb(0x1E90FF)},
      {pairs, "##1E90FF", rgb(0x1E90FF)},
      {pairs, "#1e90ff", rgb(0x1E90FF)},
      {pairs, "#1E90ZZ", rgb(0x1E906E)},
      {pairs, "#+F+F+F", rgb(0x0F0F0F)},
      {pairs, "#++1E90", rgb(0x6E1E90)},
      {pairs, "#-1-1-1", rgb(0x6E6E6E)},
      {pairs, "#0x1E90", rgb(0x6E1E90)},
      {pairs, "#\xC3\xA9\xC3\xA9\xC3\xA9", rgb(0x6E6E6E)},
      {pairs, "A\xC3\xA9" "BCD", rgb(0x6E6ECD)},  // pairs that would split a character
      {pairs, "#1E90F", std::nullopt},
      {pairs, "#1E90FFAA", std::nullopt},
      {pairs, "#", std::nullopt},
      {pairs, "", std::nullopt},
      // The MQTT profile colour: hash signs skipped, six bytes, one number.
      {six_number, "#C9912C", rgb(0xC9912C)},
      {six_number, "##C9912C", rgb(0xC9912C)},
      {six_number, "C9912C", rgb(0xC9912C)},
      {six_number, "#c9912c", rgb(0xC9912C)},
      {six_number, "#+12345", rgb(0x012345)},
      {six_number, "#C9912", std::nullopt},
      {six_number, "#C9912C00", std::nullopt},
      {six_number, "#GGGGGG", std::nullopt},
      {six_number, "#C9 12C", std::nullopt},
      {six_number, "#-12345", std::nullopt},
      {six_number, "#++1234", std::nullopt},
      {six_number, "#+-1234", std::nullopt},
      {six_number, "#+", std::nullopt},
      {six_number, "#", std::nullopt},
      {six_number, "", std::nullopt},
      // The Modbus connection form and port picker: trimmed, then "#" and six digits.
      {trimmed, "#00ff7f", rgb(0x00FF7F)},
      {trimmed, " #a1B2c3 ", rgb(0xA1B2C3)},
      {trimmed, "\t#a1b2c3\r\n", rgb(0xA1B2C3)},
      {trimmed, "\xC2\xA0#a1b2c3\xE3\x80\x80", rgb(0xA1B2C3)},
      {trimmed, "00ff7f", std::nullopt},
      {trimmed, "#00ff7", std::nullopt},
      {trimmed, "#a1B2c", std::nullopt},
      {trimmed, "#a1B2cz", std::nullopt},
      {trimmed, "##a1b2c", std::nullopt},
      {trimmed, "#+a1b2c", std::nullopt},
      {trimmed, "#a1 b2c", std::nullopt},
      {trimmed, "#A1B2C3FF", std::nullopt},
      {trimmed, "", std::nullopt},
      // The write dialog's device square: #RGB, #RGBA, #RRGGBB, #RRGGBBAA.
      {short_long, "#1E90FF", rgb(0x1E90FF)},
      {short_long, "#1e90ff", rgb(0x1E90FF)},
      {short_long, "#fa0", rgb(0xFFAA00)},
      {short_long, "#f008", HexColour{0xFF, 0x00, 0x00, 0x88}},
      {short_long, "#1E90FF80", HexColour{0x1E, 0x90, 0xFF, 0x80}},
      {short_long, "1E90FF", std::nullopt},
      {short_long, "##1E90FF", std::nullopt},
      {short_long, " #fff", std::nullopt},
      {short_long, "#1E90F", std::nullopt},
      {short_long, "#12", std::nullopt},
      {short_long, "#1E90FF8", std::nullopt},
      {short_long, "#GGG", std::nullopt},
      {short_long, "#+F+F+F", std::nullopt},
      {short_long, "#", std::nullopt},
  };
  for (const Case& c : cases) {
    // All rows share one EXPECT_EQ, so the trace is what tells which form and text failed.
    SCOPED_TRACE(std::string(form_name(c.form)) + " \"" + c.text + "\"");
    // Comparing the optionals checks refusal and colour in one step: a text that reads when it
    // should not fails here just as a wrong channel or alpha does.
    EXPECT_EQ(read_hex_colour(c.text, c.form), c.colour);
  }
}

// Each colour channel becomes channel * alpha / 255, rounded, and alpha itself is kept. With alpha
// 0x80 (128), 0x90 (144) gives 72.28, stored as 72 or 0x48, and 0xFF gives 0x80. Alpha 0xFF
// changes nothing; alpha 0 turns even white into all zeros.
TEST(HexColour, PremultipliedRoundsEachChannelTimesAlpha) {
  const struct {
    HexColour straight, stored;
  } cases[] = {
      {{0x1E, 0x90, 0xFF, 0xFF}, {0x1E, 0x90, 0xFF, 0xFF}},
      {{0xFF, 0x00, 0x00, 0x88}, {0x88, 0x00, 0x00, 0x88}},
      {{0x1E, 0x90, 0xFF, 0x80}, {0x0F, 0x48, 0x80, 0x80}},
      {{0xFF, 0xFF, 0xFF, 0x00}, {0x00, 0x00, 0x00, 0x00}},
  };
  for (const auto& c : cases) EXPECT_EQ(c.straight.premultiplied(), c.stored);
}

}  // namespace
