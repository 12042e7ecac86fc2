// Alarm, simulator and recording actions: ConditionRefresh and the condition methods, the bench
// simulator's fault switches and the recording toggle.
#include "explorer/reveal.hpp"
#include "actions/handlers/handlers.hpp"
#include "korv/overloaded.hpp"
#include "actions/slots.hpp"
#include "model/conditions.hpp"
#include "vantry/kit_fonts.hpp"

namespace opc::ui {
namespace {

// Each check guards the next one, and the first that fails queues its own notice under the shared
// title and posts nothing.
void condition_refresh(ActionContext& ctx, const std::string& connection) {
  const std::string title = "ConditionRefresh was not sent";
  const std::string glyph(vantry::icon_glyph("alert-triangle").view());
  if (!ctx.live) return queue_notice(ctx, title, "This run shows the fixture: nothing is sent.", glyph);
  if (ctx.engine == nullptr) return queue_notice(ctx, title, std::string(engine_not_running), glyph);
  LiveSession* entry = live_entry(ctx, connection);
  // A missing session and a missing drive both end as null here, so one notice covers the two
  // cases.
  SessionDrive* drive = entry != nullptr ? ctx.hooks.session_drive(entry->conn) : nullptr;
  if (drive == nullptr) return queue_notice(ctx, title, std::string(server_not_connected), glyph);
  if (drive->events.id == 0) return queue_notice(ctx, title, "This server has no event subscription.", glyph);
  const RequestId request = ctx.engine->new_request();
  ctx.engine->post(cmd::ConditionRefresh{entry->conn, request, SubId{drive->events.id}});
  // The pending entry carries the same request number as the posted command, which ties the two
  // together.
  drive->conditions.push_back({std::string(), "ConditionRefresh", request});
}

void condition_method(ActionContext& ctx, const action::ConditionMethod& a) {
  ConditionMethodRequest request = a.call;
  // A connection named inside the call wins; the action's own only fills an empty one. This comes
  // before the prompt takes its copy, so a confirmed call still knows its connection.
  if (request.conn.empty()) request.conn = a.connection;
  const LiveConnection* row = find_connection(ctx.model, request.conn);
  if (!a.confirmed && ctx.live && row != nullptr && row->write_guard == WriteGuard::LivePlant) {
    // A live plant asks first: the prompt queues the call again, confirmed.
    AlarmPrompt prompt;
    prompt.call = request;
    prompt.connection_name = row->name;
    prompt.initials = row->initials;
    prompt.color = vantry::Color::from_word(row->color);
    open_dialog(ctx, std::move(prompt));
    return;
  }
  send_condition_method(ctx, request);
}

}  // namespace

// The visit compiles only while each action of the family has a handler, so a new action needs a
// line here. ToggleRecording passes no connection, ToggleRecordingOf passes the one it names.
void handle_alarm_sim_recording_action(ActionContext& ctx, const AlarmSimRecordingAction& family) {
  std::visit(korv::overloaded{
                 [&](const action::ConditionRefresh& a) { condition_refresh(ctx, a.connection); },
                 [&](const action::ConditionMethod& a) { condition_method(ctx, a); },
                 [&](const action::SetSimFault& a) {
                   // The range is checked before the number is cast to the enum: 0 to 6 are
                   // posted, 7 and above are dropped without a notice, as is any switch while
                   // there is no live engine.
                   if (ctx.live && ctx.engine != nullptr && a.fault < 7)
                     ctx.engine->post(cmd::SetSimFault{static_cast<SimFault>(a.fault), a.on});
                 },
                 [&](const action::ToggleRecording&) { request_recording_toggle(ctx, std::nullopt); },
                 [&](const action::ToggleRecordingOf& a) { request_recording_toggle(ctx, a.connection); },
             },
             family);
}

}  // namespace opc::ui
