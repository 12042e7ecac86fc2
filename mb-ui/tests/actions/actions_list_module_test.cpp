// The module's answers over a fresh configuration: moving a connection, tab titles with the
// map editor's modified flag, the problems' targets and the notation choice.
#include <gtest/gtest.h>

#include "korv_test/temp_dir.hpp"
#include "module_probe.hpp"
#include "actions/ops.hpp"
#include "store/settings.hpp"

namespace {

using mb::ui::ModbusView;
using mb_probe::ModuleProbe;

// Checks what a module answers over the configuration it starts with, after one frame on a fake
// engine. One test moves a connection to another site and follows the change through the store,
// the row state and connections.json; the other reads tab titles and the notation choice.
TEST(ModbusAnswers, MoveConnection) {
  mb_probe::FakeEngine fake;
  ModuleProbe probe([&](mb::ui::ModuleEnv& env) { env.start_engine = fake.starter(); });
  probe.frame();
  auto& m = *probe.module;
  // Kept so that the refused move can be shown to leave the file's content unchanged.
  const auto before = korv_test::read_file(m.store().modbus_dir / "connections.json");
  EXPECT_EQ(move_connection(m.ops_context(), "nobody", "site-2"), "no saved connection has this id");
  EXPECT_EQ(korv_test::read_file(m.store().modbus_dir / "connections.json"), before);
  // The rows are made current first; without that, finding them stale after the move would prove
  // nothing.
  m.refresh_rows();
  ASSERT_FALSE(m.rows_stale());
  EXPECT_EQ(move_connection(m.ops_context(), "linea", "site-2"), std::nullopt);
  EXPECT_EQ(m.store().find_profile("linea")->site, "site-2");
  EXPECT_TRUE(m.rows_stale());
  EXPECT_NE(korv_test::read_file(m.store().modbus_dir / "connections.json").find("\"site-2\""), std::string::npos);
}

TEST(ModbusAnswers, TabTitlesAndNotation) {
  mb_probe::FakeEngine fake;
  ModuleProbe probe([&](mb::ui::ModuleEnv& env) { env.start_engine = fake.starter(); });
  probe.frame();
  auto& m = *probe.module;
  EXPECT_EQ(mb::ui::modbus_tab_title(m.store(), m.view_states(), korv::TabRef::make("nothing")), std::nullopt);
  const auto traffic = mb::ui::modbus_tab_title(m.store(), m.view_states(), ModbusView::of(ModbusView::Kind::Traffic).tab_key(std::string("linea")));
  ASSERT_TRUE(traffic);
  EXPECT_EQ(traffic->title, "Traffic");
  EXPECT_FALSE(traffic->unsaved);
  if (!m.store().maps.empty()) {
    const std::string file = m.store().maps.begin()->first;
    const ModbusView map = ModbusView::map(file);
    // The title is computed from the same view states, so setting the flag here is enough. The
    // state is fetched with no connection because a map tab belongs to none.
    std::get<mb::ui::MapViewState>(m.view_state(std::nullopt, map)).unsaved = true;
    const auto title = mb::ui::modbus_tab_title(m.store(), m.view_states(), map.tab_key(std::nullopt));
    ASSERT_TRUE(title);
    EXPECT_TRUE(title->unsaved);
  }
  const auto choice = mb::ui::notation_choice_of(m.notation());
  ASSERT_TRUE(choice);
  EXPECT_EQ(choice->title, "Address notation");
  // The choice is named by the same text the notation action ids end in.
  EXPECT_EQ(choice->current, "0");
}

}  // namespace
