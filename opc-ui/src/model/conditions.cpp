/*
 * Gathers what is known of the connection, lets the views' function of the same name decide, and
 * then either queues its refusal as a notice or records the call as pending on the session's
 * drive.
 */
#include "model/conditions.hpp"

#include "actions/slots.hpp"
#include "views/alarms/alarms_model.hpp"
#include "vantry/kit_fonts.hpp"

namespace opc::ui {

void send_condition_method(ActionContext& ctx, const ConditionMethodRequest& request) {
  const LiveConnection* row = find_connection(ctx.model, request.conn);
  // A missing engine, session or drive does not return early: it goes into the flags below, so
  // that the refusal can name the reason.
  LiveSession* entry = ctx.live && ctx.engine != nullptr ? live_entry(ctx, request.conn) : nullptr;
  SessionDrive* drive = entry != nullptr ? ctx.hooks.session_drive(entry->conn) : nullptr;
  views::ConditionSendContext send{!ctx.live, ctx.engine != nullptr, entry != nullptr && drive != nullptr,
                                   row != nullptr ? row->write_guard : WriteGuard::None,
                                   row != nullptr ? row->name : request.conn};
  const RequestId request_id = ctx.engine != nullptr && entry != nullptr ? ctx.engine->new_request() : RequestId{};
  auto refusal = views::send_condition_method(request, send, entry != nullptr ? entry->conn : ConnId{}, request_id,
                                              [&](views::ConditionCommand command) {
                                                std::visit([&](auto& sent) { ctx.engine->post(std::move(sent)); },
                                                           command);
                                              });
  if (refusal) {
    queue_notice(ctx, refusal->title, refusal->text, std::string(vantry::icon_glyph("alert-triangle").view()));
    return;
  }
  // The drive is used unchecked, which relies on a refusal whenever the flag for session and drive
  // is false.
  drive->conditions.push_back({request.name, request.confirm ? "Confirm" : "Acknowledge", request_id});
}

}  // namespace opc::ui
