// The dialog host inside the front end's connection_dialog: a confirmed action runs in the
// frame the dialog closed in, a closed editor hands on the protocol it switched to, and a
// dialog a run on the fixture cannot carry out says so.
#include <gtest/gtest.h>

#include <map>

#include "clicks.hpp"
#include "korv/gui.hpp"
#include "module/opc_module.hpp"
#include "store/editor_form.hpp"
#include "vantry/headless.hpp"
#include "vantry/record.hpp"

namespace opc::ui {
namespace {

struct QuietGui : korv::Gui {
  double predicted_frame_interval() const override { return 1.0 / 60; }
  void repaint_after(std::chrono::nanoseconds, std::source_location) override {}
  void request_repaint() override {}
};

struct FixtureHost {
  std::map<std::string, std::string> env{{"OPC_UI_FIXTURE", "1"}};
  OpcModule module{[this](const char* name) -> std::optional<std::string> {
                     auto it = env.find(name);
                     if (it == env.end()) return std::nullopt;
                     return it->second;
                   },
                   std::nullopt};
  QuietGui gui;
  vantry::HeadlessUi ui;
  std::function<void()> body = [this] { module.connection_dialog(korv::DrawArea{0, 0, 1280, 800}, gui); };

  bool click(std::string_view label) { return testing::click_label(ui, label, body); }
};

TEST(DialogHost, AConfirmedActionRunsInTheFrameTheDialogClosed) {
  FixtureHost h;
  ASSERT_FALSE(h.module.variable_properties());
  h.module.dialog() = ConfirmDialog{"Show properties?", "Only the view changes.", "Show them",
                                    action::ToggleVariableProperties{}};
  ASSERT_TRUE(h.click("Show them"));
  EXPECT_FALSE(h.module.dialog().has_value());
  EXPECT_TRUE(h.module.variable_properties());
  EXPECT_TRUE(h.module.queued_actions().empty());
}

TEST(DialogHost, AClosedEditorHandsOnItsProtocolSwitch) {
  // The editor stays open while nothing is switched; taking MQTT in a new connection's protocol
  // row closes it and hands the workbench the other protocol's form.
  for (const bool take_mqtt : {true, false}) {
    FixtureHost h;
    ConnectionEditor editor;
    *editor.form = new_connection_form("");
    h.module.dialog() = std::move(editor);
    h.ui.frame(h.body);
    ASSERT_TRUE(h.module.dialog().has_value());
    if (take_mqtt) {
      ASSERT_TRUE(h.click("MQTT"));
    }
    h.ui.frame(h.body);
    EXPECT_EQ(h.module.dialog().has_value(), !take_mqtt);
    std::vector<korv::WorkbenchRequest> sink;
    h.module.drain_workbench_requests(sink);
    std::size_t switches = 0;
    for (const auto& r : sink)
      if (const auto* s = std::get_if<korv::request::NewConnectionOf>(&r)) {
        ++switches;
        EXPECT_EQ(s->kind, korv::kind_mqtt);
      }
    EXPECT_EQ(switches, take_mqtt ? 1u : 0u);
  }
}

// The write confirmation the host opens names the node twice: its index form in the text colour
// and, under it, the portable form with the server's namespace URI in the faint colour.
TEST(DialogHost, TheWriteConfirmationNamesTheNodeInBothForms) {
  FixtureHost h;
  h.module.refresh_live_model();
  const LiveConnection* c = nullptr;
  for (const LiveConnection& x : h.module.live_model().connections)
    if (x.namespaces && x.namespaces->size() > 2) c = &x;
  ASSERT_NE(c, nullptr);
  WriteRecord write;
  write.connection = c->id;
  write.connection_name = c->name;
  write.node = NodeId::string(2, "Line1.P101.Setpoint");
  write.display_name = "Setpoint";
  write.value_before = "10";
  write.typed_value = "12";
  write.value = VariantValue::scalar(WireValue::make<WireValue::Double>(12.0));
  h.module.flows().write_call.pending_write = write;
  h.ui.frame(h.body);
  h.ui.frame(h.body);
  const vantry::Palette pal = vantry::kit_theme();
  const vantry::DrawRecord* index = vantry::kit_find_text("ns=2;s=Line1.P101.Setpoint");
  const std::string portable = "nsu=" + (*c->namespaces)[2] + ";s=Line1.P101.Setpoint";
  const vantry::DrawRecord* uri = vantry::kit_find_text(portable);
  ASSERT_TRUE(index && uri) << portable;
  EXPECT_EQ(index->color, pal[vantry::Role::text]);
  EXPECT_EQ(uri->color, pal[vantry::Role::text_faint]);
  EXPECT_GT(uri->min.y, index->max.y - 0.5f);
  EXPECT_FLOAT_EQ(uri->min.x, index->min.x);
}

TEST(DialogHost, TheFixtureSavesNoSite) {
  FixtureHost h;
  h.module.dialog() = SitePrompt::new_site();
  ASSERT_TRUE(h.click("Create site"));
  h.ui.frame(h.body);
  ASSERT_TRUE(h.module.dialog().has_value());
  EXPECT_NE(vantry::kit_find_text("This run shows the fixture: sites are not saved."), nullptr);
}

}  // namespace
}  // namespace opc::ui
