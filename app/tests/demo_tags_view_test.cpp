// The Tags view over the three demo front ends and the built-in project on a fixed clock: the
// tag rows with their stale and warning values, the gateway check's words, banner and the
// inspector of the mismatching pair.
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

}  // namespace
