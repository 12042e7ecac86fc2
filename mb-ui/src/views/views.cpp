/*
 * Translates between the shell's tab keys and the Modbus views, and works out a tab's starting
 * state, title, breadcrumbs and what to forget when it closes. The functions that take a tab pass
 * it through from_tab_key first, so a key it rejects yields no title, no crumbs and no clean-up.
 * One name table serves both directions of the translation. Titles also depend on the store: a
 * well-formed key still gets none when its profile, unit or map is not there, or when the
 * transport does not offer that view.
 */
#include "views/views.hpp"

#include <fmt/format.h>

#include "mb/map_file_name.hpp"
#include "store/maps_read.hpp"
#include "store/store.hpp"
#include "vantry/kit_fonts.hpp"
#include "views/map/map_tab.hpp"

namespace mb::ui {
namespace {

#include "views/common/glyph.hpp"

using Kind = ModbusView::Kind;
using engine::TransportProfile;

struct KindName {
  Kind kind;
  std::string_view name;
};
// Read by name_of to write a key and by from_tab_key to read one. The names run from 3 letters to
// the 10 of "recordings", and from_tab_key's length check relies on those bounds: a name outside
// them would be written but never read back.
constexpr KindName kind_names[] = {{Kind::Device, "device"},   {Kind::Bus, "bus"},     {Kind::Traffic, "traffic"},
                                   {Kind::Scan, "scan"},       {Kind::Sim, "sim"},     {Kind::Address, "address"},
                                   {Kind::Map, "map"},         {Kind::Recordings, "recordings"}};

std::string_view name_of(Kind kind) {
  for (const auto& k : kind_names) {
    if (k.kind == kind) return k.name;
  }
  // Each kind of the enum has a row above, so this is reached only by a value outside it.
  return "bus";
}

}  // namespace

korv::TabRef ModbusView::tab_key(const std::optional<std::string>& connection) const {
  korv::TabRef tab = korv::TabRef::make(std::string(name_of(kind)));
  if (kind == Kind::Map || kind == Kind::Recordings) {
    // Returns before the connection is set, because from_tab_key refuses a map or recordings key
    // that carries one.
    tab.kind = korv::kind_modbus;
    if (kind == Kind::Map) tab.item = map_file;
    return tab;
  }
  tab.connection = connection.value_or("");
  if (kind == Kind::Device) tab.item = fmt::format("{}", unit);
  return tab;
}

std::optional<ModbusView> ModbusView::from_tab_key(const korv::TabRef& tab) {
  if (tab.view.size() < 3 || tab.view.size() > 10) return std::nullopt;
  std::optional<Kind> kind;
  for (const auto& k : kind_names) {
    if (k.name == tab.view) kind = k.kind;
  }
  if (!kind) return std::nullopt;
  switch (*kind) {
    case Kind::Map:
      if (tab.connection || !tab.item || !is_map_file_name(*tab.item)) return std::nullopt;
      return ModbusView::map(*tab.item);
    case Kind::Recordings:
      if (tab.connection) return std::nullopt;
      return ModbusView::of(Kind::Recordings);
    case Kind::Device: {
      if (!tab.connection || !tab.item) return std::nullopt;
      // "255" is the highest unit accepted and "300" gives none, so the cast below cannot wrap.
      auto unit = strict_unsigned(*tab.item, 255);
      if (!unit) return std::nullopt;
      return ModbusView::device(static_cast<std::uint8_t>(*unit));
    }
    default:
      if (!tab.connection) return std::nullopt;
      return ModbusView::of(*kind);
  }
}

// Only the device case reads the fixtures. The pages and models stay null here, and a key without
// a connection starts with an empty connection string.
ViewState new_view_state(const ViewKey& key, const DeviceFixtures& fixtures) {
  const std::string connection = key.connection.value_or("");
  switch (key.view.kind) {
    case Kind::Device: {
      DeviceViewState s;
      s.connection = connection;
      s.unit = key.view.unit;
      s.pane = fixtures.pane;
      s.initial_selection = fixtures.selection;
      s.write_once = fixtures.write;
      s.block_extra_once = fixtures.block_extra;
      return s;
    }
    case Kind::Bus: return BusViewState{connection, nullptr};
    case Kind::Traffic: {
      TrafficViewState s;
      s.connection = connection;
      return s;
    }
    case Kind::Scan: {
      ScanViewState s;
      s.connection = connection;
      return s;
    }
    case Kind::Sim: return SimViewState{connection, nullptr};
    case Kind::Address: {
      AddressViewState s;
      s.connection = connection;
      return s;
    }
    case Kind::Map: return MapViewState{key.view.map_file, false, nullptr};
    case Kind::Recordings: return RecordingsViewState{};
  }
  // The switch covers each kind; a value outside the enum falls back to the bus, as in name_of.
  return BusViewState{connection, nullptr};
}

std::optional<ViewTitle> mb_view_title(const korv::TabRef& tab, const ModbusStore& store) {
  auto view = ModbusView::from_tab_key(tab);
  if (!view) return std::nullopt;
  if (view->kind == Kind::Recordings) return ViewTitle{MB_GLYPH("circle-dot"), "Recordings"};
  if (view->kind == Kind::Map) {
    // A file the current maps read covers counts even while store.maps lacks it, so its tab keeps
    // a title during the read.
    const bool reading = store.maps_read && store.maps_read->reads(view->map_file);
    if (!store.maps.contains(view->map_file) && !reading) return std::nullopt;
    return ViewTitle{MB_GLYPH("file-braces"), view->map_file};
  }
  const auto* profile = tab.connection ? store.find_profile(*tab.connection) : nullptr;
  if (!profile) return std::nullopt;
  const auto transport = profile->transport.kind;
  // With a simulator profile only the Device and Sim kinds get a title; with any other transport
  // Sim is the one refused.
  const bool sim = transport == TransportProfile::Kind::Simulator;
  switch (view->kind) {
    case Kind::Device:
      for (const auto& d : profile->devices) {
        if (d.unit == view->unit) return ViewTitle{MB_GLYPH("cpu"), fmt::format("unit {} · {}", d.unit, d.name)};
      }
      return std::nullopt;
    case Kind::Bus:
      if (sim) return std::nullopt;
      return ViewTitle{MB_GLYPH("activity"), transport == TransportProfile::Kind::Tcp ? "Devices" : "Bus"};
    case Kind::Traffic:
      if (sim) return std::nullopt;
      return ViewTitle{MB_GLYPH("arrow-left-right"), "Traffic"};
    case Kind::Scan:
      if (sim) return std::nullopt;
      return ViewTitle{MB_GLYPH("radar"), "Scan"};
    case Kind::Sim:
      if (!sim) return std::nullopt;
      return ViewTitle{MB_GLYPH("flask-conical"), "Simulator"};
    case Kind::Address:
      if (sim) return std::nullopt;
      return ViewTitle{MB_GLYPH("binary"), "Any address"};
    default: return std::nullopt;
  }
}

// Picks the kind that mb_view_title accepts for the same transport, so the tab opened here has a
// title.
std::optional<korv::TabRef> default_view_of(const ModbusStore& store, std::string_view connection) {
  const auto* p = store.find_profile(connection);
  if (!p) return std::nullopt;
  const bool sim = p->transport.kind == TransportProfile::Kind::Simulator;
  return ModbusView::of(sim ? Kind::Sim : Kind::Bus).tab_key(std::string(connection));
}

void forget_closed_tab(std::map<ViewKey, ViewState>& states, std::map<ViewKey, std::string>& applied,
                       const korv::TabRef& tab, const ThreadStarter& start) {
  auto view = ModbusView::from_tab_key(tab);
  if (!view) return;
  const ViewKey key{tab.connection, *view};
  if (auto it = states.find(key); it != states.end()) {
    if (auto* map = std::get_if<MapViewState>(&it->second)) {
      // Leaves before both erases, so the unsaved editor and its applied extra text stay together
      // under the key.
      if (map->unsaved) return;
      // The model is moved out before the erase; otherwise dropping the state could free a large
      // map on this thread.
      let_go_of_map_tab(std::move(map->model), start);
    }
    states.erase(it);
  }
  // Runs even when no state was found. A kept entry would make the same link count as already
  // applied when the tab opens again.
  applied.erase(key);
}

std::vector<korv::Crumb> tab_breadcrumbs(const std::vector<SidebarNode>& rows, const ModbusStore& store, const korv::TabRef& tab) {
  auto view = ModbusView::from_tab_key(tab);
  if (!view) return {};
  const SidebarNode* row = nullptr;
  if (tab.connection) {
    for (const auto& r : rows) {
      if (r.id == *tab.connection) row = &r;
    }
  }
  std::vector<korv::Crumb> crumbs;
  const auto title = mb_view_title(tab, store);
  if (!row) {
    if (title) crumbs.push_back(korv::Crumb{title->title, title->glyph, view->kind == Kind::Map});
    return crumbs;
  }
  if (const auto* serial = std::get_if<SerialLink>(&row->link)) {
    crumbs.push_back(korv::Crumb{serial->label, MB_GLYPH("activity"), true});
  } else if (const auto* over = std::get_if<RtuOverTcpLink>(&row->link)) {
    crumbs.push_back(korv::Crumb{fmt::format("{} {}", over->baud, over->line), MB_GLYPH("activity"), true});
  }
  // The unit crumb does not depend on the title, so it shows "unit 17" even if the profile has no
  // such device. A bus adds nothing here, and its list stays empty when the link is neither serial
  // nor RTU over TCP.
  if (view->kind == Kind::Device) {
    crumbs.push_back(korv::Crumb{fmt::format("unit {}", view->unit), MB_GLYPH("cpu"), true});
  } else if (view->kind != Kind::Bus && title) {
    crumbs.push_back(korv::Crumb{title->title, title->glyph, false});
  }
  return crumbs;
}

}  // namespace mb::ui
