// The pair inspector's block of one end and the import row cell, drawn in a headless frame:
// the texts the kit painted and their colours.
#include <algorithm>

#include <gtest/gtest.h>

#include "frame/transfer/import_row_cell.hpp"
#include "fusion/pair_check_view.hpp"
#include "vantry/headless.hpp"
#include "vantry/kit_fonts.hpp"
#include "vantry/record.hpp"

namespace {

std::vector<vantry::DrawRecord> texts_of(const std::function<void()>& body) {
  vantry::HeadlessUi ui(ImVec2(800, 600));
  vantry::kit_install_fonts();
  ui.frame(body);
  ui.frame(body);
  std::vector<vantry::DrawRecord> out;
  for (const auto& r : vantry::kit_recorded())
    if (r.kind == vantry::DrawKind::text) out.push_back(r);
  return out;
}

TEST(GatewayView, NoValueShowsTwoDashes) {
  korvel::fusion::ResolvedTag end;
  end.connection_name = "Line A";
  end.kind = korv::kind_modbus;
  end.address = "40001";
  const auto texts = texts_of([&] { korvel::fusion::pair_check_view("Source", end, 0); });
  // A parameter row is painted as one text, name and value together; the colours of the
  // two dashes are the model's (gateway_test).
  auto has = [&](const std::string& s) {
    return std::any_of(texts.begin(), texts.end(), [&](const auto& t) { return t.text == s; });
  };
  EXPECT_TRUE(has("Value:\xE2\x80\x94"));
  EXPECT_TRUE(has("Updated:\xE2\x80\x94"));
  EXPECT_TRUE(has("Source"));
  EXPECT_TRUE(has("Connection:Line A"));
  EXPECT_TRUE(has("Modbus"));
  EXPECT_EQ(std::count_if(texts.begin(), texts.end(), [](const auto& t) { return t.text.rfind("Raw:", 0) == 0; }), 0);
}

TEST(GatewayView, ImportRowCellDrawsLabelAndStatus) {
  korvel::ImportRow saved{"Broker", "", {}, {}, true, korv::kind_mqtt};
  korvel::ImportRow broken{"", "", {}, std::string("MQTT is not in this build"), false, korv::no_kind};
  const auto texts = texts_of([&] {
    (void)korvel::import_row_cell_draw(0, saved, false);
    (void)korvel::import_row_cell_draw(1, broken, true);
  });
  const vantry::Palette pal = vantry::kit_theme();
  auto colour_of = [&](const std::string& s) -> std::optional<vantry::Color> {
    for (const auto& t : texts)
      if (t.text == s) return t.color;
    return std::nullopt;
  };
  EXPECT_TRUE(colour_of("MQ \xC2\xB7 Broker"));
  EXPECT_EQ(colour_of("already saved"), pal[vantry::Role::text_faint]);
  EXPECT_TRUE(colour_of("Can't import"));
  EXPECT_EQ(colour_of("can't import"), pal[vantry::Role::danger]);
}

}  // namespace
