// The actions list on a headless App with fake front ends: the order of its parts, what each
// entry queues, and the entries that depend on the App's state.
#include <gtest/gtest.h>

#include "explorer_fakes.hpp"
#include "frame/actions/actions_list.hpp"
#include "vantry/kit_fonts.hpp"

namespace {

using explorer_test::Bench;
using explorer_test::connection;
namespace action = korvel::action;

korv::Action make_action(std::string group, std::string title, std::string target) {
  korv::Action a;
  a.group = std::move(group);
  a.title = std::move(title);
  a.glyph = std::string(vantry::icon_glyph("play").view());
  a.target = std::move(target);
  return a;
}

// Every entry as the palette lists them: the built ones with the tags at their place.
std::vector<vantry::PaletteItem> entries(const korvel::App& app, const korvel::ActionsList& list) {
  std::vector<vantry::PaletteItem> out(list.items.begin(), list.items.begin() + static_cast<std::ptrdiff_t>(list.tags.at));
  for (std::size_t i = 0; i < list.tags.count(); ++i)
    if (const auto tag = korvel::action_tag(app, list.tags, i)) out.push_back(korvel::action_tag_item(app, *tag));
  out.insert(out.end(), list.items.begin() + static_cast<std::ptrdiff_t>(list.tags.at), list.items.end());
  return out;
}

std::vector<std::string> labels(const std::vector<vantry::PaletteItem>& items) {
  std::vector<std::string> out;
  for (const auto& i : items) out.push_back(i.group + "|" + i.label);
  return out;
}

TEST(ActionsList, PartsComeInOrderWithTheirRequests) {
  Bench b(2);
  b.app().project.project.sites = {{"north", "North hall"}};
  b.fakes[0]->entries = {connection("plc", "Boiler PLC", "north", korv::kind_modbus, korv::ConnStatus::connected)};
  b.fakes[1]->entries = {connection("ua", "Line server", "annex", korv::kind_opcua)};
  b.fakes[0]->action_list = {make_action("Registers", "Read holding", "read"), make_action("Actions", "Scan units", "scan")};
  b.fakes[0]->go_to = make_action("Go", "Scan units", "scan");  // listed already: left out
  b.fakes[1]->go_to = make_action("Go", "Go to node", "goto");
  korv::Problem p;
  p.title = "Untrusted";
  p.detail = "review it";
  p.connection = "gone";
  p.severity = korv::Severity::warning;
  p.action = korv::ProblemAction{"Review", "review:gone"};
  b.fakes[1]->problem_list = {p};
  korv::Tag tag;
  tag.id = "flow";
  tag.label = "Flow";
  tag.connection = "plc";
  b.app().project.project.tags = {tag};
  tag.id = "lost";
  tag.connection = "gone";
  b.app().project.project.tags.edit().push_back(tag);
  b.app().dark = false;
  b.frame();

  const korvel::ActionsList list = korvel::build_actions_list(b.app());
  ASSERT_EQ(list.items.size(), list.requests.size());
  const std::vector<vantry::PaletteItem> all = entries(b.app(), list);
  EXPECT_EQ(labels(all), (std::vector<std::string>{
                              "Actions|New connection\xE2\x80\xA6",
                              "Actions|Open the project's tags",
                              "Actions|Decode a frame, chunk or packet",
                              "Actions|Add tag\xE2\x80\xA6",
                              "Actions|Add pair\xE2\x80\xA6",
                              "Actions|New site\xE2\x80\xA6",
                              "Actions|Import and export connections\xE2\x80\xA6",
                              "Actions|Scan units",
                              "Actions|Go to node",
                              "Actions|Open a project\xE2\x80\xA6",
                              "Actions|Save the project",
                              "Actions|Switch to dark theme",
                              "Problems|Untrusted: review it",
                              "Connections|Boiler PLC",
                              "Connections|Line server",
                              "Tags|Flow",
                              "Registers|Read holding",
                          }));
  auto at = [&](std::string_view label) {
    for (std::size_t i = 0; i < all.size(); ++i)
      if (all[i].label == label) return i;
    return all.size();
  };
  // What each entry queues, counted as the palette counts them: every tag of the project has
  // its place there, the unlisted ones choosing nothing.
  // The project's tags are "flow" (listed) and "lost" (its connection unknown).
  ASSERT_EQ(list.tags.count(), 2u);
  auto index = [&](std::string_view label) {
    const std::size_t i = at(label);
    return i <= list.tags.at ? i : i + 1;
  };
  auto request = [&](std::string_view label) {
    return *korvel::action_request(b.app(), list.requests, list.tags, index(label));
  };
  EXPECT_EQ(at("Flow"), list.tags.at);
  EXPECT_FALSE(korvel::action_request(b.app(), list.requests, list.tags, list.tags.at + 1)) << "its connection is unknown";
  EXPECT_FALSE(korvel::action_request(b.app(), list.requests, list.tags, all.size() + 1));
  // Front-end entries pick their target for their own front end.
  const auto go = std::get<action::Pick>(request("Go to node"));
  EXPECT_EQ(go.front_end, 1u);
  EXPECT_EQ(std::get<korvel::pick::RunAction>(go.target).action, "goto");
  // A problem of an unknown connection shows the id and has no colour dot.
  const auto& problem = all[at("Untrusted: review it")];
  EXPECT_EQ(problem.detail, "gone");
  EXPECT_FALSE(problem.status);
  EXPECT_EQ(std::get<korvel::pick::RunAction>(std::get<action::Pick>(request("Untrusted: review it")).target).action,
            "review:gone");
  // Connections name their protocol and site (the id when no project site has it).
  EXPECT_EQ(all[at("Boiler PLC")].detail, "Modbus \xC2\xB7 North hall");
  EXPECT_EQ(all[at("Line server")].detail, "OPC UA \xC2\xB7 annex");
  EXPECT_TRUE(all[at("Boiler PLC")].badge);
  EXPECT_EQ(std::get<action::OpenConnection>(request("Line server")).connection, "ua");
  // The tag opens the Tags view on itself.
  const auto tags = std::get<action::OpenTags>(request("Flow"));
  EXPECT_EQ(tags.tag, "flow");
  EXPECT_EQ(all[at("Flow")].detail, "Boiler PLC \xC2\xB7 @flow");
  EXPECT_TRUE(all[at("Flow")].monospace);

  // The tags change while the list stands: its entries are the tags as they were.
  tag.id = "level";
  tag.connection = "plc";
  b.app().project.project.tags = {tag};
  b.frame();
  EXPECT_EQ(list.tags.count(), 2u);
  EXPECT_EQ(std::get<action::OpenTags>(request("Flow")).tag, "flow");
  EXPECT_EQ(std::get<action::OpenConnection>(request("Line server")).connection, "ua");

  // Tags that carry their places, none of whose connections is listed: nothing to go over.
  tag.connection = "gone";
  b.app().project.project.tags = {tag};
  b.app().project.project.tags.make_places();
  b.frame();
  EXPECT_EQ(korvel::build_actions_list(b.app()).tags.count(), 0u);
  tag.connection = "plc";
  b.app().project.project.tags = {tag};
  b.app().project.project.tags.make_places();
  b.frame();
  EXPECT_EQ(korvel::build_actions_list(b.app()).tags.count(), 1u);
}

TEST(ActionsList, RecordingNotationAndThemeFollowTheApp) {
  Bench b(1);
  b.fakes[0]->entries = {connection("plc", "Boiler PLC", "", korv::kind_modbus, korv::ConnStatus::connected)};
  b.fakes[0]->notation = korv::NotationChoice{{{"0", "Protocol (0-based)"}, {"1", "1-based"}}, "0", "Address notation"};
  b.frame();
  auto has = [](const korvel::ActionsList& l, std::string_view label) {
    return std::any_of(l.items.begin(), l.items.end(), [&](const auto& i) { return i.label == label; });
  };

  // No active tab: no recording entry.
  korvel::ActionsList list = korvel::build_actions_list(b.app());
  EXPECT_FALSE(has(list, "Record Boiler PLC"));
  EXPECT_TRUE(has(list, "Switch to light theme"));
  std::vector<std::string> notations;
  for (std::size_t i = 0; i < list.items.size(); ++i) {
    if (!list.items[i].search_only) continue;
    notations.push_back(list.items[i].label);
    EXPECT_EQ(std::get<action::SetNotation>(list.requests[i]).front_end, 0u);
  }
  EXPECT_EQ(notations, (std::vector<std::string>{"Modbus: show protocol (0-based)", "Modbus: show 1-based"}));

  b.app().open_tab(korv::TabRef::with_connection("registers", "plc"));
  EXPECT_TRUE(has(korvel::build_actions_list(b.app()), "Record Boiler PLC"));
  b.app().recording = "other";
  EXPECT_TRUE(has(korvel::build_actions_list(b.app()), "Stop recording"));

  // The palette's opening refreshes the stored lists together.
  b.app().run_action(action::OpenPalette{"plc"});
  EXPECT_TRUE(b.app().palette.open);
  EXPECT_EQ(b.app().palette.query, "plc");
  EXPECT_FALSE(b.app().action_items.empty());
  EXPECT_EQ(b.app().action_items.size(), b.app().action_requests.size());
}

}  // namespace
