// The tab body: the page of an OPC UA tab, drawn by its view when that view is built and its
// gate lets it show; any other page is an empty state that says so.
#include <imgui.h>

#include "opc/ui/app/page_tab.hpp"
#include "opc/ui/module/opc_module.hpp"
#include "opc/ui/recordings/viewer.hpp"
#include "opc/ui/trace/decoder/paste.hpp"
#include "opc/ui/trace/view/live_feed.hpp"
#include "opc/ui/views/node/node_page.hpp"
#include "opc/ui/views/page_views.hpp"
#include "vantry/kit_fonts.hpp"
#include "vantry/popups.hpp"

namespace opc::ui {

// A tab without a page draws nothing, not even the empty state, and the early return also skips
// the dispatch at the end.
void OpcModule::tab_body(korv::DrawArea, const korv::TabRef& tab, korv::ShellCtx&) {
  const auto page = tab_page(tab);
  if (!page) return;
  views::PageViews pages{live_model(),   actions_,       subscription_pages_, &recent_, nullptr,
                         notation_,      pause_.running, &write_focus_,       ImGui::GetTime()};
  // Without a linked engine this assignment is skipped, so the page views keep the value `history`
  // got when `pages` was built.
  if (link_.engine) pages.history = &flows_.history.states;
  WritePanelCtx write{flows_.write_call, write_panels_, &write_focus_};
  pages.write = &write;
  pages.watch_pages = &flows_.watch_pages;
  NodePageCtx node{live_model(), link_.sessions, actions_, node_pages_};
  node.write_call = &flows_.write_call;
  node.write_panels = &write_panels_;
  node.write_focus = &write_focus_;
  node.notation = notation_;
  TraceTabCtx trace{actions_, traces_, live_.fixture.has_value(), &link_.sessions, link_.engine_shared};
  RecordingViewerCtx recording{actions_, flows_.recordings_loaded, link_.repaint};
  // The order of the branches matters. A ConnectionPage whose `which` is not "trace" falls through
  // to the last test, where draw_node_page_view is tried first and draw_page_view runs only if
  // that returned false. Both draw as they answer, so the empty state shows only when each has
  // declined.
  if (const auto* cp = std::get_if<ConnectionPage>(&*page); cp && cp->which == "trace") {
    subscription_trace_tab(trace, cp->conn, std::nullopt);
  } else if (std::holds_alternative<DecoderPage>(*page)) {
    decoder_paste_box(decoder_), decoder_body(decoder_);
  } else if (const auto* rec = std::get_if<RecordingPage>(&*page)) {
    recording_viewer(recording, rec->folder);
  } else if (!draw_node_page_view(*page, node) && !views::draw_page_view(*page, pages)) {
    vantry::kit_empty_state(vantry::icon_glyph("server").view(), page_title(*page), "This page is not built yet.");
  }
  // Actions queued while the page was drawn run only here, once the draw call has returned.
  if (!actions_.empty()) dispatch_actions();
}

}  // namespace opc::ui
