/*
 * Turns textual action ids into queued UI actions, builds the header buttons that carry such ids,
 * and answers two lookups on the live model. An id is a prefix, optionally followed by a colon and
 * an argument; actions_of_id splits it and passes the argument to the table row of that name,
 * whose function builds the action structs. section_buttons spells its ids with prefixes of the
 * same table, so renaming a prefix means changing both places. Nothing here keeps state between
 * calls, and find_connection hands out a pointer into the caller's model.
 */
#include "actions/slots.hpp"

#include <algorithm>
#include <array>
#include <utility>

#include "actions/action_list.hpp"
#include "actions/node_notation.hpp"
#include "korv/text/fold_case.hpp"
#include "vantry/kit_fonts.hpp"

namespace opc::ui {
namespace {

using Actions = std::vector<OpcUiAction>;
// What one prefix queues for its argument (empty when the id has none).
using Make = Actions (*)(std::string_view argument, bool bench_connected);

// Both "go-to" and "go-to:" arrive here as an empty argument and give none, while "go-to:uasim"
// gives "uasim". The text is copied because the queued action can outlive the id it was cut from.
std::optional<std::string> optional_argument(std::string_view argument) {
  if (argument.empty()) return std::nullopt;
  return std::string(argument);
}

// One row of the dispatch table. The make functions are lambdas without captures, so they convert
// to plain function pointers and the table can be constexpr; whatever a row needs to know has to
// come in through the two parameters.
struct Prefix {
  std::string_view name;
  Make make;
  bool whole = false;  // the id is the name alone: one with an argument queues nothing
};

// The prefixes an action id may start with; the others that take no argument ignore it.
constexpr auto prefixes = std::to_array<Prefix>({
    {"edit",
     [](std::string_view a, bool) -> Actions { return {action::EditConnection{std::string(a), EditorSection::General}}; }},
    {"credentials",
     [](std::string_view a, bool) -> Actions { return {action::EditConnection{std::string(a), EditorSection::Identity}}; }},
    // Discovery starts from a new connection's endpoint: its URL and Get endpoints.
    {"discover", [](std::string_view, bool) -> Actions { return {action::NewConnection{std::nullopt, EditorSection::Endpoint}}; },
     true},
    {"certs", [](std::string_view, bool) -> Actions { return {action::OpenPage{CertificatesPage{}}}; }, true},
    // The bench is connected first when it is not, then its page opens.
    {"sim",
     [](std::string_view, bool bench_connected) -> Actions {
       if (bench_connected) return {action::OpenPage{SimulatorPage{}}};
       return {action::Connect{std::string(bench_connection)}, action::OpenPage{SimulatorPage{}}};
     },
     true},
    {"open-page",
     [](std::string_view a, bool) -> Actions {
       if (auto page = page_of_open_argument(a)) return {action::OpenPage{std::move(*page)}};
       return {};
     }},
    {"recording",
     [](std::string_view a, bool) -> Actions {
       // An empty name queues nothing here, unlike rows such as "edit", which pass an empty
       // argument on as an empty string.
       if (a.empty()) return {};
       return {action::OpenPage{RecordingPage{std::string(a)}}};
     }},
    {"notation",
     [](std::string_view a, bool) -> Actions {
       if (auto notation = notation_of_key(a)) return {action::SetNotation{*notation}};
       return {};
     }},
    {"go-to", [](std::string_view a, bool) -> Actions { return {action::OpenGoToNode{optional_argument(a)}}; }},
    {"record",
     [](std::string_view a, bool) -> Actions {
       // "record" alone toggles the active connection's recording, while "record:uasim" names the
       // connection to toggle.
       if (a.empty()) return {action::ToggleRecording{}};
       return {action::ToggleRecordingOf{std::string(a)}};
     }},
    {"review", [](std::string_view a, bool) -> Actions { return {action::ReviewCertificate{std::string(a)}}; }},
    {"delete", [](std::string_view a, bool) -> Actions { return {action::AskDeleteConnection{std::string(a)}}; }},
    {"browse", [](std::string_view a, bool) -> Actions { return {action::BrowseSpace{std::string(a)}}; }},
    {"connect", [](std::string_view a, bool) -> Actions { return {action::Connect{std::string(a)}}; }},
    {"new-sub", [](std::string_view a, bool) -> Actions { return {action::NewSubscription{optional_argument(a)}}; }},
    {"site-new", [](std::string_view, bool) -> Actions { return {action::NewSite{}}; }},
    {"duplicate", [](std::string_view a, bool) -> Actions { return {action::DuplicateConnection{std::string(a)}}; }},
    {"publishing", [](std::string_view, bool) -> Actions { return {action::TogglePublishing{}}; }},
    {"open-watch", [](std::string_view, bool) -> Actions { return {action::OpenWatchList{}}; }},
    {"disconnect", [](std::string_view a, bool) -> Actions { return {action::Disconnect{std::string(a)}}; }},
    {"export-cert", [](std::string_view, bool) -> Actions { return {action::ExportCertificate{}}; }},
    {"space-props", [](std::string_view, bool) -> Actions { return {action::ToggleVariableProperties{}}; }},
    {"stop-search", [](std::string_view a, bool) -> Actions { return {action::StopSearch{std::string(a)}}; }},
    {"site-rename", [](std::string_view a, bool) -> Actions { return {action::RenameSite{std::string(a)}}; }},
    {"site-delete", [](std::string_view a, bool) -> Actions { return {action::DeleteSite{std::string(a)}}; }},
    {"import-export", [](std::string_view, bool) -> Actions { return {action::ExportConnections{}}; }},
    {"space-refresh", [](std::string_view a, bool) -> Actions { return {action::RefreshSpace{std::string(a)}}; }},
    {"search-server", [](std::string_view a, bool) -> Actions { return {action::SearchServer{std::string(a)}}; }},
    {"new-connection", [](std::string_view, bool) -> Actions { return {action::NewConnection{std::nullopt}}; }},
});

}  // namespace

// Linear search in which the first match wins. The pointer refers to the element inside the model,
// so it must not be kept past a change to the connection list.
const LiveConnection* find_connection(const LiveModel& model, std::string_view id) {
  auto it = std::find_if(model.connections.begin(), model.connections.end(),
                         [&](const LiveConnection& c) { return c.id == id; });
  return it == model.connections.end() ? nullptr : &*it;
}

// Splits at the first colon only, so later colons stay in the argument: "open-page:a:b" gives the
// prefix "open-page" and the argument "a:b". The views point into the id, and each row copies or
// parses what it keeps before the call returns.
std::vector<OpcUiAction> actions_of_id(std::string_view id, bool bench_connected) {
  std::string_view prefix = id;
  std::string_view argument;
  const auto colon = id.find(':');
  if (colon != std::string_view::npos) {
    prefix = id.substr(0, colon);
    argument = id.substr(colon + 1);
  }
  for (const Prefix& p : prefixes) {
    // The whole prefix has to match, so "site" finds none of the "site-" rows and the order of the
    // rows doesn't matter while names are distinct.
    if (p.name != prefix) continue;
    // Tests for the colon, not for an empty argument: "sim" runs its row, but "sim:" queues
    // nothing.
    if (p.whole && colon != std::string_view::npos) return {};
    return p.make(argument, bench_connected);
  }
  return {};
}

std::vector<korv::PanelButton> section_buttons(korv::SideView section, const std::optional<std::string>& connection,
                                               bool variable_properties) {
  // The glyph arrives as a view and is copied, so the button does not depend on the storage behind
  // it.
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
    // The label says what a click will do, while the on flag shows the present state: with the
    // properties shown, the button reads "Hide" and is lit.
    out.push_back(button(variable_properties ? "Hide the properties of Variables" : "Show the properties of Variables",
                         "space-props", vantry::icon_glyph("list-tree").view(), variable_properties));
    out.push_back(button("Refresh: browse the open nodes again", "space-refresh:" + *connection,
                         vantry::icon_glyph("refresh-cw").view(), false));
    // The escaped bytes are the UTF-8 ellipsis. A hex escape takes in every hex digit after it, so
    // text added behind it needs a separate literal.
    out.push_back(button("Go to a NodeId\xE2\x80\xA6", "go-to:" + *connection,
                         vantry::icon_glyph("arrow-up-right").view(), false));
  } else if (section == korv::SideView::project && !connection) {
    out.push_back(button("Open watch list\xE2\x80\xA6", "open-watch", vantry::icon_glyph("folder-open").view(), false));
  } else if (section == korv::SideView::certificates && !connection) {
    out.push_back(button("Export our certificate", "export-cert", vantry::icon_glyph("download").view(), false));
  }
  return out;
}

// An unknown connection or an empty search is answered before any name is compared; after that one
// matching name is enough.
bool subscription_name_match(const LiveModel& model, std::string_view connection, std::string_view search) {
  const LiveConnection* c = find_connection(model, connection);
  if (c == nullptr || search.empty()) return false;
  return std::any_of(c->subscriptions.begin(), c->subscriptions.end(), [&](const SubscriptionModel& s) {
    return korv::folded_contains(s.name, search);
  });
}

}  // namespace opc::ui
