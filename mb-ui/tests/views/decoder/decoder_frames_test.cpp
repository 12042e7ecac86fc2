// The decoder page's Modbus body drawn in headless frames: how pasted frames are detected and
// what the header band says of them, a wrong RTU CRC included.
#include <fmt/format.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "korv_test/temp_dir.hpp"
#include "mb/frame.hpp"
#include "module/mb_module.hpp"
#include "module_probe.hpp"
#include "vantry/record.hpp"
#include "views/decoder/decoder_view.hpp"
#include "views/decoder/formats.hpp"

namespace {

using Bytes = std::vector<std::uint8_t>;

// Detection takes bytes for RTU only when they end in their CRC, for TCP when the MBAP length
// holds, else for nothing; a frame with a wrong CRC, decoded as RTU, names the CRC it makes and
// the one it carries in the one form the decoder uses.
TEST(MbDecoderFrames, WrongRtuCrcIsNamedAndNotDetected) {
  mb_probe::FakeEngine fake;
  mb_probe::ModuleProbe probe([&](mb::ui::ModuleEnv& env) { env.start_engine = fake.starter(); });
  const Bytes bad = {0x0A, 0x06, 0x00, 0x03, 0xFF, 0x4C, 0x38, 0xB5};
  const Bytes good = {0x0A, 0x06, 0x00, 0x03, 0xFF, 0x4C, 0x38, 0xB4};
  ASSERT_EQ(mb::rtu_frame_with_crc(0x0A, Bytes{0x06, 0x00, 0x03, 0xFF, 0x4C}), good);
  const Bytes multiple = mb::rtu_frame_with_crc(1, Bytes{16, 0, 1, 0, 1, 2, 0, 7});
  Bytes multiple_bad = multiple;
  multiple_bad.back() ^= 0x01;
  const struct Case {
    const char* what;
    Bytes bytes;
    const char* detected;  // the auto mode's format, "" for none
    const char* header;    // the header band's text decoded as RTU
  } cases[] = {
      {"bad CRC", bad, "", "RTU request frame \u00B7 unit 10 \u00B7 FC06 Write single register \u00B7 CRC mismatch: expected 0xB438, got 0xB538"},
      {"good CRC", good, "mb-rtu", "RTU request frame \u00B7 unit 10 \u00B7 FC06 Write single register \u00B7 CRC ok"},
      {"FC16 bad CRC", multiple_bad, "", "RTU request frame \u00B7 unit 1 \u00B7 FC16 Write multiple registers \u00B7 CRC mismatch: "},
      {"exception bad CRC", Bytes{0x1E, 0x83, 0x02, 0x00, 0x00}, "",
       "RTU exception frame \u00B7 unit 30 \u00B7 FC03 \u2192 02 Illegal data address \u00B7 CRC mismatch"},
      {"unit past 247", Bytes{0xF8, 0x06, 0x00, 0x03, 0xFF, 0x4C, 0x38, 0xB5}, "", nullptr},
      {"MBAP-looking, protocol 1", Bytes{0x00, 0x2A, 0x00, 0x01, 0x00, 0x02, 0x01, 0x03}, "", nullptr},
  };
  for (const auto& c : cases) {
    const auto detected = mb::ui::detect_modbus_frame(c.bytes);
    EXPECT_EQ(detected ? detected->format : std::string(), c.detected) << c.what;
    if (!c.header) continue;
    probe.ui->frame([&] { probe.module->decoder_body("mb-rtu", c.bytes, probe.requests); });
    bool found = false;
    for (const auto& r : vantry::kit_recorded()) {
      if (r.text.starts_with(c.header)) found = true;
    }
    EXPECT_TRUE(found) << c.what << ": no header starting " << c.header;
  }
  // An eight-byte frame with protocol id 1 and no matching CRC is none, whatever its
  // transaction id, though ids 1 to 6 give it the shape of an RTU request.
  for (std::uint8_t tid = 1; tid <= 6; ++tid) {
    const Bytes frame{0x00, tid, 0x00, 0x01, 0x00, 0x02, 0x01, 0x03};
    ASSERT_FALSE(mb::rtu_crc_matches(frame));
    EXPECT_FALSE(mb::ui::detect_modbus_frame(frame)) << "transaction id " << int(tid);
  }
  // A read reply with a wrong CRC reads the same form on the map path.
  mb::ui::DecoderState s;
  Bytes reply = mb::rtu_frame_with_crc(1, Bytes{3, 2, 0, 0x0A});
  const std::uint16_t crc = static_cast<std::uint16_t>(reply[5] | (reply[6] << 8));
  reply[6] ^= 0x01;
  mb::DeviceMap map;
  map.registers.emplace_back();
  mb::ui::decode_against_map(s, reply, map, mb::AddressNotation::Protocol);
  EXPECT_TRUE(s.header_text.ends_with(fmt::format("CRC mismatch: expected 0x{:04X}, got 0x{:04X}", crc, crc ^ 0x0100)))
      << s.header_text;
  // The wrong CRC sits on the CRC row of the field list too.
  probe.ui->frame([&] { probe.module->decoder_body("mb-rtu", bad, probe.requests); });
  bool crc_row = false;
  for (const auto& r : vantry::kit_recorded()) {
    if (r.text.find("received 0xB538") != std::string::npos) crc_row = true;
  }
  EXPECT_TRUE(crc_row);
}

// The header band: the severity glyph centred 14 pt into the band's 12-pt inset, the summary
// 25 pt into it, the second text 10 pt after the summary, and a separator line along the
// bottom of the 34-pt strip.
// A map copied into the maps folder while the program runs is offered once the next bytes are
// pasted; the same bytes shown again do not look at the folder.
TEST(MbDecoderFrames, ANewPasteOffersAMapCopiedIntoTheFolder) {
  mb_probe::FakeEngine fake;
  mb_probe::ModuleProbe probe([&](mb::ui::ModuleEnv& env) { env.start_engine = fake.starter(); });
  auto& store = probe.module->store();
  const Bytes first = mb::rtu_frame_with_crc(1, Bytes{3, 0, 0, 0, 2});
  const Bytes second = mb::rtu_frame_with_crc(1, Bytes{3, 0, 4, 0, 2});
  probe.ui->frame([&] { probe.module->decoder_body("mb-rtu", first, probe.requests); });
  korv_test::write_file(store.maps_dir / "late.mbmap.json", "{\"schema\": 1, \"title\": \"Late\", \"registers\": []}");
  probe.ui->frame([&] { probe.module->decoder_body("mb-rtu", first, probe.requests); });
  EXPECT_FALSE(store.maps.contains("late.mbmap.json")) << "not looked for every frame";
  probe.ui->frame([&] { probe.module->decoder_body("mb-rtu", second, probe.requests); });
  EXPECT_TRUE(store.maps.contains("late.mbmap.json"));
}

TEST(MbDecoderFrames, TheHeaderBandPlacesGlyphSummaryAndSecondText) {
  mb_probe::FakeEngine fake;
  mb_probe::ModuleProbe probe([&](mb::ui::ModuleEnv& env) { env.start_engine = fake.starter(); });
  const Bytes request = mb::rtu_frame_with_crc(1, Bytes{3, 0, 0, 0, 2});
  probe.ui->frame([&] { probe.module->decoder_body("mb-rtu", request, probe.requests); });
  const vantry::DrawRecord* summary = nullptr;
  const vantry::DrawRecord* second = nullptr;
  const vantry::DrawRecord* glyph = nullptr;
  for (const auto& r : vantry::kit_recorded()) {
    if (r.kind != vantry::DrawKind::text) continue;
    if (!summary && r.text.starts_with("RTU request frame")) summary = &r;
    if (!second && r.text.starts_with("map ")) second = &r;
    if (!glyph && r.text == vantry::icon_glyph("check").view()) glyph = &r;
  }
  ASSERT_NE(summary, nullptr);
  ASSERT_NE(second, nullptr);
  ASSERT_NE(glyph, nullptr);
  const vantry::Color separator = vantry::palette_dark()[vantry::Role::separator];
  const vantry::DrawRecord* bottom = nullptr;
  for (const auto& r : vantry::kit_recorded()) {
    if (r.kind == vantry::DrawKind::line && r.color == separator && r.min.y > summary->max.y && !bottom) bottom = &r;
  }
  ASSERT_NE(bottom, nullptr);
  const float left = bottom->min.x;
  EXPECT_NEAR(summary->min.x - left, 12 + 25, 1.0f);
  EXPECT_NEAR((glyph->min.x + glyph->max.x) / 2 - left, 12 + 14, 1.5f);
  // The summary's item is its text plus 33 pt (painted 25 pt in), then 10 pt of spacing.
  EXPECT_NEAR(second->min.x - summary->max.x, 8 + 10, 1.0f);
  EXPECT_NEAR(bottom->min.y - (summary->min.y + summary->max.y) / 2, 17, 1.5f) << "a 34-pt strip, the text centred";
}

}  // namespace
