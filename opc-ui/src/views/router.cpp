/*
 * Routes one page to its view by visiting the page's kind: each overload finds the page's
 * connection in this frame's model, checks what its view needs, and draws the view or falls back
 * to the kind's placeholder. The checks run again on every draw, so a page changes from
 * placeholder to view as soon as the model allows it. The decoder and the watch-list header are
 * laid out here by hand, from the cursor's screen position and fixed margins. Clicks in the watch
 * header leave as actions, while the decoder updates its own state at once.
 */
#include "views/router.hpp"

#include <algorithm>
#include <array>
#include <cmath>

#include <imgui.h>

#include "actions/decoder_samples.hpp"
#include "actions/node_texts.hpp"
#include "actions/pages.hpp"
#include "actions/slots.hpp"
#include "views/decoder/paste.hpp"
#include "trace/view/live_feed.hpp"
#include "views/alarms/alarms_page.hpp"
#include "views/common/empty_state.hpp"
#include "views/history/page.hpp"
#include "views/items/subscription_page.hpp"
#include "views/server/not_open.hpp"
#include "views/server/page_widgets.hpp"
#include "views/server/server_page.hpp"
#include "views/simulator/simulator_page.hpp"
#include "views/watch/watch_page.hpp"
#include "vantry/inputs.hpp"
#include "vantry/kit_fonts.hpp"
#include "vantry/paint.hpp"
#include "vantry/popups.hpp"
#include "vantry/text.hpp"

namespace opc::ui::views {
namespace {

// Event subscriptions do not count, even when live: a connection holding just those is not
// engine-backed by this test.
bool has_live_subscription(const LiveConnection& c) {
  return std::any_of(c.subscriptions.begin(), c.subscriptions.end(),
                     [](const SubscriptionModel& s) { return s.live && !s.events; });
}

// The session behind a page: an engine-backed subscription, or, in a run on the engine, the
// connection's own session (a connection without subscriptions still reads through it).
bool engine_backed(const LiveConnection& c, bool engine) { return engine || has_live_subscription(c); }

// Tells whether the text names a method that the connection's node index can place under an owner,
// which lets the node page open without a live session. A connection with no index, or text that
// does not resolve to a node id, gives false. The static empty list stands in when the connection
// carries no namespaces.
bool known_method(const LiveConnection& c, std::string_view text) {
  if (!c.node_index) return false;
  static const std::vector<std::string> no_namespaces;
  auto node = resolve_node_id_text(text, c.namespaces ? *c.namespaces : no_namespaces);
  if (!node) return false;
  return method_owner_in_tree(*c.node_index, *node).has_value();
}

// Each placeholder's glyph, its text and whether its title names the page's connection, in the
// order of PlaceholderKind.
struct PlaceholderLook {
  vantry::IconText glyph;
  std::string_view text;
  bool names_connection;
};
// Rows are found by the enum's value alone. The header ties the count to the last enumerator, but
// nothing checks the order: swapping two rows still compiles and shows the wrong glyph and text.
constexpr std::array<PlaceholderLook, placeholder_kind_count> placeholder_looks{{
    {vantry::icon_glyph("list"), "Live values for this subscription arrive with the engine.", true},
    {vantry::icon_glyph("tag"), "The node view reads through a live session (the fixture has none).", true},
    {vantry::icon_glyph("arrow-left-right"), "The trace view needs a server that is in the explorer.", true},
    {vantry::icon_glyph("server"), "The server page reads through a live session (the fixture has none).", true},
    {vantry::icon_glyph("bell"), "Alarms & events need a connection with an event subscription.", true},
    {vantry::icon_glyph("history"), "History is read through a live session (the fixture has none).", true},
    {vantry::icon_glyph("flask-conical"), "The simulator's switches and variables show on the live bench.", true},
    {vantry::icon_glyph("binary"), "The decoder opens without a server.", false},
    {vantry::icon_glyph("shield-check"), "The certificates are listed in the explorer's Certificates panel.", false},
    {vantry::icon_glyph("file-braces"),
     "This watch list is not loaded and its file cannot be read here: open it from the Watch lists panel.", false},
    {vantry::icon_glyph("circle-dot"), "A recording opens from the Recordings panel.", false},
}};

const PlaceholderLook& placeholder_look(PlaceholderKind kind) { return placeholder_looks[static_cast<std::size_t>(kind)]; }

// Draws the bar over a watch list: the path at the left, Subscribe at the right edge and Open
// items to its left when there is one. The buttons are measured before anything is drawn, because
// the path gets just the width they leave. The cursor ends at the left edge right under the bar.
void draw_watch_header(const LiveModel& model, const std::string& path, bool parsed, std::vector<OpcUiAction>& actions) {
  using vantry::Role;
  const vantry::Palette theme = vantry::kit_theme();
  const WatchHeader header = watch_header(model, path, parsed);
  const ImVec2 origin = ImGui::GetCursorScreenPos();
  const float width = ImGui::GetContentRegionAvail().x;
  constexpr float bar = 38;
  vantry::KitButton subscribe;
  subscribe.glyph = std::string(vantry::icon_glyph("play").view());
  subscribe.label = header.subscribe_label;
  subscribe.kind = vantry::ButtonKind::primary;
  vantry::KitButton open;
  open.glyph = std::string(vantry::icon_glyph("panels-top-bottom").view());
  open.label = "Open items";
  const float subscribe_width = vantry::kit_button_width(subscribe);
  // The 8 pt gap between the two buttons is counted in this width, so both the room left for the
  // path and the button's position allow for it. Without the button both shrink to nothing.
  const float open_width = header.open_items ? vantry::kit_button_width(open) + 8 : 0.0f;
  const float right = origin.x + width - 8;
  // Centres a 28 pt high button in the 37 pt above the separator: (38 - 1 - 28) / 2 puts it 4.5 pt
  // down.
  const float top = origin.y + (bar - 1 - 28) / 2;
  const ImVec2 window = ImGui::GetWindowPos();
  const ImVec2 scroll{ImGui::GetScrollX(), ImGui::GetScrollY()};
  // SetCursorPos takes window-local coordinates that include the scroll offset, while the layout
  // is in screen coordinates, so the window's position is taken off and the scroll added back.
  auto place = [&](float x) { ImGui::SetCursorPos({x - window.x + scroll.x, top - window.y + scroll.y}); };

  // In a bar 600 pt wide with a 120 pt Subscribe button alone, the path gets 600 - 12 - 8 - 120 -
  // 16 = 444 pt. The floor of 40 keeps the width positive in a narrow window, where the path may
  // then run under the buttons.
  const float text_width = std::max(40.0f, width - 12 - 8 - subscribe_width - open_width - 16);
  vantry::Galley label = vantry::kit_layout(
      vantry::kit_one_line(vantry::TextJob{}.add(path, vantry::proportional(12), theme[Role::text_faint]), text_width));
  const vantry::Painter painter = vantry::Painter::window();
  vantry::paint_galley(painter, {origin.x + 12, origin.y + (bar - 1 - label.size.y) / 2}, label);

  place(right - subscribe_width);
  // The gated button keeps its disabled state to itself, so Open items, drawn next, stays usable
  // while Subscribe is off.
  if (gated_button(header.subscribe_enabled, subscribe).clicked) {
    actions.push_back(action::LoadWatchList{path});
  }
  if (header.open_items) {
    place(right - subscribe_width - open_width);
    if (vantry::kit_button(open).clicked) actions.push_back(action::OpenPage{*header.open_items});
  }
  painter.line({origin.x, origin.y + bar - 0.5f}, {origin.x + width, origin.y + bar - 0.5f}, 1, theme[Role::separator]);
  ImGui::SetCursorScreenPos({origin.x, origin.y + bar});
  // The page's body starts right under the bar's line.
  ImGui::PushStyleVar(ImGuiStyleVar_ItemSpacing, {ImGui::GetStyle().ItemSpacing.x, 0});
  // An empty item after moving the cursor makes the window count the bar in its content. ImGui
  // adds the vertical item spacing after each item, hence the zero pushed above: otherwise the
  // body would start lower than the line.
  ImGui::Dummy({width, 0});
  ImGui::PopStyleVar();
}

// Draws the paste box, the row of samples with its hint, a separator, then the result. Typing and
// choosing a sample both go through paste_decode before the outcome is read, so the result below
// belongs to the input of the same frame.
void draw_decoder(RouterCtx& ctx) {
  using vantry::Role;
  DecoderState& decoder = ctx.decoder;
  const vantry::Palette theme = vantry::kit_theme();
  const ImVec2 origin = ImGui::GetCursorScreenPos();
  const float width = ImGui::GetContentRegionAvail().x;
  // The paste box: four rows of the monospace face, 12 pt in from both sides.
  const float box_height = std::ceil(4 * vantry::kit_font_row_height(vantry::monospace(12.5f)) + 14);
  ImGui::SetCursorScreenPos({origin.x + 12, origin.y + 8});
  // The text area edits a copy; the decoder's state is touched just when the text changed, through
  // paste_decode, so that text and outcome are updated by one route.
  std::string pasted = decoder.text;
  if (ImGui::BeginChild("decoder-paste", {std::max(width - 24, 1.0f), box_height + 4}, false,
                        ImGuiWindowFlags_NoScrollbar | ImGuiWindowFlags_NoScrollWithMouse)) {
    if (vantry::kit_text_area(pasted, "", true, 4).changed) paste_decode(decoder, pasted, pasted_sample);
  }
  // ImGui requires EndChild whatever BeginChild returned, so it stands outside the condition.
  ImGui::EndChild();
  const vantry::Galley caption = vantry::kit_layout_plain("Samples", vantry::proportional(11), theme[Role::text_faint]);
  // Measured from the page's top: the 8 pt margin, the box and 6 pt more. The child window is 4 pt
  // taller than the box, which leaves 2 pt clear between them.
  const float row_top = 8 + box_height + 6;
  constexpr float row_height = 24;
  vantry::paint_galley(vantry::Painter::window(), {origin.x + 12, origin.y + row_top + (row_height - caption.size.y) / 2},
                       caption);
  ImGui::SetCursorScreenPos({origin.x + 12 + caption.size.x + 8, origin.y + row_top});
  constexpr std::string_view names[] = {"PublishResponse", "ReadRequest", "HEL", "ERR Bad_SecurityChecksFailed",
                                        "Truncated chunk"};
  // The click is kept until the row is finished. Decoding inside the loop could change the sample
  // and outcome that the remaining buttons compare with, and light two buttons in one frame.
  std::optional<std::uint8_t> chosen;
  for (std::uint8_t i = 0; i < 5; ++i) {
    vantry::KitButton b;
    b.label = std::string(names[i]);
    b.kind = vantry::ButtonKind::quiet;
    b.small = true;
    // An empty paste lights no sample, whatever number the state still holds.
    b.selected = decoder.sample == i && !std::holds_alternative<EmptyPaste>(decoder.outcome);
    ImGui::PushID(i);
    if (vantry::kit_button(b).clicked) chosen = i;
    ImGui::PopID();
    ImGui::SameLine(0, 6);
  }
  constexpr std::string_view hint = "UA TCP chunk, security None (or decrypted). Spaces, colons and 0x are ignored.";
  const vantry::Galley hint_text = vantry::kit_layout_plain(hint, vantry::proportional(11), theme[Role::text_faint]);
  // The last SameLine leaves the cursor 6 pt past the final button, so this is the free width up
  // to the right margin. The hint is shown whole or not at all: with 300 pt of room, a hint of 292
  // pt fits and one of 293 pt is left out.
  const float room = origin.x + width - 12 - ImGui::GetCursorScreenPos().x;
  if (hint_text.size.x <= room - 8) {
    vantry::paint_galley(vantry::Painter::window(),
                         {origin.x + width - 12 - hint_text.size.x, origin.y + row_top + (row_height - hint_text.size.y) / 2},
                         hint_text);
  }
  const float bottom = origin.y + row_top + row_height + 8;
  vantry::Painter::window().line({origin.x, bottom - 0.5f}, {origin.x + width, bottom - 0.5f}, 1, theme[Role::separator]);
  ImGui::SetCursorScreenPos({origin.x, bottom});
  ImGui::Dummy({width, 0});
  // Must come before the outcome is tested below, or the previous result would be drawn for one
  // more frame.
  if (chosen) paste_decode(decoder, decoder_sample_text(*chosen, ctx.bench_publish_hex), *chosen);

  if (std::holds_alternative<EmptyPaste>(decoder.outcome)) {
    empty_state(vantry::icon_glyph("binary").view(), "Paste hex",
                "A whole UA TCP chunk: MSG, HEL, ACK or ERR, as copied from Trace, Wireshark or a server log.");
  } else if (const auto* error = std::get_if<HexError>(&decoder.outcome)) {
    NoticeBanner banner{korv::Severity::error, theme[Role::danger], error->text() + ".",
                        "Paste the bytes as hex pairs: spaces, colons, commas and 0x are ignored."};
    ImGui::SetCursorScreenPos({ImGui::GetCursorScreenPos().x + 10, ImGui::GetCursorScreenPos().y + 8});
    notice_banner(banner);
  } else {
    decoder_body(decoder);
  }
}

// One overload per page kind: whether the page can be shown from this frame's live model,
// then its view, the not-open page or the kind's placeholder.
struct PageRouter {
  RouterCtx& ctx;
  // The whole variant is kept beside the alternative being visited, because the placeholder and
  // the node view take the page itself and not its kind.
  const Page& page;

  const LiveModel& model() const { return ctx.views.model; }
  void placeholder() const { page_placeholder(model(), page); }

  void operator()(const SubscriptionPage& p) const {
    if (!subscription_page_shown(model(), p)) return placeholder();
    PageViews& views = ctx.views;
    SubscriptionPageCtx sub{views.model,   views.actions,     views.subscriptions, views.notation,
                            views.publishing_enabled, views.write_focus, views.now};
    sub.write = views.write;
    sub.engine = views.engine;
    sub.sessions = views.sessions;
    sub.trace = views.trace;
    subscription_page(p, sub);
  }
  // Needs a listed connection that is either engine-backed or already knows the node as a method
  // in its tree; the tree lookup runs just when the first test fails.
  void operator()(const NodePage& p) const {
    const LiveConnection* c = find_connection(model(), p.conn);
    if (c == nullptr || !(engine_backed(*c, ctx.engine) || known_method(*c, p.node))) return placeholder();
    // The node context outlives this call and carries its own flag, so it is brought in line with
    // the router's before the view reads it.
    ctx.node.engine = ctx.engine;
    draw_node_page_view(page, ctx.node);
  }
  void operator()(const ConnectionPage& p) const {
    const LiveConnection* c = find_connection(model(), p.conn);
    if (c == nullptr) return placeholder();
    switch (p.which) {
      case ConnectionView::Trace:
        // Needs no open session, just a listed connection. The empty optional stands where a
        // subscription would narrow the trace, so the whole connection is shown.
        return subscription_trace_tab(ctx.trace, c->id, std::nullopt);
      case ConnectionView::History:
        return history(*c);
    }
  }
  // The connection's History page: the not-open page until its session is up, then the
  // history reads, kept only while the engine runs.
  void history(const LiveConnection& c) const {
    if (c.state != StateCode::Connected) return not_open_page(c, ctx.views.actions);
    // A Connected state is not enough: the engine, the history context and the connection's own
    // `connected` must all be there. The null test also guards the dereference in the next call.
    if (!ctx.engine || ctx.views.history == nullptr || !c.connected) return placeholder();
    history_read_page(ctx.views.notation, *ctx.views.history, c, wall_ms_now());
  }
  void operator()(const ServerPage& p) const {
    const LiveConnection* c = find_connection(model(), p.conn);
    if (c == nullptr) return placeholder();
    // Tested before the engine check, so a closed connection gets the page with its reason and
    // buttons instead of the general placeholder.
    if (c->state != StateCode::Connected) return not_open_page(*c, ctx.views.actions);
    if (!engine_backed(*c, ctx.engine)) return placeholder();
    const LiveSession* session = find_live_session(ctx.node.sessions, c->id);
    // The session may be missing, or have no reads, while the page is still drawn; the view is
    // then given a null pointer. The pointer is borrowed from the session, not owned by the page.
    server_page(*c, session != nullptr ? session->node_reads.get() : nullptr, ctx.views.actions, ctx.views.now);
  }
  void operator()(const AlarmsPage& p) const {
    if (!alarms_page_shown(model(), p.conn)) return placeholder();
    alarms_events_page(model(), p.conn, ctx.views.actions);
  }
  void operator()(const SimulatorPage&) const {
    // The page carries no connection id, so the bench is found by its fixed one. The model's bench
    // data, the connection and its bench mark must all be present; the dereference below relies on
    // the first.
    const LiveConnection* c = find_connection(model(), bench_connection);
    if (!model().bench || c == nullptr || !c->bench) return placeholder();
    simulator_page(*c, *model().bench, ctx.sim_login_text, ctx.views.actions);
  }
  void operator()(const DecoderPage&) const { draw_decoder(ctx); }
  // A loaded page takes precedence over a reading line for the same path. Both are held as
  // pointers into the frame's maps, so those maps must not be changed while the page is drawn.
  void operator()(const WatchListPage& p) const {
    // The watch flow's page of the file, or the line telling how far its reading got.
    const WatchPageInput* input = nullptr;
    if (ctx.views.watch_pages) {
      if (auto it = ctx.views.watch_pages->find(p.path); it != ctx.views.watch_pages->end()) input = &it->second;
    }
    const std::string* reading = nullptr;
    if (ctx.views.watch_reading) {
      if (auto it = ctx.views.watch_reading->find(p.path); it != ctx.views.watch_reading->end()) reading = &it->second;
    }
    if (input == nullptr && reading == nullptr) return placeholder();
    // The list counts as parsed just when the page input holds one, so Subscribe stays disabled
    // while the file is still being read or gave no list.
    draw_watch_header(model(), p.path, input != nullptr && input->list.has_value(), ctx.views.actions);
    // The body is a child window filling what is left, so it scrolls by itself and the header
    // stays in place.
    if (ImGui::BeginChild("watch-list-body", ImGui::GetContentRegionAvail())) {
      if (input != nullptr) {
        watch_list_page(*input, model(), p.path);
      } else {
        // `reading` cannot be null here: the case with neither pointer returned above.
        watch_reading_line(*reading);
      }
    }
    ImGui::EndChild();
  }
  void operator()(const CertificatesPage&) const { placeholder(); }
  void operator()(const RecordingPage&) const { placeholder(); }
};

}  // namespace

// The visitor has no catch-all, so a new page kind needs its own overload before this compiles. A
// connection page is split by its view: History has its own placeholder and anything else takes
// Trace.
PlaceholderKind placeholder_kind(const Page& page) {
  using K = PlaceholderKind;
  struct Visit {
    K operator()(const SubscriptionPage&) const { return K::Subscription; }
    K operator()(const NodePage&) const { return K::Node; }
    K operator()(const ConnectionPage& p) const { return p.which == ConnectionView::History ? K::History : K::Trace; }
    K operator()(const ServerPage&) const { return K::Server; }
    K operator()(const AlarmsPage&) const { return K::Alarms; }
    K operator()(const SimulatorPage&) const { return K::Simulator; }
    K operator()(const DecoderPage&) const { return K::Decoder; }
    K operator()(const CertificatesPage&) const { return K::Certificates; }
    K operator()(const WatchListPage&) const { return K::WatchList; }
    K operator()(const RecordingPage&) const { return K::Recording; }
  };
  return std::visit(Visit{}, page);
}

std::string_view placeholder_text(PlaceholderKind kind) { return placeholder_look(kind).text; }

std::string_view placeholder_glyph(PlaceholderKind kind) { return placeholder_look(kind).glyph.view(); }

std::string placeholder_title(const LiveModel& model, const Page& page) {
  std::string title = page_title(page);
  // Kinds not tied to one connection return here with the bare title. For the others the name is
  // added just when the connection is still listed, so a removed one also leaves the bare title.
  if (!placeholder_look(placeholder_kind(page)).names_connection) return title;
  if (auto conn = page_server(page)) {
    if (const LiveConnection* c = find_connection(model, *conn)) title += " \xC2\xB7 " + c->name;
  }
  return title;
}

void page_placeholder(const LiveModel& model, const Page& page) {
  const PlaceholderKind kind = placeholder_kind(page);
  empty_state(placeholder_glyph(kind), placeholder_title(model, page), placeholder_text(kind));
}

// The first Connected connection in the model's order gives both the target and the label. With A
// connecting and B and C connected, the label is "Subscribe on B". An unparsed list keeps that
// label but disables the button; with no connection open the label is plain "Subscribe".
WatchHeader watch_header(const LiveModel& model, std::string_view path, bool parsed) {
  WatchHeader out;
  for (const LiveConnection& c : model.connections) {
    if (c.state == StateCode::Connected) {
      out.connection = c.id;
      out.subscribe_label = "Subscribe on " + c.name;
      break;
    }
  }
  if (!out.connection) out.subscribe_label = "Subscribe";
  out.subscribe_enabled = out.connection.has_value() && parsed;
  // A separate pass over all connections, whatever their state, so Open items may lead to another
  // server than the one Subscribe names. The first match wins.
  for (const LiveConnection& c : model.connections) {
    for (const SubscriptionModel& s : c.subscriptions) {
      // Event subscriptions are skipped. The path is compared as given, with no normalising here,
      // so the page and the subscription must spell it alike.
      if (!s.events && s.watch_list_path && *s.watch_list_path == path) {
        out.open_items = SubscriptionPage{c.id, s.id};
        return out;
      }
    }
  }
  return out;
}

std::string decoder_sample_text(std::uint8_t sample, const std::optional<std::string>& bench_publish_hex) {
  if (sample == 0) return bench_publish_hex ? *bench_publish_hex : std::string(builtin_decoder_sample());
  return sample_chunk_hex(sample);
}

void opc_page_router(RouterCtx& ctx, const Page& page) { std::visit(PageRouter{ctx, page}, page); }

}  // namespace opc::ui::views
