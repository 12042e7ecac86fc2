// The Variant editor: the typed value checked, encoded, decoded again as a check, and compared
// with the node's EURange.
#include "views/node/variant_editor.hpp"

#include <cmath>
#include <limits>

#include <fmt/format.h>

#include "korv/text/unicode.hpp"
#include "opc/codec/decoders.hpp"
#include "opc/codec/encoder.hpp"
#include "opc/codec/value_csv.hpp"
#include "model/text/value_status.hpp"
#include "views/node/call_preview.hpp"

namespace opc::ui {
namespace {

// Reads plain decimal digits only; empty text, a sign, a space or any other character gives none,
// so callers trim first.
std::optional<std::uint64_t> digits_u64(std::string_view t) {
  if (t.empty()) return std::nullopt;
  std::uint64_t v = 0;
  for (char ch : t) {
    if (ch < '0' || ch > '9') return std::nullopt;
    const std::uint64_t d = static_cast<std::uint64_t>(ch - '0');
    // Tested before multiplying, since an unsigned overflow would wrap unnoticed. With v at
    // 1844674407370955161, a next digit 5 still fits (18446744073709551615), while a 6 lowers the
    // limit to 1844674407370955160 and is refused.
    if (v > (std::numeric_limits<std::uint64_t>::max() - d) / 10) return std::nullopt;
    v = v * 10 + d;
  }
  return v;
}

// Relies on ScalarKind listing its numeric kinds in one run from SByte to Double; a kind inserted
// between them would be compared with the EURange too.
bool numeric(ScalarKind kind) { return kind >= ScalarKind::SByte && kind <= ScalarKind::Double; }

// Stops at the first value outside the range, so an array gets one warning however many elements
// are out. Both bounds count as inside: with 0 to 100, the value 100 passes and 100.5 warns.
std::optional<std::string> eurange_warning(const VariantEditInput& in, std::span<const WireValue> values) {
  if (!in.eu_range || !numeric(in.type)) return std::nullopt;
  const auto [low, high] = *in.eu_range;
  for (const WireValue& v : values) {
    const auto x = numeric_value(v);
    // A NaN compares false with both bounds and so gives no warning, like a value without a
    // number.
    if (!x || !(*x < low || *x > high)) continue;
    return "Outside EURange " + ua_double_text(low) + " \u2026 " + ua_double_text(high) +
           (in.unit.empty() ? "" : " " + in.unit) + ". EURange is the instrument range, not a write limit; the server decides.";
  }
  return std::nullopt;
}

// Needs edit.value to be set. On failure it swaps the value for an error and drops the warning,
// which keeps exactly one of error and value; bytes are stored only after the decode check has
// passed, so they stay empty otherwise.
void encode(VariantEdit& edit) {
  auto bytes = encode_value_bytes(*edit.value);
  std::optional<std::string> failed;
  if (!bytes) {
    failed = bytes.error().text();
  } else {
    const VariantPreview check = preview_variant(*bytes);  // the scratch tree goes with it
    if (!check.value) failed = check.value.error().text();
  }
  if (failed) {
    edit.error = "The value cannot be encoded: " + *failed;
    edit.value.reset();
    edit.warning.reset();
    return;
  }
  edit.bytes = std::move(*bytes);
}

}  // namespace

// A single n comes back as the pair (n, n), while "3:3" gives none because the bounds must rise.
// Each side is trimmed too, so " 2 : 5 " gives (2, 5); a second colon falls into the last part and
// fails as a non-digit.
std::optional<std::pair<std::uint64_t, std::uint64_t>> parse_index_range_dimension(std::string_view text) {
  const std::string_view t = korv::text::trim_white_space(text);
  const std::size_t colon = t.find(':');
  if (colon == std::string_view::npos) {
    auto n = digits_u64(t);
    if (!n) return std::nullopt;
    return std::pair{*n, *n};
  }
  auto first = digits_u64(korv::text::trim_white_space(t.substr(0, colon)));
  auto last = digits_u64(korv::text::trim_white_space(t.substr(colon + 1)));
  if (!first || !last || !(*first < *last)) return std::nullopt;
  return std::pair{*first, *last};
}

VariantEdit variant_editor_eval(const VariantEditInput& in) {
  VariantEdit edit;
  const std::string name(scalar_type_name(in.type));
  if (!in.array) {
    edit.type_text = name;
    auto v = parse_scalar_input(in.type, in.value_text);
    if (!v) {
      edit.error = v.error();
      return edit;
    }
    // The value is checked here because the next line moves it away.
    edit.warning = eurange_warning(in, std::span<const WireValue>(&*v, 1));
    edit.value = VariantValue::scalar(std::move(*v));
    encode(edit);
    return edit;
  }
  edit.type_text = name + "[]";
  auto values = parse_array_input(in.type, in.value_text);
  if (!values) {
    edit.error = values.error();
    return edit;
  }
  const std::size_t n = values->size();
  const std::string_view range = korv::text::trim_white_space(in.index_range_text);
  // Only a range of one dimension is compared with the element count; with commas, just the syntax
  // of each part is checked.
  if (!range.empty() && range.find(',') == std::string_view::npos) {
    auto r = parse_index_range_dimension(range);
    if (!r) {
      edit.error = "IndexRange is n or n:m, with n lower than m";
      return edit;
    }
    // The span is the element count less one, so 0:18446744073709551615 does not wrap to 0.
    const std::uint64_t span = r->second - r->first;
    // An empty array is ruled out first, as n - 1 would wrap to the largest number. For 2:5 the
    // span is 3, so four elements must be given.
    if (n == 0 || span != n - 1) {
      const std::string count =
          span == std::numeric_limits<std::uint64_t>::max() ? "18446744073709551616" : std::to_string(span + 1);
      edit.type_text = fmt::format("{}[{}]", name, n);
      edit.error = fmt::format("IndexRange {} covers {} element{}, {} given", range, count,
                               r->first == r->second ? "" : "s", n);
      return edit;
    }
  } else if (!range.empty()) {
    std::string_view rest = range;
    while (true) {
      const std::size_t comma = rest.find(',');
      // Without a comma substr takes all that is left, so the last dimension is checked before the
      // loop ends. A trailing comma leaves an empty part, which is refused.
      if (!parse_index_range_dimension(rest.substr(0, comma))) {
        edit.error = "IndexRange is n or n:m for each dimension";
        return edit;
      }
      if (comma == std::string_view::npos) break;
      rest.remove_prefix(comma + 1);
    }
  }
  edit.type_text = fmt::format("{}[{}]", name, n);
  if (!range.empty()) edit.index_range = std::string(range);
  edit.warning = eurange_warning(in, *values);
  // The type id is the kind plus one, so ScalarKind must keep the order of the OPC UA built-in
  // types, which start at Boolean = 1.
  edit.value = VariantValue::array(
      VariantArray{static_cast<std::uint8_t>(static_cast<std::uint8_t>(in.type) + 1), std::move(*values), std::nullopt});
  encode(edit);
  return edit;
}

std::string variant_bytes_text(std::span<const std::uint8_t> bytes, std::string_view type_text, std::size_t max_bytes) {
  std::string out = "Variant";
  if (!bytes.empty()) out += fmt::format(" {:02X}", bytes[0]);
  if (bytes.size() > 1) out += " " + hex_preview_text(bytes.subspan(1), max_bytes);
  out += " ";
  out += type_text;
  return out;
}

}  // namespace opc::ui
