/*
 * Builds the Modbus entries of the actions list, translates between tabs and the action ids that
 * open them, and draws a connection's menu. An entry carries an id string such as "ports" or
 * "tab:...", so the list holds no callbacks and picking one comes down to interpreting its id. The
 * menu hands back typed operations instead, collected while its items are drawn. Both read the
 * store without changing it, and both treat simulator connections apart, since those get no
 * traffic or scan entries.
 */
#include <algorithm>

#include <fmt/format.h>

#include "actions/actions_list.hpp"
#include "korv/action.hpp"
#include "explorer/labels.hpp"
#include "store/maps_read.hpp"
#include "views/common/glyph.hpp"
#include "vantry/rows.hpp"

namespace mb::ui {

namespace {

using Kind = ModbusView::Kind;

// Cuts at the first colon only: "a:b:c" gives "a" and "b:c", and text without a colon comes back
// whole with an empty second part. Both parts are views into the caller's text, which has to
// outlive them.
std::pair<std::string_view, std::string_view> split_first(std::string_view text) {
  const auto colon = text.find(':');
  if (colon == std::string_view::npos) return {text, {}};
  return {text.substr(0, colon), text.substr(colon + 1)};
}

// The names must match the group literals used in modbus_actions; a group that is not listed here
// gets 5 and sorts after the others.
int group_rank(std::string_view group) {
  if (group == "Actions") return 0;
  if (group == "Devices") return 1;
  if (group == "Registers") return 2;
  if (group == "Go to") return 3;
  if (group == "Maps") return 4;
  return 5;
}

}  // namespace

// An absent item or connection is written as an empty part, so the separators are always there and
// tab_of_action can tell the parts by position.
std::string tab_action_id(const ModbusView& view, const std::optional<std::string>& connection) {
  const korv::TabRef tab = view.tab_key(connection);
  return fmt::format("tab:{}:{}:{}", tab.view, tab.item.value_or(""), tab.connection.value_or(""));
}

// Reverses tab_action_id on the text after "tab:". With view "v", no item and connection "c1" the
// argument is "v::c1", which splits into "v", "" and "c1".
std::optional<korv::TabRef> tab_of_action(std::string_view argument) {
  const auto [view, rest] = split_first(argument);
  // The item ends at the next colon and everything after it is the connection, so a colon inside a
  // connection id survives while one inside an item would not.
  const auto [item, connection] = split_first(rest);
  korv::TabRef tab = korv::TabRef::make(std::string(view));
  // Empty parts stay unset, matching how tab_action_id writes an absent value.
  if (!item.empty()) tab.item = std::string(item);
  if (!connection.empty()) tab.connection = std::string(connection);
  const auto parsed = ModbusView::from_tab_key(tab);
  if (!parsed) return std::nullopt;
  // The key is rebuilt from the parsed view rather than returned as typed, so it has the form that
  // view itself produces; only the connection is carried over from the text.
  return parsed->tab_key(tab.connection);
}

std::vector<korv::Action> modbus_actions(const ModbusStore& store, bool polling, AddressNotation notation,
                                         std::size_t recordings) {
  std::vector<korv::Action> out;
  out.push_back(korv::action("Actions", "Scan for serial ports").detail("Modbus").runs("ports").glyph(MB_GLYPH("usb")));
  // Label and glyph follow the current state, but the id is "polling" either way, so the same
  // action serves both directions.
  out.push_back(korv::action("Actions", polling ? "Pause Modbus polling" : "Resume Modbus polling")
                    .detail("every Modbus connection")
                    .runs("polling")
                    .glyph(polling ? MB_GLYPH("pause") : MB_GLYPH("play")));
  out.push_back(korv::action("Actions", "Refresh")
                    .detail("the device in the active tab")
                    .hint("F5")
                    .runs("readnow")
                    .glyph(MB_GLYPH("refresh-cw")));
  out.push_back(korv::action("Actions", "Import Modbus connections\u2026").runs("import").glyph(MB_GLYPH("arrow-left-right")));
  out.push_back(korv::action("Actions", "Export Modbus connections\u2026").runs("export").glyph(MB_GLYPH("arrow-left-right")));
  // The plural is chosen by count: 0 gives "0 sessions", 1 gives "1 session".
  out.push_back(korv::action("Actions", "Open Modbus recordings")
                    .detail(fmt::format("{} session{}", recordings, recordings == 1 ? "" : "s"))
                    .runs(tab_action_id(ModbusView::of(Kind::Recordings), std::nullopt))
                    .glyph(MB_GLYPH("circle-dot")));
  out.push_back(korv::action("Actions", "New register map").runs("newmap").glyph(MB_GLYPH("file-plus")));

  for (const auto& p : store.profiles) {
    for (const auto& d : p.devices) {
      out.push_back(korv::action("Devices", fmt::format("unit {} \u00B7 {}", d.unit, d.name))
                        .detail(p.name)
                        .connection(p.id)
                        .runs(tab_action_id(ModbusView::device(d.unit), p.id))
                        .glyph(MB_GLYPH("cpu")));
      // A device whose map is absent from the store or has no parsed content keeps its own entry
      // above and just contributes no registers.
      const auto m = store.maps.find(d.map_file);
      if (m == store.maps.end() || !m->second.map) continue;
      const auto& registers = m->second.map->registers;
      for (std::size_t i = 0; i < registers.size(); ++i) {
        const MapRegister& r = registers[i];
        std::string detail;
        // Appends the address in the chosen notation to the still empty detail; the unit and
        // connection name follow, which tells apart registers of the same name on different
        // devices.
        push_register_address(detail, r, notation);
        fmt::format_to(std::back_inserter(detail), " \u00B7 unit {} \u00B7 {}", d.unit, p.name);
        // The id names the register by its index in the map: two registers may share an address.
        out.push_back(korv::action("Registers", r.name)
                          .detail(std::move(detail))
                          .connection(p.id)
                          .runs(fmt::format("reg:{}:{}:{}", p.id, d.unit, i))
                          .glyph(r.writable ? MB_GLYPH("pencil") : MB_GLYPH("hash"))
                          .mono());
      }
    }
    // This check comes after the device loop on purpose: a simulator's devices and registers are
    // listed, only its "Go to" entries are left out.
    if (p.transport.kind == engine::TransportProfile::Kind::Simulator) continue;
    out.push_back(korv::action("Go to", fmt::format("Traffic \u00B7 {}", p.name))
                      .runs(tab_action_id(ModbusView::of(Kind::Traffic), p.id))
                      .glyph(MB_GLYPH("arrow-left-right")));
    out.push_back(korv::action("Go to", fmt::format("Scan \u00B7 {}", p.name))
                      .runs(tab_action_id(ModbusView::of(Kind::Scan), p.id))
                      .glyph(MB_GLYPH("radar")));
    out.push_back(korv::action("Go to", fmt::format("Read or write an address \u00B7 {}", p.name))
                      .runs(fmt::format("address:{}", p.id))
                      .glyph(MB_GLYPH("binary")));
  }
  for (const auto& [file, loaded] : store.maps) {
    // A file without a parsed map is still listed, with an empty detail, so its tab can be opened.
    out.push_back(korv::action("Maps", file)
                      .detail(loaded.map ? loaded.map->title : std::string())
                      .runs(tab_action_id(ModbusView::map(file), std::nullopt))
                      .glyph(MB_GLYPH("file-braces"))
                      .mono());
  }
  if (store.maps_read) {
    // A file being read opens at once: its tab shows how far the reading is.
    for (const auto& file : store.maps_read->names()) {
      // A file already in the store was listed by the loop above; without this check it would
      // appear twice.
      if (store.maps.contains(file)) continue;
      out.push_back(korv::action("Maps", file)
                        .detail("loading")
                        .runs(tab_action_id(ModbusView::map(file), std::nullopt))
                        .glyph(MB_GLYPH("file-braces"))
                        .mono());
    }
  }
  // The loop pushes devices, registers and "Go to" entries connection by connection, so the groups
  // are interleaved until here. Stability matters: within a group, entries keep the order of the
  // saved connections, and each connection's Traffic, Scan and address entries stay together.
  std::stable_sort(out.begin(), out.end(),
                   [](const korv::Action& a, const korv::Action& b) { return group_rank(a.group) < group_rank(b.group); });
  return out;
}

}  // namespace mb::ui

// ---- The module's answers ---------------------------------------------------------------------

namespace mb::ui {

std::optional<korv::Action> simulator_offer_action() {
  return korv::action("Actions", "Start the Modbus simulator")
      .detail("RTU + TCP on 127.0.0.1:5020")
      .runs("simulator")
      .glyph(MB_GLYPH("flask-conical"))
      .build();
}

// Shares the id "ports" with the entry in modbus_actions, so both lead to the same action.
std::optional<korv::Action> discover_ports_action() {
  return korv::action("Discover", "Scan for serial ports").runs("ports").glyph(MB_GLYPH("usb")).build();
}

// Draws the items and collects the operations of those clicked in the same pass, so it has to be
// called while the menu is being drawn. The result is empty when nothing was clicked.
std::vector<ModbusOp> connection_menu(const SidebarNode* node, const ModbusStore& store,
                                      const std::optional<std::string>& recording_now, const std::string& id) {
  const ConnectionProfile* profile = store.find_profile(id);
  if (!node || !profile) return {};
  const bool sim = profile->transport.kind == engine::TransportProfile::Kind::Simulator;
  std::vector<ModbusOp> ops;
  // Draws one item and returns whether it was clicked; the call itself makes the item visible, so
  // it must run even when the answer is no.
  const auto item = [](std::string_view glyph, std::string_view label, bool danger = false) {
    return vantry::kit_menu_item(glyph, label, std::nullopt, danger, true, vantry::MenuItemKind::command).clicked;
  };
  using Kind = ModbusView::Kind;
  if (sim) {
    if (item(vantry::icon_glyph("flask-conical").view(), "Simulator")) ops.push_back(op::OpenTab{ModbusView::of(Kind::Sim).tab_key(id)});
  } else {
    const bool tcp = profile->transport.kind == engine::TransportProfile::Kind::Tcp;
    // Only the label depends on the transport; both names open the same Bus view.
    if (item(vantry::icon_glyph("activity").view(), tcp ? "Devices" : "Bus")) ops.push_back(op::OpenTab{ModbusView::of(Kind::Bus).tab_key(id)});
    if (item(vantry::icon_glyph("arrow-left-right").view(), "Traffic")) ops.push_back(op::OpenTab{ModbusView::of(Kind::Traffic).tab_key(id)});
    if (item(vantry::icon_glyph("radar").view(), "Scan unit IDs")) ops.push_back(op::OpenTab{ModbusView::of(Kind::Scan).tab_key(id)});
    if (item(vantry::icon_glyph("binary").view(), "Read or write an address\u2026")) ops.push_back(op::OpenAddressTool{id, false, 0});
  }
  // The label is the only difference between starting and stopping: both push RecordConnection,
  // whose handler requests a toggle.
  const bool recording = recording_now && *recording_now == id;
  if (item(vantry::icon_glyph("circle-dot").view(), recording ? "Stop recording" : "Record this connection")) {
    ops.push_back(op::RecordConnection{id});
  }
  vantry::kit_separator();
  if (item(vantry::icon_glyph("pencil").view(), "Edit connection\u2026")) ops.push_back(op::EditConnection{id});
  if (item(vantry::icon_glyph("copy").view(), "Duplicate")) ops.push_back(op::DuplicateConnection{id});
  // A status text takes precedence over the up and serving flags, so such a row offers Retry
  // rather than Disconnect. Retry and Connect push the same operation.
  if (node->status_text) {
    if (item(vantry::icon_glyph("refresh-cw").view(), "Retry")) ops.push_back(op::OpenConnection{id});
  } else if (node->up || node->serving) {
    if (item(vantry::icon_glyph("unplug").view(), "Disconnect")) ops.push_back(op::DisconnectConnection{id});
  } else {
    if (item(vantry::icon_glyph("plug").view(), "Connect")) ops.push_back(op::OpenConnection{id});
  }
  // Nothing is deleted by this operation: its handler opens a confirmation dialog, which carries
  // the event that does the deletion.
  if (item(vantry::icon_glyph("trash-2").view(), "Delete connection\u2026", true)) ops.push_back(op::DeleteConnection{id});
  return ops;
}

}  // namespace mb::ui
