/*
 * Turns map changes and registers into short display text. map_diff_lines writes an added or
 * removed register as one summary line and a changed field as an old and a new line; the summary
 * in turn uses register_address_text for its address part. The sign is kept beside the text, not
 * in it.
 */
#include "views/map/diff_lines.hpp"

#include <fmt/format.h>

#include "views/map/chips.hpp"
#include "views/map/table_cells.hpp"

namespace mb::ui {

namespace {

// The result may view the argument, so the string passed must outlive its use; a temporary is fine
// only within the same expression.
std::string_view or_dash(const std::string& text) { return text.empty() ? std::string_view("—") : std::string_view(text); }

}  // namespace

void register_address_text(const MapRegister& reg, AddressNotation notation, std::string& out) {
  out += format_register_address(reg.address, reg.kind, notation);
  const std::uint32_t width = register_width(reg);
  // Computed in 32 bits so that a two-word register at 65535 gives 65536 and fails the check
  // below, leaving just its first address shown, where 16 bits would wrap to 0.
  const std::uint32_t last = reg.address + width - 1u;
  if (!is_bit_table(reg.kind) && width > 1 && last <= 65535u) {
    out += "–";
    out += format_register_address(static_cast<std::uint16_t>(last), reg.kind, notation);
  }
}

std::string register_summary_text(const MapRegister& reg, AddressNotation notation) {
  std::string out = reg.name + " · ";
  register_address_text(reg, notation, out);
  out += " · " + reg.type.text();
  if (word_order_matters(reg)) out += fmt::format(" {}", word_order_text(reg.order));
  // A factor of 1 changes nothing and is left out, like an empty unit or a read-only access.
  if (reg.scale.factor != 1.0) out += " " + reg.scale.text();
  if (!reg.unit.empty()) out += " " + reg.unit;
  if (reg.writable) out += " · rw";
  return out;
}

std::vector<DiffLine> map_diff_lines(const std::vector<DeviceMapChange>& changes, AddressNotation notation) {
  std::vector<DiffLine> lines;
  for (const auto& change : changes) {
    if (const auto* field = std::get_if<FieldChanged>(&change)) {
      lines.push_back({fmt::format("{}: {}", field->field, or_dash(field->old_text)), '-'});
      lines.push_back({fmt::format("{}: {}", field->field, or_dash(field->new_text)), '+'});
    } else if (const auto* added = std::get_if<RegisterAdded>(&change)) {
      lines.push_back({register_summary_text(added->reg, notation), '+'});
    } else if (const auto* removed = std::get_if<RegisterRemoved>(&change)) {
      lines.push_back({register_summary_text(removed->reg, notation), '-'});
    } else if (const auto* reg = std::get_if<RegisterFieldChanged>(&change)) {
      // Old before new: a unit set from nothing to bar on flow gives "flow.unit: —" with '-', then
      // "flow.unit: bar" with '+'.
      lines.push_back({fmt::format("{}.{}: {}", reg->name, reg->key, or_dash(reg->old_text)), '-'});
      lines.push_back({fmt::format("{}.{}: {}", reg->name, reg->key, or_dash(reg->new_text)), '+'});
    }
  }
  return lines;
}

}  // namespace mb::ui
