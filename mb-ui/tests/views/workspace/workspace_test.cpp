// The Modbus tab body: which tab keys have a view, deep links applied once per distinct text,
// and a removed connection's traffic tab.
#include <gtest/gtest.h>

#include "views/workspace/tab.hpp"
#include "views/workspace/tab_links.hpp"
#include "views/workspace/views.hpp"
#include "module_probe.hpp"
#include "vantry/record.hpp"

namespace {

using mb::ui::DevicePane;
using mb::ui::DeviceViewState;
using mb::ui::ModbusView;
using mb_probe::ModuleProbe;

// A null connection or item stays absent in the key, which is not the same as an empty text; the
// tests below pass the item both ways.
korv::TabRef tab(std::string view, std::optional<std::string> connection, std::optional<std::string> item = std::nullopt) {
  korv::TabRef t = korv::TabRef::make(std::move(view));
  t.connection = std::move(connection);
  t.item = std::move(item);
  return t;
}

TEST(MbWorkspace, TabKeysOutsideTheTableHaveNoView) {
  EXPECT_EQ(ModbusView::from_tab_key(tab("device", "plc", "+7")), ModbusView::device(7));
  // 256 is one past the largest value of a byte, -1 is negative, and a lone plus sign or an empty
  // text has no digits, so none of them gives a unit.
  for (const std::string item : {"256", "-1", "+", ""}) {
    EXPECT_EQ(ModbusView::from_tab_key(tab("device", "plc", item)), std::nullopt) << item;
  }
  EXPECT_EQ(ModbusView::from_tab_key(tab("device", "plc")), std::nullopt);
  EXPECT_EQ(ModbusView::from_tab_key(tab("map", "plc", "a.mbmap.json")), std::nullopt);
  // A bus tab without a connection is refused, while the map tab above is refused though it names
  // one.
  EXPECT_EQ(ModbusView::from_tab_key(tab("bus", std::nullopt)), std::nullopt);
  EXPECT_EQ(ModbusView::from_tab_key(tab("trafic", "plc")), std::nullopt);
}

TEST(MbWorkspace, DeviceExtras) {
  struct Case {
    std::string extra;
    DevicePane pane;
    std::optional<std::uint16_t> selected;
  };
  const std::vector<Case> cases = {{"reg:12", DevicePane::Registers, 12},   {"reg:+3", DevicePane::Registers, 3},
                                   {"chart", DevicePane::Chart, std::nullopt}, {"traffic", DevicePane::Traffic, std::nullopt},
                                   {"block", DevicePane::Block, std::nullopt}, {"reg:", DevicePane::Chart, std::nullopt},
                                   {"reg:x", DevicePane::Chart, std::nullopt}, {"Reg:12", DevicePane::Chart, std::nullopt},
                                   {"reg:-1", DevicePane::Chart, std::nullopt}};
  for (const auto& c : cases) {
    mb::ui::ViewState state = DeviceViewState{};
    // The pane starts at Chart, so a rejected extra shows as no change: "reg:x" leaves Chart and
    // no selected register, while "reg:+3" moves to Registers and selects 3.
    std::get<DeviceViewState>(state).pane = DevicePane::Chart;
    mb::ui::apply_tab_extra(state, c.extra);
    EXPECT_EQ(std::get<DeviceViewState>(state).pane, c.pane) << c.extra;
    EXPECT_EQ(std::get<DeviceViewState>(state).selected_register, c.selected) << c.extra;
  }
}

TEST(MbWorkspace, ALinkIsAppliedOncePerDistinctText) {
  mb_probe::FakeEngine fake;
  ModuleProbe probe([&](mb::ui::ModuleEnv& env) { env.start_engine = fake.starter(); });
  probe.frame();
  auto& m = *probe.module;
  ASSERT_NE(m.store().find_profile("linea"), nullptr);
  const auto& unit = m.store().find_profile("linea")->devices.at(0).unit;
  korv::TabRef device = ModbusView::device(unit).tab_key(std::string("linea"));
  device.extra = "reg:12";
  // The lambda holds device by reference, so a new device.extra takes effect at the next draw.
  const auto draw = [&] { probe.ui->frame([&] { tab_body(m, device, probe.ctx); }); };
  draw();
  // This reference is read again after later draws, so the module must keep the view state in
  // place between frames.
  auto& state = std::get<DeviceViewState>(m.view_state(std::string("linea"), ModbusView::device(unit)));
  EXPECT_EQ(state.selected_register, 12);
  // Pane and register are moved off what the link chose, as a user would do; a link applied again
  // would bring back Registers and 12.
  state.pane = DevicePane::Chart;
  state.selected_register = 3;
  draw();
  EXPECT_EQ(state.pane, DevicePane::Chart) << "the same link does not pull the tab back";
  EXPECT_EQ(state.selected_register, 3);
  // The prefix is matched by case, so this new text selects nothing, yet it is still recorded as
  // the applied one for this view.
  device.extra = "Reg:12";
  draw();
  EXPECT_EQ(state.selected_register, 3);
  EXPECT_EQ(m.applied_extra().at(mb::ui::ViewKey{std::string("linea"), ModbusView::device(unit)}), "Reg:12");
}

TEST(MbWorkspace, ARemovedConnectionShowsNoConnectionAndQueuesNothing) {
  mb_probe::FakeEngine fake;
  ModuleProbe probe([&](mb::ui::ModuleEnv& env) { env.start_engine = fake.starter(); });
  probe.frame();
  auto& m = *probe.module;
  const korv::TabRef traffic = ModbusView::of(ModbusView::Kind::Traffic).tab_key(std::string("gone"));
  // Commands queued by the first frame are dropped here, so the last check sees just what drawing
  // this tab adds.
  fake.take();
  probe.ui->frame([&] { tab_body(m, traffic, probe.ctx); });
  EXPECT_NE(vantry::kit_find_text("No connection"), nullptr);
  EXPECT_NE(vantry::kit_find_text("This tab's connection was removed."), nullptr);
  EXPECT_TRUE(fake.take().empty());
}

}  // namespace
