/*
 * Builds a connection's menu as plain data and draws it in a separate step.
 * connection_menu_entries reads the connection's state, saved flag and subscriptions without
 * touching the GUI, and draw_connection_menu turns the result into kit items. A click runs nothing
 * here: the entry's action is copied into the returned list, and the caller has to carry it out.
 * page_glyph stands apart from the menu and looks into the model just for subscription pages.
 */
#include "explorer/connection_menu.hpp"

#include <algorithm>

#include <imgui.h>

#include "actions/slots.hpp"
#include "vantry/kit_fonts.hpp"
#include "vantry/rows.hpp"

namespace opc::ui {
namespace {

// The glyph is copied into the entry, so the entry can outlive whatever the view pointed to.
ConnectionMenuEntry entry(std::string_view glyph, std::string label, OpcUiAction action, bool danger = false) {
  ConnectionMenuEntry e;
  e.glyph = std::string(glyph);
  e.label = std::move(label);
  e.action = std::move(action);
  e.danger = danger;
  return e;
}
ConnectionMenuEntry separator() {
  ConnectionMenuEntry e;
  e.separator = true;
  return e;
}

}  // namespace

// The order of the pushes is the order on screen: session and saved-connection entries, then
// pages, then copying, with deletion last. Each separator is pushed together with a group that has
// at least one entry, so two separators never meet.
std::vector<ConnectionMenuEntry> connection_menu_entries(const LiveConnection& c, bool history,
                                                         const std::optional<std::string>& recording) {
  std::vector<ConnectionMenuEntry> out;
  const std::optional<std::string> id = c.id;
  if (c.state == StateCode::Untrusted || c.state == StateCode::Rejected)
    out.push_back(entry(vantry::icon_glyph("eye").view(), "Review certificate\xE2\x80\xA6",
                        action::ReviewCertificate{c.id}));
  // Untrusted and Connecting count as sessions that can be dropped, so they get "Disconnect" as
  // Connected does. Of the other states, NotConnected reads "Connect" and the rest read "Connect
  // again". A Rejected connection therefore shows the certificate review followed by "Connect
  // again", while an Untrusted one shows the review followed by "Disconnect".
  if (c.state == StateCode::Connected || c.state == StateCode::Untrusted || c.state == StateCode::Connecting) {
    out.push_back(entry(vantry::icon_glyph("unplug").view(), "Disconnect", action::Disconnect{c.id}));
  } else {
    out.push_back(entry(vantry::icon_glyph("plug").view(), c.state == StateCode::NotConnected ? "Connect" : "Connect again",
                        action::Connect{c.id}));
  }
  if (c.saved) {
    out.push_back(
        entry(vantry::icon_glyph("pencil").view(), "Edit connection\xE2\x80\xA6", action::EditConnection{c.id, EditorSection::General}));
    out.push_back(entry(vantry::icon_glyph("copy").view(), "Duplicate", action::DuplicateConnection{c.id}));
  }
  out.push_back(separator());
  out.push_back(entry(vantry::icon_glyph("server").view(), "Server", action::OpenPage{ServerPage{c.id}}));
  if (c.state == StateCode::Connected) {
    out.push_back(entry(vantry::icon_glyph("arrow-left-right").view(), "Trace",
                        action::OpenPage{ConnectionPage{c.id, ConnectionView::Trace}}));
    out.push_back(entry(vantry::icon_glyph("list-tree").view(), "Address space", action::BrowseSpace{c.id}));
    out.push_back(entry(vantry::icon_glyph("plus").view(), "New subscription\xE2\x80\xA6",
                        action::NewSubscription{c.id}));
    // One event subscription is enough for this entry; with no subscriptions any_of is false and
    // it is left out.
    if (std::any_of(c.subscriptions.begin(), c.subscriptions.end(), [](const SubscriptionModel& s) { return s.events; }))
      out.push_back(entry(vantry::icon_glyph("bell").view(), "Alarms & events", action::OpenPage{AlarmsPage{c.id}}));
    if (history)
      out.push_back(entry(vantry::icon_glyph("history").view(), "History",
                          action::OpenPage{ConnectionPage{c.id, ConnectionView::History}}));
    out.push_back(separator());
    // An empty recording never equals an id, so with nothing recorded the label is "Record this
    // server". The action is the same under both labels and carries just the id, so its handler
    // has to work out whether to start or stop.
    out.push_back(entry(vantry::icon_glyph("circle-dot").view(),
                        recording == c.id ? "Stop recording" : "Record this server",
                        action::ToggleRecordingOf{c.id}));
  }
  out.push_back(separator());
  out.push_back(entry(vantry::icon_glyph("copy").view(), "Copy endpoint URL",
                      action::CopyText{"Endpoint URL", c.endpoint_url}));
  if (c.saved) {
    out.push_back(separator());
    out.push_back(entry(vantry::icon_glyph("trash-2").view(), "Delete connection\xE2\x80\xA6",
                        action::AskDeleteConnection{c.id}, true));
  }
  return out;
}

// Must run while the menu's popup is being built, because the close request below acts on the
// current popup.
std::vector<OpcUiAction> draw_connection_menu(const std::vector<ConnectionMenuEntry>& entries) {
  std::vector<OpcUiAction> chosen;
  int index = 0;
  for (const ConnectionMenuEntry& e : entries) {
    if (e.separator) {
      vantry::kit_separator();
      continue;
    }
    // The pushed number keeps the ImGui ids of entries apart even if their labels match.
    // Separators take no number.
    ImGui::PushID(index++);
    if (vantry::kit_menu_item(e.glyph, e.label, std::nullopt, e.danger, true, vantry::MenuItemKind::command).clicked)
      chosen.push_back(e.action);
    ImGui::PopID();
  }
  if (!chosen.empty()) ImGui::CloseCurrentPopup();
  return chosen;
}

// Visit has one overload per page kind and no catch-all, so a new kind in Page stops the build
// here until it is given a glyph.
std::string page_glyph(const LiveModel& model, const Page& page) {
  struct Visit {
    const LiveModel& model;
    std::string operator()(const SubscriptionPage& p) const {
      // If the connection or the subscription is no longer in the model, the search falls through
      // to the plain list glyph.
      if (const LiveConnection* c = find_connection(model, p.conn)) {
        for (const SubscriptionModel& s : c->subscriptions) {
          if (s.id == p.sub && s.events) return std::string(vantry::icon_glyph("bell").view());
        }
      }
      return std::string(vantry::icon_glyph("list").view());
    }
    std::string operator()(const NodePage&) const { return std::string(vantry::icon_glyph("tag").view()); }
    std::string operator()(const ConnectionPage& p) const {
      return std::string(p.which == ConnectionView::History ? vantry::icon_glyph("history").view()
                                                            : vantry::icon_glyph("arrow-left-right").view());
    }
    std::string operator()(const ServerPage&) const { return std::string(vantry::icon_glyph("server").view()); }
    std::string operator()(const AlarmsPage&) const { return std::string(vantry::icon_glyph("bell").view()); }
    std::string operator()(const SimulatorPage&) const { return std::string(vantry::icon_glyph("flask-conical").view()); }
    std::string operator()(const DecoderPage&) const { return std::string(vantry::icon_glyph("binary").view()); }
    std::string operator()(const CertificatesPage&) const { return std::string(vantry::icon_glyph("shield-check").view()); }
    std::string operator()(const WatchListPage&) const { return std::string(vantry::icon_glyph("file-braces").view()); }
    std::string operator()(const RecordingPage&) const { return std::string(vantry::icon_glyph("circle-dot").view()); }
  };
  return std::visit(Visit{model}, page);
}

}  // namespace opc::ui
