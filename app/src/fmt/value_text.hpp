#pragma once
// Texts for durations, instants, byte strings, tag values and counts, so that each reads
// the same wherever it is shown, and the reverse reading of pasted hex. Pure functions: every
// input, negative, empty and non-finite ones included, gives a text.
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace korvel {

// "-5 ms", "1.2 s", "1.5 min": milliseconds under 1000, seconds under a minute, minutes above.
std::string duration_ms_text(std::int64_t ms);
// The value with one decimal (rounded exactly, ties to even), a final ".0" dropped.
std::string one_decimal_text(double x);
// "00 0A FF": two upper-case hex digits a byte, single blanks between.
std::string hex_bytes_text(std::span<const std::uint8_t> bytes);
// "2023-11-14T22:13:20.123Z" for Unix milliseconds (proleptic Gregorian, UTC).
std::string utc_datetime_text(std::int64_t ms);
// The text shown for a float value: grouped integer part and up to three decimals.
std::string tag_float_text(double x);
// The bytes a pasted hex text stands for: "0x" and "0X" become separators, any character that
// is not a hex digit separates, and a lone digit is dropped.
std::vector<std::uint8_t> parse_hex_bytes(std::string_view text);
// When the text's last word ends on a digit without its pair (the digit `parse_hex_bytes`
// drops there), the complaint "<n> hex digits: odd, a nibble is missing", n counting the
// digits read in pairs and that one; otherwise nothing.
std::optional<std::string> hex_trailing_digit_text(std::string_view text);
// What is wrong with a pasted hex text that no protocol recognised: a character that is neither
// a hex digit nor a separator, or a digit left alone at its end; nothing when neither holds.
std::optional<std::string> hex_fault_text(std::string_view text);

}  // namespace korvel
