// Written projects read back the same, here and in outside readers: PyYAML and yamllint.
#include <gtest/gtest.h>

#include <random>

#include "korv/text/unicode.hpp"
#include "korv_test/process.hpp"
#include "korv_test/temp_dir.hpp"
#include "model_json.hpp"
#include "project/reader.hpp"
#include "project/writer.hpp"

namespace korvel {
namespace {

using korv::ModbusAddress;
using korv::MqttAddress;
using korv::OpcUaAddress;

// Random projects are written, parsed and written again in-process, and each is left in a
// temporary folder as YAML and JSON for one run of a Python script at the end. The demo project
// takes the other route, through the command-line tool, where its text, its JSON and the text made
// from that JSON must agree byte for byte. One random engine feeds every draw in a fixed order, so
// adding or moving a draw changes the projects that follow.
const char* python = "/usr/bin/python3";
const std::string script = KORVEL_SOURCE_DIR "/app/tests/peers/check_projects.py";

// Texts that YAML readers are tempted to type or cut, and characters of several scripts.
class TextMaker {
 public:
  explicit TextMaker(std::uint32_t seed) : rng_(seed) {}

  // Joins up to four parts, and one part in three on average is a run of plain characters. No part
  // is empty, so passing false guarantees a non-empty text, though it may be only spaces or
  // control characters.
  std::string text(bool may_be_empty) {
    // Left unquoted, 10:30 would reach PyYAML's user as 630 and Yes as true. Each piece is
    // complete UTF-8, so joined texts stay valid. "\xC2\xB0" and "C" are separate literals because
    // C is a hex digit and would be taken into the escape.
    static const std::vector<std::string> pieces = {
        ": ", "#", " #", "\"", "'", "\t", "\xEF\xBB\xBF", "Yes", "no", "1.5", "0x1F", "10:30", "1_000",
        "Plant, north", "null", "~", "-", "- ", "[", "]", "{", "}", ",", "&a", "*b", "!t", "|", ">", "%", "@",
        "a:b", " ", "  ", "\\", "\n", "\r", "\x01", "\x7F", "\xC2\x85", "\xE2\x80\xA8", "\xC2\xA0", "\xE3\x80\x80",
        "\xC2\xB0" "C", "K\xC3\xBChl", "\xCE\xB1\xCE\xB2", "\xE6\xB0\xB4", "\xF0\x9F\x98\x80", "e\xCC\x81", "inf",
        "2021-01-01", "3rd floor", "/x", "_y", "$.speed", "?", "=", "1e5", ".5", "+1", "r/min"};
    std::string out;
    const int n = std::uniform_int_distribution<int>(may_be_empty ? 0 : 1, 4)(rng_);
    for (int i = 0; i < n; ++i) {
      if (std::uniform_int_distribution<int>(0, 2)(rng_) == 0) {
        const int len = std::uniform_int_distribution<int>(1, 6)(rng_);
        // The literal has 17 characters, so index 16 is the final space and the terminating null
        // is not reached.
        for (int k = 0; k < len; ++k) out.push_back("abcxyzABQ019.-_/ "[std::uniform_int_distribution<int>(0, 16)(rng_)]);
      } else {
        out += pieces[std::uniform_int_distribution<std::size_t>(0, pieces.size() - 1)(rng_)];
      }
    }
    return out;
  }

  // Both ends are included, and lo must not exceed hi.
  int pick(int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng_); }

  // Covers both zeros, ordinary, tiny and whole values, and powers of two from 2^-60 to 2^80,
  // which are exact as doubles but long in decimal.
  double tolerance() {
    switch (pick(0, 5)) {
      case 0: return 0.0;
      case 1: return -0.0;
      case 2: return std::uniform_real_distribution<double>(0, 10)(rng_);
      case 3: return std::uniform_real_distribution<double>(0, 1e-6)(rng_);
      case 4: return static_cast<double>(pick(0, 1000));
      default: return std::ldexp(1.0, pick(-60, 80));
    }
  }

 private:
  std::mt19937 rng_;
};

Project random_project(TextMaker& m) {
  Project p;
  p.name = m.text(false);
  const int sites = m.pick(0, 4), tags = m.pick(0, 8);
  // The index at the end keeps ids distinct even when two random texts are equal. Braces evaluate
  // from left to right, so the id's text is drawn before the name's.
  for (int i = 0; i < sites; ++i) p.sites.push_back(Site{m.text(false) + "#" + std::to_string(i), m.text(false)});
  for (int i = 0; i < tags; ++i) {
    Tag t;
    t.id = m.text(false) + "@" + std::to_string(i);
    // A label equal to the id is left out of the file, so the reader has to restore it from the
    // id. An empty label is a different case and must survive as empty.
    t.label = m.pick(0, 3) == 0 ? t.id : m.text(true);
    t.connection = m.text(false);
    t.eu = m.pick(0, 1) ? m.text(true) : "";
    switch (m.pick(0, 2)) {
      case 0: t.address.value = ModbusAddress{std::uint8_t(m.pick(0, 255)), std::uint16_t(m.pick(0, 65535))}; break;
      case 1: {
        std::string node = m.text(false);
        if (node.starts_with("ns=")) node = "nsu=" + node;
        t.address.value = OpcUaAddress{node};
        break;
      }
      default: {
        MqttAddress a(m.text(false));
        const int extra = m.pick(0, 2);
        if (extra == 1) a = MqttAddress::sparkplug_metric(a.topic, m.text(true));
        if (extra == 2) a = MqttAddress::json_path(a.topic, m.text(true));
        t.address.value = std::move(a);
      }
    }
    p.tags.push_back(std::move(t));
  }
  // A pair needs a tag to point at; with no tags the index range below would be 0 to -1, which the
  // distribution does not allow. Source and published may be the same tag.
  if (!p.tags.empty()) {
    const int pairs = m.pick(0, 4);
    for (int i = 0; i < pairs; ++i) {
      Pair pr;
      pr.id = m.text(false) + "%" + std::to_string(i);
      pr.label = m.pick(0, 3) == 0 ? pr.id : m.text(true);
      pr.source = p.tags[std::size_t(m.pick(0, int(p.tags.size()) - 1))].id;
      pr.published = p.tags[std::size_t(m.pick(0, int(p.tags.size()) - 1))].id;
      pr.via = m.pick(0, 1) ? m.text(true) : "";
      // Two times in three a tolerance is set; otherwise it stays absent, which must not read back
      // as 0.
      if (m.pick(0, 2)) pr.tolerance = m.tolerance();
      p.pairs.push_back(std::move(pr));
    }
  }
  return p;
}

TEST(ProjectRoundtrip, DemoThroughTheToolAndOutsideReaders) {
  korv_test::TempDir dir;
  const std::string demo = (dir / "d.korv.yaml").string();
  auto d = korv_test::run_capture({KORV_FMT, "demo"});
  ASSERT_TRUE(d.status.exited && d.status.code == 0);
  korv_test::write_file(demo, d.out);
  auto w = korv_test::run_capture({KORV_FMT, "write", demo});
  ASSERT_EQ(w.status.code, 0);
  EXPECT_EQ(w.out, korv_test::read_file(demo));

  // yamllint exits with 0 when it finds only warnings, so errors alone fail this step.
  auto lint = korv_test::run_capture({"yamllint", "-d", "{extends: relaxed, rules: {line-length: disable}}", demo});
  EXPECT_TRUE(lint.status.exited && lint.status.code == 0) << lint.out << lint.err;

  auto py = korv_test::run_capture({python, script, "--demo", demo});
  EXPECT_EQ(py.out, "ok\n") << py.err;

  auto read = korv_test::run_capture({KORV_FMT, "read", demo});
  ASSERT_EQ(read.status.code, 0);
  auto json = nlohmann::json::parse(read.out);
  EXPECT_EQ(json["tags"].size(), 12u);
  korv_test::write_file(dir / "m.json", read.out);
  auto again = korv_test::run_capture({KORV_FMT, "from-json", (dir / "m.json").string()});
  EXPECT_EQ(again.out, korv_test::read_file(demo));

  // A refused file gives exit code 1 and a message with the line number on standard output.
  korv_test::write_file(dir / "bad.korv.yaml", "version: 3\nname: x\n");
  auto bad = korv_test::run_capture({KORV_FMT, "read", (dir / "bad.korv.yaml").string()});
  EXPECT_EQ(bad.status.code, 1);
  EXPECT_EQ(bad.out, "line 1: version 3 was made by a newer Korvel (this one reads version 1)\n");
}

TEST(ProjectRoundtrip, ThousandRandomProjects) {
  korv_test::TempDir dir;
  TextMaker maker(20261019);
  constexpr int count = 1000;
  for (int i = 0; i < count; ++i) {
    const Project p = random_project(maker);
    const std::string text = write_project_text(p);
    auto back = parse_project_text(text);
    ASSERT_TRUE(back) << text << "\n" << back.error().render();
    ASSERT_EQ(*back, p) << text;
    // Comparing the text as well catches a lost sign: -0.0 equals 0.0 in a floating-point
    // comparison, but the two are written differently.
    ASSERT_EQ(write_project_text(*back), text);
    korv_test::write_file(dir / ("p" + std::to_string(i) + ".korv.yaml"), text);
    // The JSON comes from the generated project, not from the one read back, so the outside check
    // does not lean on this reader.
    korv_test::write_file(dir / ("p" + std::to_string(i) + ".json"), korv_fmt::project_to_json(p).dump());
  }
  auto py = korv_test::run_capture({python, script, dir.path().string(), std::to_string(count)}, {},
                                   std::chrono::seconds(120));
  EXPECT_EQ(py.out, "ok 1000\n") << py.err;
}

}  // namespace
}  // namespace korvel
