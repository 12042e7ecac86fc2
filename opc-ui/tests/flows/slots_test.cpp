// What the front end's slots answer as data: the UI actions of every action id, the explorer
// sections' buttons, the subscription search match and the notation keys.
#include <gtest/gtest.h>

#include "flows/slots.hpp"

namespace opc::ui {
namespace {

// `section` carries a second value whose meaning depends on the kind: the editor section for
// EditConnection, the notation's number for SetNotation.
OpcUiAction on(UiKind kind, std::optional<std::string> conn, std::uint8_t section = 0) {
  OpcUiAction a = OpcUiAction::on(kind, std::move(conn));
  a.section = section;
  return a;
}

// Table of ids against the exact list each must queue, so an extra or reordered action fails as
// well as a missing one. The flag stays false throughout; the plain "sim" id, whose answer depends
// on it, has its own test.
TEST(OpcFrontendActionIds, EveryPrefixQueuesItsKindAndArgument) {
  // An empty `queued` means that the id resolves to nothing.
  struct Case {
    std::string_view id;
    std::vector<OpcUiAction> queued;
  };
  // The text before the first colon picks the kind, compared with case, and the rest is the
  // argument: "edit:a:b" gives EditConnection on "a:b". Whether an argument is needed, optional or
  // refused differs by id. "go-to" and "go-to:" both queue OpenGoTo without a connection, "certs"
  // opens its page but "certs:" queues nothing, and "record" and "record:line1" are two different
  // kinds.
  const std::vector<Case> cases = {
      {"edit:line1", {on(UiKind::EditConnection, "line1", 0)}},
      {"edit:a:b", {on(UiKind::EditConnection, "a:b", 0)}},  // only the first colon splits
      {"credentials:line1", {on(UiKind::EditConnection, "line1", 2)}},
      {"go-to", {on(UiKind::OpenGoTo, std::nullopt)}},
      {"go-to:", {on(UiKind::OpenGoTo, std::nullopt)}},
      {"go-to:line1", {on(UiKind::OpenGoTo, "line1")}},
      {"record", {OpcUiAction::of(UiKind::RecordActive)}},
      {"record:line1", {on(UiKind::RecordServer, "line1")}},
      {"review:line1", {on(UiKind::ReviewCertificate, "line1")}},
      {"delete:line1", {on(UiKind::AskDeleteConnection, "line1")}},
      {"browse:line1", {on(UiKind::BrowseSpace, "line1")}},
      {"connect:line1", {on(UiKind::Connect, "line1")}},
      {"connect: spaced ", {on(UiKind::Connect, " spaced ")}},  // copied as it stands
      {"new-sub", {on(UiKind::OpenNewSubscription, std::nullopt)}},
      {"new-sub:line1", {on(UiKind::OpenNewSubscription, "line1")}},
      {"notation:path", {on(UiKind::SetNotation, std::nullopt, 2)}},
      {"notation:nsu", {on(UiKind::SetNotation, std::nullopt, 1)}},
      {"notation:ns", {on(UiKind::SetNotation, std::nullopt, 0)}},
      {"notation:", {}},
      {"notation:NS", {}},
      {"notation", {}},
      {"site-new:ignored", {OpcUiAction::of(UiKind::NewSite)}},
      {"duplicate:line1", {on(UiKind::DuplicateConnection, "line1")}},
      {"publishing", {OpcUiAction::of(UiKind::TogglePublishing)}},
      {"open-watch", {OpcUiAction::of(UiKind::OpenWatchList)}},
      {"disconnect:line1", {on(UiKind::Disconnect, "line1")}},
      {"export-cert", {OpcUiAction::of(UiKind::ExportCertificate)}},
      {"space-props", {OpcUiAction::of(UiKind::ToggleVariableProperties)}},
      {"stop-search:line1", {on(UiKind::StopSearch, "line1")}},
      {"site-rename:Plant A", {on(UiKind::RenameSite, "Plant A")}},
      {"site-delete:Plant A", {on(UiKind::DeleteSite, "Plant A")}},
      {"import-export", {OpcUiAction::of(UiKind::ImportExportConnections)}},
      {"space-refresh:line1", {on(UiKind::RefreshSpace, "line1")}},
      {"search-server:line1", {on(UiKind::SearchServer, "line1")}},
      {"new-connection", {on(UiKind::NewConnection, std::nullopt)}},
      {"certs", {OpcUiAction::open(CertificatesPage{})}},
      // Nothing resolves these.
      {"certs:", {}},
      {"sim:", {}},
      {"sim:uasim", {}},
      {"discover", {}},
      {"discover:x", {}},
      {"", {}},
      {"Connect:line1", {}},
      {"bogus:line1", {}},
  };
  // EXPECT rather than ASSERT, so one wrong row doesn't hide those after it; the id names the row
  // that failed.
  for (const Case& c : cases) {
    EXPECT_EQ(actions_of_id(c.id, false), c.queued) << c.id;
  }
}

// The page opens in both cases. When Connect is queued it comes before the page, and the vector
// comparison holds that order.
TEST(OpcFrontendActionIds, SimConnectsTheBenchOnlyWhenItIsNotConnected) {
  EXPECT_EQ(actions_of_id("sim", true), std::vector<OpcUiAction>{OpcUiAction::open(SimulatorPage{})});
  // The extra parentheses keep the comma inside the braces from splitting the macro's arguments.
  EXPECT_EQ(actions_of_id("sim", false),
            (std::vector<OpcUiAction>{on(UiKind::Connect, "uasim"), OpcUiAction::open(SimulatorPage{})}));
}

// Section 1 has buttons only with a connection, sections 2 and 3 only without one, and the numbers
// on either side, 0 and 4, have none.
TEST(OpcFrontendPanelButtons, EachSectionWithItsConnectionRule) {
  // Flattens a button to "label|action|on" so that one comparison checks texts, ids, toggle state
  // and order; `on` prints as 0 or 1.
  auto labels = [](const std::vector<korv::PanelButton>& buttons) {
    std::vector<std::string> out;
    for (const auto& b : buttons) out.push_back(b.label + "|" + b.action + "|" + std::to_string(int{b.on}));
    return out;
  };
  EXPECT_EQ(labels(section_buttons(1, std::string("line1"), false)),
            (std::vector<std::string>{"Show the properties of Variables|space-props|0",
                                      "Refresh: browse the open nodes again|space-refresh:line1|0",
                                      "Go to a NodeId\xE2\x80\xA6|go-to:line1|0"}));
  // The flag changes the first button's label and its on mark, while the action id stays the same,
  // as one id toggles both ways.
  EXPECT_EQ(labels(section_buttons(1, std::string("line1"), true)).front(), "Hide the properties of Variables|space-props|1");
  EXPECT_EQ(labels(section_buttons(2, std::nullopt, false)), std::vector<std::string>{"Open watch list\xE2\x80\xA6|open-watch|0"});
  EXPECT_EQ(labels(section_buttons(3, std::nullopt, false)), std::vector<std::string>{"Export our certificate|export-cert|0"});
  // The wrong pairing of section and connection gives an empty list, not an error.
  EXPECT_TRUE(section_buttons(1, std::nullopt, false).empty());
  EXPECT_TRUE(section_buttons(2, std::string("line1"), false).empty());
  EXPECT_TRUE(section_buttons(3, std::string("line1"), false).empty());
  EXPECT_TRUE(section_buttons(0, std::nullopt, false).empty());
  EXPECT_TRUE(section_buttons(4, std::nullopt, false).empty());
}

// Case is ignored on the name's side only: "trend" is found in "Fast TREND", yet "TREND" is not,
// so a caller has to pass the search text already in lower case.
TEST(OpcFrontendPanelButtons, ChildrenMatchTestsSubscriptionNamesOnly) {
  LiveModel model;
  LiveConnection c;
  c.id = "line1";
  c.name = "Line 1 bench";
  SubscriptionModel fast;
  fast.name = "Fast TREND";
  SubscriptionModel events;
  events.name = "Alarms & events";
  // An event subscription is matched by name like the others, as the "alarms" row shows.
  events.events = true;
  c.subscriptions = {fast, events};
  model.connections.push_back(c);
  struct Case {
    std::string_view connection, search;
    bool match;
  };
  // The empty search must be false although an empty text is found in any string. The last row has
  // a text that would match, but under a connection id that the model doesn't hold.
  for (const Case& k : std::vector<Case>{{"line1", "trend", true},
                                         {"line1", "alarms", true},
                                         {"line1", "TREND", false},  // the text is compared as typed
                                         {"line1", "", false},
                                         {"line1", "bench", false},  // the connection's name is not tested
                                         {"other", "trend", false}}) {
    EXPECT_EQ(subscription_name_match(model, k.connection, k.search), k.match) << k.connection << " " << k.search;
  }
}

// The numbers are those the "notation:" ids carry in `section`. As 0 is a valid answer for "ns",
// an unknown key has to give nullopt, and keys are compared with case.
TEST(OpcFrontendPanelButtons, NotationKeys) {
  EXPECT_EQ(notation_of_key("ns"), 0);
  EXPECT_EQ(notation_of_key("nsu"), 1);
  EXPECT_EQ(notation_of_key("path"), 2);
  EXPECT_EQ(notation_of_key("Path"), std::nullopt);
  EXPECT_EQ(notation_of_key(""), std::nullopt);
}

}  // namespace
}  // namespace opc::ui
