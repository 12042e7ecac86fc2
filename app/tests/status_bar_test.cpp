// The status bar's segments on a headless App: the workspace line without connections, and
// the connection's own cells with their keys kept apart.
#include <gtest/gtest.h>

#include "frame/status/status_bar.hpp"
#include "frame/views.hpp"
#include "vantry/record.hpp"
#include "workbench_bench.hpp"

namespace {

using wb_test::Bench;

std::vector<std::string> texts(const korvel::StatusModel& m) {
  std::vector<std::string> out;
  for (const auto& item : m.items)
    if (!item.text.empty()) out.push_back(item.text);
  return out;
}

class CellsFrontEnd : public wb_test::FormFrontEnd {
 public:
  using FormFrontEnd::FormFrontEnd;
  korv::StatusCells status_cells(const korv::ConnectionEntry*, const korv::TabRef&) const override {
    korv::StatusCells c;
    c.connection = "tcp 10.0.0.5:502";
    c.first = {{"Poll 1 s", std::string("poll"), {}, {}, false, korv::CellKind::plain},
               {"Unit 1", std::string("unit"), {}, {}, false, korv::CellKind::plain}};
    c.second = {{"12 ms", {}, {}, {}, true, korv::CellKind::good}};
    return c;
  }
};

TEST(StatusBar, NoConnectionsAndThreeFrontEnds) {
  Bench b;
  const korvel::StatusModel m = korvel::status_model(b.app(), true);
  EXPECT_EQ(texts(m), (std::vector<std::string>{"Workspace", "0 of 0 connected", "0 problems",
                                                 "0 connections \xC2\xB7 0 sites \xC2\xB7 3 protocols"}));
  EXPECT_EQ(m.items.front().detail, "plant-floor.korv.yaml");
  // Drawn by the kit's status bar.
  b.h.frame(true);
  EXPECT_NE(vantry::kit_find_text("0 of 0 connected"), nullptr);
  EXPECT_NE(vantry::kit_find_text("Workspace"), nullptr);
}

TEST(StatusBar, ConnectionCellsKeepTheirKeysApart) {
  shell_test::Harness h;
  std::vector<korvel::Candidate> cs;
  auto fe = std::make_unique<CellsFrontEnd>(korv::kind_modbus, "mb", h.journal);
  CellsFrontEnd* mb = fe.get();
  cs.push_back({std::move(fe), false});
  h.create_with(std::move(cs));
  korv::ConnectionEntry linea = shell_test::entry("linea", korv::kind_modbus);
  linea.name = "Line A";
  linea.site = "bench";
  mb->entries = {linea};
  const korv::TabRef tab = korv::TabRef::with_connection("device", "linea");
  mb->titles = {{tab, korv::TabTitle{"Line A", "", false}}};
  korvel::merge_protocol_connections(h.app->registry);
  h.app->open_tab(tab);

  const korvel::StatusModel m = korvel::status_model(*h.app, true);
  EXPECT_EQ(texts(m), (std::vector<std::string>{"Line A", "1 of 1 connected", "Poll 1 s", "Unit 1", "0 problems",
                                                 "12 ms"}));
  EXPECT_EQ(m.items.front().detail, "tcp 10.0.0.5:502");
  std::vector<std::string> keys;
  for (const auto& item : m.items)
    if (item.key && item.key->starts_with("protocol")) keys.push_back(*item.key);
  EXPECT_EQ(keys, (std::vector<std::string>{"protocol2", "protocol3"}));
  ASSERT_EQ(m.actions.size(), m.items.size());
  const auto* poll = std::get_if<korvel::status::ProtocolAction>(&m.actions[2]);
  ASSERT_NE(poll, nullptr);
  EXPECT_EQ(poll->action, "poll");
  EXPECT_TRUE(std::holds_alternative<korvel::status::ConnectionMenu>(m.actions[0]));
}

TEST(StatusBar, SwitcherAndConnectionMenuQueueOneChoice) {
  Bench b;
  korv::ConnectionEntry linea = shell_test::entry("linea", korv::kind_modbus);
  linea.site = "bench";
  b.fes[0]->entries = {linea};
  korvel::merge_protocol_connections(b.app().registry);
  auto centre = [](std::string_view text) {
    const vantry::DrawRecord* r = vantry::kit_find_text(text);
    EXPECT_NE(r, nullptr) << text;
    return r ? shell_test::centre(*r) : ImVec2();
  };

  auto switcher = [&] { korvel::connection_switcher(b.app()); };
  b.h.ui.frame(switcher);
  EXPECT_NE(vantry::kit_find_text("Switch connection"), nullptr);
  EXPECT_NE(vantry::kit_find_text("MB \xC2\xB7 Bench"), nullptr);
  EXPECT_NE(vantry::kit_find_text("Ctrl N"), nullptr);
  b.h.ui.click(centre("Name of linea"), switcher);
  b.h.ui.frame(switcher);
  ASSERT_EQ(b.app().actions.size(), 1u);
  EXPECT_EQ(std::get<korvel::action::OpenConnection>(b.app().actions[0]).connection, "linea");
  b.app().actions.clear();

  auto menu = [&] { korvel::connection_popup_menu(b.app(), "linea", "Line A"); };
  b.h.ui.frame(menu);
  EXPECT_NE(vantry::kit_find_text("Move to site"), nullptr);
  b.h.ui.click(centre("Bench"), menu);  // its own site: nothing
  b.h.ui.frame(menu);
  EXPECT_TRUE(b.app().actions.empty());
  b.h.ui.click(centre("Irrigation farm"), menu);
  b.h.ui.frame(menu);
  ASSERT_EQ(b.app().actions.size(), 1u);
  const auto& move = std::get<korvel::action::MoveConnection>(b.app().actions[0]);
  EXPECT_EQ(move.connection, "linea");
  EXPECT_EQ(move.site, "irr");

  // Only its own site in the project: no "Move to site"; an unknown id: the heading alone.
  b.app().project.project.sites = {{"bench", "Bench"}};
  b.h.ui.frame(menu);
  EXPECT_EQ(vantry::kit_find_text("Move to site"), nullptr);
  b.h.ui.frame([&] { korvel::connection_popup_menu(b.app(), "gone", "Gone"); });
  EXPECT_NE(vantry::kit_find_text("Gone"), nullptr);
  EXPECT_EQ(vantry::kit_find_text("Bench"), nullptr);
}

}  // namespace
