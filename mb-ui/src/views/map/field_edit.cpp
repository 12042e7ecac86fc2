/*
 * Turns the text typed into a register cell into a field of the register. commit_register_cell is
 * the editor's way in: it calls apply_register_field, which picks a parser by column, and then
 * either closes the cell or keeps it open with the error. Every column parses its text in full
 * before it assigns, so refused text leaves the register unchanged.
 */
#include "views/map/field_edit.hpp"

#include <charconv>
#include <cmath>
#include <cstdlib>
#include <vector>

#include <fmt/format.h>

#include "views/common/glyph.hpp"
#include "korv/text/unicode.hpp"
#include "views/map/chips.hpp"

namespace mb::ui {

namespace {

bool has_white_space(std::string_view text) {
  for (const auto& c : korv::text::decode_utf8(text)) {
    if (korv::text::is_white_space(c.code)) return true;
  }
  return false;
}

// Reads a decimal or 0x number that must fill the whole piece and fit a signed 64-bit integer. The
// sign is looked for after the prefix: "0x-10" is -16, while "-0x10" is refused because decimal
// reading stops at the x.
std::optional<std::int64_t> whole_number(std::string_view piece) {
  int base = 10;
  if (piece.starts_with("0x") || piece.starts_with("0X")) {
    base = 16;
    piece.remove_prefix(2);
  }
  bool negative = false;
  if (!piece.empty() && (piece.front() == '+' || piece.front() == '-')) {
    negative = piece.front() == '-';
    piece.remove_prefix(1);
  }
  if (piece.empty() || piece.front() == '+' || piece.front() == '-') return std::nullopt;
  std::uint64_t magnitude = 0;
  const auto [end, ec] = std::from_chars(piece.data(), piece.data() + piece.size(), magnitude, base);
  if (ec != std::errc{} || end != piece.data() + piece.size()) return std::nullopt;
  if (negative) {
    if (magnitude > 9223372036854775808ull) return std::nullopt;
    // The lowest value has no positive counterpart in 64 bits, so negating it would overflow; it
    // is returned by name.
    return magnitude == 9223372036854775808ull ? INT64_MIN : -static_cast<std::int64_t>(magnitude);
  }
  // A hexadecimal bit pattern with the top bit set is refused, not wrapped: 0xFFFFFFFFFFFFFFFF
  // does not become -1.
  if (magnitude > static_cast<std::uint64_t>(INT64_MAX)) return std::nullopt;
  return static_cast<std::int64_t>(magnitude);
}

std::expected<void, std::string> apply_address(MapRegister& reg, std::string_view text, AddressNotation notation) {
  // A shown range such as "101–102" can be committed as it stands: the text is cut at the first
  // hyphen or en dash and the start is used. npos is the largest value, so min picks whichever
  // dash was found.
  const auto cut = std::min(text.find('-'), text.find("–"));
  if (cut != std::string_view::npos) text = korv::text::trim_white_space(text.substr(0, cut));
  const auto address = parse_register_address(text, reg.kind, notation);
  if (!address) return std::unexpected(address.error().message());
  if (!is_bit_table(reg.kind)) {
    const std::uint32_t words = reg.type.register_count();
    // The sum is one past the last word, so 65536 is still allowed: two words fit at 65534 but not
    // at 65535.
    if (*address + words > 65536u) {
      return std::unexpected(fmt::format("{} words from {} pass the last address, {}", words,
                                         format_register_address(*address, reg.kind, notation),
                                         format_register_address(65535, reg.kind, notation)));
    }
  }
  reg.address = *address;
  return {};
}

// The outer result tells a refused text from a good one; the inner optional is empty when the text
// clears the limit.
std::expected<std::optional<double>, std::string> optional_number(std::string_view text) {
  if (text.empty() || text == "-" || text == "—") return std::optional<double>();
  auto number = parse_finite_number(text);
  if (!number) return std::unexpected(number.error());
  return std::optional<double>(*number);
}

}  // namespace

std::string with_ascii_minus(std::string_view text) {
  std::string out;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text.substr(i, 3) == "\u2212") {
      out.push_back('-');
      // The Unicode minus sign takes three bytes in UTF-8: two are skipped here and the third by
      // the loop's own step.
      i += 2;
    } else {
      out.push_back(text[i]);
    }
  }
  return out;
}

// Checks the form by hand before converting, because strtod also takes hexadecimal, "inf" and
// "nan" and ignores what follows a number.
std::expected<double, std::string> parse_finite_number(std::string_view text) {
  const std::string t = with_ascii_minus(korv::text::trim_white_space(text));
  // Decimal only: an optional sign, digits with an optional fraction, an optional exponent.
  std::size_t i = 0;
  if (i < t.size() && (t[i] == '+' || t[i] == '-')) ++i;
  // Counts digits on both sides of the point, so "5." and ".5" pass and "." alone does not.
  std::size_t digits = 0;
  while (i < t.size() && t[i] >= '0' && t[i] <= '9') ++i, ++digits;
  if (i < t.size() && t[i] == '.') {
    ++i;
    while (i < t.size() && t[i] >= '0' && t[i] <= '9') ++i, ++digits;
  }
  if (digits > 0 && i < t.size() && (t[i] == 'e' || t[i] == 'E')) {
    std::size_t j = i + 1;
    if (j < t.size() && (t[j] == '+' || t[j] == '-')) ++j;
    std::size_t exp_digits = 0;
    while (j < t.size() && t[j] >= '0' && t[j] <= '9') ++j, ++exp_digits;
    // An exponent counts only if it has digits; for "1e" the index stays at the e and the end
    // check below refuses the text.
    if (exp_digits > 0) i = j;
  }
  if (digits == 0 || i != t.size()) return std::unexpected(fmt::format("not a number: {}", t));
  const double value = std::strtod(t.c_str(), nullptr);
  // Text of the right form can still be too large: "1e999" converts to infinity and is refused.
  if (!std::isfinite(value)) return std::unexpected(std::string("not a finite number"));
  return value;
}

std::expected<void, std::string> apply_register_field(MapRegister& reg, MapColumn field, std::string_view typed,
                                                      AddressNotation notation) {
  const std::string_view text = korv::text::trim_white_space(typed);
  switch (field) {
    case MapColumn::Address: return apply_address(reg, text, notation);
    case MapColumn::Name:
      if (text.empty() || has_white_space(text)) return std::unexpected(std::string("a name is one word, e.g. temp_room"));
      reg.name = text;
      return {};
    case MapColumn::Label: reg.label = text; return {};
    case MapColumn::Unit: reg.unit = text; return {};
    case MapColumn::Kind: {
      auto kind = parse_register_kind(text);
      if (!kind) return std::unexpected(kind.error());
      reg.kind = *kind;
      return {};
    }
    case MapColumn::Type: {
      auto type = parse_data_type(text);
      if (!type) return std::unexpected(type.error().message());
      reg.type = *type;
      return {};
    }
    case MapColumn::Order: {
      // The dash leaves the stored order as it is, unlike the dash for an offset, a limit or the
      // sentinels, which clears the value.
      if (text == "—") return {};
      auto order = parse_word_order(text);
      if (!order) return std::unexpected(order.error());
      reg.order = *order;
      return {};
    }
    case MapColumn::Scale: {
      auto scale = parse_scale(text);
      if (!scale) return std::unexpected(scale.error());
      reg.scale = *scale;
      return {};
    }
    case MapColumn::Offset: {
      if (text.empty() || text == "—") {
        reg.offset = 0;
        return {};
      }
      auto number = parse_finite_number(text);
      if (!number) return std::unexpected(number.error());
      reg.offset = *number;
      return {};
    }
    case MapColumn::Writable: {
      const std::string lower = korv::text::ascii_lower(text);
      // Clearing the cell makes the register read-only.
      if (lower.empty() || lower == "r" || lower == "ro" || lower == "no" || lower == "false") reg.writable = false;
      else if (lower == "w" || lower == "rw" || lower == "yes" || lower == "true" || lower == "writable") reg.writable = true;
      else return std::unexpected(fmt::format("access is r or rw, not {}", lower));
      return {};
    }
    case MapColumn::Min:
    case MapColumn::Max: {
      auto number = optional_number(text);
      if (!number) return std::unexpected(number.error());
      (field == MapColumn::Min ? reg.min : reg.max) = *number;
      return {};
    }
    case MapColumn::Sentinel: {
      if (text.empty() || text == "—") {
        reg.extras.edit().sentinel.clear();
        return {};
      }
      // Collected apart from the register, so one bad piece leaves the old sentinels in place.
      std::vector<std::int64_t> values;
      std::size_t start = 0;
      while (start <= text.size()) {
        const std::size_t end = text.find_first_of(" ,;", start);
        const std::string_view piece = text.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start);
        // Neighbouring separators give empty pieces, which are skipped: "1, 2;0x10" yields 1, 2
        // and 16.
        if (!piece.empty()) {
          const auto value = whole_number(with_ascii_minus(piece));
          if (!value) return std::unexpected(fmt::format("not a whole number: {}", piece));
          values.push_back(*value);
        }
        if (end == std::string_view::npos) break;
        start = end + 1;
      }
      reg.extras.edit().sentinel = std::move(values);
      return {};
    }
  }
  // Reached only by a column value without a case above; it changes nothing and counts as applied.
  return {};
}

void commit_register_cell(NoticeSlot& notice, MapEditorState& state, std::size_t row, MapColumn field,
                          std::string_view text, AddressNotation notation) {
  if (!state.map || row >= state.map->registers.size()) return;
  auto& reg = state.map->registers[row];
  // Kept to tell a real change from a commit that leaves the register equal, such as closing a
  // cell with its text unaltered.
  const MapRegister before = reg;
  if (auto applied = apply_register_field(reg, field, text, notation); !applied) {
    // The whole edit is set again from the arguments, so the refused text stays in the cell as
    // typed, untrimmed, whatever the edit held before.
    state.cell_edit.row = row;
    state.cell_edit.column = static_cast<std::uint8_t>(field);
    state.cell_edit.text = text;
    state.cell_edit.error = true;
    state.cell_edit.focus_request = true;  // the cell takes the keys again for the next try
    notice = korv::request::Notice{"Not applied", applied.error(), MB_GLYPH("circle-x")};
    return;
  }
  state.cell_edit.end();
  // An equal register does not raise the change counter, so cached views stay valid and the map is
  // not marked unsaved for nothing.
  if (!(reg == before)) state.touch();
}

}  // namespace mb::ui
