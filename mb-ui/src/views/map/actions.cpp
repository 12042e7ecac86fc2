/*
 * Applies one add, duplicate or delete to the working map's register list and keeps the selection
 * on a row that exists. A new or copied register gets its address from find_free_address, which is
 * asked before the list changes, so a full table leaves the list as it was and sets a notice. A
 * change that goes through ends with touch(), which marks the map unsaved and outdates the cached
 * views.
 */
#include "views/map/actions.hpp"

#include <algorithm>
#include <utility>

#include <fmt/format.h>

#include "views/common/glyph.hpp"
#include "views/map/chips.hpp"
#include "views/common/shared.hpp"

namespace mb::ui {

std::optional<std::uint16_t> find_free_address(const std::vector<MapRegister>& registers, RegisterKind table,
                                               std::uint32_t preferred, std::uint32_t width) {
  std::vector<std::pair<std::uint32_t, std::uint32_t>> taken;  // first, one past the last
  for (const auto& reg : registers) {
    if (reg.kind == table) taken.emplace_back(reg.address, reg.address + register_width(reg));
  }
  std::vector<std::uint32_t> candidates;
  // The caller passes one past a register's end, which is 65536 when that register covers the last
  // address. That is no address, so the search falls back to lower ones.
  if (preferred <= 65535u) candidates.push_back(preferred);
  candidates.push_back(0);
  // The lowest free place at or after a point is either the point itself or the end of a taken
  // range, so these candidates are enough and no address needs to be tried one by one.
  for (const auto& range : taken) {
    if (range.second <= 65535u) candidates.push_back(range.second);
  }
  // In ascending order, the first fit at or above the preferred address is also the nearest one.
  std::sort(candidates.begin(), candidates.end());
  candidates.erase(std::unique(candidates.begin(), candidates.end()), candidates.end());
  // Ranges by start with the furthest end so far: a candidate overlaps when some range that
  // starts before its end reaches past its start.
  std::sort(taken.begin(), taken.end());
  std::vector<std::uint32_t> reach(taken.size());
  // Registers may overlap, so the last range to start need not reach furthest. With 0 to 9 and 2
  // to 3 taken, both entries hold 10, and candidate 4 is refused although the second range ends
  // there.
  for (std::size_t i = 0; i < taken.size(); ++i) reach[i] = std::max(taken[i].second, i ? reach[i - 1] : 0u);
  const auto fits = [&](std::uint32_t c) {
    if (c + width > 65536u) return false;
    // The zero makes a range that starts exactly at the candidate's end sort after the key, so
    // touching ranges do not count as overlapping.
    const auto before_end = std::lower_bound(taken.begin(), taken.end(), std::pair{c + width, 0u}) - taken.begin();
    return before_end == 0 || reach[static_cast<std::size_t>(before_end - 1)] <= c;
  };
  // The lowest fit below the preferred address, returned when nothing at or above it is free.
  std::optional<std::uint16_t> any;
  for (auto c : candidates) {
    if (!fits(c)) continue;
    if (c >= preferred) return static_cast<std::uint16_t>(c);
    if (!any) any = static_cast<std::uint16_t>(c);
  }
  return any;
}

namespace {

void no_free_address(NoticeSlot& notice) {
  notice = korv::request::Notice{"No free address", "Every address of that table is taken", MB_GLYPH("circle-x")};
}

MapRegister new_register(std::string name, RegisterKind table, std::uint16_t address) {
  MapRegister reg;
  reg.name = std::move(name);
  reg.kind = table;
  reg.address = address;
  // Both types cover one item, which is why the add action asks for a free width of 1.
  reg.type = DataType::of(is_bit_table(table) ? DataTypeKind::Bool : DataTypeKind::U16);
  return reg;
}

}  // namespace

void map_register_action(NoticeSlot& notice, MapEditorState& state, const RegisterAction& action) {
  if (!state.map) return;
  // The cell edit names its row by index, and inserting or erasing shifts rows, so it ends first,
  // even if the action is then refused.
  state.cell_edit.end();
  auto& list = state.map->registers;
  if (std::holds_alternative<AddRegister>(action)) {
    RegisterKind table = RegisterKind::Holding;
    std::uint32_t preferred = 0;
    std::size_t at = list.size();
    // With no valid selection the new register goes to the end of the list, in the holding table,
    // searching from address 0.
    if (state.selected && *state.selected < list.size()) {
      const auto& s = list[*state.selected];
      table = s.kind;
      preferred = s.address + register_width(s);
      at = *state.selected + 1;
    }
    const auto address = find_free_address(list, table, preferred, 1);
    if (!address) return no_free_address(notice);
    auto reg = new_register(unique_register_name(list, fmt::format("reg_{}", *address)), table, *address);
    list.insert(list.begin() + static_cast<std::ptrdiff_t>(at), std::move(reg));
    state.selected = at;
    state.scroll_to = at;
    state.touch();
  } else if (const auto* dup = std::get_if<DuplicateRegister>(&action)) {
    const std::size_t i = dup->index;
    if (i >= list.size()) return;
    const auto& r = list[i];
    const auto width = register_width(r);
    const auto address = find_free_address(list, r.kind, r.address + width, width);
    if (!address) return no_free_address(notice);
    // A name made from the address follows the copy to its new one: reg_100 copied to 101 starts
    // from reg_101, while a name such as flow stays the base. unique_register_name gets the last
    // word in both cases.
    const bool generic = r.name.empty() || r.name == fmt::format("reg_{}", r.address);
    const std::string base = generic ? fmt::format("reg_{}", *address) : r.name;
    // r refers into the list and insert may move its elements, so the copy is finished before the
    // insertion.
    MapRegister copy = r;
    copy.name = unique_register_name(list, base);
    copy.address = *address;
    list.insert(list.begin() + static_cast<std::ptrdiff_t>(i + 1), std::move(copy));
    state.selected = i + 1;
    state.scroll_to = i + 1;
    state.touch();
  } else if (const auto* del = std::get_if<DeleteRegister>(&action)) {
    const std::size_t i = del->index;
    if (i >= list.size()) return;
    // Moved out before the erase because the notice below still needs its label or name.
    MapRegister removed = std::move(list[i]);
    list.erase(list.begin() + static_cast<std::ptrdiff_t>(i));
    if (list.empty()) state.selected.reset();
    else state.selected = std::min(i, list.size() - 1);
    notice = korv::request::Notice{"Register deleted",
                                   fmt::format("{} · Revert brings it back until you save",
                                               removed.label.empty() ? removed.name.view() : removed.label.view()),
                                   MB_GLYPH("trash-2")};
    state.touch();
  }
}

}  // namespace mb::ui
