// The dialogs' shared rows: optional numbers, identity texts, check colours, status icons
// and headless frames of the broker line and check list.
#include <gtest/gtest.h>

#include "dialogs/rows.hpp"
#include "vantry/headless.hpp"
#include "vantry/hex_view.hpp"
#include "vantry/theme.hpp"
#include "vantry/kit_fonts.hpp"
#include "vantry/record.hpp"
#include "vantry/severity.hpp"

namespace mqtt::ui {
namespace {

// Tests the small building blocks that the dialogs share. The text and colour helpers are plain
// functions and are compared directly. The drawing helpers run inside headless frames, after which
// the recorded draw calls are searched for text and positions. Palette and profile are handed in
// by the caller, so no module or engine is needed.
TEST(DialogRows, OptionalNumbersAndIdentities) {
  // Zero is a real value and shows as "0", while an unset number shows as empty text, so a user
  // can tell the two apart.
  EXPECT_EQ(optional_number_text(0u), "0");
  EXPECT_EQ(optional_number_text(4'294'967'295u), "4294967295");
  EXPECT_EQ(optional_number_text(std::nullopt), "");
  EXPECT_EQ(identity_text(Anonymous{}), "Anonymous");
  EXPECT_EQ(identity_text(Username{"operator"}), "User operator");
  // The certificate and key paths are left out of the text.
  EXPECT_EQ(identity_text(Certificate{"c.pem", "k.pem"}), "Client certificate");
}

TEST(DialogRows, ColoursAndIconsByKind) {
  const vantry::Palette pal = vantry::palette_dark();
  EXPECT_EQ(check_colour(CheckKind::alert, pal), pal[vantry::Role::danger]);
  EXPECT_EQ(check_colour(CheckKind::good, pal), pal[vantry::Role::success]);
  EXPECT_EQ(check_colour(CheckKind::neutral, pal), pal[vantry::Role::text_faint]) << "neutral is faint, not success";
  EXPECT_EQ(vantry::severity_glyph(korv::Severity::info).view(), vantry::icon_glyph("info").view());
  EXPECT_EQ(vantry::severity_glyph(korv::Severity::warning).view(), vantry::icon_glyph("alert-triangle").view());
  EXPECT_EQ(vantry::severity_glyph(korv::Severity::error).view(), vantry::icon_glyph("circle-x").view());
}

TEST(DialogRows, BrokerLineAndCheckList) {
  vantry::HeadlessUi ui{{1280, 800}};
  MqttProfile p;
  p.name = "Line A";
  p.url = "mqtts://broker.local:8883";
  // A colour that cannot be parsed must not keep the line from being drawn.
  p.color = "not a colour";
  p.identity = Username{"op"};
  const std::vector<CheckItem> items{{"first", std::string(vantry::icon_glyph("check-circle-2").view()), CheckKind::good},
                                     {"second", std::string(vantry::icon_glyph("info").view()), CheckKind::neutral}};
  const vantry::Palette pal = vantry::palette_dark();
  ui.frame([&] {
    broker_line(p, pal);
    check_list(items, pal);
    // Severity and colour are given separately: an info line is drawn here in the warning colour.
    status_line(StatusLine{korv::Severity::info, pal[vantry::Role::warning], std::nullopt, "no lead"}, pal);
  });
  for (const char* text : {"Broker", "first", "second", "no lead"}) EXPECT_TRUE(vantry::kit_find_text(text)) << text;
  bool line = false;
  // All three parts must lie in one text record, joined by middle dots. Parts drawn as separate
  // texts would not match.
  for (const auto& r : vantry::kit_recorded())
    if (r.kind == vantry::DrawKind::text && r.text.find("Line A \u00b7 mqtts://broker.local:8883 \u00b7 User op") != std::string::npos)
      line = true;
  EXPECT_TRUE(line) << "name, URL and identity in one wrapped text";
  const vantry::DrawRecord* second = vantry::kit_find_text("second");
  const vantry::DrawRecord* first = vantry::kit_find_text("first");
  ASSERT_TRUE(first && second);
  // Screen y grows downwards, so the later item has the larger value.
  EXPECT_GT(second->min.y, first->min.y) << "one row per item, in order";
}

TEST(DialogRows, ThePacketBytesStandOneRowApartInsideTheirPanel) {
  vantry::HeadlessUi ui({1000, 700});
  // 40 bytes split into 16, 16 and 8, so the last row is a short one. With every byte equal, each
  // row's hex text begins with the same "5A 5A" that the search below looks for.
  const std::vector<std::uint8_t> bytes(40, 0x5A);  // three rows of sixteen
  mqtt::MqttPacketField field;
  field.name = "Payload";
  field.start = 0;
  field.end = bytes.size();
  field.role = mqtt::FieldRole::Payload;
  const mqtt::Fields fields{field};
  for (int i = 0; i < 3; ++i)
    ui.frame([&] {
      // A dialog's item spacing.
      ImGui::PushStyleVar(ImGuiStyleVar_ItemSpacing, {8, 11});
      packet_bytes_panel("bytes", bytes, fields, vantry::kit_theme()[vantry::Role::separator], {});
      ImGui::PopStyleVar();
    });
  // Three frames were drawn but only three rows are expected, because the records cover the last
  // frame alone.
  std::vector<float> tops;
  for (const auto& r : vantry::kit_recorded())
    if (r.kind == vantry::DrawKind::text && r.text.starts_with("5A 5A")) tops.push_back(r.min.y);
  ASSERT_EQ(tops.size(), 3u) << "every row is drawn";
  // The pushed vertical spacing of 11 must not come between the rows. If it did, they would stand
  // a row height plus 11 apart, and the last row would slide out of the panel.
  EXPECT_FLOAT_EQ(tops[1] - tops[0], vantry::kHexRowHeight);
  EXPECT_FLOAT_EQ(tops[2] - tops[1], vantry::kHexRowHeight) << "the third row is not pushed out of the panel";
}

}  // namespace
}  // namespace mqtt::ui
