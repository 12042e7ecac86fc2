// The recording toggle's guard and the explorer reveal: requests to the workbench rather than
// work done here.
#include "explorer/reveal.hpp"

#include "actions/pages.hpp"
#include "actions/slots.hpp"
#include "vantry/kit_fonts.hpp"

namespace opc::ui {

void reveal_in_explorer(ActionContext& ctx) {
  // With no tabs open the active index is 0 and the list is empty, so the index has to be checked
  // before it is used.
  if (ctx.tabs.active_tab >= ctx.tabs.tabs.size()) return;
  const auto conn = page_server(ctx.tabs.tabs[ctx.tabs.active_tab]);
  if (conn) reveal_connection(ctx.model, ctx.explorer_rows, ctx.reveal, *conn);
}

void reveal_connection(const LiveModel& model, std::set<std::string>& explorer_rows, std::vector<std::string>& reveal,
                       const std::string& connection) {
  const LiveConnection* row = find_connection(model, connection);
  if (row == nullptr) return;
  // The site is an index into the model's sites. Both early returns come before the first insert,
  // so either both rows are opened and the connection is queued, or nothing changes.
  if (row->site >= model.sites.size()) return;
  explorer_rows.insert("s:" + model.sites[row->site].id);
  explorer_rows.insert("c:" + connection);
  reveal.push_back(connection);
}

// A running recording is dealt with first: naming its own connection or none toggles it off, and
// naming another only queues a notice. With none running, a named connection is passed on without
// a look at its state; without a name, one is chosen here.
void request_recording_toggle(ActionContext& ctx, const std::optional<std::string>& connection) {
  const std::string glyph(vantry::icon_glyph("circle-dot").view());
  if (ctx.recording) {
    if (connection && *connection != ctx.recording->first) {
      queue_notice(ctx, "A recording is running", "Stop " + ctx.recording->second + " first: one recording at a time.",
                   glyph);
      return;
    }
    ctx.requests.emplace_back(korv::request::ToggleRecording{ctx.recording->first});
    return;
  }
  if (connection) {
    ctx.requests.emplace_back(korv::request::ToggleRecording{*connection});
    return;
  }
  // The active tab's connection is preferred, but only while it is connected.
  std::optional<std::string> chosen;
  if (ctx.tabs.active_tab < ctx.tabs.tabs.size()) {
    if (auto conn = page_server(ctx.tabs.tabs[ctx.tabs.active_tab])) {
      const LiveConnection* row = find_connection(ctx.model, *conn);
      if (row != nullptr && row->state == StateCode::Connected) chosen = *conn;
    }
  }
  if (!chosen) {
    // Otherwise the first connected one in the model's order is taken.
    for (const LiveConnection& row : ctx.model.connections) {
      if (row.state == StateCode::Connected) {
        chosen = row.id;
        break;
      }
    }
  }
  if (!chosen) {
    queue_notice(ctx, "No session to record", "Connect to a server first.", glyph);
    return;
  }
  ctx.requests.emplace_back(korv::request::ToggleRecording{*chosen});
}

}  // namespace opc::ui
