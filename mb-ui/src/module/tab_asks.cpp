// A tab's frame over the module's records and what its view asked for carried out: the scan
// tab's device tab, scanned unit and probed range, a frame's hex opened in the decoder with the
// map of its unit, and the rest of the asks.
#include <fmt/format.h>

#include "mb/decoder.hpp"
#include "module/mb_module.hpp"
#include "store/maps_folder.hpp"
#include "vantry/theme.hpp"
#include "views/address/address_model.hpp"
#include "views/scan/scan_view.hpp"
#include "views/scan/unit_scan.hpp"
#include "views/common/glyph.hpp"
#include "views/traffic/traffic_model.hpp"

namespace mb::ui {

// Draws one frame of a tab: finds the view's state, brings in the tab's extra, lets the view draw
// over the engine's model, then acts on what the view asked for. A tab key that names no view
// draws nothing.
void ModbusModule::tab_body(const korv::TabRef& tab, korv::ShellCtx& shell) {
  const auto view = ModbusView::from_tab_key(tab);
  if (!view) return;
  ViewState& state = view_state(tab.connection, *view);
  const ViewKey key{tab.connection, *view};
  if (tab.extra) {
    // The same extra can come with every frame, so it is applied only when it differs from the one
    // last applied for this connection and view. Applying it each time could overwrite what the
    // user changed since.
    auto it = applied_extra_.find(key);
    if (it == applied_extra_.end() || it->second != *tab.extra) {
      apply_tab_extra(state, *tab.extra);
      applied_extra_[key] = *tab.extra;
    }
  }

  TabAsks asks;
  const std::uint64_t now = engine::now_us();
  // While the model is lent, the view only fills in the asks. They are carried out after read()
  // returns, so no map or profile is saved inside the callback.
  engine_.read([&](const engine::SharedModel& model) {
    ModbusViewContext ctx{model,
                          vantry::kit_theme(),
                          now,
                          notation_,
                          polling_,
                          commands_,
                          shell.requests,
                          &store_,
                          store_.recordings_dir,
                          dialogs_,
                          repaint_notifier(),
                          set_clipboard_,
                          shell.recording};
    TabRecords records{store_, commands_, write_counter_, read_counter_, dialog_.has_value()};
    asks = draw_tab_view(ctx, records, state);
  });
  // The asks come first because they post events and queue commands, which the two calls below
  // then handle within the same frame.
  carry_out_tab_asks(shell.requests, tab.connection, std::move(asks));
  apply_ui_events(shell.requests);
  flush_engine_commands();
}

// Asks that act on a connection are dropped when the tab has none; the others are carried out
// either way.
void ModbusModule::carry_out_tab_asks(std::vector<korv::WorkbenchRequest>& requests,
                                      const std::optional<std::string>& connection, TabAsks asks) {
  if (asks.toggle_polling) post(event::TogglePolling{});
  if (asks.open_decoder) open_in_decoder(requests, connection, *asks.open_decoder);
  if (asks.notation) set_notation(*asks.notation);
  if (asks.scan_ranges && connection) run_op(requests, op::ScanDeviceRanges{*connection, *asks.scan_ranges});
  if (asks.look_at_maps && add_new_maps(store_)) mark_rows_stale();
  if (asks.change_map && connection) run_op(requests, op::ChangeDeviceMap{*connection, *asks.change_map});
  if (asks.edit_connection && connection) open_connection_dialog(*connection, std::nullopt);
  if (asks.write) open_register_write(std::move(*asks.write));
  if (asks.address_add) {
    const AddressAddOutcome outcome = add_address_to_map(store_, *asks.address_add);
    // The engine reloads the map only if the file was written, while the notice below reports
    // success and failure alike.
    if (outcome.written) queue(engine::cmd::ReloadMap{asks.address_add->map_file});
    requests.push_back(ops_notice(outcome.title, outcome.detail, outcome.glyph));
  }
  if (connection) scan_actions(requests, *connection, asks.open_device, asks.add_device, asks.add_to_map);
}

void ModbusModule::scan_actions(std::vector<korv::WorkbenchRequest>& requests, const std::string& connection,
                                std::optional<std::uint8_t> open_device,
                                std::optional<std::pair<std::uint8_t, std::optional<std::string>>> add_device,
                                std::optional<ScanPage::AddToMap> add_to_map) {
  if (add_device) {
    if (const ConnectionProfile* saved = store_.find_profile(connection)) {
      // The unit is added to a copy, so the stored profile stays as it is until save_profile() is
      // called.
      ConnectionProfile profile = *saved;
      if (add_scanned_device(profile, add_device->first, add_device->second)) {
        if (auto ok = save_profile(profile); ok) {
          requests.push_back(ops_notice(fmt::format("unit {} added", add_device->first), "Saved with the connection",
                                        MB_GLYPH("plus")));
        } else {
          requests.push_back(ops_notice("Connection not saved", ok.error(), MB_GLYPH("circle-x")));
        }
      }
      // A unit already on the connection is only opened; a connection no longer saved gets nothing.
      open_device = add_device->first;
    }
  }
  // After an add this is the added unit, whatever was asked to be opened, and it opens even when
  // the save failed: the user then sees both the error notice and the unit's tab.
  if (open_device) korv::push_open_tab(requests, ModbusView::device(*open_device).tab_key(connection));
  if (add_to_map) {
    const AddToMapOutcome outcome = add_range_to_map(store_, *add_to_map);
    if (outcome.written) queue(engine::cmd::ReloadMap{add_to_map->map_file});
    requests.push_back(outcome.notice);
  }
}

// Picks the framing, points the decoder at the map of the frame's unit, then asks for the decoder
// to be opened. Hex that does not parse ends the request with no notice.
void ModbusModule::open_in_decoder(std::vector<korv::WorkbenchRequest>& requests,
                                   const std::optional<std::string>& connection, const DecoderRequest& request) {
  {
    auto bytes = parse_hex_frame_text(request.hex);
    if (!bytes) return;
    // An id without a saved profile counts as no connection: the framing is told from the bytes,
    // with RTU when that is undecided, and no map is chosen.
    const ConnectionProfile* profile = connection ? store_.find_profile(*connection) : nullptr;
    const bool tcp = profile && profile->transport.kind == engine::TransportProfile::Kind::Tcp;
    // Without a connection the bytes tell the framing.
    bool mbap = profile ? tcp : detect_mbap(*bytes).value_or(false);
    // A simulator's transport kind does not settle the framing, so the frame itself is looked at,
    // replacing the value set above.
    if (profile && profile->transport.kind == engine::TransportProfile::Kind::Simulator) mbap = frame_is_mbap(profile->transport.kind, *bytes);
    if (profile) {
      // The unit id follows the six bytes of transaction, protocol and length in a TCP frame and
      // comes first in an RTU frame. In 00 01 00 00 00 06 11 03 it is byte 6, 0x11, so the device
      // with unit 17 is looked for.
      const std::size_t at = mbap ? 6 : 0;
      // A frame too short to hold a unit id is still opened, just without choosing a map.
      if (bytes->size() > at) {
        for (const auto& d : profile->devices) {
          if (d.unit == (*bytes)[at]) {
            decoder_.map_name = d.map_file;
            decoder_.first_register = request.start_address.value_or(0);
            decoder_.first_register_invalid = false;
            decoder_.last_notation = 255;
            break;
          }
        }
      }
    }
    requests.push_back(korv::request::OpenDecoder{mbap ? "mb-tcp" : "mb-rtu", std::move(*bytes)});
  }
}

}  // namespace mb::ui
