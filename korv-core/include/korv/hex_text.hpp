#pragma once
// Reading hex text that a user pastes or a table holds into bytes: one reader, with the rules
// each of its callers reads by (separators, "0x" prefixes, how digits pair).
#include <cstddef>
#include <cstdint>
#include <expected>
#include <string>
#include <string_view>
#include <vector>

namespace korv {

// Why a text is not hex, and where. Callers word it; `offset` lets them show the character.
struct HexError {
  enum class Kind : std::uint8_t {
    not_hex_digit,  // a character that is neither a digit nor a separator
    odd_digits,     // a word (or, pairing across the text, the whole text) with an odd digit count
  };
  Kind kind = Kind::not_hex_digit;
  std::size_t offset = 0;    // byte offset: the character, the odd word's first character, or the lone digit
  std::size_t position = 1;  // the same place as a 1-based character index (ill-formed bytes as decoded)
  std::size_t length = 0;    // bytes: of the character, or of the odd word; 1 for a lone digit
  std::size_t digits = 0;    // odd_digits: the hex digits counted
  friend bool operator==(const HexError&, const HexError&) = default;
};

// How a text is read. The default reads pairs of digits in any grouping: words between
// separators (Unicode White_Space, ',', '-', ':', ';') each hold whole bytes, and a word may
// start with "0x" or "0X".
struct HexRules {
  enum class Prefix : std::uint8_t {
    word_start,  // "0x"/"0X" at the start of a word is skipped
    anywhere,    // a '0' directly followed by 'x' or 'X' is skipped with it, wherever it stands
    separates,   // every "0x"/"0X" separates, wherever it stands ("10x2" is 1 and 2)
  };
  enum class Pairs : std::uint8_t {
    in_words,      // each word holds an even number of digits, else odd_digits for that word
    across_text,   // digits pair across separators; an odd total is odd_digits at the lone last digit
    drop_lone,     // a digit left without its pair at a separator or the end is dropped
    drop_lone_inside,  // as drop_lone, but when the last word ends on a lone digit (trailing
                       // separators aside) that is odd_digits, `digits` the paired ones and it
  };
  bool white_space = true;            // Unicode White_Space separates
  std::string_view marks = ",-:;";    // further separating characters (ASCII)
  bool others_separate = false;       // every other character separates too: nothing is refused
  Prefix prefix = Prefix::word_start;
  Pairs pairs = Pairs::in_words;
};

// The bytes a hex text stands for, high digit first, or the first fault in reading order.
// Empty text, or text of separators only, gives no bytes.
std::expected<std::vector<std::uint8_t>, HexError> parse_hex_text(std::string_view text, const HexRules& rules = {});

// What a pasted hex text's fault says to the user: "<n> hex digits: odd, a nibble is missing",
// or "Not hex: “<char>” at position <n>" (the character as decoded from `text`, "?" when it is
// not valid UTF-8).
std::string hex_error_text(std::string_view text, const HexError& error);

}  // namespace korv
