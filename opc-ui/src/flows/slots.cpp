/*
 * Translates action ids, the strings that buttons carry, into UI actions, and builds the side
 * view's section buttons that carry such ids. An id is a name with an optional argument after a
 * colon, as in browse:plant. actions_of_id tries a few whole ids first, then two prefixes with
 * rules of their own, then the table; an id that nothing matches gives an empty list rather than
 * an error. The ids written in section_buttons therefore have to match the table letter for
 * letter.
 */
#include "flows/slots.hpp"

#include <algorithm>
#include <array>
#include <utility>

#include "korv/text/fold_case.hpp"
#include "vantry/kit_fonts.hpp"

namespace opc::ui {
namespace {

using Make = OpcUiAction (*)(std::string_view argument);

// With no argument, go-to and new-sub carry no connection at all instead of one with an empty
// name.
std::optional<std::string> optional_argument(std::string_view argument) {
  if (argument.empty()) return std::nullopt;
  return std::string(argument);
}

struct Prefix {
  std::string_view name;
  Make make;
};

// The prefixes an action id may start with; the ones that take no argument ignore it.
constexpr std::array<Prefix, 24> prefixes{{
    {"edit",
     [](std::string_view a) -> OpcUiAction {
       return action::EditConnection{std::string(a), 0};
     }},
    {"credentials",
     [](std::string_view a) -> OpcUiAction {
       return action::EditConnection{std::string(a), 2};
     }},
    {"go-to", [](std::string_view a) -> OpcUiAction { return action::OpenGoToNode{optional_argument(a)}; }},
    {"record",
     [](std::string_view a) -> OpcUiAction {
       // A bare record names no connection, while record:plant toggles the recording of plant.
       if (a.empty()) return action::ToggleRecording{};
       return action::ToggleRecordingOf{std::string(a)};
     }},
    {"review", [](std::string_view a) -> OpcUiAction { return action::ReviewCertificate{std::string(a)}; }},
    {"delete", [](std::string_view a) -> OpcUiAction { return action::AskDeleteConnection{std::string(a)}; }},
    {"browse", [](std::string_view a) -> OpcUiAction { return action::BrowseSpace{std::string(a)}; }},
    {"connect", [](std::string_view a) -> OpcUiAction { return action::Connect{std::string(a)}; }},
    {"new-sub", [](std::string_view a) -> OpcUiAction { return action::NewSubscription{optional_argument(a)}; }},
    {"notation", nullptr},  // resolved below: only three arguments queue anything
    {"site-new", [](std::string_view) -> OpcUiAction { return action::NewSite{}; }},
    {"duplicate", [](std::string_view a) -> OpcUiAction { return action::DuplicateConnection{std::string(a)}; }},
    {"publishing", [](std::string_view) -> OpcUiAction { return action::TogglePublishing{}; }},
    {"open-watch", [](std::string_view) -> OpcUiAction { return action::OpenWatchList{}; }},
    {"disconnect", [](std::string_view a) -> OpcUiAction { return action::Disconnect{std::string(a)}; }},
    {"export-cert", [](std::string_view) -> OpcUiAction { return action::ExportCertificate{}; }},
    {"space-props", [](std::string_view) -> OpcUiAction { return action::ToggleVariableProperties{}; }},
    {"stop-search", [](std::string_view a) -> OpcUiAction { return action::StopSearch{std::string(a)}; }},
    {"site-rename", [](std::string_view a) -> OpcUiAction { return action::RenameSite{std::string(a)}; }},
    {"site-delete", [](std::string_view a) -> OpcUiAction { return action::DeleteSite{std::string(a)}; }},
    {"import-export", [](std::string_view) -> OpcUiAction { return action::ExportConnections{}; }},
    {"space-refresh", [](std::string_view a) -> OpcUiAction { return action::RefreshSpace{std::string(a)}; }},
    {"search-server", [](std::string_view a) -> OpcUiAction { return action::SearchServer{std::string(a)}; }},
    {"new-connection", [](std::string_view) -> OpcUiAction { return action::NewConnection{std::nullopt}; }},
}};

}  // namespace

// The result points into model.connections, so it must not be kept once that list changes.
const LiveConnection* find_connection(const LiveModel& model, std::string_view id) {
  auto it = std::find_if(model.connections.begin(), model.connections.end(),
                         [&](const LiveConnection& c) { return c.id == id; });
  return it == model.connections.end() ? nullptr : &*it;
}

// The numbers go into SetNotation as they are. Keys match exactly, so NS or an empty key gives
// none.
std::optional<std::uint8_t> notation_of_key(std::string_view key) {
  if (key == "ns") return 0;
  if (key == "nsu") return 1;
  if (key == "path") return 2;
  return std::nullopt;
}

std::vector<OpcUiAction> actions_of_id(std::string_view id, bool bench_connected) {
  // The ids discover, certs and sim are compared whole, before any split: certs:x does not open
  // the certificates page and yields nothing.
  if (id == "discover") return {};
  if (id == "certs") return {action::OpenPage{CertificatesPage{}}};
  if (id == "sim") {
    if (bench_connected) return {action::OpenPage{SimulatorPage{}}};
    // Connect stands first in the list, so that taking the actions in order starts the connection
    // before the page opens.
    return {action::Connect{std::string(bench_connection)}, action::OpenPage{SimulatorPage{}}};
  }
  std::string_view prefix = id;
  std::string_view argument;
  // Only the first colon splits, so an argument may hold colons itself: go-to:a:b gives go-to and
  // a:b. An id without a colon has an empty argument, the same as one that ends in its colon.
  if (auto colon = id.find(':'); colon != std::string_view::npos) {
    prefix = id.substr(0, colon);
    argument = id.substr(colon + 1);
  }
  if (prefix == "recording") {
    // A recording page needs its argument, so recording alone queues nothing.
    if (argument.empty()) return {};
    return {action::OpenPage{RecordingPage{std::string(argument)}}};
  }
  if (prefix == "notation") {
    auto notation = notation_of_key(argument);
    if (!notation) return {};
    return {action::SetNotation{*notation}};
  }
  // Names are compared whole, so edit does not catch edition. The null check keeps the notation
  // entry, which has no function, from being called.
  for (const Prefix& p : prefixes) {
    if (p.name == prefix && p.make != nullptr) return {p.make(argument)};
  }
  return {};
}

// The browse section gives buttons only with a connection, project and certificates only without
// one; every other combination yields an empty list.
std::vector<korv::PanelButton> section_buttons(korv::SideView section, const std::optional<std::string>& connection,
                                               bool variable_properties) {
  auto button = [](std::string label, std::string action, std::string_view glyph, bool on) {
    korv::PanelButton b;
    b.label = std::move(label);
    b.action = std::move(action);
    b.glyph = std::string(glyph);
    b.on = on;
    return b;
  };
  std::vector<korv::PanelButton> out;
  if (section == korv::SideView::browse && connection) {
    // The label names what a click will do, while the on flag shows the present state.
    out.push_back(button(variable_properties ? "Hide the properties of Variables" : "Show the properties of Variables",
                         "space-props", vantry::icon_glyph("list-tree").view(), variable_properties));
    out.push_back(button("Refresh: browse the open nodes again", "space-refresh:" + *connection,
                         vantry::icon_glyph("refresh-cw").view(), false));
    out.push_back(button("Go to a NodeId\xE2\x80\xA6", "go-to:" + *connection,
                         vantry::icon_glyph("arrow-up-right").view(), false));
  } else if (section == korv::SideView::project && !connection) {
    out.push_back(button("Open watch list\xE2\x80\xA6", "open-watch", vantry::icon_glyph("folder-open").view(), false));
  } else if (section == korv::SideView::certificates && !connection) {
    out.push_back(button("Export our certificate", "export-cert", vantry::icon_glyph("download").view(), false));
  }
  return out;
}

bool subscription_name_match(const LiveModel& model, std::string_view connection, std::string_view search) {
  const LiveConnection* c = find_connection(model, connection);
  // An empty search counts as no match, so it does not mark every subscription.
  if (c == nullptr || search.empty()) return false;
  return std::any_of(c->subscriptions.begin(), c->subscriptions.end(), [&](const SubscriptionModel& s) {
    return korv::folded_contains(s.name, search);
  });
}

}  // namespace opc::ui
