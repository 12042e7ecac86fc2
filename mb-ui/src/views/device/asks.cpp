// What a device page asks of the module after its frame: the interval pick saved into the
// connection's profile and sent to the engine, the polling switch, the notation and the scan.
#include <fmt/format.h>

#include "views/device/device_view.hpp"
#include "actions/ops.hpp"
#include "store/store.hpp"
#include "vantry/kit_fonts.hpp"

namespace mb::ui {

ModulePageAsks take_device_page_module_asks(DevicePage& page, ModbusStore& store, std::uint8_t unit,
                                            std::vector<engine::ModbusEngineCommand>& commands,
                                            std::vector<korv::WorkbenchRequest>& requests) {
  if (auto pick = std::exchange(page.interval_pick, std::nullopt)) {
    const IntervalSave saved = save_unit_interval(store, pick->engine_copy, unit, pick->interval_ms);
    if (saved.kind == IntervalSave::Kind::Saved) {
      commands.push_back(engine::cmd::SetUnitInterval{pick->engine_copy.id, unit, pick->interval_ms});
    } else if (saved.kind == IntervalSave::Kind::Failed) {
      requests.push_back(ops_notice("Interval not saved", saved.error, std::string(vantry::icon_glyph("circle-x").view())));
    }
  }
  ModulePageAsks asks;
  asks.toggle_polling = std::exchange(page.toggle_polling, false);
  asks.scan_ranges = std::exchange(page.scan_ranges, false);
  asks.change_map = std::exchange(page.change_map, false);
  asks.notation = std::exchange(page.notation_pick, std::nullopt);
  return asks;
}

}  // namespace mb::ui
