// The module's side of the shell's panels and tabs: each lends its records to the concern's
// draw for the frame and carries out what the draw asked for.
#include <optional>
#include <string>
#include <vector>

#include "views/browse/browse_panel.hpp"
#include "explorer/explorer_children.hpp"
#include "module/mqtt_module.hpp"
#include "views/tabs.hpp"

namespace mqtt::ui {

// Does nothing for an entry without a profile of this module. The draw just collects requests in a
// list; they are carried out once it has returned, so handling them cannot alter records it is
// still reading.
void MqttModule::explorer_children(const korv::ConnectionEntry& entry, std::string_view search, korv::ShellCtx& ctx) {
  if (!find_profile(entry.id)) return;
  std::vector<MqttUiRequest> list;
  draw_explorer_children(connections_context(), pair_results_, entry, search, ctx.active_tab, list);
  handle_ui_requests(ctx.requests, list);
}

void MqttModule::connection_menu(korv::ShellCtx& ctx, const korv::ConnectionEntry& entry) {
  if (auto clicked = draw_connection_menu(connection_menu_entries(entry.id, ctx.recording)))
    run_menu_click(ctx, std::move(*clicked));
}

void MqttModule::certificates_panel(korv::ShellCtx& ctx) {
  std::vector<MqttUiRequest> list;
  draw_certificates_panel(certificate_rows(), profiles_, now_ms_, list);
  handle_ui_requests(ctx.requests, list);
}

// Draws from the profile in place, so its requests are handled after the draw is done with that
// reference.
void MqttModule::browse_panel(std::string_view connection, korv::ShellCtx& ctx) {
  const MqttProfile* profile = find_profile(connection);
  if (!profile) return;
  const std::string id = profile->id;
  // Counts the connection as drawn for the next hand_watched_set, which empties the set; a panel
  // that is no longer drawn thus drops out by itself.
  watch_ids_.insert(id);
  std::optional<std::string> selected;
  // A selection is passed on when this connection's topics page is the active tab and has kept
  // view state; otherwise the panel gets none.
  if (auto it = session_views_.find({id, PageKind::topics});
      it != session_views_.end() && korv::TabRef::same_tab(ctx.active_tab, mqtt_page_key(PageKind::topics, id)))
    if (const auto* t = std::get_if<TopicsPageState>(&it->second)) selected = t->selected;
  std::vector<MqttUiRequest> list;
  draw_browse_panel(BrowsePanelContext{*profile, reader(), browse_filter_, browse_state_, std::move(selected)}, list);
  handle_ui_requests(ctx.requests, list);
}

// Recording tabs are tested first, so their view name is not looked up as a page kind. A view name
// that matches no page kind draws nothing.
void MqttModule::tab_body(const korv::TabRef& tab, std::vector<korv::WorkbenchRequest>& requests) {
  if (is_recording_tab(tab)) {
    recording_tab(tab, requests);
    return;
  }
  const auto kind = page_kind_from_name(tab.view);
  if (!kind) return;
  page_tab(tab, *kind, requests);
}

}  // namespace mqtt::ui
