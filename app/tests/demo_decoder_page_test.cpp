// The decoder page's model: the seed, the selections, the resolved decode and its texts.
#include <algorithm>
#include <array>
#include <utility>

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <GLFW/glfw3.h>

#include "demo/decode_view.hpp"
#include "demo_support.hpp"
#include "fmt/value_text.hpp"
#include "frame/decoder_page.hpp"
#include "shell_harness.hpp"
#include "vantry/record.hpp"

namespace {

using namespace korvel;

struct Page {
  std::string format = "auto", text;
  std::optional<std::string> sample;
  bool seeded = false;
  DecoderPageState state() { return {format, text, sample, seeded}; }
};

std::vector<std::unique_ptr<korv::FrontEnd>> demos(std::initializer_list<korv::ProtocolKind> kinds) {
  std::vector<std::unique_ptr<korv::FrontEnd>> out;
  for (auto k : kinds) out.push_back(demo_front_end(k, 0));
  return out;
}

// One showing of the page on a fresh cache, as the page runs it.
DecoderPageModel run(const std::vector<std::unique_ptr<korv::FrontEnd>>& fes, Page& page) {
  DecoderPageCache cache;
  decoder_page_build(cache, fes);
  DecoderPageState st = page.state();
  DecoderPageModel& m = cache.model;
  decoder_page_select(m, st);
  if (m.choice < m.choices.size()) page.format = m.choices[m.choice].id;
  decoder_page_refresh(cache, fes, st);
  return m;
}

TEST(DemoDecoderPage, SeedsOnceWithTheFirstSample) {
  const auto fes = demos({korv::kind_modbus, korv::kind_opcua, korv::kind_mqtt});
  Page page;
  DecoderPageModel m = run(fes, page);
  EXPECT_TRUE(page.seeded);
  EXPECT_EQ(page.sample, std::optional<std::string>("mb-rtu-resp"));
  EXPECT_EQ(m.sample, 0u);
  EXPECT_EQ(m.samples.size(), 13u);
  EXPECT_EQ(m.samples[0].label, "Modbus: RTU response, unit 10 cold room");
  EXPECT_EQ(m.caption, "45 bytes \xC2\xB7 detected Modbus RTU");
  ASSERT_TRUE(m.resolved);
  EXPECT_EQ(m.resolved->front_end, 0u);
  EXPECT_EQ(m.resolved->format, "mb-rtu");
  EXPECT_EQ(m.choices.size(), 7u);
  EXPECT_EQ(m.choices[0].label, "Auto-detect");
  // Emptied afterwards: not seeded again.
  page.text.clear();
  page.sample.reset();
  m = run(fes, page);
  EXPECT_TRUE(page.text.empty());
  EXPECT_EQ(m.sample, m.samples.size());  // "pasted"
  EXPECT_FALSE(m.resolved);
  EXPECT_EQ(m.caption, "0 bytes \xC2\xB7 detected nothing");
  EXPECT_EQ(m.empty_text, "Paste hex above.");
  // A text present before the first showing is kept.
  Page kept;
  kept.text = "01 02";
  run(fes, kept);
  EXPECT_EQ(kept.text, "01 02");
  EXPECT_FALSE(kept.sample);
}

TEST(DemoDecoderPage, UnrecognisedBytesNameTheProtocols) {
  struct Case {
    std::initializer_list<korv::ProtocolKind> kinds;
    std::string names;
  } cases[] = {{{korv::kind_modbus, korv::kind_opcua, korv::kind_mqtt}, "Modbus, OPC UA or MQTT"}, {{korv::kind_opcua, korv::kind_mqtt}, "OPC UA or MQTT"}, {{korv::kind_modbus}, "Modbus"},
               {{}, "the protocols of this build"}};
  for (const auto& c : cases) {
    const auto fes = demos(c.kinds);
    Page page;
    page.seeded = true;
    page.text = "1E 83 02 F1 36";
    const DecoderPageModel m = run(fes, page);
    EXPECT_FALSE(m.resolved) << c.names;
    EXPECT_EQ(m.empty_text,
              "None of " + c.names + " recognises these bytes. Pick a mode above to see where they fail.");
  }
}

TEST(DemoDecoderPage, DetectionTakesTheReadingThatHolds) {
  const auto fes = demos({korv::kind_modbus, korv::kind_opcua, korv::kind_mqtt});
  struct Case {
    std::string hex, format, caption;
  } cases[] = {
      // A 3.1.1 PUBLISH whose payload would be a property length past the packet in MQTT 5.
      {"30 0C 00 05 61 2F 62 2F 63 68 65 6C 6C 6F", "mqtt311", "14 bytes \xC2\xB7 detected MQTT 3.1.1"},
      // An MQTT 5 PUBLISH with an empty property block stays MQTT 5.
      {"30 0A 00 03 61 2F 62 00 68 65 6C 6F", "mqtt5", "12 bytes \xC2\xB7 detected MQTT 5"},
  };
  for (const auto& c : cases) {
    Page page;
    page.seeded = true;
    page.text = c.hex;
    const DecoderPageModel m = run(fes, page);
    ASSERT_TRUE(m.resolved) << c.hex;
    EXPECT_EQ(m.resolved->format, c.format) << c.hex;
    EXPECT_EQ(m.caption, c.caption) << c.hex;
  }
  const auto view = decode_view_model("mqtt311", parse_hex_bytes(cases[0].hex));
  EXPECT_FALSE(view.error);
  EXPECT_NE(std::ranges::find(view.rows, DecodeRow{"topic", "a/b/c"}), view.rows.end());
  const auto five = decode_view_model("mqtt5", parse_hex_bytes(cases[0].hex));
  EXPECT_TRUE(five.error);
  EXPECT_NE(std::ranges::find(five.rows, DecodeRow{"properties", "104 bytes, only 4 bytes follow"}), five.rows.end());
}

TEST(DemoDecoderPage, ChosenFormatsAndSeparators) {
  const auto fes = demos({korv::kind_modbus, korv::kind_opcua, korv::kind_mqtt});
  Page page;
  page.seeded = true;
  page.format = "mb-rtu";
  page.text = "0x1E, 0x83:02 F1-36 7";
  DecoderPageModel m = run(fes, page);
  EXPECT_EQ(m.bytes, parse_hex_bytes("1E 83 02 F1 36"));
  EXPECT_EQ(m.caption, "5 bytes");
  // A Modbus reading reports the lone last digit instead of dropping it.
  EXPECT_FALSE(m.resolved);
  EXPECT_EQ(m.empty_text, "11 hex digits: odd, a nibble is missing");
  page.text = "0x1E, 0x83:02 F1-36";
  m = run(fes, page);
  EXPECT_EQ(m.bytes, parse_hex_bytes("1E 83 02 F1 36"));
  ASSERT_TRUE(m.resolved);
  EXPECT_EQ(m.resolved->format, "mb-rtu");
  EXPECT_EQ(m.caption, "5 bytes");
  // A chosen format with no bytes still resolves; one no choice has resolves to nothing and
  // the selection falls back to Auto-detect.
  page.text.clear();
  m = run(fes, page);
  ASSERT_TRUE(m.resolved);
  page.format = "gone";
  DecoderPageState st = page.state();
  DecoderPageCache cache;
  decoder_page_build(cache, fes);
  decoder_page_select(cache.model, st);
  EXPECT_EQ(cache.model.choice, 0u);
  decoder_page_refresh(cache, fes, st);
  EXPECT_FALSE(cache.model.resolved);
}

// Where the page parses its text: a digit without its pair at the end is reported for a
// Modbus reading, chosen or detected, and dropped (as before) for the other protocols.
TEST(DemoDecoderPage, LoneLastDigitIsReportedForModbus) {
  const auto fes = demos({korv::kind_modbus, korv::kind_opcua, korv::kind_mqtt});
  struct Case {
    const char* format;
    const char* text;
    std::optional<std::string> complaint;  // nullopt: decoded
  } cases[] = {
      {"mb-rtu", "0A 03 02 00 64 1D 0", "13 hex digits: odd, a nibble is missing"},
      {"mb-rtu", "0A 03 02 00 64 1D 0  \n", "13 hex digits: odd, a nibble is missing"},  // trailing blanks
      {"mb-tcp", "0x0001 0x0000 0x0006 0x01 0x03 0x00 0x00 0x00 0x0A 1", "25 hex digits: odd, a nibble is missing"},
      {"mb-tcp", "123", "3 hex digits: odd, a nibble is missing"},
      {"mb-rtu", "0A 03 02 00 64 1D", std::nullopt},
      {"mb-rtu", "0A 3 03 02 00 64 1D", std::nullopt},  // a lone digit inside stays dropped
      {"mqtt5", "30 0A 00 03 61 2F 62 00 68 65 6C 6F 7", std::nullopt},
      {"ua", "48 45 4C 46 1", std::nullopt},
  };
  for (const auto& c : cases) {
    Page page;
    page.seeded = true;
    page.format = c.format;
    page.text = c.text;
    const DecoderPageModel m = run(fes, page);
    if (c.complaint) {
      EXPECT_FALSE(m.resolved) << c.text;
      EXPECT_EQ(m.empty_text, *c.complaint) << c.text;
    } else {
      ASSERT_TRUE(m.resolved) << c.format << " " << c.text;
      EXPECT_EQ(m.resolved->format, c.format) << c.text;
    }
  }
  // Detected as Modbus RTU from its bytes, the first sample with a digit added is reported.
  Page page;
  const DecoderPageModel seeded = run(fes, page);
  ASSERT_TRUE(seeded.resolved);
  page.text += " 5";
  const DecoderPageModel m = run(fes, page);
  EXPECT_FALSE(m.resolved);
  EXPECT_EQ(m.empty_text, fmt::format("{} hex digits: odd, a nibble is missing", 2 * seeded.bytes.size() + 1));
}

// Auto-detect that recognises nothing says what it skipped or dropped in the text, in the
// words of a chosen Modbus reading; bytes it reads whole and no protocol takes keep the list of
// protocols.
TEST(DemoDecoderPage, AutoDetectNamesWhatItCouldNotRead) {
  const auto fes = demos({korv::kind_modbus, korv::kind_opcua, korv::kind_mqtt});
  struct Case {
    const char* text;
    std::string empty_text;
  } cases[] = {
      {"0A 03 0", "5 hex digits: odd, a nibble is missing"},
      {"FF FF F", "5 hex digits: odd, a nibble is missing"},
      {"zz FF FF", "Not hex: \u201Cz\u201D at position 1"},
      {"FF FF \u6E29\u5EA6", "Not hex: \u201C\u6E29\u201D at position 7"},
      {"FF FF", "None of Modbus, OPC UA or MQTT recognises these bytes. Pick a mode above to see where they fail."},
  };
  for (const auto& c : cases) {
    Page page;
    page.seeded = true;
    page.text = c.text;
    const DecoderPageModel m = run(fes, page);
    EXPECT_FALSE(m.resolved) << c.text;
    EXPECT_EQ(m.empty_text, c.empty_text) << c.text;
  }
}

TEST(DemoDecoderPage, KeptDecodeIsRedoneOnlyOnChange) {
  const auto fes = demos({korv::kind_modbus, korv::kind_opcua, korv::kind_mqtt});
  Page page;
  DecoderPageCache cache;
  decoder_page_build(cache, fes);
  EXPECT_EQ(cache.segments.size(), 7u);
  EXPECT_EQ(cache.sample_options.size(), 14u);
  EXPECT_EQ(cache.sample_options.back(), "pasted");
  DecoderPageState st = page.state();
  decoder_page_select(cache.model, st);
  EXPECT_TRUE(decoder_page_refresh(cache, fes, st));
  EXPECT_FALSE(decoder_page_refresh(cache, fes, st));
  ASSERT_TRUE(cache.model.resolved);
  EXPECT_EQ(cache.model.resolved->format, "mb-rtu");
  // Each change decodes again, and the result is what a fresh model holds.
  const auto changes = std::to_array<std::pair<std::string, std::string>>(
      {{"auto", "1E 83 02 F1 36"}, {"mb-rtu", "1E 83 02 F1 36"}, {"mb-rtu", ""}, {"auto", ""}});
  for (const auto& [format, text] : changes) {
    page.format = format;
    page.text = text;
    EXPECT_TRUE(decoder_page_refresh(cache, fes, st)) << format << " " << text;
    EXPECT_FALSE(decoder_page_refresh(cache, fes, st)) << format << " " << text;
    Page fresh = page;
    const DecoderPageModel m = run(fes, fresh);
    EXPECT_EQ(cache.model.bytes, m.bytes) << format << " " << text;
    EXPECT_EQ(cache.model.resolved.has_value(), m.resolved.has_value()) << format << " " << text;
    EXPECT_EQ(cache.model.caption, m.caption) << format << " " << text;
    EXPECT_EQ(cache.model.empty_text, m.empty_text) << format << " " << text;
  }
}

// Bytes a front end sends to the decoder replace the text, and the sample select no longer
// names the sample that was loaded before: it shows "pasted".
TEST(DemoDecoderPage, BytesSentToTheDecoderAreNoSample) {
  shell_test::Harness h;
  std::vector<Candidate> cs;
  for (korv::ProtocolKind k : {korv::kind_modbus, korv::kind_opcua, korv::kind_mqtt})
    cs.push_back({demo_front_end(k, h.wall), true});
  h.create_with(std::move(cs));
  App& app = *h.app;
  auto shown = [](std::string_view text) { return vantry::kit_find_text(text) != nullptr; };
  app.queue(action::OpenTab{korv::TabRef::make("decoder")});
  h.frame();
  h.frame(true);
  ASSERT_EQ(app.decoder_sample, std::optional<std::string>("mb-rtu-resp"));
  EXPECT_TRUE(shown("Modbus: RTU response, unit 10 cold room"));
  EXPECT_FALSE(shown("pasted"));

  app.requests.push_back(korv::request::OpenDecoder{"auto", {0x30, 0x02, 0x00, 0x00}});
  h.frame();
  h.frame(true);
  EXPECT_EQ(app.decoder_text, "30 02 00 00");
  EXPECT_FALSE(app.decoder_sample);
  EXPECT_TRUE(shown("pasted"));
  EXPECT_FALSE(shown("Modbus: RTU response, unit 10 cold room"));
}

// The page drawn on an App with the three demo front ends: the first showing loads the first
// sample and the select names it; keys typed into the paste box make the text "pasted", and
// the caption counts the edited text's bytes.
TEST(DemoDecoderPage, TypingIntoTheLoadedSampleMakesItPasted) {
  shell_test::Harness h;
  std::vector<korvel::Candidate> cs;
  for (korv::ProtocolKind k : {korv::kind_modbus, korv::kind_opcua, korv::kind_mqtt})
    cs.push_back({demo_front_end(k, 0), true});
  h.create_with(std::move(cs));
  korvel::App& app = *h.app;
  auto body = [&] {
    app.frame_begin();
    const ImVec2 size = ImGui::GetIO().DisplaySize;
    decoder_page(app, ImRect({0, 0}, size));
  };
  h.ui.frame(body);
  h.ui.frame(body);
  EXPECT_EQ(app.decoder_sample, std::optional<std::string>("mb-rtu-resp"));
  EXPECT_NE(vantry::kit_find_text("Modbus: RTU response, unit 10 cold room"), nullptr);
  EXPECT_NE(vantry::kit_find_text("45 bytes \xC2\xB7 detected Modbus RTU"), nullptr);
  const std::string loaded = app.decoder_text;

  // Into the box, to the end of the text, and a blank and one more byte.
  const auto* caption = vantry::kit_find_text("45 bytes \xC2\xB7 detected Modbus RTU");
  ASSERT_NE(caption, nullptr);
  h.ui.click(ImVec2(200, caption->min.y - 40), body);
  h.ui.key(GLFW_KEY_END, GLFW_MOD_CONTROL);
  h.ui.frame(body);
  for (char c : std::string(" 00")) {
    ImGui::GetIO().AddInputCharacter(static_cast<unsigned>(c));
    h.ui.frame(body);
  }
  h.ui.frame(body);
  h.ui.frame(body);
  EXPECT_EQ(app.decoder_text, loaded + " 00");
  EXPECT_FALSE(app.decoder_sample);
  EXPECT_NE(vantry::kit_find_text("pasted"), nullptr);
  bool counted = false;
  for (const auto& r : vantry::kit_recorded())
    if (r.kind == vantry::DrawKind::text && r.text.starts_with("46 bytes \xC2\xB7 detected ")) counted = true;
  EXPECT_TRUE(counted);
}

}  // namespace
