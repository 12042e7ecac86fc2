/*
 * Serves fixed sample connections to the shell as a working protocol front end, with no network
 * behind it. The constructor loads the samples for one protocol kind, update takes over the
 * shell's clock and hands on queued requests, and the drawing and query methods answer from that
 * state. Connections are looked up by id in the session list, and an unknown id leads to an empty
 * answer instead of an error. Tabs are identified by connection, view and item, and their titles,
 * crumbs and bodies derive from one title lookup. What the user does leaves as requests, either
 * straight into the shell's list or parked until the next update.
 */
#include "demo/demo_front_end.hpp"

#include <algorithm>

#include <fmt/format.h>
#include <imgui.h>

#include "korv/protocol_name.hpp"
#include "vantry/kit_fonts.hpp"
#include "vantry/popups.hpp"
#include "vantry/rows.hpp"
#include "vantry/text.hpp"
#include "vantry/theme.hpp"
#include "vantry/tree_view.hpp"
#include "vantry/inputs.hpp"

// Makes an owned string of the glyph, so it can be stored in rows and notes that outlive the
// lookup.
#define DEMO_GLYPH(name) std::string(vantry::icon_glyph(name).view())

namespace korvel {

// Called for both ways into a row's menu. from_more tells a press on the row's "more" button from
// a response of the row itself.
void demo_row_menu(const DemoNavEntry& entry, const vantry::Response& response, bool from_more,
                   std::vector<korv::WorkbenchRequest>& requests, const korv::TabRef& tab, std::string_view connection);

namespace {

// Two absent items count as equal, so a tab without an item matches a navigation entry without
// one.
bool same_item(const std::optional<std::string>& a, const std::optional<std::string>& b) { return a == b; }

// The items `keep` accepts, in their order.
template <typename T, typename Keep>
std::vector<T> kept(std::vector<T> items, Keep keep) {
  // std::erase_if removes what its predicate accepts, hence the negation. The vector is taken by
  // value, so the caller's stored list stays whole.
  std::erase_if(items, [&](const T& item) { return !keep(item); });
  return items;
}

}  // namespace

// The tree is a flat list in display order. The number in each node is its depth, and a node's
// children follow it one level deeper: Speed at depth 3 belongs to P101 at depth 2.
const std::vector<vantry::BrowseNode>& demo_browse_nodes(korv::ProtocolKind kind) {
  using E = vantry::Expander;
  // Built on the first call and kept until the program ends, so the returned reference stays
  // valid.
  static const std::vector<vantry::BrowseNode> opcua = {
      {DEMO_GLYPH("folder-open"), 0, E::expanded, "Objects"},   {DEMO_GLYPH("folder-open"), 1, E::expanded, "Intake"},
      {DEMO_GLYPH("box"), 2, E::expanded, "P101"},              {DEMO_GLYPH("variable"), 3, E::leaf, "Speed"},
      {DEMO_GLYPH("variable"), 3, E::leaf, "SpeedSetpoint"}, {DEMO_GLYPH("variable"), 3, E::leaf, "MotorCurrent"},
      {DEMO_GLYPH("function-square"), 3, E::leaf, "Start"}, {DEMO_GLYPH("box"), 2, E::collapsed, "P102"},
      {DEMO_GLYPH("folder"), 1, E::collapsed, "Filtration"},     {DEMO_GLYPH("folder-open"), 1, E::expanded, "Storage"},
      {DEMO_GLYPH("box"), 2, E::expanded, "T301"},              {DEMO_GLYPH("variable"), 3, E::leaf, "Level"},
      {DEMO_GLYPH("folder"), 0, E::collapsed, "Types"},          {DEMO_GLYPH("folder"), 0, E::collapsed, "Views"},
  };
  static const std::vector<vantry::BrowseNode> mqtt = {
      {DEMO_GLYPH("folder-open"), 0, E::expanded, "spBv1.0"},    {DEMO_GLYPH("folder-open"), 1, E::expanded, "ColdStorage"},
      {DEMO_GLYPH("folder"), 2, E::collapsed, "NBIRTH"},          {DEMO_GLYPH("folder-open"), 2, E::expanded, "DDATA"},
      {DEMO_GLYPH("folder-open"), 3, E::expanded, "gw-line-a"},  {DEMO_GLYPH("radio"), 4, E::leaf, "cold-room-1"},
      {DEMO_GLYPH("radio"), 4, E::leaf, "cold-room-2"},      {DEMO_GLYPH("radio"), 4, E::leaf, "cold-room-3"},
      {DEMO_GLYPH("folder"), 2, E::collapsed, "DCMD"},            {DEMO_GLYPH("rss"), 1, E::leaf, "STATE/scada-host"},
      {DEMO_GLYPH("folder"), 0, E::collapsed, "cold"},            {DEMO_GLYPH("folder"), 0, E::collapsed, "$SYS"},
  };
  // The function returns a reference, so a kind without a tree needs a lasting empty list too.
  static const std::vector<vantry::BrowseNode> none;
  if (kind == korv::kind_opcua) return opcua;
  if (kind == korv::kind_mqtt) return mqtt;
  return none;
}

namespace {

// Tones without a case of their own, such as neutral, share the faint text colour.
vantry::Color tone_colour(korv::Tone tone, const vantry::Palette& pal) {
  switch (tone) {
    case korv::Tone::good: return pal[vantry::Role::success];
    case korv::Tone::warning: return pal[vantry::Role::warning];
    case korv::Tone::danger: return pal[vantry::Role::danger];
    default: return pal[vantry::Role::text_faint];
  }
}

vantry::TrailKind trail_kind(DemoBadge::Kind kind) {
  using K = DemoBadge::Kind;
  using vantry::TrailKind;
  switch (kind) {
    case K::muted: return TrailKind::faint_text;
    case K::muted_mono: return TrailKind::mono_text;
    case K::danger_label: return TrailKind::danger_glyph_label;
    case K::warning_label: return TrailKind::warning_glyph_label;
    case K::warning_text: return TrailKind::warning_text;
    case K::glyph: return TrailKind::glyph;
  }
  // Reached for a value outside the enumerators. The switch has no default, so a compiler can
  // point out a badge kind that was added without a case.
  return TrailKind::faint_text;
}

}  // namespace

std::string protocol_glyph(korv::ProtocolKind kind) {
  switch (kind) {
    case korv::kind_modbus: return DEMO_GLYPH("activity");
    case korv::kind_opcua: return DEMO_GLYPH("share-2");
    case korv::kind_mqtt: return DEMO_GLYPH("radio-tower");
    case korv::no_kind: break;
  }
  // A kind that has no case, or no_kind, gives an empty glyph.
  return {};
}

std::string protocol_summary(korv::ProtocolKind kind) {
  switch (kind) {
    case korv::kind_modbus: return "RTU, TCP and RTU over TCP";
    case korv::kind_opcua: return "opc.tcp, security policies, subscriptions, history, alarms";
    case korv::kind_mqtt: return "3.1.1 and 5, TLS, Sparkplug B";
    case korv::no_kind: break;
  }
  return {};
}

std::unique_ptr<korv::FrontEnd> demo_front_end(korv::ProtocolKind kind, std::int64_t now_ms) {
  return std::make_unique<DemoFrontEnd>(kind, now_ms);
}

// The samples are copied in once, so connections added or renamed later change this object alone.
// The initial notation must be one of the ids that notation_choice offers for the kind.
// started_ms_ keeps the creation time, while now_ms_ moves on with update.
DemoFrontEnd::DemoFrontEnd(korv::ProtocolKind kind, std::int64_t now_ms)
    : sessions_(demo_sessions(kind)),
      kind_(kind),
      problems_(demo_problems(kind)),
      recordings_(demo_recordings(kind)),
      project_items_(demo_project_items(kind)),
      notation_(kind == korv::kind_modbus ? "0" : kind == korv::kind_opcua ? "ns" : "decoded"),
      now_ms_(now_ms),
      started_ms_(now_ms) {}

std::string DemoFrontEnd::icon() const { return protocol_glyph(kind_); }
std::string DemoFrontEnd::summary() const { return protocol_summary(kind_); }

std::string DemoFrontEnd::protocol_name() const { return std::string(korv::protocol_name(kind_)); }
std::string DemoFrontEnd::folder() const {
  return std::string(korv::protocol_front_end_name(kind_));
}

// Returns a pointer into sessions_, which is valid until the list changes. finish_dialog can
// append to the list, so the pointer should not be kept across frames.
const DemoSession* DemoFrontEnd::session(std::string_view id) const {
  for (const auto& s : sessions_)
    if (s.id == id) return &s;
  return nullptr;
}
DemoSession* DemoFrontEnd::session_mut(std::string_view id) {
  for (auto& s : sessions_)
    if (s.id == id) return &s;
  return nullptr;
}
// An unknown id counts as not connected.
bool DemoFrontEnd::connected(std::string_view id) const {
  const DemoSession* s = session(id);
  return s != nullptr && korv::is_connected(s->status);
}

// Builds copies in the order of the sessions, so later changes to a session show up in the next
// call.
std::vector<korv::ConnectionEntry> DemoFrontEnd::connections() const {
  std::vector<korv::ConnectionEntry> out;
  out.reserve(sessions_.size());
  for (const auto& s : sessions_)
    out.push_back({s.id, s.name, s.initials, s.color, s.site, s.live_plant, s.read_only, kind_, s.status});
  return out;
}

// Moves the clock on which the tag values depend, so values stand still until it runs again.
void DemoFrontEnd::update(korv::ShellCtx& ctx, korv::Gui& gui) {
  now_ms_ = ctx.now;
  // connection_dialog gets no shell context, so finish_dialog parks its requests in pending_ and
  // they reach the shell here. The entries are left empty by the move, and the clear keeps them
  // from being sent again.
  for (auto& r : pending_) ctx.requests.push_back(std::move(r));
  pending_.clear();
  const bool any = std::any_of(sessions_.begin(), sessions_.end(),
                               [](const DemoSession& s) { return korv::is_connected(s.status); });
  // Without a connected session no value changes with time, so no repaint is asked for.
  if (!any) return;
  const std::int64_t ms = ((now_ms_ % 1000) + 1000) % 1000;
  // Aims at the next whole second: at 250 ms into the second the delay is 0.75 s, and at 0 ms it
  // is a full second. The double remainder above keeps ms between 0 and 999 for negative times as
  // well.
  korv::request_repaint_after_animation(gui, 1.0 - static_cast<double>(ms) / 1000.0);
}

// The explanations below a connection in the list. Three sample sessions with a failure have fixed
// notes and return early, offline ones get a single note, and connected ones collect theirs in
// order.
std::vector<korv::RowNote> DemoFrontEnd::row_notes(const korv::ConnectionEntry& entry) const {
  const DemoSession* s = session(entry.id);
  if (s == nullptr) return {};
  // The label and the action have defaults because most notes are plain text. A note with a button
  // passes both, the action being a verb and the session id, such as "retry:pump".
  auto note = [](std::string text, std::optional<std::string> badge, std::string icon, korv::Tone tone,
                 std::optional<std::string> label = std::nullopt, std::optional<std::string> action = std::nullopt) {
    korv::RowNote n;
    n.text = std::move(text);
    n.badge = std::move(badge);
    n.icon = std::move(icon);
    n.tone = tone;
    n.action_label = std::move(label);
    n.action = std::move(action);
    return n;
  };
  if (s->id == "pump")
    return {note("Connection refused", "refused", DEMO_GLYPH("alert-circle"), korv::Tone::danger),
            note("Retry: a first connect that fails waits for you", std::nullopt, DEMO_GLYPH("refresh-cw"), korv::Tone::neutral, "Retry",
                 "retry:pump")};
  if (s->id == "gw2")
    return {note("Server certificate not trusted yet", "untrusted", DEMO_GLYPH("shield-alert"), korv::Tone::warning),
            note("Review certificate", std::nullopt, DEMO_GLYPH("eye"), korv::Tone::neutral, "Review", "review:gw2")};
  if (s->id == "pal")
    return {note("ERR Bad_SecurityChecksFailed: the server most likely does not trust this client yet", "rejected",
                 DEMO_GLYPH("shield-close"), korv::Tone::danger),
            note("Retry", std::nullopt, DEMO_GLYPH("refresh-cw"), korv::Tone::neutral, "Retry", "retry:pal")};
  if (!korv::is_connected(s->status)) return {note("Not connected", "offline", DEMO_GLYPH("unplug"), korv::Tone::neutral)};
  std::vector<korv::RowNote> out;
  // Counts the problems of this session above the info level. With one problem the text is "1
  // problem", with two "2 problems".
  std::size_t n = 0;
  for (const auto& p : problems_)
    if (p.connection == s->id && p.severity != korv::Severity::info) ++n;
  if (n > 0) out.push_back(note(fmt::format("{} problem{}", n, n == 1 ? "" : "s"), std::nullopt, DEMO_GLYPH("alert-triangle"), korv::Tone::warning));
  if (s->id == "linea")
    out.push_back(note(fmt::format("Through the SSH bastion {}", demo_bastion_host), std::nullopt, DEMO_GLYPH("network"), korv::Tone::neutral));
  // Read-only takes precedence over live plant: where writes are hidden, a note about confirming
  // them would be pointless.
  if (s->read_only) out.push_back(note("Read-only: writes are hidden", std::nullopt, DEMO_GLYPH("eye"), korv::Tone::neutral));
  else if (s->live_plant) out.push_back(note("Live plant: writes ask for the name", std::nullopt, DEMO_GLYPH("lock"), korv::Tone::neutral));
  if (s->id == "uasim" || s->id == "mqsim")
    out.push_back(note("No security: traffic is neither signed nor encrypted", std::nullopt, DEMO_GLYPH("lock-open"), korv::Tone::neutral));
  out.push_back(note(s->summary, std::nullopt, DEMO_GLYPH("minus"), s->status == korv::ConnStatus::simulator ? korv::Tone::highlighted : korv::Tone::good_second));
  return out;
}

// Draws a session's navigation rows. A click queues a request to open the matching tab, so the
// shell's tabs do not change while the rows are being drawn.
void DemoFrontEnd::explorer_children(korv::DrawArea, const korv::ConnectionEntry& entry, korv::ShellCtx& ctx) {
  const DemoSession* found = session(entry.id);
  if (found == nullptr) return;
  // The row menus only queue requests, so the session stays in place while its rows draw.
  const DemoSession& s = *found;
  const vantry::Palette pal = vantry::kit_theme();
  std::vector<vantry::TreeTrailItem> trail;
  // Rows are numbered from 0 in each session, so the session id keeps the rows of two open
  // connections apart.
  ImGui::PushID(s.id.c_str());
  for (std::size_t i = 0; i < s.children.size(); ++i) {
    const DemoNavEntry& e = s.children[i];
    korv::TabRef tab = demo_tab_ref(e.view, s.id, e.item);
    // One buffer serves all rows. It is emptied after the row before has been drawn, which keeps
    // that row's badges from showing up here.
    trail.clear();
    for (const auto& b : e.badges) {
      vantry::TreeTrailItem t;
      t.kind = trail_kind(b.kind);
      t.colour = tone_colour(b.tone, pal);
      t.text = b.text;
      t.text2 = b.label;
      trail.push_back(t);
    }
    vantry::TreeRow row;
    row.icon = e.icon;
    row.label = e.label;
    row.depth = e.depth;
    row.trail = trail;
    if (e.chip) row.pill = *e.chip;
    row.mono = e.mono;
    // Only rows with a chip get the "more" button, and r.more is tested before use because a
    // response for it may be absent.
    row.more = e.chip.has_value();
    // The selection follows the shell's active tab and is not stored here, so it is also right
    // when the tab was opened from elsewhere.
    row.selected = korv::TabRef::same_tab(ctx.active_tab, tab);
    vantry::TreeRowResponse r = vantry::tree_show(vantry::kit_id("demo-child", static_cast<int>(i)), row);
    if (r.row.clicked) korv::push_open_tab(ctx.requests, tab);
    // Both menus of a row are drawn under its index, which separates their ids from those of other
    // rows.
    ImGui::PushID(static_cast<int>(i));
    demo_row_menu(e, r.row, false, ctx.requests, tab, s.id);
    if (r.more) demo_row_menu(e, *r.more, true, ctx.requests, tab, s.id);
    ImGui::PopID();
  }
  ImGui::PopID();
}

// The filter text is not applied: the demo shows all rows of the connection.
void DemoFrontEnd::explorer_children_filtered(korv::DrawArea area, const korv::ConnectionEntry& entry,
                                              std::string_view, korv::ShellCtx& ctx) {
  explorer_children(area, entry, ctx);
}

// The single source of titles for tab names, crumbs and bodies. A navigation entry with the same
// view and item wins, then come the views that can be open without an entry. An empty optional
// means that the tab is not known here.
std::optional<DemoViewTitle> DemoFrontEnd::view_title(const korv::TabRef& tab) const {
  if (tab.connection) {
    const DemoSession* s = session(*tab.connection);
    if (s == nullptr) return std::nullopt;
    for (const auto& e : s->children) {
      if (e.view != tab.view || !same_item(e.item, tab.item)) continue;
      // A device row shows its unit number as a chip, and the title puts it in front of the label.
      if (e.view == "device" && e.chip) return DemoViewTitle{e.icon, fmt::format("unit {} \xC2\xB7 {}", *e.chip, e.label)};
      return DemoViewTitle{e.icon, e.label};
    }
    // A node opened from elsewhere has no entry of its own, so its id serves as the title.
    if (tab.view == "node" && tab.item) return DemoViewTitle{DEMO_GLYPH("file-braces"), *tab.item};
    // An address space needs a connection, so this title is absent while the session is offline.
    if (tab.view == "space" && korv::is_connected(s->status)) return DemoViewTitle{DEMO_GLYPH("list-tree"), "Address space"};
    if (tab.view == "server") return DemoViewTitle{DEMO_GLYPH("server"), "Server"};
    if (tab.view == "sim") return DemoViewTitle{DEMO_GLYPH("flask-conical"), "Simulator"};
    if (tab.view == "bus" && kind_ == korv::kind_modbus) return DemoViewTitle{DEMO_GLYPH("activity"), "Bus"};
    return std::nullopt;
  }
  // Tabs without a connection can belong to a project item, which is found by its file name.
  if (tab.item) {
    for (const auto& p : project_items_)
      if (p.file_name == *tab.item) return DemoViewTitle{DEMO_GLYPH("tag"), *tab.item};
  }
  return std::nullopt;
}

// A session that is not connected opens on its server view, since its usual default may need live
// data.
std::optional<korv::TabRef> DemoFrontEnd::default_view(std::string_view connection) const {
  const DemoSession* s = session(connection);
  if (s == nullptr) return std::nullopt;
  if (korv::is_connected(s->status)) return demo_tab_ref(s->default_view, s->id, s->default_item);
  return demo_tab_ref("server", s->id, std::nullopt);
}

std::optional<korv::TabTitle> DemoFrontEnd::tab_title(const korv::TabRef& tab) const {
  auto t = view_title(tab);
  if (!t) return std::nullopt;
  return korv::TabTitle{t->title, t->glyph, false};
}

// Has a fallback for each part, so even an unknown tab gets a body: a circle, the view's own name
// and "Workspace" in place of the connection.
DemoTabBody DemoFrontEnd::tab_body_model(const korv::TabRef& tab) const {
  auto t = view_title(tab);
  const DemoSession* s = tab.connection ? session(*tab.connection) : nullptr;
  DemoTabBody body;
  body.glyph = t ? t->glyph : DEMO_GLYPH("circle");
  body.title = fmt::format("{} \xC2\xB7 {}", t ? t->title : tab.view, s ? s->name : std::string("Workspace"));
  body.text = fmt::format("Demo protocol: this {} view comes with {}.", protocol_name(), folder());
  return body;
}

void DemoFrontEnd::tab_body(korv::DrawArea area, const korv::TabRef& tab, korv::ShellCtx&) {
  const DemoTabBody body = tab_body_model(tab);
  ImGui::SetCursorScreenPos({area.x, area.y});
  // ImGui reads a child size of 0 as all the remaining space, so the size is kept at 1 or more.
  if (ImGui::BeginChild("demo-tab-body", {std::max(area.width, 1.0f), std::max(area.height, 1.0f)}, false,
                        ImGuiWindowFlags_NoBackground)) {
    vantry::kit_empty_state(body.glyph, body.title, body.text);
  }
  // EndChild has to be called even when BeginChild returns false.
  ImGui::EndChild();
}

// Starts from the session's own crumbs and adds one for the tab.
std::vector<korv::Crumb> DemoFrontEnd::breadcrumbs(const korv::TabRef& tab, const korv::ShellCtx&) const {
  auto t = view_title(tab);
  const DemoSession* s = tab.connection ? session(*tab.connection) : nullptr;
  if (s != nullptr) {
    std::vector<korv::Crumb> out = s->crumbs;
    // The server and bus views without an item stand for the connection itself, so a crumb for
    // them would repeat what is already there.
    const bool bare = (tab.view == "server" || tab.view == "bus") && !tab.item;
    if (!bare && t) {
      // For a device the crumb is the bare unit, for example "unit 10", and not the longer title
      // with the name.
      if (tab.view == "device" && tab.item) out.push_back({fmt::format("unit {}", *tab.item), t->glyph, true});
      else out.push_back({t->title, t->glyph, false});
    }
    return out;
  }
  // A tab with no session but with a title, such as a project item, has that title as its one
  // crumb.
  if (t) return {{t->title, t->glyph, true}};
  return {};
}

// Without a known connection all cells stay empty. Otherwise the text on writes depends on the
// protocol alone and not on the session.
korv::StatusCells DemoFrontEnd::status_cells(const korv::ConnectionEntry* connection, const korv::TabRef&) const {
  korv::StatusCells out;
  const DemoSession* s = connection ? session(connection->id) : nullptr;
  if (s == nullptr) return out;
  out.connection = s->summary;
  out.first = s->cells;
  out.second = s->endpoint_cells;
  out.protocol = kind_ == korv::kind_modbus  ? "writes ask for the register name"
                 : kind_ == korv::kind_opcua ? "writes and calls ask for the node name"
                                             : "publishes ask for the topic";
  return out;
}

// The sample problems, actions and recordings of the connections that are open.
std::vector<korv::Problem> DemoFrontEnd::problems() const {
  return kept(problems_, [this](const korv::Problem& p) { return session(p.connection) != nullptr; });
}

std::vector<korv::Action> DemoFrontEnd::actions() const {
  // An action that names no connection applies to the whole protocol and is kept. The others need
  // their session.
  return kept(demo_actions(kind_),
              [this](const korv::Action& a) { return !a.connection || session(*a.connection) != nullptr; });
}

std::vector<korv::RecordingEntry> DemoFrontEnd::recordings() const {
  return kept(recordings_,
              [this](const korv::RecordingEntry& r) { return session(r.connection) != nullptr; });
}

// Supplies the choices and the current one. address_label compares against the ids for registers
// and nodes, so renaming an id here without changing it there would drop that notation back to its
// default.
std::optional<korv::NotationChoice> DemoFrontEnd::notation_choice() const {
  korv::NotationChoice choice;
  choice.current = notation_;
  switch (kind_) {
    case korv::kind_modbus:
      choice.title = "Address notation";
      choice.options = {{"0", "Protocol (0-based)"}, {"1", "1-based"}, {"x", "4xxxx"}};
      break;
    case korv::kind_opcua:
      choice.title = "NodeId notation";
      choice.options = {{"ns", "Namespace index"}, {"nsu", "Namespace URI"}, {"path", "Browse path"}};
      break;
    default:
      choice.title = "Payload view";
      choice.options = {{"decoded", "Decoded"}, {"text", "Text"}, {"hex", "Hex"}};
      break;
  }
  return choice;
}

// One action per protocol, with "ports" as the target for serial ports and "discover" for a search
// on the network.
std::optional<korv::Action> DemoFrontEnd::discover_action() const {
  korv::Action a;
  a.group = "Discover";
  if (kind_ == korv::kind_modbus) {
    a.title = "Scan for serial ports";
    a.target = std::string("ports");
    a.glyph = DEMO_GLYPH("usb");
  } else {
    a.title = kind_ == korv::kind_opcua ? "Discover OPC UA servers" : "Find MQTT brokers (mDNS)";
    a.target = std::string("discover");
    a.glyph = DEMO_GLYPH("radar");
  }
  return a;
}

// Modbus has no address space to list, so it offers no browsing even when connected.
bool DemoFrontEnd::can_browse(const korv::ConnectionEntry& entry) const {
  return kind_ != korv::kind_modbus && connected(entry.id);
}

// Stacks a search box, the list and a hint line. The list takes the height that the other two
// leave.
void DemoFrontEnd::browse_panel(korv::DrawArea area, std::string_view, korv::ShellCtx& ctx) {
  if (kind_ == korv::kind_modbus) return;
  const vantry::Palette pal = vantry::kit_theme();
  vantry::kit_search_box(browse_search_, kind_ == korv::kind_opcua ? "Search nodes" : "Search topics");
  // Taken after the search box has been drawn, so the list already follows what was typed in this
  // frame.
  const std::string query = vantry::browse_query(browse_search_);
  const std::string hint = kind_ == korv::kind_opcua ? "Right-click a variable to add it to a subscription."
                                                     : "Right-click a topic to subscribe or publish.";
  // The hint is laid out before the list because its wrapped height decides how much room the list
  // gets. With 300 points free and a hint of 14, the footer takes 30 and the list 270.
  const vantry::SmallText small = vantry::kit_small_text_job(pal.dark(), hint, std::max(area.width - 24, 40.0f));
  const float hint_height = small.height + 16;
  const float list_height = std::max(ImGui::GetContentRegionAvail().y - hint_height, 40.0f);
  if (ImGui::BeginChild("demo-browse", {0, list_height}, false, ImGuiWindowFlags_NoBackground))
    demo_browse_list(demo_browse_nodes(kind_), query, kind_, ctx.requests, browse_search_);
  ImGui::EndChild();
  const ImVec2 at = ImGui::GetCursorScreenPos();
  const float width = ImGui::GetContentRegionAvail().x;
  // The half point puts the line on the centre of a pixel row, which keeps it sharp at a scale of
  // 1.
  vantry::Painter::window().hline(at.x, at.x + width, at.y + 0.5f, pal[vantry::Role::separator]);
  vantry::paint_galley(vantry::Painter::window(), {at.x + 12, at.y + 8 + small.top_offset}, small.galley);
  // The line and the hint are painted without moving the cursor, so the footer's space is reserved
  // here.
  ImGui::Dummy({width, hint_height});
}

void DemoFrontEnd::certificates_panel(korv::DrawArea, korv::ShellCtx&) {
  if (kind_ == korv::kind_modbus) return;
  const vantry::Palette pal = vantry::kit_theme();
  const vantry::Color muted = pal[vantry::Role::text_faint];
  // Counts on across the sections, so the rows have distinct ids although all share the name
  // "demo-cert".
  int n = 0;
  // A row without a colour of its own falls back to the faint text colour.
  auto cert_row = [&](std::string glyph, std::string label, std::string chip, std::optional<vantry::Color> colour) {
    vantry::tree_chip_row(vantry::kit_id("demo-cert", n++), glyph, label, chip, colour.value_or(muted));
  };
  if (kind_ == korv::kind_opcua) {
    vantry::kit_section_bar("OPC UA \xC2\xB7 Application instance", std::nullopt, false);
    cert_row(DEMO_GLYPH("key-round"), "CN=Korvel", "urn:ops-laptop-07:korvel", std::nullopt);
    vantry::kit_section_bar("Rejected", "waiting for review", true);
    cert_row(DEMO_GLYPH("shield-alert"), "CN=edge-gw-l2", "Line 2 edge gateway", vantry::rgb(0x1E9AA6));
    vantry::kit_section_bar("Trusted servers", "4", true);
    cert_row(DEMO_GLYPH("badge-check"), "CN=scada.wtp.example.net", "23 days left", vantry::rgb(0xD6453D));
    cert_row(DEMO_GLYPH("badge-check"), "CN=historian.wtp.example.net", "to 2027-01-31", vantry::rgb(0xC9912C));
    cert_row(DEMO_GLYPH("badge-check"), "CN=lab-plc-1", "to 2045-06-05", vantry::rgb(0x3574F0));
    cert_row(DEMO_GLYPH("badge-check"), "CN=Korvel simulator", "to 2027-10-01", vantry::rgb(0x7B61D1));
    vantry::kit_section_bar("Issuers", "1", true);
    cert_row(DEMO_GLYPH("badge-check"), "CN=Water Plant CA", "CRL updated 2 days ago", std::nullopt);
    return;
  }
  vantry::kit_section_bar("MQTT brokers", "TLS server certificates", true);
  cert_row(DEMO_GLYPH("badge-check"), "CN=broker.cold.example.net", "to 2027-03-02", vantry::rgb(0x1E9AA6));
  cert_row(DEMO_GLYPH("badge-check"), "CN=telemetry.example.org", "to 2027-09-14", vantry::rgb(0x3574F0));
  vantry::kit_section_bar("MQTT client certificates", "mutual TLS", true);
  cert_row(DEMO_GLYPH("key-round"), "CN=korvel-ops07", "12 days left", vantry::rgb(0x3574F0));
}

// Opens the dialog by filling dialog_, and connection_dialog draws it from then on. With no
// connection, or an id that no session has, it starts empty as for a new connection.
void DemoFrontEnd::edit_connection(korv::ShellCtx&, std::optional<std::string_view> connection) {
  const DemoSession* s = connection ? session(*connection) : nullptr;
  if (s == nullptr) {
    dialog_ = DemoDialogState{};
    return;
  }
  // The address field is filled from the first endpoint cell and stays empty if there is none. The
  // session id in the last field marks the state as an edit, so finish_dialog renames instead of
  // adding.
  dialog_ = DemoDialogState{s->name, s->endpoint_cells.empty() ? std::string() : s->endpoint_cells.front().text, s->id};
}

// The site is not used, so the dialog is the same as for a new connection without one.
void DemoFrontEnd::new_connection_in_site(korv::ShellCtx&, std::string_view) { dialog_ = DemoDialogState{}; }

}  // namespace korvel
