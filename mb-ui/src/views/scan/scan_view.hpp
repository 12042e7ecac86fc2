#pragma once
// The scan tab of a connection: which unit IDs answer (with the map guess) and which addresses
// one unit answers (with what its map lacks); what the tab asks of the front end after a frame.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "mb/map.hpp"
#include "views/scan/unit_scan.hpp"
#include "views/traffic/fmt.hpp"
#include "views/views.hpp"
#include "views/common/workspace.hpp"

namespace mb::ui {

struct ScanPage {
  std::optional<SerialPortLabel> port_info;  // a serial line's port, worked out at the first frame
  std::size_t probe_choice = 0;  // FC03 holding 0, FC04 input 0, FC01 coil 0
  bool exceptions_count = true;
  std::optional<std::string> last_error;
  // The result rows, built again only when the engine's state or the hit count changes.
  std::vector<UnitScanRow> rows;
  std::uint64_t rows_version = 0;
  std::size_t rows_hits = 0;
  bool rows_built = false;
  // Asked of the front end in the frame, taken after it.
  std::optional<std::pair<std::uint8_t, std::optional<std::string>>> add_device;  // unit, map file
  std::optional<std::uint8_t> open_device;
  bool unit_scan_started = false;  // the maps folder is looked at again for the guesses
  struct AddToMap {
    std::string map_file;
    RegisterKind kind = RegisterKind::Holding;
    std::uint16_t first = 0;
    std::uint16_t last = 0;
    AddressNotation notation = AddressNotation::Protocol;  // the notice names the range in it
  };
  std::optional<AddToMap> add_to_map;
};

void scan_view(ModbusViewContext& ctx, const engine::ConnectionState& connection, ScanViewState& state);

// "Add to map": the store's map of the file with the range's missing registers, saved
// atomically; the notice to show and whether the map was written (then the engine reloads it).
struct AddToMapOutcome {
  korv::request::Notice notice;
  bool written = false;
};
AddToMapOutcome add_range_to_map(ModbusStore& store, const ScanPage::AddToMap& request);

}  // namespace mb::ui
