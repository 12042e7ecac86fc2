// ModbusModule::apply_ui_events: each UI event queued by an action or a dialog goes to its
// handler through one visit, in the order queued.
#include "module/mb_module.hpp"
#include "ops/handlers.hpp"

namespace mb::ui {

void ModbusModule::apply_ui_events(std::vector<korv::WorkbenchRequest>& requests) {
  auto events = std::move(ui_events_);
  ui_events_.clear();
  for (auto& e : events) std::visit([&](auto& event) { run(*this, requests, event); }, e);
}

}  // namespace mb::ui
