// The device page: the connection, unit and map checks, the section strip, and the Registers
// section's toolbar, status row and grid drawn from the prepared rows.
#include "views/device/device_view.hpp"

#include <algorithm>

#include <GLFW/glfw3.h>
#include <fmt/format.h>
#include <imgui.h>

#include "korv/text/unicode.hpp"
#include "views/device/banners.hpp"
#include "views/device/refused.hpp"
#include "views/device/block/block_write.hpp"
#include "views/device/registers/grids.hpp"
#include "views/device/details/panel.hpp"
#include "views/device/registers/toolbar.hpp"
#include "views/common/shared.hpp"
#include "views/traffic/traffic_view.hpp"
#include "views/views.hpp"
#include "views/common/workspace.hpp"
#include "views/device/text/galley_memo.hpp"
#include "vantry/buttons.hpp"
#include "vantry/choices.hpp"
#include "vantry/events.hpp"
#include "vantry/kit_fonts.hpp"
#include "vantry/styled_grid.hpp"
#include "vantry/text.hpp"

namespace mb::ui {

using vantry::Role;

// The masked kind number serves as the index, so it always falls inside the four counts. When the
// shown table has run empty, the loop takes over: shown Holding with counts of 0 holding, 0 input
// and 5 coils gives Coil.
RegisterKind shown_table_kind(std::optional<RegisterKind> shown, const std::array<std::size_t, 4>& counts) {
  const auto count = [&](RegisterKind kind) { return counts[static_cast<std::size_t>(kind) & 3]; };
  if (shown && count(*shown) > 0) return *shown;
  for (const RegisterKind kind : {RegisterKind::Holding, RegisterKind::Input, RegisterKind::Coil, RegisterKind::Discrete}) {
    if (count(kind) > 0) return kind;
  }
  return RegisterKind::Holding;
}

// Passes no shown table, so the opening choice and the later fallback share the one preference
// order in shown_table_kind.
RegisterKind default_table_kind(const DeviceMap& map) {
  std::array<std::size_t, 4> counts{};
  for (const MapRegister& r : map.registers) ++counts[static_cast<std::size_t>(r.kind) & 3];
  return shown_table_kind(std::nullopt, counts);
}

std::size_t table_register_count(const DeviceMap& map, RegisterKind kind) {
  return static_cast<std::size_t>(
      std::count_if(map.registers.begin(), map.registers.end(), [&](const MapRegister& r) { return r.kind == kind; }));
}

// Called more than once a frame; a repeat call with the same map object costs one pointer
// comparison. Once the remembered map is freed, lock() gives null, which cannot equal a loaded
// map, so the facts are made again. The returned reference points into the page and its contents
// change with the next map.
const DevicePage::MapFacts& page_map_facts(DevicePage& page, const std::shared_ptr<const DeviceMap>& map) {
  auto& f = page.map_facts;
  if (f.map.lock() == map) return f;
  // The counts below are added up in place, so without this reset the former map's registers would
  // be counted in with the new ones.
  f = {};
  f.map = map;
  for (const MapRegister& r : map->registers) {
    ++f.counts[static_cast<std::size_t>(r.kind) & 3];
    // One register must be both writable and in a named group; a read-only group beside an
    // ungrouped writable register does not set the flag.
    if (r.writable && r.extras->group && !r.extras->group->empty()) f.writable_group = true;
  }
  f.coils_label = f.counts[static_cast<std::size_t>(RegisterKind::Holding)] == 0 &&
                  f.counts[static_cast<std::size_t>(RegisterKind::Input)] == 0 &&
                  f.counts[static_cast<std::size_t>(RegisterKind::Coil)] > 0;
  return f;
}

std::string_view table_tab_label(RegisterKind kind) {
  switch (kind) {
    case RegisterKind::Coil: return "Coils";
    case RegisterKind::Discrete: return "Discrete inputs";
    case RegisterKind::Input: return "Input registers";
    case RegisterKind::Holding: return "Holding registers";
  }
  return "Holding registers";
}

// Only the sign of delta matters: -3 moves one row, as -1 does. A cursor left over from a longer
// table is first brought to the last row and then moved, so cursor 9 in 5 rows becomes 4 and an up
// key gives 3.
std::uint64_t moved_cursor_row(std::uint64_t cursor, int delta, std::size_t rows) {
  if (rows == 0) return 0;
  // The empty table has to be answered before this, because 0 - 1 would wrap to the largest
  // unsigned value.
  const std::uint64_t last = rows - 1;
  cursor = std::min(cursor, last);
  if (delta < 0) return cursor == 0 ? 0 : cursor - 1;
  if (delta > 0) return cursor >= last ? last : cursor + 1;
  return cursor;
}

// Each ask is emptied as it is taken, so it acts once however many frames follow. The coil switch
// and the block write draw on the same write counter, and the coil comes first.
void take_device_page_asks(DevicePage& page, const std::string& connection, std::uint8_t unit,
                           std::uint64_t& write_counter, std::vector<engine::ModbusEngineCommand>& commands,
                           std::optional<RegisterWriteState>& open_dialog) {
  if (auto coil = std::exchange(page.coil_request, std::nullopt)) {
    commands.push_back(start_coil_switch(page.coil_write, write_counter, connection, unit, coil->first, coil->second));
  }
  // The test keeps an already open dialog alive: a plain exchange would overwrite it with nothing
  // on each frame without an ask.
  if (page.write_open) open_dialog = std::exchange(page.write_open, std::nullopt);
  take_block_write_ask(page.block_write.get(), connection, write_counter, commands);
}

// The entries are keyed by position in the map, so a changed map could hand one register's typed
// text to another. Going from names A, B, C to A, X, C keeps entries 0 and 2 and drops 1;
// inserting a register in front shifts the names and drops all whose name no longer stands at
// their index.
void keep_edits_of_map(DevicePage& page, const DeviceMap& map) {
  if (page.edit_map == &map) return;
  const auto same = [&](std::uint64_t index) {
    return index < page.edit_names.size() && index < map.registers.size() && page.edit_names[index] == map.registers[index].name;
  };
  // On the first call there are no remembered names, and every comparison would fail, so nothing
  // is dropped then.
  if (page.edit_map) {
    std::erase_if(page.value_edit_texts, [&](const auto& e) { return !same(e.first); });
    std::erase_if(page.edited_registers, [&](std::uint64_t i) { return !same(i); });
    if (page.write_preview.result && !same(page.write_preview.index)) page.write_preview = {};
    // The command was queued when the switch started; the reset only ends the waiting for its
    // result.
    if (page.coil_write && !same(page.coil_write->register_index)) page.coil_write.reset();
  }
  // Comes after the comparisons, which need the old names. The names are copied, so the next
  // comparison does not depend on the old map still existing.
  page.edit_map = &map;
  page.edit_names.clear();
  for (const auto& r : map.registers) page.edit_names.push_back(r.name);
}

// Typed text is trimmed only for the blank test and comes back as it was typed. With neither typed
// text nor a reading that has words, the dialog opens empty.
std::string write_initial_text(const DevicePage& page, const engine::DeviceEntry& device, const MapRegister& reg,
                               std::uint64_t index) {
  if (auto it = page.value_edit_texts.find(index);
      it != page.value_edit_texts.end() && !korv::text::trim_white_space(it->second).empty()) {
    return it->second;
  }
  // Readings are found by the same index as the map's registers, but the list may be shorter and a
  // slot may be empty, so both are checked before use.
  if (index < device.readings.size() && device.readings[index] && device.readings[index]->count > 0) {
    const auto& r = *device.readings[index];
    // Only the words counted in the reading are shown: a count of 2 gives two words, and a count
    // of 20 is held at 16.
    const std::span<const std::uint16_t> words(r.words.data(), std::min<std::size_t>(r.count, 16));
    return value_edit_text(reg, register_value_text(reg, words));
  }
  return {};
}

DeviceBanner map_failure_banner(const engine::DeviceEntry& device) {
  return DeviceBanner{Role::danger, fmt::format("{} could not be loaded.", device.map_file),
                      device.map_error.value_or("not loaded"), BannerActions::None};
}

namespace {

// One line of text at the cursor, never wrapped.
void text_item(std::string_view text, vantry::FontId font, vantry::Color colour) {
  const vantry::Galley& g = memo_layout_plain(text, font, colour);
  const ImVec2 at = ImGui::GetCursorScreenPos();
  vantry::paint_galley(vantry::Painter::window(), at, g);
  // Painting does not move ImGui's cursor, so this claims the text's room in the layout. A galley
  // 13 high still takes 16.
  ImGui::Dummy({g.size.x, std::max(g.size.y, 16.0f)});
}

// The grid; answers the row whose value was double-clicked.
std::optional<std::uint64_t> draw_grid(ModbusViewContext& ctx, const DeviceViewState& state, DevicePage& page,
                                       const engine::ConnectionState& connection, const DeviceMap& map, RegisterKind kind) {
  const bool bits = is_bit_table(kind);
  const auto& rows = page.rows.rows;
  const float address_width = fit_column_width(page.rows.widest_address, 64);
  const auto columns = bits ? coil_grid_columns(address_width) : register_grid_columns(address_width);
  const GridCells cells{page.rows, map, page.cursor_row,
                        !connection.profile.read_only && connection.profile.transport.kind != engine::TransportProfile::Kind::Simulator,
                        ctx.palette};
  vantry::StyledGrid grid;
  // Table form, connection and unit all enter the grid's id, so two units' grids do not share
  // ImGui state. The id must be made before the pops, and the three pops must match the three
  // pushes.
  ImGui::PushID(bits ? "device-coils" : "device-regs");
  ImGui::PushID(state.connection.c_str());
  ImGui::PushID(static_cast<int>(state.unit));
  grid.id = ImGui::GetID("grid");
  ImGui::PopID();
  ImGui::PopID();
  ImGui::PopID();
  grid.columns = columns;
  grid.row_count = rows.size();
  grid.theme = ctx.palette;
  grid.selected_row = page.cursor_row;
  // Handed over once; if it stayed set, the grid would be pulled back to this row each frame and
  // the user could not scroll away.
  grid.scroll_to_row = std::exchange(page.selected_row, std::nullopt);
  grid.layouts = &page.grid_layouts;
  grid.cell_style = [&](vantry::CellStyle& cell) {
    if (bits) {
      coil_grid_cell(cell, cells);
    } else {
      register_grid_cell(cell, cells);
    }
  };
  const auto response = grid.show();
  if (response.clicked) page.cursor_row = *response.clicked;
  if (response.double_clicked) page.cursor_row = response.double_clicked->first;
  // A double-click moves the cursor in either form of table, but only the value column of a
  // register table asks for a write. Coils are switched from the inspector.
  if (!bits && response.double_clicked && response.double_clicked->second == register_value_column) {
    return response.double_clicked->first;
  }
  return std::nullopt;
}

// The register a link or an action asked to show, by its index in the map, taken once.
std::optional<std::size_t> take_focus_register(DeviceViewState& state, const DeviceMap& map) {
  // Emptied even when the index is out of range, so a request that does not fit this map is not
  // tried again on a later one.
  const auto index = std::exchange(state.focus_register, std::nullopt);
  if (index && *index < map.registers.size()) return static_cast<std::size_t>(*index);
  return std::nullopt;
}

// The order matters: the table kind is settled first, then the rows are built, then the cursor is
// placed and bounded, and only then is a row read for the inspector and the write. Results leave
// through ctx.commands, ctx.requests and the page's ask fields.
void registers_section(ModbusViewContext& ctx, DeviceViewState& state, DevicePage& page, const engine::DeviceEntry& device,
                       const DeviceMap& map) {
  const auto focus = take_focus_register(state, map);
  // Set before the call below, which keeps it: the focused register itself makes the count of its
  // kind at least 1.
  if (focus) page.table_kind = map.registers[*focus].kind;
  page.table_kind = shown_table_kind(page.table_kind, page_map_facts(page, device.map).counts);
  RegisterKind kind = *page.table_kind;
  const engine::ConnectionState* owner = engine::find_connection_state(ctx.shared.connections, state.connection);
  if (!owner) return;
  build_register_rows(page.rows, ctx.shared.version, ctx.notation, kind, device, map);
  const ToolbarClicks toolbar = draw_table_toolbar(ctx, page, *owner, device, kind);
  const bool read_clicked = toolbar.read;
  if (toolbar.poll) page.toggle_polling = true;

  // Asked for again after the toolbar, so that the cursor, keys, inspector and grid below all work
  // on rows matching the kind and notation as they now stand.
  build_register_rows(page.rows, ctx.shared.version, ctx.notation, kind, device, map);
  keep_edits_of_map(page, map);
  const std::size_t n = page.rows.rows.size();
  // The selection is a row number, unlike the focus, which is a map index. It stays pending while
  // the table is empty.
  if (state.initial_selection && n > 0) {
    page.cursor_row = std::exchange(state.initial_selection, std::nullopt).value();
    page.selected_row = page.cursor_row;
  }
  if (focus) {
    // Rows hold one kind only, so a map index is not a row number: register 5 of the map may stand
    // on row 1 of its table. The row is therefore searched for.
    for (std::size_t r = 0; r < n; ++r) {
      if (page.rows.rows[r].register_index != *focus) continue;
      page.cursor_row = r;
      page.selected_row = r;  // scrolled into view
      break;
    }
  }
  // Rows can become fewer between frames. This bound is what makes reading the cursor's row
  // further down valid; the test for n avoids the wrap of 0 - 1.
  if (n > 0) page.cursor_row = std::min<std::uint64_t>(page.cursor_row, n - 1);

  // Keys act when no widget holds the keyboard and no popup is open.
  const bool keys_free = !state.dialog_open && !ImGui::IsAnyItemActive() && !ImGui::GetIO().WantTextInput &&
                         !vantry::kit_keyboard_focus_shown() &&
                         !ImGui::IsPopupOpen(nullptr, ImGuiPopupFlags_AnyPopupId | ImGuiPopupFlags_AnyPopupLevel);
  auto& events = vantry::kit_events();
  // keys_free is tested first, so a key meant for a text field or popup is not consumed here.
  if (keys_free && events.consume_key_press(GLFW_KEY_UP, 0)) {
    page.cursor_row = moved_cursor_row(page.cursor_row, -1, n);
    page.selected_row = page.cursor_row;
  }
  if (keys_free && events.consume_key_press(GLFW_KEY_DOWN, 0)) {
    page.cursor_row = moved_cursor_row(page.cursor_row, 1, n);
    page.selected_row = page.cursor_row;
  }
  bool enter = false;
  if (keys_free) {
    enter = events.consume_key_press(GLFW_KEY_ENTER, 0);
    // The call stands left of the || so that the keypad's press is consumed even when the main
    // Enter key was pressed in the same frame.
    enter = events.consume_key_press(GLFW_KEY_KP_ENTER, 0) || enter;
  }
  if (read_clicked || enter) ctx.commands.push_back(engine::cmd::PollUnitNow{state.connection, state.unit});

  draw_table_status_row(ctx, state, page, device, map, kind);
  if (n == 0) {
    ImGui::SetCursorPosX(ImGui::GetCursorPosX() + 12);
    text_item("No registers of this kind in the map", vantry::proportional(13), ctx.palette[Role::text_muted]);
    return;
  }
  // Taken once and only when the table has rows. A nonzero value asks for the write dialog without
  // a click, and 2 also sets the dialog's request to 0.
  const std::uint8_t fixture = std::exchange(state.write_once, 0);
  const engine::ConnectionState* connection = engine::find_connection_state(ctx.shared.connections, state.connection);
  if (!connection) return;
  const RegisterRow& row = page.rows.rows[page.cursor_row];
  const std::uint64_t index = row.register_index;
  const MapRegister& reg = map.registers[index];

  // The inspector takes its room at the right of the area (under it in a narrow window); the
  // grid fills the rest.
  bool write_requested = fixture != 0;
  std::optional<bool> coil_value;  // the coil state asked for, if any
  {
    InspectorFrame f{ctx, state, page, *connection, device, reg, row, index, kind};
    register_inspector_panel(f, write_requested, coil_value);
  }
  std::optional<std::uint64_t> double_clicked;
  ImGui::BeginChild("grid", {0, 0}, false);
  double_clicked = draw_grid(ctx, state, page, *connection, map, kind);
  ImGui::EndChild();
  if (is_bit_table(kind)) {
    write_requested = false;  // a coil is switched, not written through the dialog
    if (coil_value) {
      // Only recorded here; take_device_page_asks turns it into a command after the frame. A
      // result notice is looked for only in frames without a new switch, and only for the register
      // under the cursor.
      page.coil_request = std::pair(index, *coil_value);
    } else if (auto notice = coil_switch_report(page.coil_write, index, reg, *connection, state.unit)) {
      ctx.requests.push_back(std::move(*notice));
    }
  }
  // The inspector's request concerns the register it showed this frame. A double-click may land on
  // another row, whose register then replaces it.
  std::uint64_t target = index;
  if (double_clicked && *double_clicked < page.rows.rows.size()) {
    write_requested = true;
    target = page.rows.rows[*double_clicked].register_index;
  }
  if (!write_requested || is_bit_table(kind)) return;
  const MapRegister& target_reg = map.registers[target];
  // Both ways of asking, inspector and double-click, pass this check, so a request for a register
  // that may not be written ends here without a dialog.
  if (!register_writable_here(connection->profile, target_reg)) return;
  if (target_reg.kind != RegisterKind::Input && target_reg.kind != RegisterKind::Holding) return;
  RegisterWriteState open;
  open.connection = state.connection;
  open.unit = state.unit;
  open.register_index = target;
  open.value_text = write_initial_text(page, device, target_reg, target);
  if (fixture == 2) open.request = 0;
  page.write_open = std::move(open);
}

}  // namespace

// Each check returns before the next step needs what it tests: connection, then unit, then map.
// The page object is made at the first drawing and kept by the tab's state, so caches and edits
// last between frames.
void mb_device_view(ModbusViewContext& ctx, DeviceViewState& state) {
  if (!state.page) state.page = std::make_shared<DevicePage>();
  DevicePage& page = *state.page;
  const engine::ConnectionState* connection = engine::find_connection_state(ctx.shared.connections, state.connection);
  if (!connection) {
    empty_state_with_icon(std::string(vantry::icon_glyph("plug").view()), "This connection is not loaded", "");
    return;
  }
  const auto it = std::find_if(connection->devices.begin(), connection->devices.end(),
                               [&](const engine::DeviceEntry& d) { return d.unit == state.unit; });
  if (it == connection->devices.end()) {
    empty_state_with_icon(std::string(vantry::icon_glyph("cpu").view()), "This unit is not on the connection", "");
    return;
  }
  const engine::DeviceEntry& device = *it;
  // From here on every gap of the page is explicit.
  struct NoItemSpacing {
    // The pop sits in the destructor because the function returns from several places below.
    // Copying is forbidden since a copy would pop a second time.
    NoItemSpacing() { ImGui::PushStyleVar(ImGuiStyleVar_ItemSpacing, {0, 0}); }
    ~NoItemSpacing() { ImGui::PopStyleVar(); }
    NoItemSpacing(const NoItemSpacing&) = delete;
    NoItemSpacing& operator=(const NoItemSpacing&) = delete;
  } spacing;
  // Without its map the page is the map's banner alone: no header, no section.
  if (!device.map) {
    draw_device_banners({map_failure_banner(device)}, ctx.palette);
    return;
  }

  // The header strip.
  const DeviceMap* map = device.map.get();
  const DevicePage::MapFacts* facts = &page_map_facts(page, device.map);
  const bool coils_label = facts->coils_label;
  const bool block = facts->writable_group && block_write_available(connection->profile, map);
  // The block section can vanish while it is open, for instance when a new map has no writable
  // group. The pane is changed before the strip is drawn, so strip and section agree.
  if (state.pane == DevicePane::Block && !block) state.pane = DevicePane::Registers;
  // Always leaves a kind in place, which the dereference in the next call relies on.
  page.table_kind = shown_table_kind(page.table_kind, facts->counts);
  refresh_mbpoll(page.mbpoll, ctx.shared.version, *page.table_kind, connection->profile, state.unit, *map, &device);
  // In this frame the rows have not been rebuilt yet, so they may still belong to another map. The
  // register is used only if the rows were built from this very map and the index lies within it.
  const RegisterRow* current_row = page.cursor_row < page.rows.rows.size() ? &page.rows.rows[page.cursor_row] : nullptr;
  const MapRegister* current_reg =
      current_row && page.rows.built_map == map && current_row->register_index < map->registers.size()
          ? &map->registers[current_row->register_index]
          : nullptr;
  const HeaderAsks header = device_header_strip(ctx, state.pane, coils_label, block, page.mbpoll, current_reg != nullptr, device.enabled);
  if (header.copy_mbpoll && page.mbpoll.text) {
    if (ctx.set_clipboard) {
      ctx.set_clipboard(*page.mbpoll.text);
    } else {
      ImGui::SetClipboardText(page.mbpoll.text->c_str());
    }
    post_notice(ctx, "Copied as mbpoll", *page.mbpoll.text, std::string(vantry::icon_glyph("terminal").view()));
  }
  if (header.edit_map) korv::push_open_tab(ctx.requests, ModbusView::map(device.map_file).tab_key(std::nullopt));
  if (header.scan_ranges) page.scan_ranges = true;
  if (header.change_map) page.change_map = true;
  if (header.add_tag && current_reg) {
    korv::TagDraft draft;
    draft.connection = state.connection;
    draft.address.value = korv::ModbusAddress{state.unit, current_reg->address};
    draft.name = current_reg->name;
    draft.unit = current_reg->unit;
    ctx.requests.push_back(korv::request::AddTag{std::move(draft)});
  }
  // Carries the wanted state, the opposite of the one drawn this frame, rather than a request to
  // flip.
  if (header.toggle_polling) ctx.commands.push_back(engine::cmd::SetUnitEnabled{state.connection, state.unit, !device.enabled});

  // The banners under the strip.
  std::vector<DeviceBanner> banners;
  // Must run before the connection banner is made, which is given the held failure.
  hold_failure(page.held_failure, connection->status);
  if (auto b = connection_banner(*connection, device, ctx.now_us, local_now_secs(),
                                 page.held_failure ? &*page.held_failure : nullptr)) {
    banners.push_back(std::move(*b));
  } else if (auto refused = refused_reads_banner(device)) {
    banners.push_back(std::move(*refused));
  }
  {
    // The flag is needed beside the version: the stored version starts at 0, and an absent summary
    // is a valid cached answer, so neither can tell that nothing was made yet.
    if (page.summary_version != ctx.shared.version || !page.summary_valid) {
      page.summary = device_summary(device, *device.map);
      page.summary_version = ctx.shared.version;
      page.summary_valid = true;
    }
    if (page.summary) banners.push_back(DeviceBanner{Role::warning, page.summary->title, page.summary->detail, BannerActions::None});
    if (state.pane == DevicePane::Registers && device.map->note) {
      banners.push_back(DeviceBanner{Role::link, {}, *device.map->note, BannerActions::None});
    }
  }
  const BannerClicks clicks = draw_device_banners(banners, ctx.palette);
  if (clicks.connect) ctx.commands.push_back(engine::cmd::ConnectConnection{state.connection});
  if (clicks.try_now) ctx.commands.push_back(engine::cmd::ReadUnitNow{state.connection, state.unit});
  // Joined with the earlier value, so a frame without a click does not erase an ask not yet taken.
  page.edit_connection_requested = page.edit_connection_requested || clicks.edit_connection;
  if (clicks.bus) {
    ctx.requests.push_back(korv::request::OpenTab{ModbusView::of(ModbusView::Kind::Bus).tab_key(state.connection)});
  }

  if (state.pane == DevicePane::Traffic) {
    page.traffic.connection = state.connection;
    traffic_view(ctx, *connection, state.unit, page.traffic);
    return;
  }
  if (state.pane == DevicePane::Chart) {
    device_chart(ctx, page.chart, state.connection, state.unit, device, *device.map);
    return;
  }
  if (state.pane == DevicePane::Block) {
    block_write_section(ctx, state, page, *connection, device, *device.map);
    return;
  }
  registers_section(ctx, state, page, device, *device.map);
}

}  // namespace mb::ui
