// What a tab asked of the module after its frame: the scan tab's device tab, scanned unit and
// probed range, and a frame's hex opened in the decoder with the map of its unit.
#include <fmt/format.h>

#include "mb/decoder.hpp"
#include "module/mb_module.hpp"
#include "views/scan/scan_view.hpp"
#include "views/scan/unit_scan.hpp"
#include "views/shared/glyph.hpp"
#include "views/traffic/traffic_model.hpp"

namespace mb::ui {

void ModbusModule::scan_actions(std::vector<korv::WorkbenchRequest>& requests, const std::string& connection,
                                std::optional<std::uint8_t> open_device,
                                std::optional<std::pair<std::uint8_t, std::optional<std::string>>> add_device,
                                std::optional<ScanPage::AddToMap> add_to_map) {
  if (add_device) {
    if (const ConnectionProfile* saved = store_.find_profile(connection)) {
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
  if (open_device) korv::push_open_tab(requests, ModbusView::device(*open_device).tab_key(connection));
  if (add_to_map) {
    const AddToMapOutcome outcome = add_range_to_map(store_, *add_to_map);
    if (outcome.written) queue(engine::cmd::ReloadMap{add_to_map->map_file});
    requests.push_back(outcome.notice);
  }
}

void ModbusModule::open_in_decoder(std::vector<korv::WorkbenchRequest>& requests,
                                   const std::optional<std::string>& connection, const DecoderRequest& request) {
  {
    auto bytes = parse_hex_frame_text(request.hex);
    if (!bytes) return;
    const ConnectionProfile* profile = connection ? store_.find_profile(*connection) : nullptr;
    const bool tcp = profile && profile->transport.kind == engine::TransportProfile::Kind::Tcp;
    // Without a connection the bytes tell the framing.
    bool mbap = profile ? tcp : detect_mbap(*bytes).value_or(false);
    if (profile && profile->transport.kind == engine::TransportProfile::Kind::Simulator) mbap = frame_is_mbap(profile->transport.kind, *bytes);
    if (profile) {
      const std::size_t at = mbap ? 6 : 0;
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
