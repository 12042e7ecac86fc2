// The connection dialog and the confirmation in headless frames: the section list's keys and
// error dots, Escape and the backdrop, the one automatic port scan and the Rescan notice, the
// footer's test states, the confirmation's one queued operation, the hand-over to MQTT, the port
// list's frame and rows, and each transport's timing hints.
#include <gtest/gtest.h>

#include <GLFW/glfw3.h>

#include <atomic>
#include <string>

#include "korv_test/temp_dir.hpp"
#include "module/mb_module.hpp"
#include "dialogs/new_conn/host.hpp"
#include "dialogs/new_conn/widgets.hpp"
#include "module_probe.hpp"
#include "actions/actions_list.hpp"
#include "vantry/events.hpp"
#include "vantry/headless.hpp"
#include "vantry/kit_fonts.hpp"
#include "vantry/record.hpp"

using namespace mb::ui;
namespace fs = std::filesystem;

namespace {

// A USB adapter as the scan lists it.
ScannedPort usb_port(std::string path, std::optional<std::string> serial = std::nullopt) {
  ScannedPort p;
  p.name = p.path = std::move(path);
  p.label = "FT232R USB UART";
  p.usb_id = "0403:6001";
  p.serial_number = std::move(serial);
  return p;
}

ImVec2 centre(const vantry::DrawRecord& r) { return {(r.min.x + r.max.x) / 2, (r.min.y + r.max.y) / 2}; }

// A dialog drawn alone over a store in a temporary folder; its threads run at once, in line.
struct Rig {
  korv_test::TempDir dir{"mb-frames"};
  ModbusStore store = ModbusStore::load({dir.path() / "modbus", dir.path() / "modbus" / "maps", dir.path() / "rec"});
  std::vector<korv::Site> sites;
  std::vector<EngineConnection> engine;
  std::vector<mb::engine::ModbusEngineCommand> commands;
  std::vector<ModbusOp> operations;
  std::optional<korv::request::Notice> notice;
  std::vector<ModbusUiEvent> events;
  korv::MemorySecrets secrets;
  vantry::HeadlessUi ui{{1280, 800}};
  ModbusDialog dialog = ConnectionDialogState{};
  bool open = true;
  int scans = 0;
  int threads = 0;

  Rig() = default;
  explicit Rig(ImVec2 display) : ui{display} {}

  ConnectionDialogState& state() { return std::get<ConnectionDialogState>(dialog); }

  void draw() {
    if (!open) return;
    ModbusDialogContext ctx{sites, vantry::palette_dark(), store, commands, operations, notice};
    ctx.ui_events = &events;
    ctx.secrets = &secrets;
    ctx.engine_connections = engine;
    ctx.list_ports = [this]() -> std::expected<std::vector<mb::engine::SerialPortInfo>, std::string> {
      ++scans;
      mb::engine::SerialPortInfo p;
      p.name = p.device = "/dev/ttyS0";
      return std::vector{p};
    };
    ctx.start_thread = [this](std::string, std::function<void()> body) -> std::expected<void, std::error_code> {
      ++threads;
      body();
      return {};
    };
    open = mb_connection_dialog(ctx, dialog);
  }
  void frame() {
    ui.raw_frame([&] { draw(); });
  }
  void frames(int n) {
    for (int i = 0; i < n; ++i) frame();
  }
  const vantry::DrawRecord* find(std::string_view text) { return vantry::kit_find_text(text); }
  bool shows(std::string_view part) {
    for (const auto& r : vantry::kit_recorded())
      if (r.kind == vantry::DrawKind::text && r.text.find(part) != std::string::npos) return true;
    return false;
  }
  bool click(std::string_view text) {
    const vantry::DrawRecord* r = find(text);
    if (!r) return false;
    click_at(centre(*r));
    return true;
  }
  void click_at(ImVec2 at) {
    ui.move(at);
    frame();
    ui.press();
    frame();
    ui.release();
    frame();
  }
  void key(int k) {
    ui.key(k);
    frame();
  }
  // The port list's frame: a 1-pt stroke in the separator colour, radius 6, of that height.
  const vantry::DrawRecord* list_frame(float height) {
    const vantry::DrawRecord* found = nullptr;
    for (const auto& r : vantry::kit_recorded())
      if (r.kind == vantry::DrawKind::stroke && r.color == vantry::palette_dark()[vantry::Role::separator] &&
          r.rounding == 6 && r.max.y - r.min.y == height)
        found = &r;
    return found;
  }
  bool danger_dot() {
    for (const auto& r : vantry::kit_recorded())
      if (r.kind == vantry::DrawKind::circle && r.color == vantry::palette_dark()[vantry::Role::danger]) return true;
    return false;
  }
};

}  // namespace

TEST(DialogFrames, SectionKeysWrapAndAMessageShowsItsDot) {
  Rig rig;
  rig.frames(3);
  ASSERT_NE(rig.find("New connection"), nullptr);
  ASSERT_NE(rig.find("General"), nullptr);
  ASSERT_TRUE(rig.click("Advanced"));
  EXPECT_EQ(rig.state().section, FormSection::Advanced);
  rig.key(GLFW_KEY_DOWN);
  rig.frame();
  EXPECT_EQ(rig.state().section, FormSection::General);  // Down on the last row wraps
  rig.key(GLFW_KEY_UP);
  rig.frame();
  EXPECT_EQ(rig.state().section, FormSection::Advanced);
  rig.key(GLFW_KEY_HOME);
  rig.frame();
  EXPECT_EQ(rig.state().section, FormSection::General);
  EXPECT_FALSE(rig.danger_dot());

  // Save with an empty name: the message under Name and a dot on General; nothing saved.
  ASSERT_TRUE(rig.click("Save"));
  rig.frame();
  EXPECT_TRUE(rig.open);
  EXPECT_NE(rig.find("Give the connection a name."), nullptr);
  EXPECT_TRUE(rig.danger_dot());
  EXPECT_TRUE(rig.commands.empty());
}

TEST(DialogFrames, EscapeClosesAndTheBackdropKeepsWhatWasTyped) {
  {
    Rig rig;
    rig.frames(3);
    rig.state().form->name = "typed";
    rig.key(GLFW_KEY_ESCAPE);
    EXPECT_FALSE(rig.open);
    EXPECT_TRUE(rig.commands.empty());
    EXPECT_FALSE(rig.notice);
  }
  {
    Rig rig;
    rig.frames(3);
    // Typed into the Name field, which has the focus.
    for (char c : std::string_view("typed")) {
      ImGui::GetIO().AddInputCharacter(static_cast<unsigned char>(c));
      rig.frame();
    }
    ASSERT_EQ(rig.state().form->name, "typed");
    rig.click_at({4, 4});
    rig.frames(2);
    EXPECT_TRUE(rig.open) << "a click beside the dialog keeps it";
    EXPECT_EQ(rig.state().form->name, "typed");
    EXPECT_TRUE(rig.commands.empty());
  }
  {
    Rig rig;
    rig.frames(3);
    ASSERT_TRUE(rig.click(vantry::icon_glyph("x").view()));
    EXPECT_FALSE(rig.open);
  }
  {
    Rig rig;
    rig.frames(3);
    ASSERT_TRUE(rig.click("Cancel"));
    EXPECT_FALSE(rig.open);
    EXPECT_TRUE(rig.commands.empty());
  }
}

TEST(DialogFrames, OneAutomaticScanPerDialogAndRescanAnnounces) {
  Rig rig;
  rig.frames(2);
  EXPECT_EQ(rig.scans, 0);  // General first: nothing listed yet
  ASSERT_TRUE(rig.click("Serial port"));
  rig.frames(2);
  EXPECT_EQ(rig.scans, 1);
  EXPECT_EQ(rig.state().form->path, "/dev/ttyS0");  // the first listed port is chosen
  EXPECT_FALSE(rig.notice);                          // the automatic scan says nothing
  ASSERT_TRUE(rig.click("General"));
  ASSERT_TRUE(rig.click("Serial port"));
  rig.frames(2);
  EXPECT_EQ(rig.scans, 1);  // leaving and coming back starts no other
  ASSERT_TRUE(rig.click("Rescan"));
  rig.frames(2);
  EXPECT_EQ(rig.scans, 2);
  ASSERT_TRUE(rig.notice);
  EXPECT_EQ(rig.notice->title, "Serial ports rescanned");
  EXPECT_EQ(rig.notice->detail, "1 port found");
}

TEST(DialogFrames, TheFootersTestStates) {
  Rig rig;
  // Set before the first frame: the focused Name field owns its text while it is being edited.
  rig.state().form->name = "Sim";
  rig.state().form->transport = TransportKind::Simulator;
  rig.frames(2);
  ASSERT_TRUE(rig.click("Test connection"));
  rig.frame();
  ASSERT_TRUE(std::holds_alternative<TestOutcome>(rig.state().test));
  EXPECT_EQ(std::get<TestOutcome>(rig.state().test).title, "Serving");
  EXPECT_TRUE(rig.shows("Serving"));
  EXPECT_TRUE(rig.shows("· the simulator runs inside Korvel"));
  EXPECT_EQ(rig.threads, 0);

  // A serial port path that names no device is refused before any test starts; the section
  // moves to the port, whose path field says so. A missing name starts no thread at all.
  rig.state().form->transport = TransportKind::Rtu;
  rig.state().form->path = "/nonexistent/ttyZ9";
  rig.state().section = FormSection::General;
  ASSERT_TRUE(rig.click("Test connection"));
  rig.frames(2);
  EXPECT_TRUE(std::holds_alternative<TestIdle>(rig.state().test)) << "no test started";
  EXPECT_EQ(rig.state().section, FormSection::Transport);
  EXPECT_TRUE(rig.shows("No such device: /nonexistent/ttyZ9"));
  const int started = rig.threads;
  rig.state().form->name = " ";
  ASSERT_TRUE(rig.click("Test connection"));
  EXPECT_EQ(rig.threads, started);
  EXPECT_EQ(rig.state().section, FormSection::General);
  EXPECT_TRUE(std::holds_alternative<TestIdle>(rig.state().test));
}

TEST(DialogFrames, TheConfirmationQueuesOnce) {
  struct Row {
    const char* what;
    int how;  // 0 confirm, 1 Cancel, 2 Close, 3 Escape, 4 backdrop
    std::size_t queued;
  };
  for (const Row& row : {Row{"Delete", 0, 1}, Row{"Cancel", 1, 0}, Row{"Close", 2, 0}, Row{"Escape", 3, 0}, Row{"backdrop", 4, 0}}) {
    SCOPED_TRACE(row.what);
    Rig rig;
    rig.dialog = ConfirmDialog{"Delete connection", "Delete the connection \"Line A\"? …", "Delete",
                               event::DeleteConnection{"linea"}};
    rig.frames(3);
    switch (row.how) {
      case 0: ASSERT_TRUE(rig.click("Delete")); break;
      case 1: ASSERT_TRUE(rig.click("Cancel")); break;
      case 2: ASSERT_TRUE(rig.click(vantry::icon_glyph("x").view())); break;
      case 3: rig.key(GLFW_KEY_ESCAPE); break;
      default: rig.click_at({4, 4}); break;
    }
    rig.frames(2);
    EXPECT_FALSE(rig.open);
    EXPECT_EQ(rig.events.size(), row.queued);
  }
}

TEST(DialogFrames, MqttForANewConnectionHandsOver) {
  mb_probe::ModuleProbe probe;
  probe.frame();
  probe.module->run_action(probe.ctx, "newconn");
  auto draw = [&] {
    probe.module->update(probe.ctx, probe.gui);
    probe.module->connection_dialog();
  };
  for (int i = 0; i < 3; ++i) probe.ui->raw_frame(draw);
  ASSERT_TRUE(probe.module->dialog());
  const vantry::DrawRecord* mqtt = vantry::kit_find_text("MQTT");
  ASSERT_NE(mqtt, nullptr);
  const ImVec2 at = centre(*mqtt);
  probe.ui->move(at);
  probe.ui->raw_frame(draw);
  probe.ui->press();
  probe.ui->raw_frame(draw);
  probe.ui->release();
  probe.ui->raw_frame(draw);
  EXPECT_FALSE(probe.module->dialog());
  probe.requests.clear();
  probe.ui->raw_frame(draw);
  bool handed = false;
  for (const auto& r : probe.requests)
    if (const auto* n = std::get_if<korv::request::NewConnectionOf>(&r)) handed = n->kind == korv::kind_mqtt;
  EXPECT_TRUE(handed);
  EXPECT_EQ(probe.module->store().profiles.size(), 2u);  // only the samples: nothing saved
}

// The chevron over the Site field opens the list of known sites: the project's names, then the
// sites of the engine's connections that no project site names; a pick replaces the text.
TEST(DialogFrames, TheSitePopupOffersProjectAndEngineSites) {
  Rig rig;
  rig.sites = {{"plant-b", "Plant B"}};
  for (const char* site : {"yard-7", "", "plant-b", "yard-7"}) {
    EngineConnection c;
    c.id = std::string("c-") + site;
    c.site = site;
    rig.engine.push_back(c);
  }
  rig.frames(3);
  const std::string chevron(vantry::icon_glyph("chevron-down").view());
  ASSERT_NE(rig.find(chevron), nullptr);
  EXPECT_EQ(rig.find("Sites"), nullptr) << "closed at first";
  ASSERT_TRUE(rig.click(chevron));
  rig.frame();
  ASSERT_NE(rig.find("Sites"), nullptr);
  EXPECT_NE(rig.find("Plant B"), nullptr);
  std::size_t yards = 0, plants = 0;
  for (const auto& r : vantry::kit_recorded()) {
    if (r.kind != vantry::DrawKind::text) continue;
    yards += r.text == "yard-7";
    plants += r.text == "plant-b";
  }
  EXPECT_EQ(yards, 1u) << "an engine site once";
  EXPECT_EQ(plants, 0u) << "a project site's id is listed by its name";
  ASSERT_TRUE(rig.click("yard-7"));
  rig.frame();
  EXPECT_EQ(rig.state().form->site, "yard-7");
  EXPECT_EQ(rig.find("Sites"), nullptr) << "a pick closes the list";
  EXPECT_TRUE(rig.open);

  // A second click on the chevron closes the list again without a change.
  ASSERT_TRUE(rig.click(chevron));
  rig.frame();
  ASSERT_NE(rig.find("Sites"), nullptr);
  ASSERT_TRUE(rig.click(chevron));
  rig.frame();
  EXPECT_EQ(rig.find("Sites"), nullptr);
  EXPECT_EQ(rig.state().form->site, "yard-7");
  EXPECT_TRUE(rig.commands.empty());
}

// A new connection's first device takes the first map by name; a saved connection's block
// only names its units.
TEST(DialogFrames, TheDevicesBlockOfNewAndSavedConnections) {
  Rig rig;
  for (const char* file : {"b-meter.mbmap.json", "a-room.mbmap.json"}) {
    auto map = std::make_shared<mb::DeviceMap>();
    map->title = std::string(file) == "a-room.mbmap.json" ? "Room controller" : "";
    rig.store.maps[file] = MapEntry{map, std::nullopt};
  }
  rig.state().form->transport = TransportKind::Tcp;
  rig.state().section = FormSection::Transport;
  rig.frames(3);
  EXPECT_EQ(rig.state().form->map_file, "a-room.mbmap.json");
  EXPECT_NE(rig.find("Default unit ID"), nullptr);
  EXPECT_NE(rig.find("Room controller"), nullptr) << "the map's title as the name hint";
  EXPECT_TRUE(rig.shows("Goes in the MBAP header."));

  Rig saved;
  mb::engine::ConnectionProfile p;
  p.id = "plc";
  p.transport = mb::engine::TransportProfile::tcp("10.0.0.5", 502);
  for (std::uint8_t u : {3, 1}) {
    mb::engine::DeviceProfile d;
    d.unit = u;
    p.devices.push_back(d);
  }
  saved.state().form->edited = p;
  saved.state().form->transport = TransportKind::Tcp;
  saved.state().section = FormSection::Transport;
  saved.frames(3);
  EXPECT_TRUE(saved.shows("2 units on this connection: "));
  EXPECT_EQ(saved.find("Default unit ID"), nullptr);
  EXPECT_EQ(saved.state().form->map_file, "");
}

TEST(DialogFrames, ATypedSerialPathIsCheckedWhenTestedAndKeptWhenSaved) {
  korv_test::TempDir dev{"mb-frames-dev"};
  const fs::path present = dev.path() / "ttyV0";
  korv_test::write_file(present, "");
  struct Row {
    const char* what;
    std::string typed;
    const char* button;
    bool refused;
  };
  const Row rows[] = {
      {"missing, Test", "/nonexistent/ttyV9", "Test connection", true},
      {"missing, Save", "/nonexistent/ttyV9", "Save", false},  // an adapter not plugged in yet
      {"present, Test", present.string(), "Test connection", false},
      {"present, Save", present.string(), "Save", false},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    Rig rig;
    rig.state().form->name = "Typed port";
    rig.frames(3);
    ASSERT_TRUE(rig.click("Serial port"));
    rig.frames(3);
    const std::size_t saved_before = rig.store.profiles.size();
    // The path goes in through the Device path field under its label, by the keyboard, over
    // the port the scan chose.
    const vantry::DrawRecord* label = rig.find("Device path");
    ASSERT_NE(label, nullptr);
    rig.click_at({label->min.x + 40, label->max.y + 6 + 14});
    rig.ui.key(GLFW_KEY_A, vantry::kModCtrl);
    rig.frame();
    // One character a frame, as a user types.
    for (char c : row.typed) {
      ImGui::GetIO().AddInputCharacter(static_cast<unsigned char>(c));
      rig.frame();
    }
    rig.frames(2);
    rig.key(GLFW_KEY_ENTER);
    EXPECT_EQ(rig.state().form->path, row.typed);
    ASSERT_TRUE(rig.click(row.button));
    rig.frames(2);
    const std::string message = "No such device: " + row.typed;
    EXPECT_EQ(rig.shows(message), row.refused);
    if (row.refused) {
      EXPECT_TRUE(rig.open) << "a refused path keeps the dialog open";
      EXPECT_EQ(rig.store.profiles.size(), saved_before) << "nothing saved";
      EXPECT_EQ(rig.state().section, FormSection::Transport);
    } else if (std::string_view(row.button) == "Save") {
      ASSERT_EQ(rig.store.profiles.size(), saved_before + 1);
      EXPECT_EQ(rig.store.profiles.back().name, "Typed port");
      EXPECT_EQ(rig.store.profiles.back().transport.path, row.typed);
    } else {
      EXPECT_FALSE(std::holds_alternative<TestIdle>(rig.state().test)) << "the test ran";
    }
  }
}

// The protocol row: the label in a cell of at least 84 pt, the chooser 10 pt after that cell,
// 28 pt high, and the band rule 12 pt under it.
TEST(DialogFrames, TheProtocolRowKeepsItsCellAndItsGapToTheRule) {
  Rig rig;
  rig.frames(3);
  const vantry::Palette pal = vantry::palette_dark();
  const vantry::DrawRecord* label = rig.find("Protocol");
  const vantry::DrawRecord* modbus = rig.find("Modbus");
  ASSERT_NE(label, nullptr);
  ASSERT_NE(modbus, nullptr);
  // The chooser's track: the widest fill 28 pt high round the Modbus item.
  const vantry::DrawRecord* track = nullptr;
  for (const auto& r : vantry::kit_recorded()) {
    if (r.kind != vantry::DrawKind::fill || std::abs((r.max.y - r.min.y) - 28) > 0.5f) continue;
    if (r.min.x > modbus->min.x || r.max.x < modbus->max.x || r.min.y > modbus->min.y) continue;
    if (!track || r.max.x - r.min.x > track->max.x - track->min.x) track = &r;
  }
  ASSERT_NE(track, nullptr);
  EXPECT_NEAR(track->min.x, label->min.x + std::max(84.0f, label->max.x - label->min.x) + 10, 0.5f);
  const vantry::DrawRecord* rule = nullptr;
  for (const auto& r : vantry::kit_recorded()) {
    if (r.kind == vantry::DrawKind::line && r.color == pal[vantry::Role::band] && r.min.y > track->max.y && !rule) rule = &r;
  }
  ASSERT_NE(rule, nullptr);
  EXPECT_NEAR(rule->min.y, track->max.y + 12, 0.6f) << "12 pt from the chooser to the rule";
}

// A map file that does not parse is listed marked as not readable and is never the first
// device's default, though it comes first by name.
TEST(DialogFrames, AMapThatDoesNotParseIsMarkedAndNeverTheDefault) {
  Rig rig;
  rig.store.maps["a-broken.mbmap.json"] = MapEntry{nullptr, std::string("type \"int17\" is not a data type")};
  rig.store.maps["b-meter.mbmap.json"] = MapEntry{std::make_shared<mb::DeviceMap>(), std::nullopt};
  rig.state().form->transport = TransportKind::Tcp;
  rig.state().section = FormSection::Transport;
  rig.frames(3);
  EXPECT_EQ(rig.state().form->map_file, "b-meter.mbmap.json");
  ASSERT_TRUE(rig.click("b-meter.mbmap.json"));
  rig.frames(2);
  EXPECT_TRUE(rig.shows("a-broken.mbmap.json (not readable)")) << "the list marks it";
  EXPECT_EQ(rig.find("a-broken.mbmap.json"), nullptr) << "never unmarked";

  Rig none;
  none.store.maps.clear();
  none.store.maps["a-broken.mbmap.json"] = MapEntry{nullptr, std::string("not JSON")};
  none.state().form->transport = TransportKind::Tcp;
  none.state().section = FormSection::Transport;
  none.frames(3);
  EXPECT_EQ(none.state().form->map_file, "") << "no readable map: none";
}

// A port another connection holds: the note says the port cannot be opened by this one meanwhile.
// A saved connection's units each offer their register map again; Save keeps the one picked.
TEST(DialogFrames, ASavedUnitsMapIsChosenAgainAndSaved) {
  Rig rig;
  for (const char* file : {"a-room.mbmap.json", "b-meter.mbmap.json"})
    rig.store.maps[file] = MapEntry{std::make_shared<mb::DeviceMap>(), std::nullopt};
  mb::engine::ConnectionProfile p;
  p.id = "plc";
  p.name = "PLC";
  p.transport = mb::engine::TransportProfile::tcp("10.0.0.5", 502);
  mb::engine::DeviceProfile d;
  d.unit = 3;
  d.name = "Meter";
  d.map_file = "a-room.mbmap.json";
  p.devices.push_back(d);
  ASSERT_TRUE(rig.store.upsert_profile(p));
  rig.dialog = ConnectionDialogState::from_profile(p);
  rig.state().section = FormSection::Transport;
  rig.frames(3);
  ASSERT_NE(rig.find("Unit 3 register map"), nullptr);
  ASSERT_TRUE(rig.click("a-room.mbmap.json"));
  rig.frames(2);
  const vantry::DrawRecord* other = nullptr;
  for (const auto& r : vantry::kit_recorded())
    if (r.kind == vantry::DrawKind::text && r.text == "b-meter.mbmap.json") other = &r;
  ASSERT_NE(other, nullptr) << "the list of the maps folder";
  rig.click_at(centre(*other));
  rig.frames(2);
  EXPECT_EQ(rig.state().form->device_maps, std::vector<std::string>{"b-meter.mbmap.json"});
  ASSERT_TRUE(rig.click("Save"));
  rig.frames(2);
  const auto* saved = rig.store.find_profile("plc");
  ASSERT_NE(saved, nullptr);
  ASSERT_EQ(saved->devices.size(), 1U);
  EXPECT_EQ(saved->devices[0].map_file, "b-meter.mbmap.json");
  EXPECT_EQ(saved->devices[0].name, "Meter");
  bool upserted = false;
  for (const auto& c : rig.commands)
    if (const auto* u = std::get_if<mb::engine::cmd::UpsertConnection>(&c))
      upserted = u->profile.devices.at(0).map_file == "b-meter.mbmap.json";
  EXPECT_TRUE(upserted) << "the engine loads the new map";
}

TEST(DialogFrames, APortHeldByAnotherConnectionSaysItCannotBeOpened) {
  Rig rig;
  rig.engine.push_back(EngineConnection{"a", "Line A", "Bench", "#1E90FF", std::string("/dev/ttyS0"), std::nullopt, std::nullopt});
  rig.state().section = FormSection::Transport;
  rig.frames(4);
  ASSERT_EQ(rig.state().form->path, "/dev/ttyS0") << "the scan's one port is chosen";
  EXPECT_TRUE(rig.shows("cannot open it while Line A holds it"));
  EXPECT_FALSE(rig.shows("never collide"));
}

// A section's heading: 4 pt of space above its row, and 6 pt of the spacing under it taken back.
TEST(DialogFrames, ASectionHeadingStandsFourPointsDownAndTakesSixBack) {
  vantry::HeadlessUi ui{{600, 400}};
  float rows[2][2] = {};  // per form: the cursor before and after
  const char* titles[2] = {"Row alone", "Heading"};
  ui.frame([&] {
    ImGui::PushStyleVar(ImGuiStyleVar_ItemSpacing, {8, 10});
    for (int i = 0; i < 2; ++i) {
      rows[i][0] = ImGui::GetCursorPosY();
      if (i == 0) form::section_heading_row(titles[i]);
      else form::section_heading(titles[i]);
      rows[i][1] = ImGui::GetCursorPosY();
    }
    ImGui::PopStyleVar();
  });
  const auto* alone = vantry::kit_find_text("Row alone");
  const auto* heading = vantry::kit_find_text("Heading");
  ASSERT_NE(alone, nullptr);
  ASSERT_NE(heading, nullptr);
  EXPECT_NEAR((heading->min.y - rows[1][0]) - (alone->min.y - rows[0][0]), 4, 0.01);
  EXPECT_NEAR((rows[1][1] - rows[1][0]) - (rows[0][1] - rows[0][0]), 4 - 6, 0.01);
}

TEST(DialogFrames, TheUnitIdNoteStandsBesideItsHeading) {
  for (TransportKind transport : {TransportKind::Tcp, TransportKind::RtuOverTcp}) {
    SCOPED_TRACE(static_cast<int>(transport));
    Rig rig;
    rig.state().form->transport = transport;
    rig.state().section = FormSection::Transport;
    rig.frames(3);
    const vantry::DrawRecord* heading = rig.find("Unit ID");
    const vantry::DrawRecord* note = rig.find("optional");
    ASSERT_NE(heading, nullptr);
    ASSERT_NE(note, nullptr);
    EXPECT_GE(note->min.x, heading->max.x);
    EXPECT_LE(note->min.x, heading->max.x + 12) << "the note follows its heading";
    EXPECT_NEAR((note->min.y + note->max.y) / 2, (heading->min.y + heading->max.y) / 2, 3);
  }
}

TEST(DialogFrames, ThePortListIsOneFramedListOfRowsWithTheirMarks) {
  Rig rig;
  rig.state().section = FormSection::Transport;
  rig.frames(3);
  const ScannedPort usb =
      usb_port("/dev/serial/by-id/usb-FTDI_FT232R_USB_UART_A10KXYZ0-if00-port0-and-a-very-long-tail-that-does-not-fit");
  ScannedPort uart;
  uart.name = uart.path = "/dev/ttyS4";
  uart.label = "Built-in UART";
  rig.state().ports = {usb, uart};
  rig.state().form->path = uart.name;
  rig.frames(3);
  const vantry::Palette pal = vantry::palette_dark();
  const vantry::DrawRecord* second = rig.find("/dev/ttyS4");
  ASSERT_NE(second, nullptr);
  // The frame round both rows: 1 pt in the separator colour, radius 6, 100 pt high.
  const vantry::DrawRecord* frame = rig.list_frame(100);
  ASSERT_NE(frame, nullptr) << "the list sits in one framed box";
  EXPECT_NEAR(second->min.y, frame->min.y + 50 + 9, 2) << "the second row follows the first without a gap";
  // The second row opens with a band line; the unselected first row has a ring in the border colour.
  bool band_line = false;
  int rings = 0;
  for (const auto& r : vantry::kit_recorded()) {
    if (r.kind == vantry::DrawKind::line && r.color == pal[vantry::Role::band] && std::abs(r.min.y - (frame->min.y + 50.5f)) < 1)
      band_line = true;
    if (r.kind == vantry::DrawKind::stroke && r.color == pal[vantry::Role::border] && r.max.x - r.min.x == 14 &&
        r.min.y < frame->min.y + 50)
      ++rings;
  }
  EXPECT_TRUE(band_line);
  EXPECT_EQ(rings, 1) << "only the unselected row has the ring";
  // A name too long for its row is cut on one line, 20 pt before the row's right edge.
  for (const auto& r : vantry::kit_recorded()) {
    if (r.kind != vantry::DrawKind::text || !r.text.starts_with("/dev/serial/by-id/usb-FTDI")) continue;
    EXPECT_TRUE(r.text.ends_with("\u2026")) << r.text;
    EXPECT_LE(r.max.x, frame->max.x - 1 - 20 + 0.5f);
    EXPECT_LT(r.max.y - r.min.y, 20) << "one line";
  }

  // An empty list after a failed scan: one framed line of 40 pt with the reason, 12 pt in.
  Rig empty;
  empty.state().section = FormSection::Transport;
  empty.frames(3);
  empty.state().ports.clear();
  empty.state().form->path.clear();
  empty.state().port_error = "udev is not running";
  empty.frames(3);
  const vantry::DrawRecord* reason = empty.find("Could not list serial ports: udev is not running");
  ASSERT_NE(reason, nullptr);
  const vantry::DrawRecord* line = empty.list_frame(40);
  ASSERT_NE(line, nullptr);
  EXPECT_NEAR(reason->min.x, line->min.x + 12, 1);
  EXPECT_NEAR((reason->min.y + reason->max.y) / 2, (line->min.y + line->max.y) / 2, 2);
}

TEST(DialogFrames, TheTimingHintsOfEachTransport) {
  struct Row {
    TransportKind transport;
    const char* timeout_hint;
    const char* gap_hint;  // empty: no inter-frame delay
  };
  const Row rows[] = {
      {TransportKind::Rtu, "A silent unit costs this much bus time on every try.", "Older controllers sometimes need a longer gap than t3.5."},
      {TransportKind::Tcp, "Time to wait for the reply on an open socket.", ""},
      {TransportKind::RtuOverTcp, "Includes the network hop and the serial reply behind the converter.",
       "Silence the converter keeps between frames on its RS-485 side."},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(static_cast<int>(row.transport));
    Rig rig;
    rig.state().form->transport = row.transport;
    rig.state().section = FormSection::Transport;
    rig.frames(3);
    // The timing row sits low in the section: the wheel over the body scrolls down to it.
    std::string drawn;
    rig.ui.move({640, 400});
    for (int i = 0; i < 12; ++i) {
      ImGui::GetIO().MouseWheel = -5;
      rig.frame();
      for (const auto& r : vantry::kit_recorded())
        if (r.kind == vantry::DrawKind::text) drawn += r.text + " ";
    }
    // A note may wrap: its rows, read in order, give the whole text.
    auto has = [&](std::string_view text) {
      std::string flat;
      for (char c : drawn) {
        if (c == '\n') c = ' ';
        if (c != ' ' || (!flat.empty() && flat.back() != ' ')) flat += c;
      }
      return flat.find(text) != std::string::npos;
    };
    EXPECT_TRUE(has(row.timeout_hint));
    EXPECT_EQ(has("Inter-frame delay"), *row.gap_hint != 0);
    if (*row.gap_hint) {
      EXPECT_TRUE(has(row.gap_hint));
    }
  }
}

TEST(DialogFrames, ACalloutsCommandIsCopiedFromItsBoxOrItsButton) {
  const std::string command = "echo 1 | sudo tee /sys/bus/usb-serial/devices/ttyUSB0/latency_timer";
  for (const char* target : {"Copy", "box"}) {
    SCOPED_TRACE(target);
    // A narrow window, so the command is wider than its box.
    Rig rig{{640, 800}};
    rig.state().section = FormSection::Transport;
    rig.frames(3);
    ScannedPort ftdi = usb_port("/dev/ttyUSB0", "A10KXYZ0");
    ftdi.latency_ms = 16;
    rig.state().ports = {ftdi};
    rig.state().form->path = ftdi.name;
    // The latency callout stands low in the section: scroll until its command is in view.
    rig.ui.move({320, 400});
    const vantry::DrawRecord* shown = nullptr;
    for (int i = 0; i < 40 && !shown; ++i) {
      ImGui::GetIO().MouseWheel = -2;
      rig.frame();
      for (const auto& r : vantry::kit_recorded())
        if (r.kind == vantry::DrawKind::text && r.text.starts_with("echo 1 | sudo tee") && r.max.y < 700) shown = &r;
    }
    ASSERT_NE(shown, nullptr);
    rig.frames(2);
    shown = nullptr;
    for (const auto& r : vantry::kit_recorded())
      if (r.kind == vantry::DrawKind::text && r.text.starts_with("echo 1 | sudo tee")) shown = &r;
    ASSERT_NE(shown, nullptr);
    EXPECT_TRUE(shown->text.ends_with("\u2026")) << "a command wider than its box is cut on screen: " << shown->text;
    // The box: input fill, 26 pt high, round the command.
    bool box = false;
    for (const auto& r : vantry::kit_recorded())
      if (r.kind == vantry::DrawKind::fill && r.color == vantry::palette_dark()[vantry::Role::input] && r.max.y - r.min.y == 26 &&
          r.min.x <= shown->min.x - 7 && r.max.y >= shown->max.y)
        box = true;
    EXPECT_TRUE(box);
    EXPECT_FALSE(rig.notice);
    if (std::string_view(target) == "Copy") {
      const vantry::DrawRecord* button = nullptr;
      for (const auto& r : vantry::kit_recorded())
        if (r.kind == vantry::DrawKind::text && r.text == "Copy" && std::abs(r.min.y - shown->min.y) < 10) button = &r;
      ASSERT_NE(button, nullptr);
      rig.click_at(centre(*button));
    } else {
      rig.click_at(centre(*shown));
    }
    ASSERT_TRUE(rig.notice);
    EXPECT_EQ(rig.notice->title, "Copied");
    EXPECT_EQ(rig.notice->detail, command) << "the whole command is copied";
    EXPECT_EQ(std::string(ImGui::GetClipboardText() ? ImGui::GetClipboardText() : ""), command);
  }
}

TEST(DialogFrames, ADangerCalloutIsFramedInItsBlendOfTheDangerColour) {
  Rig rig;
  rig.state().section = FormSection::Transport;
  rig.frames(3);
  rig.state().test = TestOutcome{"Permission denied opening /dev/ttyS0", "", false, true};
  rig.frames(2);
  const vantry::Palette pal = vantry::palette_dark();
  const vantry::Color border = vantry::kit_color_mix(pal[vantry::Role::danger], 0.35f, pal[vantry::Role::separator]);
  const vantry::Color fill = vantry::kit_color_mix(pal[vantry::Role::danger], 0.09f, pal[vantry::Role::window]);
  bool framed = false, filled = false;
  for (const auto& r : vantry::kit_recorded()) {
    if (r.kind == vantry::DrawKind::stroke && r.color == border && r.rounding == 6) framed = true;
    if (r.kind == vantry::DrawKind::fill && r.color == fill && r.rounding == 6) filled = true;
  }
  EXPECT_TRUE(framed);
  EXPECT_TRUE(filled);
}

TEST(DialogFrames, AFramingSegmentNamesItsBitsInItsTooltip) {
  Rig rig;
  rig.state().section = FormSection::Transport;
  rig.frames(3);
  rig.ui.move({640, 400});
  const vantry::DrawRecord* segment = nullptr;
  for (int i = 0; i < 20 && !segment; ++i) {
    ImGui::GetIO().MouseWheel = -1;
    rig.frame();
    segment = rig.find("8N2");
  }
  ASSERT_NE(segment, nullptr);
  const ImVec2 at = centre(*segment);
  rig.ui.move(at);
  bool tooltip = false;
  for (int i = 0; i < 30 && !tooltip; ++i) {
    rig.ui.advance(0.1);
    rig.frame();
    tooltip = rig.shows("8 data bits, no parity, 2 stop bits");
  }
  EXPECT_TRUE(tooltip) << "the hovered segment's tooltip";
  EXPECT_TRUE(rig.shows("8 data bits, even parity, 1 stop bit (Modbus default)")) << "the caption keeps the current one";
}

TEST(DialogFrames, ASaveThatCannotWriteShowsTheBannerOverTheSection) {
  Rig rig;
  korv_test::write_file(rig.dir.path() / "plain-file", "x");
  rig.store.modbus_dir = rig.dir.path() / "plain-file" / "modbus";
  rig.state().form->name = "Line 7";
  rig.state().form->transport = TransportKind::Tcp;
  rig.state().form->host = "127.0.0.1";
  rig.state().form->port = "502";
  rig.frames(3);
  ASSERT_TRUE(rig.click("Save"));
  rig.frames(2);
  EXPECT_TRUE(rig.open) << "the dialog stays open";
  ASSERT_TRUE(rig.state().form_error);
  const vantry::DrawRecord* text = nullptr;
  for (const auto& r : vantry::kit_recorded())
    if (r.kind == vantry::DrawKind::text && r.text.starts_with("Could not save the connection: ")) text = &r;
  ASSERT_NE(text, nullptr);
  const vantry::Palette pal = vantry::palette_dark();
  EXPECT_EQ(text->color, pal[vantry::Role::danger]);
  EXPECT_EQ(text->font.size, 12);
  // The box: the danger colour at a tenth, radius 6, the text 22 pt in from its 12-pt margin.
  const vantry::DrawRecord* box = nullptr;
  for (const auto& r : vantry::kit_recorded())
    if (r.kind == vantry::DrawKind::fill && r.color == vantry::kit_color_scale(pal[vantry::Role::danger], 0.1f) &&
        r.rounding == 6 && r.min.y <= text->min.y && r.max.y >= text->max.y)
      box = &r;
  ASSERT_NE(box, nullptr);
  EXPECT_NEAR(text->min.x, box->min.x + 34, 1);
  EXPECT_NEAR(text->min.y, box->min.y + 8, 2);
}

TEST(DialogFrames, ASimulatorKeepsItsKindOnOneLineInPlaceOfTheControl) {
  Rig rig;
  mb::engine::ConnectionProfile p;
  p.id = "mbsim";
  p.name = "Simulator";
  p.transport = mb::engine::TransportProfile::simulator("cold-room.mbmap.json", 1, "127.0.0.1:5020");
  rig.state().form->edited = p;
  rig.state().form->transport = TransportKind::Simulator;
  rig.frames(3);
  EXPECT_EQ(rig.find("Serial RTU"), nullptr) << "no transport control";
  const vantry::DrawRecord* note = rig.find(
      "Simulator: serves RTU on a virtual serial pair and TCP on localhost. Its endpoints are set in the Simulator tab.");
  ASSERT_NE(note, nullptr) << "the note is one line";
  EXPECT_EQ(note->font.size, 12);
  EXPECT_EQ(note->color, vantry::palette_dark()[vantry::Role::text_muted]);
}

TEST(DialogFrames, TabPassesTheSectionRowsThatAreNotCurrent) {
  Rig rig;
  rig.frames(3);
  ASSERT_TRUE(rig.click("General"));
  rig.frames(2);
  const vantry::DrawRecord* general = rig.find("General");
  ASSERT_NE(general, nullptr);
  const float list_right = general->min.x - 34 - 8 + 196;
  // The arrows bring the focus, shown, back to General; Tab from there leaves the list: the
  // next focus is in the body, not on "Serial port".
  rig.key(GLFW_KEY_DOWN);
  rig.frame();
  rig.key(GLFW_KEY_UP);
  rig.frames(2);
  ASSERT_EQ(rig.state().section, FormSection::General);
  rig.key(GLFW_KEY_TAB);
  rig.frames(2);
  const vantry::DrawRecord* focus = nullptr;
  for (const auto& r : vantry::kit_recorded())
    if (r.kind == vantry::DrawKind::focus) focus = &r;
  ASSERT_NE(focus, nullptr) << "Tab shows a focus";
  EXPECT_GE(focus->min.x, list_right) << "the focus left the section list";
  EXPECT_EQ(rig.state().section, FormSection::General);
  // A click on another row still selects it, and the arrows go on from there.
  ASSERT_TRUE(rig.click("Safety"));
  EXPECT_EQ(rig.state().section, FormSection::Safety);
  rig.key(GLFW_KEY_DOWN);
  rig.frame();
  EXPECT_EQ(rig.state().section, FormSection::Advanced);
}
