// ModbusModule::run_op: each operation of the explorer's menus goes to its handler through one
// visit; the notice of the operations and a device tab's pane keys.
#include "module/mb_module.hpp"
#include "ops/handlers.hpp"

namespace mb::ui {

korv::request::Notice ops_notice(std::string title, std::string detail, std::string glyph) {
  return korv::request::Notice{std::move(title), std::move(detail), std::move(glyph), korv::ToastKind::by_glyph};
}

std::string_view device_pane_key(std::uint8_t pane) {
  static constexpr std::string_view keys[] = {"registers", "chart", "traffic", "block"};
  return pane < 4 ? keys[pane] : keys[0];
}

void ModbusModule::run_op(std::vector<korv::WorkbenchRequest>& requests, ModbusOp operation) {
  std::visit([&](auto& o) { run(*this, requests, o); }, operation);
}

}  // namespace mb::ui
