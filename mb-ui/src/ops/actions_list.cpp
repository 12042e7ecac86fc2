/*
 * Builds the entries of the actions list from the saved connections, devices and maps, and
 * converts between a tab and the text id that opens it. An entry's target is a plain string, in
 * several cases a prefix followed by colon-separated fields, so the code that writes a target and
 * the code that splits it must agree on the field order. The connection menu works differently: it
 * collects operations while its items are drawn, runs them afterwards, then applies the UI events
 * and finally flushes the engine commands.
 */
#include <algorithm>

#include <fmt/format.h>

#include "ops/actions_list.hpp"
#include "explorer/labels.hpp"
#include "views/shared/glyph.hpp"
#include "vantry/rows.hpp"

namespace mb::ui {

namespace {

using Kind = ModbusView::Kind;

// Cuts at the first colon only: "a:b:c" gives "a" and "b:c", and text without a colon comes back
// whole with an empty second part. Both results point into the caller's characters, so they must
// not outlive them.
std::pair<std::string_view, std::string_view> split_first(std::string_view text) {
  const auto colon = text.find(':');
  if (colon == std::string_view::npos) return {text, {}};
  return {text.substr(0, colon), text.substr(colon + 1)};
}

korv::Action entry(std::string group, std::string title, std::string detail, std::optional<std::string> connection,
                   std::string target, std::string glyph, bool mono = false) {
  korv::Action a;
  a.group = std::move(group);
  a.title = std::move(title);
  a.detail = std::move(detail);
  a.connection = std::move(connection);
  a.target = std::move(target);
  a.glyph = std::move(glyph);
  a.flags = mono ? 1 : 0;
  return a;
}

// Matches the exact group text passed to entry(), so renaming a group there without changing it
// here drops its entries to rank 5, behind the known groups.
int group_rank(std::string_view group) {
  if (group == "Actions") return 0;
  if (group == "Devices") return 1;
  if (group == "Registers") return 2;
  if (group == "Go to") return 3;
  if (group == "Maps") return 4;
  return 5;
}

}  // namespace

// A missing item or connection becomes an empty field, which keeps both separators in place. A
// view "v" on connection "c1" without an item gives "tab:v::c1", and tab_of_action reads the empty
// field back as absent.
std::string tab_action_id(const ModbusView& view, const std::optional<std::string>& connection) {
  const korv::TabRef tab = view.tab_key(connection);
  return fmt::format("tab:{}:{}:{}", tab.view, tab.item.value_or(""), tab.connection.value_or(""));
}

// Splits twice, so "v:7:c1" gives view "v", item "7" and connection "c1". The item ends at the
// second colon, while the connection keeps whatever follows it, further colons included.
std::optional<korv::TabRef> tab_of_action(std::string_view argument) {
  const auto [view, rest] = split_first(argument);
  const auto [item, connection] = split_first(rest);
  korv::TabRef tab = korv::TabRef::make(std::string(view));
  if (!item.empty()) tab.item = std::string(item);
  if (!connection.empty()) tab.connection = std::string(connection);
  // Parsing checks that the view exists, and the result is built again from the parsed view, so
  // callers get the key in the form tab_key produces and not in the spelling of the argument.
  const auto parsed = ModbusView::from_tab_key(tab);
  if (!parsed) return std::nullopt;
  return parsed->tab_key(tab.connection);
}

// Appends the fixed actions first, then each connection's devices, registers and "Go to" entries,
// then the maps. The final sort gathers the groups, so code here may append in whatever order is
// convenient, as long as the order within one group is the one wanted.
std::vector<korv::Action> modbus_actions(const ModbusStore& store, bool polling, AddressNotation notation,
                                         std::size_t recordings) {
  std::vector<korv::Action> out;
  out.push_back(entry("Actions", "Scan for serial ports", "Modbus", std::nullopt, "ports", MB_GLYPH("usb")));
  out.push_back(entry("Actions", polling ? "Pause Modbus polling" : "Resume Modbus polling", "every Modbus connection",
                      std::nullopt, "polling", polling ? MB_GLYPH("pause") : MB_GLYPH("play")));
  // Kept in a variable because entry() has no parameter for the hint, which is set before the
  // action is moved into the list.
  auto refresh = entry("Actions", "Refresh", "the device in the active tab", std::nullopt, "readnow", MB_GLYPH("refresh-cw"));
  refresh.hint = "F5";
  out.push_back(std::move(refresh));
  out.push_back(entry("Actions", "Import Modbus connections\u2026", "", std::nullopt, "import", MB_GLYPH("arrow-left-right")));
  out.push_back(entry("Actions", "Export Modbus connections\u2026", "", std::nullopt, "export", MB_GLYPH("arrow-left-right")));
  // Only a count of exactly 1 drops the plural: "1 session", but "0 sessions".
  out.push_back(entry("Actions", "Open Modbus recordings", fmt::format("{} session{}", recordings, recordings == 1 ? "" : "s"),
                      std::nullopt, tab_action_id(ModbusView::of(Kind::Recordings), std::nullopt), MB_GLYPH("circle-dot")));
  out.push_back(entry("Actions", "New register map", "", std::nullopt, "newmap", MB_GLYPH("file-plus")));

  for (const auto& p : store.profiles) {
    for (const auto& d : p.devices) {
      out.push_back(entry("Devices", fmt::format("unit {} \u00B7 {}", d.unit, d.name), p.name, p.id,
                          tab_action_id(ModbusView::device(d.unit), p.id), MB_GLYPH("cpu")));
      const auto m = store.maps.find(d.map_file);
      // A device whose map file is not in the store, or is there without a loaded map, keeps its
      // "Devices" entry and simply contributes no registers.
      if (m == store.maps.end() || !m->second.map) continue;
      for (const auto& r : m->second.map->registers) {
        std::string detail;
        // Writes the address in the chosen notation into detail; the unit and the connection name
        // are then appended behind it, so this call has to come first.
        push_register_address(detail, r, notation);
        fmt::format_to(std::back_inserter(detail), " \u00B7 unit {} \u00B7 {}", d.unit, p.name);
        // The id names the register by its address, which the device view selects by.
        out.push_back(entry("Registers", r.name, std::move(detail), p.id, fmt::format("reg:{}:{}:{}", r.address, d.unit, p.id),
                            r.writable ? MB_GLYPH("pencil") : MB_GLYPH("hash"), true));
      }
    }
    // Simulator connections stop here: their devices and registers are already listed above, but
    // they get no traffic, scan or address entry.
    if (p.transport.kind == engine::TransportProfile::Kind::Simulator) continue;
    out.push_back(entry("Go to", fmt::format("Traffic \u00B7 {}", p.name), "", std::nullopt,
                        tab_action_id(ModbusView::of(Kind::Traffic), p.id), MB_GLYPH("arrow-left-right")));
    out.push_back(entry("Go to", fmt::format("Scan \u00B7 {}", p.name), "", std::nullopt,
                        tab_action_id(ModbusView::of(Kind::Scan), p.id), MB_GLYPH("radar")));
    out.push_back(entry("Go to", fmt::format("Read or write an address \u00B7 {}", p.name), "", std::nullopt,
                        fmt::format("address:{}", p.id), MB_GLYPH("binary")));
  }
  for (const auto& [file, loaded] : store.maps) {
    // A file without a loaded map is still listed, with an empty detail, so its tab can be opened
    // from the list.
    out.push_back(entry("Maps", file, loaded.map ? loaded.map->title : std::string(), std::nullopt,
                        tab_action_id(ModbusView::map(file), std::nullopt), MB_GLYPH("file-braces"), true));
  }
  // The loop above mixes groups connection by connection. Stability keeps the order of the store
  // within each group, and with it each device's registers in map order.
  std::stable_sort(out.begin(), out.end(),
                   [](const korv::Action& a, const korv::Action& b) { return group_rank(a.group) < group_rank(b.group); });
  return out;
}

}  // namespace mb::ui

// ---- The module's answers ---------------------------------------------------------------------

#include "module/mb_module.hpp"

namespace mb::ui {

std::optional<korv::Action> simulator_offer_action() {
  return entry("Actions", "Start the Modbus simulator", "RTU + TCP on 127.0.0.1:5020", std::nullopt, "simulator",
               MB_GLYPH("flask-conical"));
}

std::optional<korv::Action> discover_ports_action() {
  // The "Discover" group has no rank in group_rank; this entry is returned alone and does not pass
  // through that sort. Its target "ports" is the same as that of the fixed scan entry.
  return entry("Discover", "Scan for serial ports", "", std::nullopt, "ports", MB_GLYPH("usb"));
}

// Needs both a sidebar row and a saved profile for the connection; without either one no item is
// drawn. The row decides between connecting and disconnecting, the profile which views are
// offered.
void ModbusModule::connection_menu(korv::ShellCtx& ctx, korv::DrawArea, const korv::ConnectionEntry& entry) {
  const SidebarNode* node = row_of(entry.id);
  const ConnectionProfile* profile = store_.find_profile(entry.id);
  if (!node || !profile) return;
  const std::string id = entry.id;
  const bool sim = profile->transport.kind == engine::TransportProfile::Kind::Simulator;
  // Clicks are only collected while the menu is drawn. The handlers run after the last use of node
  // and profile, so a handler that changes the rows or the store cannot invalidate them halfway
  // through the menu.
  std::vector<ModbusOp> ops;
  const auto item = [](std::string_view glyph, std::string_view label, bool danger = false) {
    return vantry::kit_menu_item(glyph, label, std::nullopt, danger, true, vantry::MenuItemKind::command).clicked;
  };
  using Kind = ModbusView::Kind;
  if (sim) {
    if (item(vantry::icon_glyph("flask-conical").view(), "Simulator")) ops.push_back(op::OpenTab{ModbusView::of(Kind::Sim).tab_key(id)});
  } else {
    const bool tcp = profile->transport.kind == engine::TransportProfile::Kind::Tcp;
    // Both labels open the same Bus view; only the wording depends on whether the transport is
    // TCP.
    if (item(vantry::icon_glyph("activity").view(), tcp ? "Devices" : "Bus")) ops.push_back(op::OpenTab{ModbusView::of(Kind::Bus).tab_key(id)});
    if (item(vantry::icon_glyph("arrow-left-right").view(), "Traffic")) ops.push_back(op::OpenTab{ModbusView::of(Kind::Traffic).tab_key(id)});
    if (item(vantry::icon_glyph("radar").view(), "Scan unit IDs")) ops.push_back(op::OpenTab{ModbusView::of(Kind::Scan).tab_key(id)});
    if (item(vantry::icon_glyph("binary").view(), "Read or write an address\u2026")) ops.push_back(op::OpenAddressTool{id, false, 0});
  }
  const bool recording = ctx.recording && *ctx.recording == id;
  // The label changes but the operation does not: its handler sends a toggle request, so one item
  // both starts and stops a recording.
  if (item(vantry::icon_glyph("circle-dot").view(), recording ? "Stop recording" : "Record this connection")) {
    ops.push_back(op::RecordConnection{id});
  }
  vantry::kit_separator();
  if (item(vantry::icon_glyph("pencil").view(), "Edit connection\u2026")) ops.push_back(op::EditConnection{id});
  if (item(vantry::icon_glyph("copy").view(), "Duplicate")) ops.push_back(op::DuplicateConnection{id});
  // A status text takes precedence over the up and serving flags, so such a row offers "Retry"
  // even when one of them is set. "Retry" and "Connect" send the same operation.
  if (node->status_text) {
    if (item(vantry::icon_glyph("refresh-cw").view(), "Retry")) ops.push_back(op::OpenConnection{id});
  } else if (node->up || node->serving) {
    if (item(vantry::icon_glyph("unplug").view(), "Disconnect")) ops.push_back(op::DisconnectConnection{id});
  } else {
    if (item(vantry::icon_glyph("plug").view(), "Connect")) ops.push_back(op::OpenConnection{id});
  }
  // Deletes nothing yet: the handler opens a confirmation dialog, and the deletion event is queued
  // only when that is confirmed.
  if (item(vantry::icon_glyph("trash-2").view(), "Delete connection\u2026", true)) ops.push_back(op::DeleteConnection{id});
  // The order matters: an operation may queue UI events, and both operations and events may queue
  // engine commands. Flushing last sends what either step queued in this same call.
  for (auto& o : ops) run_op(ctx.requests, std::move(o));
  apply_ui_events(ctx.requests);
  flush_engine_commands();
}

}  // namespace mb::ui
