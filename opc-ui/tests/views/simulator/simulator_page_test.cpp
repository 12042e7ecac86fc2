// The simulator page: its state and footer texts, the one banner, the value styles and
// stripes by status, and headless frames whose switches queue SwitchSimFault.
#include <gtest/gtest.h>

#include "views/simulator/simulator_page.hpp"
#include "vantry/headless.hpp"
#include "vantry/record.hpp"

namespace opc::ui::views {
namespace {

TEST(SimulatorPage, StateAndFooterTexts) {
  struct Case {
    std::uint16_t faults;
    bool restarting;
    std::string text;
    vantry::Role colour;
  };
  // The count comes from bits 0 to 6 alone: 0b1000101 sets bits 0, 2 and 6 and gives 3, while
  // 0xFF80 sets bits 7 to 15 and gives none. The last case has a fault on as well, so it shows
  // that a pending restart takes the place of the count.
  const Case cases[] = {
      {0, false, "no faults", vantry::Role::text_faint},
      {0b1000, false, "1 fault on", vantry::Role::warning},
      {0b1000101, false, "3 faults on", vantry::Role::warning},
      {0xFF80, false, "no faults", vantry::Role::text_faint},  // bits above 6 are not faults
      {0b1, true, "restarting the server", vantry::Role::warning},
  };
  for (const Case& c : cases) {
    // A fresh bench for each case, so no fault or pending restart carries over from the one
    // before.
    BenchView bench;
    bench.faults = c.faults;
    bench.restart_pending = c.restarting;
    const SimStateText state = sim_state_text(bench);
    EXPECT_EQ(state.text, c.text);
    EXPECT_EQ(state.colour, c.colour) << c.text;
  }
  // Zero restarts gives a hint about the switches in place of a count; 1 and 2 pin the singular
  // and the plural.
  EXPECT_EQ(sim_footer_text(0), "Values and messages change at once; the rest restart the server");
  EXPECT_EQ(sim_footer_text(1), "The server restarted 1 time for a switch");
  EXPECT_EQ(sim_footer_text(2), "The server restarted 2 times for a switch");
}

// The logins' tooltip names the setting, the file it is read from and how it is changed, says
// when the default is in force and names it then, and never shows a password of the user's.
TEST(SimulatorPage, OperatorLoginTextSaysWhereThePasswordIsSet) {
  // The path only has to appear in the text; the test creates no such file.
  const std::filesystem::path file = "/home/op/.config/korvel/opcua/settings.json";
  const std::string by_default = sim_operator_login_text(file, true);
  const std::string set = sim_operator_login_text(file, false);
  // No path stands for a machine without a configuration folder; the text must still name the
  // setting and the default password in force.
  const std::string nowhere = sim_operator_login_text(std::nullopt, true);
  for (const std::string& text : {by_default, set, nowhere})
    EXPECT_NE(text.find("the operator_password setting"), std::string::npos) << text;
  EXPECT_EQ(by_default,
            "The operator logs in as \"operator\" with the password of the operator_password setting. Korvel reads it "
            "from /home/op/.config/korvel/opcua/settings.json when it starts; the default password, \"lanterns\", is "
            "in force. To change it, close Korvel, set \"operator_password\" in that file to the new password and "
            "start Korvel again.");
  // With the default not in force, neither the word nor the default password may appear. The
  // function is given only a path and a flag, so it has no password of the user's to show.
  EXPECT_EQ(set.find("default"), std::string::npos) << set;
  EXPECT_EQ(set.find("lanterns"), std::string::npos) << set;
  EXPECT_NE(nowhere.find("no configuration folder"), std::string::npos) << nowhere;
  EXPECT_NE(nowhere.find("the default password, \"lanterns\", is in force."), std::string::npos) << nowhere;
}

// One bench goes through the three states in turn: nothing to tell, a restart pending, then a
// message as well.
TEST(SimulatorPage, OnlyOneBannerShowsAndOnlyTheErrorIsTinted) {
  const vantry::Palette theme = vantry::palette_dark();
  BenchView bench;
  EXPECT_FALSE(sim_banner(bench, theme));
  bench.restart_pending = true;
  auto restart = sim_banner(bench, theme);
  ASSERT_TRUE(restart);
  EXPECT_EQ(restart->notice.severity, korv::Severity::info);
  EXPECT_EQ(restart->notice.title, "Restarting the server for a fault switch.");
  EXPECT_EQ(restart->notice.text, "Sessions drop and a client reconnects to the new behaviour.");
  EXPECT_FALSE(restart->tinted);
  // restart_pending is still true here, so this also proves that the error takes precedence over
  // the restart notice.
  bench.message = "address in use";
  auto error = sim_banner(bench, theme);
  ASSERT_TRUE(error);
  EXPECT_EQ(error->notice.severity, korv::Severity::error);
  EXPECT_EQ(error->notice.title, "The server did not come back after a restart.");
  EXPECT_EQ(error->notice.text, "address in use");
  EXPECT_TRUE(error->tinted);
}

TEST(SimulatorPage, ValuesAreStyledByTheirStatusClass) {
  struct Case {
    std::uint32_t status;
    vantry::Role colour;
    bool italic, struck;
    std::optional<vantry::Role> stripe;
  };
  // The top two bits of an OPC UA status code give its class: 0x40000000 is Uncertain and
  // 0x80320000 is Bad. 0xC0000000 has both bits set and must look like Bad, not fall back to the
  // plain style. Good alone has no stripe.
  const Case cases[] = {
      {0, vantry::Role::value2, false, false, std::nullopt},
      {0x40000000u, vantry::Role::warning, true, false, vantry::Role::warning},
      {0x80320000u, vantry::Role::danger, false, true, vantry::Role::danger},
      {0xC0000000u, vantry::Role::danger, false, true, vantry::Role::danger},
  };
  for (const Case& c : cases) {
    const SimValueStyle s = sim_value_style(c.status);
    EXPECT_EQ(s.colour, c.colour);
    EXPECT_EQ(s.italic, c.italic);
    EXPECT_EQ(s.struck, c.struck);
    EXPECT_EQ(sim_stripe(c.status), c.stripe);
  }
}

// The first recorded text that contains the part, or null. The result points into the kit's
// records, so the tests use it before they draw another frame.
const vantry::DrawRecord* text_containing(std::string_view part) {
  for (const vantry::DrawRecord& r : vantry::kit_recorded()) {
    if (r.kind == vantry::DrawKind::text && r.text.find(part) != std::string::npos) return &r;
  }
  return nullptr;
}

TEST(SimulatorPage, FramesShowTheBenchAndSwitchesQueueTheirFault) {
  vantry::HeadlessUi ui{{1400, 900}};
  LiveConnection c;
  c.id = "uasim";
  c.name = "OPC UA simulator";
  c.endpoint_url = "opc.tcp://127.0.0.1:4841";
  c.bench = true;
  BenchView bench;
  // Bit 6 is the only fault on, so the switch of fault 6 starts on and that of fault 3 starts off;
  // the two clicks below depend on this.
  bench.faults = 1u << 6;
  bench.restarts = 1;
  auto rows = std::make_shared<std::vector<BenchRow>>();
  rows->push_back({"Speed", "Intake.P101", "ns=2;s=Intake.P101.Speed", "Double", "rpm", "1480.0", "sine 1450..1510",
                   0, true});
  // A row with an empty second field and unit and a Bad status, beside the complete Good row
  // above.
  rows->push_back({"Turbidity", "", "ns=2;s=F201.Turbidity", "Double", "", "0.42", "random walk", 0x80320000u, false});
  bench.rows = rows;
  std::vector<OpcUiAction> actions;
  const std::string login = sim_operator_login_text(std::filesystem::path("/cfg/opcua/settings.json"), true);
  // Actions pile up over the frames and nothing here carries them out, so the bench keeps its
  // faults whatever is clicked.
  auto body = [&] { simulator_page(c, bench, login, actions); };
  ui.frame(body);
  ui.frame(body);
  EXPECT_TRUE(vantry::kit_find_text("Serving"));
  EXPECT_TRUE(vantry::kit_find_text("opc.tcp://127.0.0.1:4841"));
  EXPECT_TRUE(vantry::kit_find_text("1 fault on"));
  EXPECT_TRUE(vantry::kit_find_text("Faults"));
  EXPECT_TRUE(vantry::kit_find_text("The server restarted 1 time for a switch"));
  EXPECT_TRUE(text_containing("Speed"));
  EXPECT_TRUE(text_containing("Intake.P101"));
  EXPECT_TRUE(text_containing("random walk"));
  // The logins name where the operator's password is set.
  const vantry::DrawRecord* logins = text_containing("Anonymous and operator");
  ASSERT_NE(logins, nullptr);
  ui.move({(logins->min.x + logins->max.x) / 2, (logins->min.y + logins->max.y) / 2});
  // The tooltip may need the pointer to rest first: the clock moves 0.1 s a frame, for at most 60
  // frames or about 6 s, and the loop ends once the text is drawn.
  for (int i = 0; i < 60 && !text_containing("operator_password"); ++i) {
    ui.advance(0.1);
    ui.frame(body);
  }
  EXPECT_TRUE(text_containing("/cfg/opcua/settings.json"));
  // Takes the pointer to the bottom left corner, away from the logins, before the switches are
  // looked up and clicked.
  ui.move({5, 890});
  ui.frame(body);

  const vantry::DrawRecord* lose = vantry::kit_find_text("Lose every 5th PublishResponse");
  ASSERT_NE(lose, nullptr);
  // The click lands 2 units inside the label's left edge at half its height, so the label itself
  // must work the switch.
  ui.click({lose->min.x + 2, (lose->min.y + lose->max.y) / 2}, body);
  const vantry::DrawRecord* reject = vantry::kit_find_text("Reject client certificates");
  ASSERT_NE(reject, nullptr);
  ui.click({reject->min.x + 2, (reject->min.y + reject->max.y) / 2}, body);
  // Exactly one action for each click, however many frames the clicks drew.
  ASSERT_EQ(actions.size(), 2u);
  // Each action asks for the opposite of the bench's state: fault 3 was off and is asked on, fault
  // 6 was on and is asked off.
  EXPECT_EQ(actions[0], sim_fault_action(3, true));
  EXPECT_EQ(actions[1], sim_fault_action(6, false));
  EXPECT_EQ(actions[0], OpcUiAction(action::SetSimFault{3, true}));
  EXPECT_EQ(actions[1], OpcUiAction(action::SetSimFault{6, false}));
  // The switch follows the live model again: nothing changed it, so it reads off.
  actions.clear();
  ui.frame(body);
  EXPECT_TRUE(actions.empty());
}

TEST(SimulatorPage, ASwitchNoteWrapsInsideTheRowsRightMargin) {
  vantry::HeadlessUi ui{{1400, 900}};
  LiveConnection c;
  c.id = "uasim";
  c.endpoint_url = "opc.tcp://127.0.0.1:4841";
  c.bench = true;
  BenchView bench;
  bench.rows = std::make_shared<std::vector<BenchRow>>();
  std::vector<OpcUiAction> actions;
  const std::string login = sim_operator_login_text(std::filesystem::path("/cfg/opcua/settings.json"), true);
  auto body = [&] { simulator_page(c, bench, login, actions); };
  ui.frame(body);
  ui.frame(body);
  // Each row's separator spans the list; the row's text stays 12 pt inside its right end.
  const vantry::DrawRecord* title = vantry::kit_find_text("Revise sampling to 1 s");
  ASSERT_NE(title, nullptr);
  // The right end of the list is the furthest end of the horizontal lines that start at or left of
  // the title; lines that start further right belong elsewhere.
  float list_right = 0;
  for (const vantry::DrawRecord& r : vantry::kit_recorded())
    if (r.kind == vantry::DrawKind::line && r.min.y == r.max.y && r.min.x <= title->min.x && r.max.x > list_right)
      list_right = r.max.x;
  // Fails if no separator was found, as list_right would still be 0.
  ASSERT_GT(list_right, title->max.x);
  bool any = false;
  for (const vantry::DrawRecord& r : vantry::kit_recorded()) {
    if (r.kind != vantry::DrawKind::text || r.min.x < title->min.x) continue;
    // Fragments of the notes under the switches, enough to pick out their text among all that is
    // drawn.
    for (const char* part : {"Every MonitoredItem", "RevisedSamplingInterval", "The client must notice", "Republish"}) {
      if (r.text.find(part) == std::string::npos) continue;
      any = true;
      // Half a unit of tolerance: with the list ending at 1000, text may reach 988.5.
      EXPECT_LE(r.max.x, list_right - 12 + 0.5f) << r.text;
    }
  }
  // Without a match the loop above would check nothing and still pass.
  EXPECT_TRUE(any);
}

}  // namespace
}  // namespace opc::ui::views
