// The Modbus tab's view drawn for one frame: its deep link applied to its state, then one visit
// over the view states draws the view and takes what it asked for.
#include <charconv>
#include <limits>

#include <fmt/format.h>
#include <imgui.h>

#include "mb/decoder.hpp"
#include "korv/overloaded.hpp"
#include "store/maps_folder.hpp"
#include "views/address/address_view.hpp"
#include "views/map/map_tab.hpp"
#include "views/map/map_view.hpp"
#include "views/bus/bus_view.hpp"
#include "views/device/device_view.hpp"
#include "views/scan/scan_view.hpp"
#include "views/common/glyph.hpp"
#include "views/sim/sim_view.hpp"
#include "views/recordings/recordings_model.hpp"
#include "views/tab_links.hpp"
#include "views/traffic/traffic_view.hpp"
#include "views/tab.hpp"
#include "views/common/workspace.hpp"
#include "vantry/popups.hpp"
#include "vantry/theme.hpp"

namespace mb::ui {

namespace {

// Parses a whole string of decimal digits, or returns nothing. One leading plus is removed first
// because from_chars does not accept it: "+7" gives 7, while "+", "++7", "-7" and "7a" give
// nothing.
std::optional<std::uint64_t> strict_u64(std::string_view text) {
  if (text.starts_with('+')) text.remove_prefix(1);
  if (text.empty()) return std::nullopt;
  for (char c : text) {
    if (c < '0' || c > '9') return std::nullopt;
  }
  std::uint64_t v = 0;
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), v);
  // A number too large for 64 bits passes the digit check and is refused here:
  // 18446744073709551615 is accepted, one more is out of range.
  if (ec != std::errc{} || end != text.data() + text.size()) return std::nullopt;
  return v;
}

// The bus and scan views are drawn with no spacing between items: they place their own gaps.
struct NoItemSpacing {
  // Tied to a scope so that the early returns in the scan and bus branches also pop the style; a
  // push left on ImGui's stack would affect what is drawn afterwards.
  NoItemSpacing() { ImGui::PushStyleVar(ImGuiStyleVar_ItemSpacing, {0, 0}); }
  ~NoItemSpacing() { ImGui::PopStyleVar(); }
  // A copy would pop the same push a second time.
  NoItemSpacing(const NoItemSpacing&) = delete;
  NoItemSpacing& operator=(const NoItemSpacing&) = delete;
};

}  // namespace

// Changes view state and draws nothing, so the link takes effect when draw_tab_view next draws
// this state. States other than map and device are left as they are.
void apply_tab_extra(ViewState& state, std::string_view extra) {
  if (auto* map = std::get_if<MapViewState>(&state)) {
    // A link can arrive before the tab has a model, so one is created here with the editor's file
    // name filled in.
    if (!map->model) {
      map->model = std::make_shared<MapTabModel>();
      map->model->editor.file_name = map->file;
    }
    map->model->tab = extra == "json" ? MapEditorTab::Json : extra == "diff" ? MapEditorTab::Diff : MapEditorTab::Table;
    // "reg:12" has already selected the table above; here it also selects row 12 and asks the
    // editor to scroll to it. With a malformed number the table is shown and the selection stays
    // as it was.
    if (const auto index = extra.starts_with("reg:") ? strict_u64(extra.substr(4)) : std::nullopt) {
      map->model->editor.selected = map->model->editor.scroll_to = static_cast<std::size_t>(*index);
    }
    return;
  }
  auto* device = std::get_if<DeviceViewState>(&state);
  if (!device) return;
  if (extra == "registers") {
    device->pane = DevicePane::Registers;
  } else if (extra == "chart") {
    device->pane = DevicePane::Chart;
  } else if (extra == "traffic") {
    device->pane = DevicePane::Traffic;
  } else if (extra == "block") {
    device->pane = DevicePane::Block;
  } else if (extra.starts_with("reg:")) {
    // The pane changes after the number has parsed, so "reg:7" opens Registers focused on 7 while
    // "reg:x" leaves the device page untouched.
    if (auto index = strict_u64(extra.substr(4))) {
      device->pane = DevicePane::Registers;
      device->focus_register = *index;
    }
  }
}

// Each branch draws its view first and then collects the requests the drawing left in the view
// state. A return inside a branch leaves that lambda alone, so PopID and the return of actions
// still run.
TabAsks draw_tab_view(ModbusViewContext& ctx, TabRecords& records, ViewState& state) {
  TabAsks actions;
  // The state's address serves as the id scope, which keeps equal labels in two views from sharing
  // an ImGui id.
  ImGui::PushID(&state);
  std::visit(
      korv::overloaded{
          [&](TrafficViewState& s) {
            traffic_tab(ctx, s);
            // exchange reads the request and clears it in one step; left in place, it would be
            // reported again in the next frame.
            actions.open_decoder = std::exchange(s.decoder_request, std::nullopt);
            actions.edit_connection = std::exchange(s.edit_connection_request, false);
          },
          [&](SimViewState& s) {
            simulator_view(ctx, s);
            actions.edit_connection = std::exchange(s.edit_connection_request, false);
          },
          [&](MapViewState& s) { map_tab_view(ctx, s, records.store); },
          [&](DeviceViewState& s) {
            s.dialog_open = records.dialog_open;
            mb_device_view(ctx, s);
            // Without a page there is nothing to collect, and the lines below dereference it.
            if (!s.page) return;
            actions.edit_connection = std::exchange(s.page->edit_connection_requested, false);
            // The Traffic section's "Open in decoder" as the connection's traffic view does it.
            actions.open_decoder = std::exchange(s.page->traffic.decoder_request, std::nullopt);
            take_device_page_asks(*s.page, s.connection, s.unit, records.write_counter, records.commands, actions.write);
            const ModulePageAsks asks =
                take_device_page_module_asks(*s.page, records.store, s.unit, records.commands, ctx.requests);
            actions.toggle_polling = asks.toggle_polling;
            actions.notation = asks.notation;
            // The page raises a plain flag; the unit is added here because the module acts after
            // the view state is out of reach. For unit 17, scan_ranges becomes 17.
            if (asks.scan_ranges) actions.scan_ranges = s.unit;
            if (asks.change_map) actions.change_map = s.unit;
          },
          [&](ScanViewState& s) {
            const NoItemSpacing spacing;
            // The edit_connection ask is handed to the check, so it can be raised even when the
            // result is null and the scan page is not drawn.
            const auto* c = connection_checks(ctx, s.connection, actions.edit_connection);
            if (c == nullptr) return;
            scan_view(ctx, *c, s);
            // Relies on s.page being set once scan_view has returned.
            actions.open_device = std::exchange(s.page->open_device, std::nullopt);
            actions.add_device = std::exchange(s.page->add_device, std::nullopt);
            actions.add_to_map = std::exchange(s.page->add_to_map, std::nullopt);
            actions.look_at_maps = std::exchange(s.page->unit_scan_started, false);
          },
          [&](AddressViewState& s) {
            AddressViewAsks asks;
            address_view(ctx, s, records.read_counter, asks);
            if (asks.write) actions.write = std::move(asks.write);
            actions.address_add = std::move(asks.add_to_map);
          },
          [&](BusViewState& s) {
            const NoItemSpacing spacing;
            if (!connection_checks(ctx, s.connection, actions.edit_connection)) return;
            mb_bus_view(ctx, s);
            // Both requests are taken after the draw, so a click in this frame is answered in this
            // frame.
            actions.open_device = take_bus_open_request(s);
            actions.change_map = take_bus_change_map_request(s);
          },
          [&](RecordingsViewState& s) {
            std::optional<std::string> hex;
            mb_recordings_view(ctx, s, hex);
            // hex is filled during the draw if a recording's bytes are to be decoded; otherwise
            // open_decoder stays empty.
            if (hex) actions.open_decoder = DecoderRequest{std::move(*hex), std::nullopt};
          },
      },
      state);
  ImGui::PopID();
  return actions;
}

}  // namespace mb::ui
