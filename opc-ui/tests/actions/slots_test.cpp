// What the front end's slots answer as data: the UI actions of every action id, the explorer
// sections' buttons, the subscription search match and the notation keys.
#include <gtest/gtest.h>

#include "actions/action_list.hpp"
#include "actions/slots.hpp"

namespace opc::ui {
namespace {

// Feeds literal ids, sections, search texts and keys to the lookup functions and compares the
// values they return. An action id is a prefix, with or without a colon and an argument, and
// actions_of_id turns it into the list of actions to queue; an empty list means that nothing
// resolves the id. The section buttons carry ids of the same form, so renaming a prefix touches
// both the table here and the button expectations. Each test builds its own input, so none depends
// on another having run.
TEST(OpcFrontendActionIds, EveryPrefixQueuesItsKindAndArgument) {
  struct Case {
    std::string_view id;
    std::vector<OpcUiAction> queued;
  };
  // How a missing or empty argument is treated differs by prefix. "go-to:" acts like the bare
  // "go-to", "site-new:ignored" drops its argument, "record" and "record:line1" queue different
  // actions, and "certs:" resolves to nothing although "certs" does. One common rule for the colon
  // would therefore break some rows.
  const std::vector<Case> cases = {
      {"edit:line1", {action::EditConnection{"line1", EditorSection::General}}},
      {"edit:a:b", {action::EditConnection{"a:b", EditorSection::General}}},  // only the first colon splits
      {"credentials:line1", {action::EditConnection{"line1", EditorSection::Identity}}},
      {"go-to", {action::OpenGoToNode{std::nullopt}}},
      {"go-to:", {action::OpenGoToNode{std::nullopt}}},
      {"go-to:line1", {action::OpenGoToNode{"line1"}}},
      {"record", {action::ToggleRecording{}}},
      {"record:line1", {action::ToggleRecordingOf{"line1"}}},
      {"review:line1", {action::ReviewCertificate{"line1"}}},
      {"delete:line1", {action::AskDeleteConnection{"line1"}}},
      {"browse:line1", {action::BrowseSpace{"line1"}}},
      {"connect:line1", {action::Connect{"line1"}}},
      {"connect: spaced ", {action::Connect{" spaced "}}},  // copied as it stands
      {"new-sub", {action::NewSubscription{std::nullopt}}},
      {"new-sub:line1", {action::NewSubscription{"line1"}}},
      {"notation:path", {action::SetNotation{NodeNotation::BrowsePath}}},
      {"notation:nsu", {action::SetNotation{NodeNotation::NamespaceUri}}},
      {"notation:ns", {action::SetNotation{NodeNotation::Index}}},
      {"notation:", {}},
      {"notation:NS", {}},
      {"notation", {}},
      {"site-new:ignored", {action::NewSite{}}},
      {"duplicate:line1", {action::DuplicateConnection{"line1"}}},
      {"publishing", {action::TogglePublishing{}}},
      {"open-watch", {action::OpenWatchList{}}},
      {"disconnect:line1", {action::Disconnect{"line1"}}},
      {"export-cert", {action::ExportCertificate{}}},
      {"space-props", {action::ToggleVariableProperties{}}},
      {"stop-search:line1", {action::StopSearch{"line1"}}},
      {"site-rename:Plant A", {action::RenameSite{"Plant A"}}},
      {"site-delete:Plant A", {action::DeleteSite{"Plant A"}}},
      {"import-export", {action::ExportConnections{}}},
      {"space-refresh:line1", {action::RefreshSpace{"line1"}}},
      {"search-server:line1", {action::SearchServer{"line1"}}},
      {"new-connection", {action::NewConnection{std::nullopt}}},
      {"certs", {action::OpenPage{CertificatesPage{}}}},
      {"discover", {action::NewConnection{std::nullopt, EditorSection::Endpoint}}},
      {"recording:uasim-2610161530", {action::OpenPage{RecordingPage{"uasim-2610161530"}}}},
      // Nothing resolves these.
      {"certs:", {}},
      {"sim:", {}},
      {"sim:uasim", {}},
      {"discover:x", {}},
      {"recording", {}},
      {"recording:", {}},
      {"open-page", {}},
      {"open-page:plc", {}},
      {"", {}},
      {"Connect:line1", {}},
      {"bogus:line1", {}},
  };
  // The flag is false for the whole table; "sim", whose result depends on it, has its own test.
  // EXPECT_EQ lets the loop go on after a mismatch, so the id is printed to tell which row failed.
  for (const Case& c : cases) {
    EXPECT_EQ(actions_of_id(c.id, false), c.queued) << c.id;
  }
}

// A round trip: open_page_action writes a page as an id and actions_of_id must read back an equal
// page. Neither the id's text layout nor its separators are fixed here, only that nothing gets
// lost.
TEST(OpcFrontendActionIds, AnOpenPageIdOpensItsPage) {
  // The node's text holds a colon, a semicolon and an equals sign, so a parser that splits at each
  // of them would cut it short. The other two pages check that a number and an enum value survive
  // as well.
  for (const Page& page : {Page{NodePage{"plc", "ns=2;s=a:b;c"}}, Page{SubscriptionPage{"plc", 3}},
                           Page{ConnectionPage{"plc", ConnectionView::History}}}) {
    EXPECT_EQ(actions_of_id(open_page_action(page), false), std::vector<OpcUiAction>{action::OpenPage{page}});
  }
}

TEST(OpcFrontendActionIds, SimConnectsTheBenchOnlyWhenItIsNotConnected) {
  EXPECT_EQ(actions_of_id("sim", true), std::vector<OpcUiAction>{action::OpenPage{SimulatorPage{}}});
  // Vector equality also compares order, so Connect has to be queued ahead of OpenPage.
  EXPECT_EQ(actions_of_id("sim", false),
            (std::vector<OpcUiAction>{action::Connect{"uasim"}, OpcUiAction(action::OpenPage{SimulatorPage{}})}));
}

TEST(OpcFrontendPanelButtons, EachSectionWithItsConnectionRule) {
  // Joins the three checked fields of a button into one string, for example "Open watch
  // list…|open-watch|0", where the last part is the on state as 0 or 1. A failure then shows the
  // whole button.
  auto labels = [](const std::vector<korv::PanelButton>& buttons) {
    std::vector<std::string> out;
    for (const auto& b : buttons) out.push_back(b.label + "|" + b.action + "|" + std::to_string(int{b.on}));
    return out;
  };
  // The connection id goes into the refresh and go-to ids, while space-props carries none.
  EXPECT_EQ(labels(section_buttons(korv::SideView::browse, std::string("line1"), false)),
            (std::vector<std::string>{"Show the properties of Variables|space-props|0",
                                      "Refresh: browse the open nodes again|space-refresh:line1|0",
                                      "Go to a NodeId\xE2\x80\xA6|go-to:line1|0"}));
  // The last argument switches the first button on and turns its label from Show to Hide; its
  // action id stays the same, so one id toggles both ways.
  EXPECT_EQ(labels(section_buttons(korv::SideView::browse, std::string("line1"), true)).front(),
            "Hide the properties of Variables|space-props|1");
  EXPECT_EQ(labels(section_buttons(korv::SideView::project, std::nullopt, false)),
            std::vector<std::string>{"Open watch list\xE2\x80\xA6|open-watch|0"});
  EXPECT_EQ(labels(section_buttons(korv::SideView::certificates, std::nullopt, false)),
            std::vector<std::string>{"Export our certificate|export-cert|0"});
  // Browse has buttons only with a connection, while project and certificates have theirs only
  // without one. Explorer and recordings are checked without a connection and offer nothing.
  EXPECT_TRUE(section_buttons(korv::SideView::browse, std::nullopt, false).empty());
  EXPECT_TRUE(section_buttons(korv::SideView::project, std::string("line1"), false).empty());
  EXPECT_TRUE(section_buttons(korv::SideView::certificates, std::string("line1"), false).empty());
  EXPECT_TRUE(section_buttons(korv::SideView::explorer, std::nullopt, false).empty());
  EXPECT_TRUE(section_buttons(korv::SideView::recordings, std::nullopt, false).empty());
}

TEST(OpcFrontendPanelButtons, ChildrenMatchTestsSubscriptionNamesOnly) {
  LiveModel model;
  LiveConnection c;
  c.id = "line1";
  c.name = "Line 1 bench";
  SubscriptionModel fast;
  // The mixed case matters: "trend" matches this name but "TREND", which stands in it literally,
  // does not. Only the name is lowered, so a caller has to pass text that is already lower case.
  fast.name = "Fast TREND";
  SubscriptionModel events;
  events.name = "Alarms & events";
  // An event subscription is matched by name like the other one.
  events.events = true;
  c.subscriptions = {fast, events};
  model.connections.push_back(c);
  struct Case {
    std::string_view connection, search;
    bool match;
  };
  // An empty search must give false, although a plain substring test would find it in every name.
  // An unknown connection id also gives false.
  for (const Case& k : std::vector<Case>{{"line1", "trend", true},
                                         {"line1", "alarms", true},
                                         {"line1", "TREND", false},  // the text is compared as typed
                                         {"line1", "", false},
                                         {"line1", "bench", false},  // the connection's name is not tested
                                         {"other", "trend", false}}) {
    EXPECT_EQ(subscription_name_match(model, k.connection, k.search), k.match) << k.connection << " " << k.search;
  }
}

TEST(OpcFrontendPanelButtons, NotationKeys) {
  EXPECT_EQ(notation_of_key("ns"), NodeNotation::Index);
  EXPECT_EQ(notation_of_key("nsu"), NodeNotation::NamespaceUri);
  EXPECT_EQ(notation_of_key("path"), NodeNotation::BrowsePath);
  EXPECT_EQ(notation_of_key("Path"), std::nullopt);
  EXPECT_EQ(notation_of_key(""), std::nullopt);
  // notation_key must be the inverse of notation_of_key. The loop covers just the values listed,
  // so a new notation has to be added by hand.
  for (NodeNotation n : {NodeNotation::Index, NodeNotation::NamespaceUri, NodeNotation::BrowsePath})
    EXPECT_EQ(notation_of_key(notation_key(n)), n);
}

}  // namespace
}  // namespace opc::ui
