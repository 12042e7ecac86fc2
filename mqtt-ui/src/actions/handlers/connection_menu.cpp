// The module's context menu of a connection, and carrying out a clicked entry.
#include <fmt/format.h>

#include "module/mqtt_module.hpp"
#include "views/common/glyph.hpp"
#include "views/common/page_labels.hpp"
#include "views/tabs.hpp"

namespace mqtt::ui {
namespace {

// Builds a connection's context menu as plain data and carries out the entry that was clicked.
// connection_menu_entries combines the profile, the connection status and the shared model into a
// list in display order. An entry holds its click as a value, so nothing runs while the list is
// built. run_menu_click takes that value later and has one branch for each form a MenuClick can
// have.
MenuEntry entry(std::string glyph, std::string label, MenuClick click, bool danger = false) {
  return MenuEntry{std::move(glyph), std::move(label), std::move(click), danger};
}
MenuEntry separator() { return MenuEntry{}; }

}  // namespace

std::vector<MenuEntry> MqttModule::connection_menu_entries(std::string_view id,
                                                           const std::optional<std::string>& recording) const {
  std::vector<MenuEntry> out;
  const MqttProfile* profile = find_profile(id);
  // An unknown id gives an empty menu; below this line profile is used without further checks.
  if (!profile) return out;
  // The node id is copied out as a string, so nothing refers to the model once the read ends. It
  // is the second half of the first key in the map; without a session or a node it is none, which
  // hides both the Sparkplug page and the Rebirth entry.
  const std::optional<std::string> node = read([&](const mqtt::engine::MqttSharedModel& m) -> std::optional<std::string> {
    const auto* s = mqtt::engine::find_session_by_id(m.sessions, id);
    if (!s || s->sparkplug.nodes.empty()) return std::nullopt;
    return s->sparkplug.nodes.begin()->first.second;
  });
  // The clicks outlive this call while id is only a view, so they need an owned copy.
  const std::string conn(id);
  for (PageKind kind : {PageKind::session, PageKind::topics, PageKind::sparkplug, PageKind::packets, PageKind::subs, PageKind::sim}) {
    if (kind == PageKind::sparkplug && !node) continue;
    if (kind == PageKind::sim && !profile->sim) continue;
    const PageLabel label = page_label(kind);
    out.push_back(entry(label.glyph, label.label, MqttUiRequest{ui_request::OpenPage{std::nullopt, conn, kind}}));
  }
  const korv::ConnStatus status = connection_status(id);
  if (status == korv::ConnStatus::connected || status == korv::ConnStatus::simulator)
    out.push_back(entry(MQ_GLYPH("list-tree"), "Browse topics", BrowseTopics{conn}));
  out.push_back(separator());
  if (profile->safety != SafetyLevel::read_only) {
    out.push_back(entry(MQ_GLYPH("send"), "Publish\xE2\x80\xA6",
                        MqttUiRequest{ui_request::OpenPublishDialog{OpenPublish{.connection = conn, .topic = std::nullopt, .payload = std::nullopt}}}));
    if (node)
      out.push_back(entry(MQ_GLYPH("repeat"), fmt::format("Rebirth {}\xE2\x80\xA6", *node),
                          MqttUiRequest{ui_request::OpenRebirthDialog{conn, *node, std::nullopt}}));
  }
  // Both entries send the same action id, so only the label and glyph tell the two states apart.
  // An empty recording equals no id and shows "Record".
  if (recording == id)
    out.push_back(entry(MQ_GLYPH("square"), "Stop recording", "record:" + conn));
  else
    out.push_back(entry(MQ_GLYPH("circle-dot"), "Record", "record:" + conn));
  out.push_back(entry(MQ_GLYPH("pencil"), "Edit connection\xE2\x80\xA6", MqttUiRequest{ui_request::EditConnection{conn}}));
  switch (status) {
    case korv::ConnStatus::connecting:
    case korv::ConnStatus::connected:
    case korv::ConnStatus::simulator: out.push_back(entry(MQ_GLYPH("unplug"), "Disconnect", "disconnect:" + conn)); break;
    case korv::ConnStatus::failed: out.push_back(entry(MQ_GLYPH("refresh-cw"), "Retry", "connect:" + conn)); break;
    default: out.push_back(entry(MQ_GLYPH("plug"), "Connect", "connect:" + conn)); break;
  }
  if (connections_path_) {
    out.push_back(separator());
    out.push_back(entry(MQ_GLYPH("trash-2"), "Delete connection", "delete:" + conn, true));
  }
  return out;
}

// Holding neither a request nor an action id, the click must be a BrowseTopics, so the last
// std::get cannot throw. In those two cases list stays empty and handle_ui_requests has nothing to
// do.
void MqttModule::run_menu_click(korv::ShellCtx& ctx, MenuClick click) {
  std::vector<MqttUiRequest> list;
  if (auto* request = std::get_if<MqttUiRequest>(&click)) list.push_back(std::move(*request));
  else if (auto* id = std::get_if<std::string>(&click)) run_action_id(ctx, *id);
  else ctx.requests.push_back(korv::request::BrowseConnection{std::get<BrowseTopics>(click).connection});
  handle_ui_requests(ctx.requests, list);
}

}  // namespace mqtt::ui
