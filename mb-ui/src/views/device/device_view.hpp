#pragma once
// The device page of one unit: the state a tab keeps beyond the shared device state (the rows
// cache, the table shown, the cursor row), its pure choices, and its drawing.
#include <array>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "korv/records.hpp"
#include "mb/map.hpp"
#include "views/device/banners.hpp"
#include "views/device/chart/chart.hpp"
#include "views/device/header/header.hpp"
#include "views/device/registers/toolbar_model.hpp"
#include "views/device/details/register_details.hpp"
#include "views/device/write/value_preview.hpp"
#include "dialogs/register_write/register_write.hpp"
#include "views/device/registers/rows.hpp"
#include "views/traffic/traffic_model.hpp"
#include "vantry/grid_layouts.hpp"
#include "vantry/retained.hpp"

namespace mb::ui {

struct ModbusViewContext;
struct DeviceViewState;
struct BlockWriteState;
class ModbusStore;

struct DevicePage {
  RegisterRows rows;
  // Engine time to local wall-clock time, taken once, so that a write's time never moves.
  std::optional<std::int64_t> writes_clock_offset;
  TrafficViewState traffic;  // the Traffic section, fixed to the unit
  std::optional<RegisterKind> table_kind;  // none: the map's default table
  std::uint64_t cursor_row = 0;
  // The grid's laid-out cell texts, kept from frame to frame.
  vantry::GridLayouts grid_layouts;
  DeviceChartState chart;
  // The device summary, made again when the engine publishes.
  std::optional<DeviceSummary> summary;
  std::uint64_t summary_version = 0;
  bool summary_valid = false;
  // The connection's last failure, kept on the page while the connection dials again.
  std::optional<engine::ConnectionStatus> held_failure;
  // What the banners asked of the tab, taken after the frame.
  bool edit_connection_requested = false;

  // The inspector and its write editor, by map register index.
  std::optional<CoilWrite> coil_write;
  std::map<std::uint64_t, std::string> value_edit_texts;
  // The decode panel's part above the write part, put back while what it shows stays.
  vantry::RetainedBlock decode_block;
  std::set<std::uint64_t> edited_registers;
  struct PreviewCache {
    std::uint64_t index = 0;
    std::optional<std::string> text;  // the text the result was made from
    std::optional<ValuePreviewResult> result;
  } write_preview;
  std::vector<std::string> edit_names;  // the map's register names the entries above were kept for
  const DeviceMap* edit_map = nullptr;

  // The Block write section's form, made at its first drawing.
  std::shared_ptr<BlockWriteState> block_write;
  // What the page reads of its map every frame, counted again only when the map object changes.
  struct MapFacts {
    std::weak_ptr<const DeviceMap> map;  // held weakly: a new map may take a freed one's address
    std::array<std::size_t, 4> counts{};  // by RegisterKind
    bool coils_label = false;             // coils but no holding or input registers
    bool writable_group = false;          // a writable register in a group
  } map_facts;
  // The header's mbpoll command, the readings export and the fits of the last frame.
  MbpollCache mbpoll;
  std::optional<PendingExport> pending_export;
  std::uint64_t export_row_count = 0;
  ToolbarMode toolbar_mode = ToolbarMode::everything;
  StatusFit status_fit;
  // The toolbar's measured widths, measured again when the tab counts, the poll state or the
  // fonts change.
  struct ToolbarMeasure {
    ToolbarWidths widths;
    std::array<std::size_t, 4> counts{};
    bool polling = false;
    float scale = 0;
    std::uint64_t fonts = 0;  // kit_fonts_generation() of the measure
    const void* context = nullptr;
  };
  std::optional<ToolbarMeasure> toolbar_measure;
  std::optional<std::uint64_t> selected_row;  // the row the grid scrolls to once

  // What the page asks of the module, taken by take_device_page_module_asks.
  struct IntervalPick {
    std::uint32_t interval_ms = 0;
    engine::ConnectionProfile engine_copy;  // saved when the store has no profile of that id
  };
  std::optional<IntervalPick> interval_pick;
  std::optional<AddressNotation> notation_pick;
  bool toggle_polling = false;
  bool scan_ranges = false;
  bool change_map = false;

  // What the page asked of the tab in its frame, taken by take_device_page_asks.
  std::optional<RegisterWriteState> write_open;
  std::optional<std::pair<std::uint64_t, bool>> coil_request;  // register index, ON
};

// After the frame: the coil switch asked for is queued with the next request id, and the write
// dialog asked for is handed over to open.
void take_device_page_asks(DevicePage& page, const std::string& connection, std::uint8_t unit,
                           std::uint64_t& write_counter, std::vector<engine::ModbusEngineCommand>& commands,
                           std::optional<RegisterWriteState>& open_dialog);
struct ModulePageAsks {
  bool toggle_polling = false;
  bool scan_ranges = false;
  bool change_map = false;
  std::optional<AddressNotation> notation;
};
// After the frame: the picked interval is saved and sent to the engine, or its failure noticed;
// the asks for the module come back.
ModulePageAsks take_device_page_module_asks(DevicePage& page, ModbusStore& store, std::uint8_t unit,
                                            std::vector<engine::ModbusEngineCommand>& commands,
                                            std::vector<korv::WorkbenchRequest>& requests);
// Keeps a per-register entry of the page only while the register at its index keeps its name
// after the device's map object changed.
void keep_edits_of_map(DevicePage& page, const DeviceMap& map);
// The text the write dialog opens with: the typed one unless blank, else the current reading's.
std::string write_initial_text(const DevicePage& page, const engine::DeviceEntry& device, const MapRegister& reg,
                               std::uint64_t index);

// The page's facts of the map, counted when the map object is not the one they were counted on.
const DevicePage::MapFacts& page_map_facts(DevicePage& page, const std::shared_ptr<const DeviceMap>& map);
// The table a device page opens on: the first the map has registers of among holding
// registers, input registers, coils and discrete inputs; holding for an empty map.
RegisterKind default_table_kind(const DeviceMap& map);
// The table shown after this frame's map, from its register counts by kind: the one shown so far
// while the map still has registers of its kind, else the one the page opens on.
RegisterKind shown_table_kind(std::optional<RegisterKind> shown, const std::array<std::size_t, 4>& counts);
// The number of the map's registers in a table.
std::size_t table_register_count(const DeviceMap& map, RegisterKind kind);
// "Coils", "Discrete inputs", "Input registers", "Holding registers".
std::string_view table_tab_label(RegisterKind kind);
// The cursor row after an arrow key: moved by delta and kept within 0 .. rows - 1 (0 when empty).
std::uint64_t moved_cursor_row(std::uint64_t cursor, int delta, std::size_t rows);
// The banner that stands for the whole page while the device's map did not load:
// "{map_file} could not be loaded." and why.
DeviceBanner map_failure_banner(const engine::DeviceEntry& device);

// The device page: the missing-piece states, the section strip, then the section.
void mb_device_view(ModbusViewContext& ctx, DeviceViewState& state);

}  // namespace mb::ui
