// The Tags view over the three demo front ends and the built-in project on a fixed clock: the
// tag rows with their stale and warning values, the gateway check's words, banner and the
// inspector of the mismatching pair.
#include <GLFW/glfw3.h>
#include <gtest/gtest.h>

#include "demo/demo_front_end.hpp"
#include "fusion/tags_view.hpp"
#include "shell_harness.hpp"
#include "vantry/kit_fonts.hpp"
#include "vantry/record.hpp"

namespace {

struct DemoView {
  shell_test::Harness h;
  DemoView() {
    std::vector<korvel::Candidate> cs;
    for (korv::ProtocolKind k : {korv::kind_modbus, korv::kind_opcua, korv::kind_mqtt})
      cs.push_back({korvel::demo_front_end(k, h.wall), true});
    h.create_with(std::move(cs));
  }
  korvel::App& app() { return *h.app; }
  void frame() {
    h.ui.frame([&] {
      app().frame_begin();
      const ImVec2 size = ImGui::GetIO().DisplaySize;
      korvel::tags_view(app(), ImRect({0, 0}, size));
    });
  }
  int count(std::string_view text) const {
    int n = 0;
    for (const auto& r : vantry::kit_recorded())
      if (r.kind == vantry::DrawKind::text && r.text == text) ++n;
    return n;
  }
  bool shown(std::string_view part) const {
    for (const auto& r : vantry::kit_recorded())
      if (r.kind == vantry::DrawKind::text && r.text.find(part) != std::string::npos) return true;
    return false;
  }
  // The texts on the row of the text `text`.
  std::vector<std::string> row_of(std::string_view text) const {
    const vantry::DrawRecord* at = vantry::kit_find_text(text);
    std::vector<std::string> out;
    if (at == nullptr) return out;
    for (const auto& r : vantry::kit_recorded())
      if (r.kind == vantry::DrawKind::text && r.min.y < at->max.y && r.max.y > at->min.y) out.push_back(r.text);
    return out;
  }
};

bool has(const std::vector<std::string>& texts, std::string_view t) {
  return std::find(texts.begin(), texts.end(), t) != texts.end();
}

TEST(DemoTagsView, TagsAndGatewayCheck) {
  DemoView v;
  v.frame();
  v.frame();
  EXPECT_TRUE(v.shown("12tags across 3 protocols \xC2\xB7")) << "the header: the count, then the protocols";
  EXPECT_TRUE(v.shown("plant-floor.korv.yaml"));
  const auto ante = v.row_of("antechamber.temp@broker");
  ASSERT_FALSE(ante.empty());
  bool italic = false;
  const vantry::DrawRecord* label = vantry::kit_find_text("antechamber.temp@broker");
  for (const auto& r : vantry::kit_recorded())
    if (r.kind == vantry::DrawKind::text && r.min.y < label->max.y && r.max.y > label->min.y &&
        r.font == vantry::monospace_italic(12.5f))
      italic = true;
  EXPECT_TRUE(italic) << "the stale value";
  EXPECT_TRUE(has(v.row_of("cold_room_3.temp"), std::string(vantry::icon_glyph("alert-triangle").view())));

  v.app().tags_mode = korvel::TagsViewMode::pairs;
  v.frame();
  v.frame();
  EXPECT_TRUE(has(v.row_of("Cold room 2 energy"), "mismatch"));
  EXPECT_TRUE(has(v.row_of("Antechamber temperature"), "stale"));
  EXPECT_TRUE(v.shown("1 of 5 pairs disagree."));
  EXPECT_TRUE(v.shown("CDAB"));
  EXPECT_TRUE(v.shown("1 published tag has not been updated: DDEATH"));
  EXPECT_TRUE(v.shown("= published"));
  EXPECT_TRUE(v.shown("(word order CDAB \xE2\x86\x92 ABCD)"));
}

// Tab until the focus ring stands on a row that shows one of `labels`; that label.
std::optional<std::string> tab_to_row(DemoView& v, const std::vector<std::string>& labels) {
  for (int i = 0; i < 60; ++i) {
    v.h.ui.key(GLFW_KEY_TAB);
    v.frame();
    v.frame();
    for (const auto& ring : vantry::kit_recorded()) {
      if (ring.kind != vantry::DrawKind::focus) continue;
      for (const auto& r : vantry::kit_recorded())
        if (r.kind == vantry::DrawKind::text && r.min.y >= ring.min.y && r.max.y <= ring.max.y &&
            r.min.x >= ring.min.x && r.max.x <= ring.max.x &&
            std::find(labels.begin(), labels.end(), r.text) != labels.end())
          return r.text;
    }
  }
  return std::nullopt;
}

// A tags row and a pairs row reached with Tab are selected by Space and by Enter, as by a
// click: the selected tag or pair follows, and the inspector shows the chosen pair.
TEST(DemoTagsView, KeyboardActivationSelectsARow) {
  for (int key : {GLFW_KEY_SPACE, GLFW_KEY_ENTER}) {
    DemoView v;
    v.frame();
    v.frame();
    std::vector<std::string> labels;
    for (const auto& t : v.app().project.project.tags) labels.push_back(t.label);
    const auto tag_label = tab_to_row(v, labels);
    ASSERT_TRUE(tag_label) << key << ": Tab never reached a tags row";
    ASSERT_FALSE(v.app().tags_selected) << key;
    v.h.ui.key(key);
    v.frame();
    v.frame();
    ASSERT_TRUE(v.app().tags_selected) << key;
    const korv::Tag* tag = korv::find_tag_by_id(v.app().project.project.tags, *v.app().tags_selected);
    ASSERT_NE(tag, nullptr) << key;
    EXPECT_EQ(tag->label, *tag_label) << key;
    EXPECT_TRUE(v.app().actions.empty()) << key;

    v.app().tags_mode = korvel::TagsViewMode::pairs;
    v.frame();
    v.frame();
    // The first pair that does not disagree, so the inspector moves off the mismatching one.
    const auto pair_label = tab_to_row(v, {"Cold room 1 temperature", "Cold room 3 temperature", "Pump P-101 speed"});
    ASSERT_TRUE(pair_label) << key << ": Tab never reached a pairs row";
    v.h.ui.key(key);
    v.frame();
    v.frame();
    ASSERT_TRUE(v.app().tags_selected_pair) << key;
    const auto it = std::find_if(v.app().project.project.pairs.begin(), v.app().project.project.pairs.end(),
                                 [&](const auto& p) { return p.id == *v.app().tags_selected_pair; });
    ASSERT_NE(it, v.app().project.project.pairs.end()) << key;
    EXPECT_EQ(it->label, *pair_label) << key;
    EXPECT_EQ(v.count(*pair_label), 2) << key << ": the row and the inspector's title";
  }
}

}  // namespace

