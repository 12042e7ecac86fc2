// The module's visits over the records it lends for the call: an operation of a menu or a row,
// an action id, and each queued UI event in the order queued, each handed to its handler.
#include "module/mb_module.hpp"
#include "actions/actions_list.hpp"
#include "actions/handlers.hpp"

namespace mb::ui {

OpsContext ModbusModule::ops_context() {
  return OpsContext{store_,     engine_, commands_, view_states_, dialog_, ui_events_, rows_, rows_stale_,
                    polling_,   notation_, sites_,  env_,         set_clipboard_, gui_attached()};
}

void ModbusModule::run_op(std::vector<korv::WorkbenchRequest>& requests, ModbusOp operation) {
  OpsContext ctx = ops_context();
  std::visit([&](auto& o) { run(ctx, requests, o); }, operation);
}

void ModbusModule::run_ops(std::vector<korv::WorkbenchRequest>& requests, std::vector<ModbusOp> ops) {
  for (auto& o : ops) run_op(requests, std::move(o));
  apply_ui_events(requests);
  flush_engine_commands();
}

void ModbusModule::run_action(korv::ShellCtx& ctx, std::string_view id) {
  OpsContext records = ops_context();
  mb::ui::run_action(records, ctx, id);
  apply_ui_events(ctx.requests);
  flush_engine_commands();
}

void ModbusModule::apply_ui_events(std::vector<korv::WorkbenchRequest>& requests) {
  auto events = std::move(ui_events_);
  ui_events_.clear();
  OpsContext ctx = ops_context();
  for (auto& e : events) std::visit([&](auto& event) { run(ctx, requests, event); }, e);
}

}  // namespace mb::ui
