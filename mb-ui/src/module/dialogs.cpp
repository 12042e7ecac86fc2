// The module's open-dialog slot: filled with the connection dialog or a register write, drawn for
// one frame with what it asked carried out, and the transfer dialog's context.
#include "dialogs/new_conn/host.hpp"
#include "dialogs/new_conn/port_picker.hpp"
#include "dialogs/register_write/register_write_view.hpp"
#include "dialogs/transfer/transfer.hpp"
#include "module/mb_module.hpp"
#include "vantry/theme.hpp"

namespace mb::ui {

void ModbusModule::open_connection_dialog(std::optional<std::string_view> id, std::optional<std::string_view> site) {
  ops_context().open_connection_dialog(id, site);
}

void ModbusModule::open_register_write(RegisterWriteState state) { dialog_ = std::move(state); }

TransferContext ModbusModule::transfer_context() {
  return TransferContext{store_, commands_, pending_requests_, dialogs_, repaint_notifier(), env_};
}

void ModbusModule::connection_dialog() {
  if (!dialog_) {
    flush_engine_commands();
    return;
  }
  ModbusDialog open = std::move(*dialog_);
  dialog_.reset();
  if (auto* write = std::get_if<RegisterWriteState>(&open)) {
    std::optional<korv::request::Notice> notice;
    const bool stays = engine_.read([&](const engine::SharedModel& model) {
      RegisterWriteContext wctx{model, vantry::kit_theme(), notation_, commands_, write_counter_, notice};
      return register_write_frame(wctx, *write);
    });
    if (stays && !dialog_) dialog_ = std::move(open);
    if (notice) pending_requests_.push_back(std::move(*notice));
    flush_engine_commands();
    return;
  }
  if (auto* transfer = std::get_if<TransferDialog>(&open)) {
    TransferContext tctx = transfer_context();
    if (mb_transfer_dialog(tctx, *transfer) && !dialog_) dialog_ = std::move(open);
    apply_ui_events(pending_requests_);
    flush_engine_commands();
    return;
  }
  std::vector<ModbusOp> operations;
  std::optional<korv::request::Notice> notice;
  std::optional<korv::ProtocolKind> switch_protocol;
  ModbusDialogContext ctx{sites_, vantry::kit_theme(), store_, commands_, operations, notice};
  engine_.read([&](const engine::SharedModel& model) {
    for (const auto& c : model.connections) ctx.engine_connections.push_back(engine_connection_of(c));
  });
  ctx.ui_events = &ui_events_;
  ctx.notation = static_cast<std::uint8_t>(notation_);
  ctx.polling = polling_;
  ctx.secrets = store_.secrets ? store_.secrets->try_get() : nullptr;
  ctx.switch_protocol = &switch_protocol;
  ctx.repaint = repaint_notifier();
  ctx.file_dialogs = dialogs_;
  const bool stays = mb_connection_dialog(ctx, open);
  if (stays && !dialog_) dialog_ = std::move(open);
  if (!stays) mark_rows_stale();
  if (notice) pending_requests_.push_back(std::move(*notice));
  if (switch_protocol) pending_requests_.push_back(korv::request::NewConnectionOf{*switch_protocol});
  for (auto& op : operations) {
    if (auto* o = std::get_if<op::OpenConnection>(&op)) {
      post(event::OpenConnection{o->connection});  // "Save and connect": its tabs open, the explorer shows it
    } else {
      run_op(pending_requests_, std::move(op));
    }
  }
  // The dialog has no request list of its own: what it asks reaches the shell on the next update.
  apply_ui_events(pending_requests_);
  flush_engine_commands();
}

}  // namespace mb::ui
