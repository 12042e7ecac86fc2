#pragma once
// The Modbus workspace views: their kinds, the tab keys the shell knows them by and their
// strict reading back, the per-view states the front end keeps, the tabs' titles and the tab
// a saved connection opens on.
#include <array>
#include <compare>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "explorer/rows.hpp"
#include "korv/records.hpp"
#include "module/workers.hpp"
#include "store/settings.hpp"
#include "views/recordings/recordings_model.hpp"
#include "views/traffic/traffic_model.hpp"

namespace mb::ui {

class ModbusStore;
struct MapTabModel;
struct SimTabModel;
struct DevicePage;
struct BusPage;

struct ModbusView {
  enum class Kind : std::uint8_t { Device = 0, Bus = 1, Traffic = 2, Scan = 3, Sim = 4, Address = 5, Map = 6, Recordings = 7 };
  Kind kind = Kind::Bus;
  std::uint8_t unit = 0;  // Device
  std::string map_file;   // Map

  static ModbusView device(std::uint8_t unit) { return ModbusView{Kind::Device, unit, {}}; }
  static ModbusView of(Kind kind) { return ModbusView{kind, 0, {}}; }
  static ModbusView map(std::string file) { return ModbusView{Kind::Map, 0, std::move(file)}; }

  // The tab's key: "device" (item: the unit in decimal), "bus", "traffic", "scan", "sim" and
  // "address" carry the connection and no protocol kind; "map" (item: the file) and
  // "recordings" carry no connection, whatever is given, and the Modbus kind.
  korv::TabRef tab_key(const std::optional<std::string>& connection) const;
  // The view of a tab key, or none: connection views need a connection, map and recordings
  // views must have none, a map needs an item and a device's item is a unit read strictly
  // ("+" and digits, at most 255).
  static std::optional<ModbusView> from_tab_key(const korv::TabRef& tab);

  auto operator<=>(const ModbusView&) const = default;
  bool operator==(const ModbusView&) const = default;
};

// A view of one connection (or of none, for maps and recordings).
struct ViewKey {
  std::optional<std::string> connection;
  ModbusView view;
  auto operator<=>(const ViewKey&) const = default;
  bool operator==(const ViewKey&) const = default;
};

// The states of the views, as far as this front end reads or presets them; the views' own
// issues add what they draw.
struct DeviceViewState {
  std::string connection;
  std::uint8_t unit = 0;
  DevicePane pane = DevicePane::Registers;
  // One register to show by its index in the device's map (a tab's "reg:N" link or the "reg"
  // action), taken by the register tables once: it selects its table and row.
  std::optional<std::uint64_t> focus_register;
  std::optional<std::uint64_t> initial_selection;
  std::uint8_t write_once = 0;  // taken and cleared by the register table's first drawing
  bool block_extra_once = false;  // taken and cleared by the block editor's first layout
  bool dialog_open = false;  // set by the tab each frame: a dialog over the page takes the keys
  std::shared_ptr<DevicePage> page;  // the page's own state, made at its first drawing
};
struct BusViewState {
  std::string connection;
  std::shared_ptr<BusPage> page;  // the view's own state, made at its first drawing
};
struct ScanPage;
struct ScanViewState {
  std::string connection;
  std::array<std::string, 4> form{"1", "247", "50", "10"};  // from, to, timeout, probe step
  std::size_t probe_device = 0;
  bool show_probe = false;
  std::shared_ptr<ScanPage> page;  // the view's own state, made at its first drawing
};
struct SimViewState {
  std::string connection;
  std::shared_ptr<SimTabModel> model;  // the view's edits, made by its first frame
  bool edit_connection_request = false;  // the failed start's "Edit connection", for the tab body
};
struct AddressPage;
struct AddressViewState {
  std::string connection;
  std::string unit_text = "1";
  std::string address_text;
  std::shared_ptr<AddressPage> page;  // the view's own state, made at its first drawing
};
struct MapViewState {
  std::string file;
  bool unsaved = false;  // the editor holds edits not yet written to the file
  std::shared_ptr<MapTabModel> model;  // the editor, made by its first frame
};
using ViewState = std::variant<DeviceViewState, BusViewState, TrafficViewState, ScanViewState, SimViewState,
                               AddressViewState, MapViewState, RecordingsViewState>;

// The state a view starts with; a device view takes the presets of the fixture variables.
ViewState new_view_state(const ViewKey& key, const DeviceFixtures& fixtures);

struct ViewTitle {
  std::string glyph;
  std::string title;
  bool operator==(const ViewTitle&) const = default;
};
// Forgets the state of a closed tab's view and the extra text it took, except a map editor's
// that holds unsaved edits. A large map's editor is let go on a worker (see let_go_of_map_tab).
void forget_closed_tab(std::map<ViewKey, ViewState>& states, std::map<ViewKey, std::string>& applied,
                       const korv::TabRef& tab, const ThreadStarter& start = detached_threads());

// The title of a Modbus tab: "Recordings"; a map file the maps folder lists; "unit U · name",
// "Devices" (TCP) or "Bus", "Traffic", "Scan", "Simulator" and "Any address" by the saved
// profile's transport; none for anything else.
std::optional<ViewTitle> mb_view_title(const korv::TabRef& tab, const ModbusStore& store);
// The tab a saved connection opens on: the simulator page for a simulator, the bus page for any
// other; none for a connection that is not saved.
std::optional<korv::TabRef> default_view_of(const ModbusStore& store, std::string_view connection);
// The title of a tab with its glyph, marked modified while the map editor it shows holds
// unsaved edits; none for a tab that is not a Modbus view.
std::optional<korv::TabTitle> modbus_tab_title(const ModbusStore& store, const std::map<ViewKey, ViewState>& states,
                                               const korv::TabRef& tab);
// The breadcrumbs of a tab: the serial line or RTU-over-TCP line of its connection's row, then
// the unit of a device tab or the view's title (none for the bus); the title alone without a row.
std::vector<korv::Crumb> tab_breadcrumbs(const std::vector<SidebarNode>& rows, const ModbusStore& store,
                                         const korv::TabRef& tab);

}  // namespace mb::ui
