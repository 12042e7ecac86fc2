// The front end's settings file as the module writes it, the notation keys, the inspector
// width's first frame, a failed save, and the device-tab fixture variables.
#include <gtest/gtest.h>

#include <cmath>
#include <map>

#include "korv_test/temp_dir.hpp"
#include "store/settings.hpp"
#include "store/settings_json.hpp"
#include "module_probe.hpp"

namespace fs = std::filesystem;
using mb::ui::DevicePane;
using mb::ui::ModbusView;
using mb_probe::env_of;
using mb_probe::ModuleProbe;

namespace {

// The lambda holds a reference to the fake, so the fake must outlive the probe that uses it. The
// tests declare the fake first, and it is then destroyed last.
std::function<void(mb::ui::ModuleEnv&)> fake_engine(mb_probe::FakeEngine& fake) {
  return [&fake](mb::ui::ModuleEnv& env) { env.start_engine = fake.starter(); };
}


}  // namespace

TEST(MbSettings, SetNotationTakesThreeKeysAndWritesTheFileExactly) {
  mb_probe::FakeEngine fake;
  ModuleProbe probe(fake_engine(fake));
  probe.frame();
  const auto file = probe.config() / "modbus" / "settings.json";
  // Keys are matched whole and by case: "X" is not "x", and "0 " is not trimmed to "0". A missing
  // file after each key proves that nothing was saved. The first pass also shows that a frame at
  // the default width writes no file.
  for (std::string key : {"X", "2", "xx", "", "0 "}) {
    probe.module->set_notation(key);
    EXPECT_FALSE(fs::exists(file)) << key;
  }
  EXPECT_EQ(probe.module->notation(), mb::AddressNotation::Protocol);
  probe.module->set_notation("x");
  // The text is compared byte for byte: two-space indent, keys in a fixed order, a width that
  // keeps its ".0" and no newline at the end. Polling and the width were not touched here, so they
  // carry their defaults.
  EXPECT_EQ(korv_test::read_file(file), "{\n  \"notation\": \"modicon\",\n  \"polling\": true,\n  \"inspector_width\": 380.0\n}");
  EXPECT_EQ(probe.module->notation(), mb::AddressNotation::Modicon);
  probe.module->set_notation("1");
  EXPECT_NE(korv_test::read_file(file).find("\"one_based\""), std::string::npos);
  probe.module->set_notation("0");
  EXPECT_NE(korv_test::read_file(file).find("\"protocol\""), std::string::npos);
}

TEST(MbSettings, AnOutOfRangeWidthIsClampedOnTheFirstFrameAndSaved) {
  mb_probe::FakeEngine fake;
  // The callback puts the file in place before the module loads its settings, so the check before
  // the first frame already sees 9000.
  ModuleProbe probe(fake_engine(fake), [](const fs::path& dir) {
    korv_test::write_file(dir / "modbus" / "settings.json", R"({"inspector_width": 9000, "polling": false})");
  });
  // Loading keeps the number as it stands in the file. The clamp to 640 belongs to the first
  // frame, which is why the width is checked on both sides of it.
  EXPECT_EQ(probe.module->store().settings.inspector_width, 9000.0f);
  EXPECT_FALSE(probe.module->polling());
  probe.frame();
  EXPECT_EQ(probe.module->store().settings.inspector_width, 640.0f);
  // The clamped width is also written back, and the rewrite keeps the loaded polling value of
  // false and fills in the notation that the file lacked.
  EXPECT_EQ(korv_test::read_file(probe.config() / "modbus" / "settings.json"),
            "{\n  \"notation\": \"protocol\",\n  \"polling\": false,\n  \"inspector_width\": 640.0\n}");
}

TEST(MbSettings, AFailedSaveIsLoggedAndLeavesTheFile) {
  mb_probe::FakeEngine fake;
  ModuleProbe probe(fake_engine(fake), [](const fs::path& dir) {
    korv_test::write_file(dir / "modbus" / "settings.json", R"({"polling": false})");
    // A save goes through this temporary name, so a directory sitting there makes the write fail
    // without touching the real file.
    fs::create_directories(dir / "modbus" / "settings.json.tmp");
  });
  probe.frame();
  (void)mb_probe::log_since_mark();
  // The log was drained just before this call, so what is read next comes from the failed save and
  // not from start-up.
  probe.module->set_notation("x");
  const std::string log = mb_probe::log_since_mark();
  EXPECT_NE(log.find(" WARN store: Modbus settings not saved: "), std::string::npos) << log;
  EXPECT_EQ(korv_test::read_file(probe.config() / "modbus" / "settings.json"), R"({"polling": false})");
  // The change stays in memory although the save failed, so from here the running module and its
  // file disagree.
  EXPECT_EQ(probe.module->store().settings.notation, mb::AddressNotation::Modicon);
}

TEST(MbSettings, WidthsThatAreNotFiniteAreWrittenAsTheDefault) {
  // JSON has no way to write NaN, so the width falls back to 380.0 and the file stays readable.
  EXPECT_EQ(mb::ui::settings_json_text({mb::AddressNotation::OneBased, false, std::nanf("")}),
            "{\n  \"notation\": \"one_based\",\n  \"polling\": false,\n  \"inspector_width\": 380.0\n}");
  // 300.5 and 512.25 are exact in a float, so the text needs no extra digits and the round trip
  // below can compare with plain equality.
  EXPECT_NE(mb::ui::settings_json_text({mb::AddressNotation::Protocol, true, 300.5f}).find("300.5\n}"), std::string::npos);
  auto read = mb::ui::read_settings_json(mb::ui::settings_json_text({mb::AddressNotation::Modicon, false, 512.25f}));
  ASSERT_TRUE(read);
  EXPECT_EQ(*read, (mb::ui::ModbusSettings{mb::AddressNotation::Modicon, false, 512.25f}));
}

TEST(MbSettings, DeviceFixturesAreReadStrictly) {
  struct Case {
    std::map<std::string, std::string> vars;
    mb::ui::DeviceFixtures fixtures;
  };
  // A value that does not parse gives the same result as an unset variable. The selection takes a
  // leading plus but no sign on its own, space or trailing letter, and it ends at
  // 18446744073709551615, the largest 64-bit number; one more is refused, not wrapped. The write
  // count stops at 255, the flag takes "1" but not "true", and pane names are matched by case.
  const std::vector<Case> cases = {
      {{}, {}},
      {{{"MB_UI_DEVICE_SEL", "+12"}}, {DevicePane::Registers, 12, 0, false}},
      {{{"MB_UI_DEVICE_SEL", "-1"}}, {}},
      {{{"MB_UI_DEVICE_SEL", "12a"}}, {}},
      {{{"MB_UI_DEVICE_SEL", ""}}, {}},
      {{{"MB_UI_DEVICE_SEL", "+"}}, {}},
      {{{"MB_UI_DEVICE_SEL", " 12"}}, {}},
      {{{"MB_UI_DEVICE_SEL", "18446744073709551615"}}, {DevicePane::Registers, UINT64_MAX, 0, false}},
      {{{"MB_UI_DEVICE_SEL", "18446744073709551616"}}, {}},
      {{{"MB_UI_DEVICE_WRITE", "256"}}, {}},
      {{{"MB_UI_DEVICE_WRITE", "255"}}, {DevicePane::Registers, std::nullopt, 255, false}},
      {{{"MB_UI_DEVICE_BLOCK_EXTRA", "1"}}, {DevicePane::Registers, std::nullopt, 0, true}},
      {{{"MB_UI_DEVICE_BLOCK_EXTRA", "true"}}, {}},
      {{{"MB_UI_DEVICE_VIEW", "Chart"}}, {}},
      {{{"MB_UI_DEVICE_VIEW", "chart"}}, {DevicePane::Chart, std::nullopt, 0, false}},
      {{{"MB_UI_DEVICE_VIEW", "traffic"}}, {DevicePane::Traffic, std::nullopt, 0, false}},
      {{{"MB_UI_DEVICE_VIEW", "block"}}, {DevicePane::Block, std::nullopt, 0, false}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(mb::ui::read_device_fixtures(env_of(c.vars)), c.fixtures)
        << (c.vars.empty() ? "" : c.vars.begin()->first + "=" + c.vars.begin()->second);
  }
  // a device tab's state takes them when it is made; other views do not read them
  mb_probe::FakeEngine fake;
  ModuleProbe probe([&](mb::ui::ModuleEnv& env) {
    env.start_engine = fake.starter();
    // All four variables are set together, so one state must pick up each of them.
    env.env = env_of({{"MB_UI_DEVICE_VIEW", "block"}, {"MB_UI_DEVICE_SEL", "7"}, {"MB_UI_DEVICE_WRITE", "3"}, {"MB_UI_DEVICE_BLOCK_EXTRA", "1"}});
  });
  auto& device = std::get<mb::ui::DeviceViewState>(probe.module->view_state(std::string("linea"), ModbusView::device(10)));
  EXPECT_EQ(device.pane, DevicePane::Block);
  EXPECT_EQ(device.initial_selection, 7u);
  EXPECT_EQ(device.write_once, 3);
  EXPECT_TRUE(device.block_extra_once);
  EXPECT_EQ(device.unit, 10);
  // The same environment is in force here, yet this state holds its own defaults.
  auto& scan = std::get<mb::ui::ScanViewState>(probe.module->view_state(std::string("linea"), ModbusView::of(ModbusView::Kind::Scan)));
  EXPECT_EQ(scan.form, (std::array<std::string, 4>{"1", "247", "50", "10"}));
  auto& address = std::get<mb::ui::AddressViewState>(probe.module->view_state(std::string("linea"), ModbusView::of(ModbusView::Kind::Address)));
  EXPECT_EQ(address.unit_text, "1");
  EXPECT_EQ(address.address_text, "");
}
