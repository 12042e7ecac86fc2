// The Modbus tab body: finds the tab's view and state, applies its deep link once, draws the
// view under the engine's read lock, then carries out what the view asked for, the queued
// operations and the engine commands, in that order.
#include <charconv>
#include <limits>

#include <fmt/format.h>
#include <imgui.h>

#include "mb/decoder.hpp"
#include "store/maps_folder.hpp"
#include "views/address/address_view.hpp"
#include "views/map/map_tab.hpp"
#include "views/map/map_view.hpp"
#include "views/bus/bus_view.hpp"
#include "views/device/device_view.hpp"
#include "module/mb_module.hpp"
#include "ops/overloaded.hpp"
#include "views/scan/scan_view.hpp"
#include "views/shared/glyph.hpp"
#include "views/sim/sim_view.hpp"
#include "views/recordings/recordings_model.hpp"
#include "views/workspace/tab_links.hpp"
#include "views/traffic/traffic_view.hpp"
#include "views/workspace/tab.hpp"
#include "views/workspace/workspace.hpp"
#include "vantry/popups.hpp"
#include "vantry/theme.hpp"

namespace mb::ui {

namespace {

// Takes digits after at most one "+": "+12" gives 12, while "", "+", "-1" and "1 2" give none.
std::optional<std::uint64_t> strict_u64(std::string_view text) {
  if (text.starts_with('+')) text.remove_prefix(1);
  if (text.empty()) return std::nullopt;
  for (char c : text) {
    if (c < '0' || c > '9') return std::nullopt;
  }
  std::uint64_t v = 0;
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), v);
  // from_chars reports a range error for a value beyond 64 bits, such as 18446744073709551616, so
  // a number that is too long is refused and not cut.
  if (ec != std::errc{} || end != text.data() + text.size()) return std::nullopt;
  return v;
}

// What a view asked for in its frame, carried out in this order after the lock is released.
struct TabActions {
  std::optional<DecoderRequest> open_decoder;
  bool edit_connection = false;
  std::optional<RegisterWriteState> write;
  std::optional<std::uint8_t> open_device;
  std::optional<std::pair<std::uint8_t, std::optional<std::string>>> add_device;
  std::optional<ScanPage::AddToMap> add_to_map;
  std::optional<std::uint8_t> scan_ranges;  // the unit whose address ranges to scan
  std::optional<std::uint8_t> change_map;   // the unit to give another map
  bool look_at_maps = false;                // a unit scan started: its guesses see a map copied in
};

}  // namespace

// The accepted texts depend on the view: a map editor knows "json", "diff" and "reg:N", a device
// page its panes and "reg:N". Other views ignore the text, and a device page keeps its pane when
// the text is unknown.
void apply_tab_extra(ViewState& state, std::string_view extra) {
  if (auto* map = std::get_if<MapViewState>(&state)) {
    // A link is applied before the view is drawn, so the editor may not exist yet. It is made here
    // with its file name, to have somewhere to keep the tab and the selection.
    if (!map->model) {
      map->model = std::make_shared<MapTabModel>();
      map->model->editor.file_name = map->file;
    }
    // Any text but "json" and "diff" lands on the table, so "reg:4" shows the table and then
    // selects and scrolls to index 4. With "reg:x" the table still opens, but the selection stays
    // as it was.
    map->model->tab = extra == "json" ? MapEditorTab::Json : extra == "diff" ? MapEditorTab::Diff : MapEditorTab::Table;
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
    // Here a bad number changes nothing, unlike in the map editor: both the pane and the focus
    // stay.
    if (auto index = strict_u64(extra.substr(4))) {
      device->pane = DevicePane::Registers;
      device->focus_register = *index;
    }
  }
}

// A tab that is not a Modbus view returns at once, so the events and engine commands at the end
// are not handled by that call.
void tab_body(ModbusModule& mod, const korv::TabRef& tab, korv::ShellCtx& shell) {
  const auto view = ModbusView::from_tab_key(tab);
  if (!view) return;
  ViewState& state = mod.view_state(tab.connection, *view);
  const ViewKey key{tab.connection, *view};
  if (tab.extra) {
    auto it = mod.applied_extra().find(key);
    // The extra text can stay on the tab from frame to frame, so it is compared with the text last
    // applied. Applying it each time would pull a device page back to the linked pane after the
    // user had switched. A changed text, say from "chart" to "reg:4", is applied again.
    if (it == mod.applied_extra().end() || it->second != *tab.extra) {
      apply_tab_extra(state, *tab.extra);
      mod.applied_extra()[key] = *tab.extra;
    }
  }

  TabActions actions;
  std::optional<AddressAddToMap> address_add;
  std::optional<AddressNotation> notation;  // the one the device page picked
  const std::uint64_t now = engine::now_us();
  // The handlers mostly copy what the views ask for into the locals above, so opening dialogs,
  // running operations and writing maps wait until the read has ended.
  mod.engine().read([&](const engine::SharedModel& model) {
    ModbusViewContext ctx{model,
                          vantry::kit_theme(),
                          now,
                          mod.notation(),
                          mod.polling(),
                          mod.commands(),
                          shell.requests,
                          &mod.store(),
                          mod.store().recordings_dir,
                          mod.dialog_runner(),
                          mod.repaint_notifier(),
                          mod.clipboard_sink(),
                          shell.recording};
    // The state's address scopes the widget ids, which keeps two tabs of the same kind apart in
    // ImGui. An early return in a handler leaves only that lambda, so the matching PopID is still
    // reached.
    ImGui::PushID(&state);
    std::visit(
        overloaded{
            [&](TrafficViewState& s) {
              traffic_tab(ctx, s);
              // Taking the request also empties it, so one click is carried out once and not again
              // on later frames.
              actions.open_decoder = std::exchange(s.decoder_request, std::nullopt);
              actions.edit_connection = std::exchange(s.edit_connection_request, false);
            },
            [&](SimViewState& s) {
              simulator_view(ctx, s);
              actions.edit_connection = std::exchange(s.edit_connection_request, false);
            },
            [&](MapViewState& s) { map_tab_view(ctx, s, mod.store()); },
            [&](DeviceViewState& s) {
              // Has to come before the drawing, or the page would decide who takes the keys by the
              // last frame's value.
              s.dialog_open = mod.dialog().has_value();
              mb_device_view(ctx, s);
              // The asks below live in the page, so without one there is nothing to take.
              if (!s.page) return;
              actions.edit_connection = std::exchange(s.page->edit_connection_requested, false);
              // The Traffic section's "Open in decoder" as the connection's traffic view does it.
              actions.open_decoder = std::exchange(s.page->traffic.decoder_request, std::nullopt);
              take_device_page_asks(*s.page, s.connection, s.unit, mod.write_counter(), mod.commands(), actions.write);
              const ModulePageAsks asks =
                  take_device_page_module_asks(*s.page, mod.store(), s.unit, mod.commands(), shell.requests);
              if (asks.toggle_polling) mod.post(event::TogglePolling{});
              notation = asks.notation;
              if (asks.scan_ranges) actions.scan_ranges = s.unit;
              if (asks.change_map) actions.change_map = s.unit;
            },
            [&](ScanViewState& s) {
              // A null result means the view is not drawn. The checks get edit_connection by
              // reference, so a request to edit the connection still comes through.
              const auto* c = connection_checks(ctx, s.connection, actions.edit_connection);
              if (c == nullptr) return;
              scan_view(ctx, *c, s);
              // Must follow scan_view, which makes the page at its first drawing; before that the
              // pointer is null.
              actions.open_device = std::exchange(s.page->open_device, std::nullopt);
              actions.add_device = std::exchange(s.page->add_device, std::nullopt);
              actions.add_to_map = std::exchange(s.page->add_to_map, std::nullopt);
              actions.look_at_maps = std::exchange(s.page->unit_scan_started, false);
            },
            [&](AddressViewState& s) {
              AddressViewAsks asks;
              address_view(ctx, s, mod.read_counter(), asks);
              if (asks.write) actions.write = std::move(asks.write);
              address_add = std::move(asks.add_to_map);
            },
            [&](BusViewState& s) {
              if (!connection_checks(ctx, s.connection, actions.edit_connection)) return;
              mb_bus_view(ctx, s);
              actions.open_device = take_bus_open_request(s);
              actions.change_map = take_bus_change_map_request(s);
            },
            [&](RecordingsViewState& s) {
              std::optional<std::string> hex;
              mb_recordings_view(ctx, s, hex);
              // A recordings tab has no connection, so the decoder is opened without one.
              if (hex) actions.open_decoder = DecoderRequest{std::move(*hex), std::nullopt};
            },
        },
        state);
    ImGui::PopID();
  });

  if (actions.open_decoder) mod.open_in_decoder(shell.requests, tab.connection, *actions.open_decoder);
  if (notation) mod.set_notation(*notation);
  if (actions.scan_ranges && tab.connection) mod.run_op(shell.requests, op::ScanDeviceRanges{*tab.connection, *actions.scan_ranges});
  // The maps folder is looked at only after a unit scan has started, and the rows are marked stale
  // only if add_new_maps reports a change.
  if (actions.look_at_maps && add_new_maps(mod.store())) mod.mark_rows_stale();
  if (actions.change_map && tab.connection) mod.run_op(shell.requests, op::ChangeDeviceMap{*tab.connection, *actions.change_map});
  if (actions.edit_connection && tab.connection) mod.open_connection_dialog(*tab.connection, std::nullopt);
  if (actions.write) mod.open_register_write(std::move(*actions.write));
  if (address_add) {
    const AddressAddOutcome outcome = add_address_to_map(mod.store(), *address_add);
    // The reload is queued only when the file was written, while the notice below reports either
    // outcome.
    if (outcome.written) mod.queue(engine::cmd::ReloadMap{address_add->map_file});
    shell.requests.push_back(ops_notice(outcome.title, outcome.detail, outcome.glyph));
  }
  if (tab.connection) mod.scan_actions(shell.requests, *tab.connection, actions.open_device, actions.add_device, actions.add_to_map);
  mod.apply_ui_events(shell.requests);
  // Comes last so that commands queued above, such as ReloadMap, go out in this call and do not
  // wait for the next frame.
  mod.flush_engine_commands();
}

}  // namespace mb::ui
