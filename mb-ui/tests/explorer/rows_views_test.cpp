// The connection rows and problems over synthetic engine states, and the views' tab keys,
// states, titles and breadcrumbs.
#include <gtest/gtest.h>

#include <cmath>

#include "korv_test/shell_context.hpp"
#include "korv_test/temp_dir.hpp"
#include "store/profile_json.hpp"
#include "mb/map_file_name.hpp"
#include "explorer/rows.hpp"
#include "problems/problems.hpp"
#include "views/views.hpp"
#include "module_probe.hpp"

namespace fs = std::filesystem;
using mb::engine::ConnectionProfile;
using mb::engine::ConnectionState;
using mb::engine::ConnectionStatus;
using mb::engine::FailureKind;
using mb::engine::SharedModel;
using mb::engine::TransportProfile;
using mb::ui::DeviceRowStatus;
using mb::ui::ModbusView;
using mb_probe::ModuleProbe;

namespace {

// Host, port and line settings are filled in for each transport kind, so one helper serves serial,
// TCP and simulator cases alike. The settings 8, Even, 1 are what the tests later expect to read
// as "8E1", and 19200 is the rate they expect.
ConnectionProfile profile_of(std::string id, TransportProfile::Kind kind, std::string path = {}) {
  ConnectionProfile p;
  p.id = std::move(id);
  p.name = "Name";
  p.transport.kind = kind;
  p.transport.path = std::move(path);
  p.transport.host = "10.0.0.1";
  p.transport.port = 502;
  p.transport.line = mb::engine::LineSettings{19200, 8, mb::engine::Parity::Even, 1};
  // The one device is unit 1 with map file "m.json". A test that supplies a maps index must use
  // that same name as its key, or the row finds no map.
  p.devices.push_back(mb::engine::DeviceProfile{1, "Meter", "m.json", std::nullopt, true});
  return p;
}

// Builds one device entry per profile device, in profile order, so devices[0] is the Meter of
// profile_of. The entries carry no map or readings until give_map adds them, and their status
// stays at its default.
ConnectionState state_of(const ConnectionProfile& p, ConnectionStatus::Kind kind) {
  ConnectionState s;
  s.profile = p;
  s.status.kind = kind;
  for (const auto& d : p.devices) {
    mb::engine::DeviceEntry e;
    e.name = d.name;
    e.map_file = d.map_file;
    e.unit = d.unit;
    e.enabled = d.enabled;
    s.devices.push_back(e);
  }
  return s;
}

// The time is in microseconds on the same clock as the now that the tests pass to build_problems,
// which turns the difference into the age of the failure.
ConnectionState failed(const ConnectionProfile& p, FailureKind kind, std::string text, std::uint64_t at,
                       std::optional<std::string> hint = {}) {
  auto s = state_of(p, ConnectionStatus::Kind::Failed);
  s.status.failure = kind;
  s.status.message = std::move(text);
  s.status.at_us = at;
  s.status.hint = std::move(hint);
  return s;
}

// A device with a map of the given registers and one reading per register.
void give_map(ConnectionState& s, std::vector<mb::MapRegister> regs, std::vector<std::vector<std::uint16_t>> words) {
  // Needs a state that already has a device, since it writes to devices[0] without looking.
  // Registers and readings pair up by position: words[i] becomes the reading of regs[i]. An empty
  // words list leaves a map that has not been read yet.
  auto map = std::make_shared<mb::DeviceMap>();
  map->registers = std::move(regs);
  auto& d = s.devices[0];
  d.map = map;
  d.readings.clear();
  for (const auto& w : words) {
    mb::engine::Reading r;
    // Each reading holds its raw 16-bit words, one for a U16 and two for an F32. The count must be
    // set along with them, as it tells how many of the words belong to the reading. The list must
    // fit in the reading's own words, which are filled by index and not grown.
    for (std::size_t i = 0; i < w.size(); ++i) r.words[i] = w[i];
    r.count = static_cast<std::uint8_t>(w.size());
    d.readings.push_back(r);
  }
}

mb::MapRegister reg(std::string name, mb::DataTypeKind type = mb::DataTypeKind::U16) {
  mb::MapRegister r;
  r.name = std::move(name);
  r.type = mb::DataType::of(type);
  return r;
}

// A resolver that fails for every path, so row tests do not depend on which device files the
// machine running them has.
mb::ui::PathResolver no_paths() {
  return [](const std::string&) -> std::optional<std::string> { return std::nullopt; };
}

// The label cache is new on each call, so no port label carries over from one check to the next.
// No maps index is passed, so map data can come from the engine's state alone.
std::vector<mb::ui::SidebarNode> rows_of(const std::vector<ConnectionProfile>& profiles, const SharedModel& m) {
  std::map<std::string, std::string> labels;
  return mb::ui::build_rows(profiles, m, labels, no_paths());
}

}  // namespace

// A device's row offers the block write as its page does: a map with a writable register in a
// group on a writable connection that is not the simulator, from the engine's map while it
// runs the connection, else from the maps folder's.
TEST(MbRowsViews, TheBlockWriteIsOfferedAsTheDevicePageOffersIt) {
  mb::MapRegister plain = reg("setpoint");
  plain.writable = true;
  // Copied after writable is set, so the grouped register is writable too and differs from the
  // plain one in its name and group.
  mb::MapRegister grouped = plain;
  grouped.name = "clock_day";
  grouped.extras.edit().group = "clock";
  struct Case {
    const char* what;
    std::vector<mb::MapRegister> registers;
    TransportProfile::Kind transport;
    bool read_only;
    bool offered;
  };
  // The first case meets every condition, with one grouped register beside a plain one. Each of
  // the others breaks a single condition: no group, then a read-only connection, then the
  // simulator. A failure therefore points at the condition that was lost.
  const Case cases[] = {
      {"a writable group", {plain, grouped}, TransportProfile::Kind::Tcp, false, true},
      {"no group", {plain}, TransportProfile::Kind::Tcp, false, false},
      {"a read-only connection", {grouped}, TransportProfile::Kind::Tcp, true, false},
      {"the simulator", {grouped}, TransportProfile::Kind::Simulator, false, false},
  };
  for (const auto& c : cases) {
    auto p = profile_of("plc", c.transport);
    p.read_only = c.read_only;
    SharedModel m;
    m.connections.push_back(state_of(p, ConnectionStatus::Kind::Connected));
    // The map comes without readings, so the offer has to follow from the register definitions and
    // not from values read.
    give_map(m.connections[0], c.registers, {});
    EXPECT_EQ(rows_of({p}, m).at(0).devices.at(0).block_write, c.offered) << c.what << ", engine's map";

    mb::ui::MapsIndex maps;
    auto map = std::make_shared<mb::DeviceMap>();
    map->registers = c.registers;
    maps["m.json"] = mb::ui::MapEntry{map, std::nullopt};
    std::map<std::string, std::string> labels;
    // The empty model means the engine does not know the connection, which forces the row to fall
    // back to the index. The outcome must match the engine's map case for case.
    const auto offline = mb::ui::build_rows({p}, SharedModel{}, labels, no_paths(), &maps);
    EXPECT_EQ(offline.at(0).devices.at(0).block_write, c.offered) << c.what << ", the folder's map";
  }
}

TEST(MbRowsViews, AFailedConnectionIsOneFaultWhoseDetailFollowsTheClock) {
  const auto p = profile_of("plc", TransportProfile::Kind::Tcp);
  struct Case {
    std::uint64_t passed_us;
    std::string detail;
  };
  const std::uint64_t at = 1'000'000'000;
  // Minutes are whole and cut down: 119'999'999 µs is still 1 min and 120'000'000 µs is 2. Below
  // 60'000'000 µs there is no full minute to report, so the engine's own message stands.
  const std::vector<Case> cases = {
      {0, "timed out"}, {59'999'999, "timed out"}, {60'000'000, "No answer for 1 min"},
      {119'999'999, "No answer for 1 min"}, {120'000'000, "No answer for 2 min"},
  };
  for (const auto& c : cases) {
    SharedModel m;
    m.connections.push_back(failed(p, FailureKind::Timeout, "timed out", at));
    const auto problems = mb::ui::build_problems(m, at + c.passed_us);
    // The profile has a device as well, yet the lost link gives one problem and not a second one
    // for the unit behind it.
    ASSERT_EQ(problems.size(), 1u);
    EXPECT_EQ(problems[0].detail, c.detail) << c.passed_us;
    EXPECT_EQ(problems[0].subject, "10.0.0.1:502");
    EXPECT_EQ(problems[0].severity, korv::Severity::error);
  }
  SharedModel m;
  // A time ahead of now counts as 0.
  m.connections.push_back(failed(p, FailureKind::Timeout, "timed out", at + 5'000'000));
  // The times are unsigned, so taking a later failure time from now would wrap round to an
  // enormous age. Counting it as 0 keeps the engine's message instead of a nonsensical number of
  // minutes.
  EXPECT_EQ(mb::ui::build_problems(m, at)[0].detail, "timed out");
  // At 500 s after the failure the age alone would give "No answer for 8 min". A hint takes
  // precedence over that text and over the message.
  m.connections[0] = failed(p, FailureKind::Timeout, "timed out", 0, "Check the cable");
  EXPECT_EQ(mb::ui::build_problems(m, 500'000'000)[0].detail, "Check the cable");
  const auto rows = rows_of({p}, m);
  // The row shows a short word for the kind of failure, while the problem carries the longer
  // detail. The device is Offline, not NotAnswering, because the link itself is down.
  EXPECT_EQ(rows[0].status_text, "timeout");
  EXPECT_EQ(rows[0].errors, 1u);
  EXPECT_EQ(rows[0].devices[0].status, DeviceRowStatus::Offline);
  // With an SSH hop the subject names the target first and the jump host with its port after it,
  // so two routes to one address can be told apart.
  auto bastion = p;
  bastion.transport.ssh = mb::engine::SshProfile{"jump", 2222, "u", {}};
  m.connections[0] = failed(bastion, FailureKind::Other, "x", 0);
  EXPECT_EQ(mb::ui::build_problems(m, 0)[0].subject, "10.0.0.1:502 via SSH jump:2222");
}

TEST(MbRowsViews, DevicesAlarmsCodesSentinelsAndTheirOrder) {
  auto p = profile_of("plc", TransportProfile::Kind::Tcp);
  auto alarm_code = reg("alarm_code", mb::DataTypeKind::Enum);
  // Code 3 has a label, code 4 has an empty one and code 9 has none. The cases below show the
  // difference: "defrost timeout" comes out with a capital, the empty label stays an empty title,
  // and the missing one falls back to "Alarm 9".
  alarm_code.extras.edit().enum_labels = {{3, "defrost timeout"}, {4, ""}};
  auto sentinel = reg("temp", mb::DataTypeKind::I16);
  sentinel.extras.edit().sentinel = {32767};
  sentinel.extras.edit().note = "sensor open";
  auto plain_sentinel = reg("level");
  plain_sentinel.extras.edit().sentinel = {32767};
  // Its two words in the case below, 0x46ff and 0xfe00, make the single-precision value 32767.0.
  // That equals the sentinel, yet no problem is expected for a float register.
  auto float_sentinel = reg("flow", mb::DataTypeKind::F32);
  float_sentinel.extras.edit().sentinel = {32767};
  auto bits = reg("status", mb::DataTypeKind::Bits);
  // Names run from bit 0 upwards, so 0b01 sets "run" and 0b10 sets "high alarm".
  bits.extras.edit().bits = {"run", "high alarm"};
  // Titles and row status are checked apart because they do not go together: a set alarm bit puts
  // the row in Alarm without listing a problem, while a sentinel lists a problem and leaves the
  // row Answering.
  struct Case {
    std::vector<mb::MapRegister> regs;
    std::vector<std::vector<std::uint16_t>> words;
    std::vector<std::string> titles;  // in the order they come out
    DeviceRowStatus status;
  };
  // Code 0 is the quiet value of an alarm enumeration: no problem and an Answering row. Any other
  // code here raises the alarm, whether or not it has a label.
  const std::vector<Case> cases = {
      {{alarm_code}, {{3}}, {"Defrost timeout"}, DeviceRowStatus::Alarm},
      {{alarm_code}, {{9}}, {"Alarm 9"}, DeviceRowStatus::Alarm},
      {{alarm_code}, {{4}}, {""}, DeviceRowStatus::Alarm},
      {{alarm_code}, {{0}}, {}, DeviceRowStatus::Answering},
      {{sentinel}, {{32767}}, {"Sentinel value"}, DeviceRowStatus::Answering},
      {{float_sentinel}, {{0x46ff, 0xfe00}}, {}, DeviceRowStatus::Answering},
      {{bits}, {{0b10}}, {}, DeviceRowStatus::Alarm},
      {{bits}, {{0b01}}, {}, DeviceRowStatus::Answering},
      {{reg("alarm")}, {{1}}, {}, DeviceRowStatus::Answering},  // no enumeration: only its bit names count
  };
  for (const auto& c : cases) {
    SharedModel m;
    m.connections.push_back(state_of(p, ConnectionStatus::Kind::Connected));
    give_map(m.connections[0], c.regs, c.words);
    std::vector<std::string> titles;
    for (const auto& problem : mb::ui::build_problems(m, 0)) titles.push_back(problem.title);
    EXPECT_EQ(titles, c.titles) << c.regs[0].name;
    EXPECT_EQ(rows_of({p}, m)[0].devices[0].status, c.status) << c.regs[0].name;
  }
  SharedModel m;
  m.connections.push_back(state_of(p, ConnectionStatus::Kind::Connected));
  // Both registers read their sentinel, but just the first has a note. With a note the detail
  // gives the raw value and the note; without one it is the general "no valid reading".
  give_map(m.connections[0], {sentinel, plain_sentinel}, {{32767}, {32767}});
  auto problems = mb::ui::build_problems(m, 0);
  ASSERT_EQ(problems.size(), 2u);
  EXPECT_EQ(problems[0].detail, "reads 32767: sensor open");
  EXPECT_EQ(problems[0].subject, "unit 1 · temp");
  // The index is the register's position in the device's map, so the problem can be traced back to
  // the very register even where names repeat.
  EXPECT_EQ(problems[0].register_index, 0u);
  EXPECT_EQ(problems[0].unit, 1);
  EXPECT_EQ(problems[1].detail, "no valid reading");
  // severities 2, 0, 2, 1 come out 0, 1, 2, 2, the two advices in their order
  auto ftdi = profile_of("serial", TransportProfile::Kind::Rtu, "/dev/serial/by-id/usb-FTDI_FT232R_USB_UART_A1B2-if00-port0");
  SharedModel order;
  // Connecting, not Connected: both the sentinel in the last readings and the adapter advice are
  // expected while the link is still being set up.
  auto a = state_of(ftdi, ConnectionStatus::Kind::Connecting);
  give_map(a, {plain_sentinel}, {{32767}});
  order.connections.push_back(a);  // advice: sentinel, then the FTDI advice
  auto b = state_of(p, ConnectionStatus::Kind::Connected);
  // b and c are both built from p, so each needs an id of its own before rows_of is given all
  // three profiles.
  b.profile.id = "b";
  b.devices[0].status.kind = mb::engine::DeviceStatus::Kind::NoReply;
  b.devices[0].status.no_replies = 4;
  // With now at 1'000'000 µs there are 1'500'001 µs left, which the detail must show as 2 s and
  // not cut down to 1 s.
  b.devices[0].status.backoff_until_us = 2'500'001;
  order.connections.push_back(b);
  auto c = state_of(p, ConnectionStatus::Kind::Connected);
  c.profile.id = "c";
  give_map(c, {alarm_code}, {{3}});
  order.connections.push_back(c);
  problems = mb::ui::build_problems(order, 1'000'000);
  std::vector<std::pair<korv::Severity, std::string>> got;
  for (const auto& pr : problems) got.emplace_back(pr.severity, pr.title);
  // The most severe come first although their connections were added in another order. Equal
  // severities keep the order in which they were found, so the sentinel stays ahead of the adapter
  // advice; an unstable sort could swap them.
  EXPECT_EQ(got, (std::vector<std::pair<korv::Severity, std::string>>{{korv::Severity::error, "Unit not answering"},
                                                                      {korv::Severity::warning, "Defrost timeout"},
                                                                      {korv::Severity::info, "Sentinel value"},
                                                                      {korv::Severity::info, "Adapter latency timer"}}));
  EXPECT_EQ(problems[0].detail, "4 consecutive timeouts; backing off, next try in 2 s");
  EXPECT_EQ(problems[3].subject, "usb-FTDI_FT232R_USB_UART_A1B2-if00-port0");
  EXPECT_EQ(problems[3].detail, "The 16 ms default adds ~15 ms to every request; 1 ms is safe on FTDI");
  // Rows follow the order of the profiles passed in, so rows[1] is b. Its silent unit counts as an
  // error on the connection although the link is up.
  const auto rows = rows_of({ftdi, b.profile, c.profile}, order);
  EXPECT_EQ(rows[1].errors, 1u);
  EXPECT_EQ(rows[1].devices[0].status, DeviceRowStatus::NotAnswering);
}

// A unit whose replies come but cannot be taken is a problem of its own, named by what came and
// how often; one unread only because the link went down counts no timeouts.
// Two refused reads of one unit are two Problems rows that say which read each is, in the form
// Traffic names a request.
TEST(MbRowsViews, RefusedReadsAreToldApart) {
  const auto p = profile_of("plc", TransportProfile::Kind::Tcp);
  SharedModel m;
  m.connections.push_back(state_of(p, ConnectionStatus::Kind::Connected));
  auto& d = m.connections[0].devices[0];
  // The request holds start and count, and the final 2 is the exception code the unit answered
  // with, shown as "exception 02". Both entries share that code, so the request alone tells them
  // apart.
  d.refused.push_back({mb::ModbusRequest::read(mb::RequestKind::ReadHoldingRegisters, 45, 1), mb::RegisterKind::Holding, 2});
  d.refused.push_back({mb::ModbusRequest::read(mb::RequestKind::ReadCoils, 0, 4), mb::RegisterKind::Coil, 2});
  std::vector<std::pair<std::string, std::string>> rows;
  for (const auto& problem : mb::ui::build_problems(m, 0)) {
    // Picks the refusals by title, so another kind of problem for the same unit would not upset
    // this check.
    if (problem.title == "Read refused") rows.emplace_back(problem.subject, problem.detail);
  }
  // A single register shows just its address, as in 45 with a count of 1. A longer read shows
  // first and last, the last being start + count - 1: start 0 with count 4 gives 0–3.
  const std::vector<std::pair<std::string, std::string>> want{
      {"unit 1 \u00B7 Meter \u00B7 Read HR 45 (1)", "Read HR 45 (1): exception 02 (Illegal data address)"},
      {"unit 1 \u00B7 Meter \u00B7 Read coils 0\u20133 (4)", "Read coils 0\u20133 (4): exception 02 (Illegal data address)"},
  };
  EXPECT_EQ(rows, want);
}

TEST(MbRowsViews, AUnitThatAnswersBadlyIsNotCalledSilent) {
  auto p = profile_of("plc", TransportProfile::Kind::Tcp);
  // Set here because the mixed case prints the connection's timeout in its text.
  p.timeout_ms = 1000;
  struct Case {
    std::uint32_t failed;
    std::uint32_t bad_crc;
    const char* title;
    const char* detail;
  };
  // The first number counts all failed reads in a row and the second those of them that drew a
  // reply with a bad CRC. Timeouts are the difference: 4 - 3 leaves 1, and 4 - 4 leaves none, so
  // that text does not mention them. With no failures counted, the detail says nothing of backing
  // off although a backoff time is set.
  const Case cases[] = {
      {4, 0, "Unit not answering", "4 consecutive timeouts; backing off, next try in 2 s"},
      {4, 4, "Unit sends bad replies", "4 replies with a bad CRC in a row; backing off, next try in 2 s"},
      {4, 3, "Unit sends bad replies", "3 replies with a bad CRC and 1 timeout of 1000 ms in a row; backing off, next try in 2 s"},
      {0, 0, "Unit not answering", "no read since the connection was lost"},
  };
  for (const auto& c : cases) {
    SharedModel m;
    auto s = state_of(p, ConnectionStatus::Kind::Connected);
    s.devices[0].status.kind = mb::engine::DeviceStatus::Kind::NoReply;
    s.devices[0].status.no_replies = c.failed;
    // The counters are indexed by the BadReply value. Setting one of them leaves the other kinds
    // at their defaults, so the text has a single cause to name.
    s.devices[0].status.bad_replies[static_cast<std::size_t>(mb::engine::BadReply::Crc)] = c.bad_crc;
    s.devices[0].status.backoff_until_us = 2'500'001;
    m.connections.push_back(s);
    const auto problems = mb::ui::build_problems(m, 1'000'000);
    ASSERT_EQ(problems.size(), 1u) << c.detail;
    EXPECT_EQ(problems[0].title, c.title);
    EXPECT_EQ(problems[0].detail, c.detail);
    EXPECT_EQ(problems[0].severity, korv::Severity::error) << c.detail;
    // The title sets bad replies apart from silence, but the row's status does not: both are
    // NotAnswering.
    EXPECT_EQ(rows_of({p}, m)[0].devices[0].status, DeviceRowStatus::NotAnswering) << c.detail;
  }
}

TEST(MbRowsViews, TheShellReadsEachProblemAtItsOwnSeverity) {
  // The problems of a stalled unit, an alarm and a sentinel, as build_problems orders them.
  auto p = profile_of("plc", TransportProfile::Kind::Tcp);
  auto alarm_code = reg("alarm_code", mb::DataTypeKind::Enum);
  alarm_code.extras.edit().enum_labels = {{3, "defrost timeout"}};
  auto sentinel = reg("level");
  sentinel.extras.edit().sentinel = {32767};
  SharedModel m;
  auto stalled = state_of(p, ConnectionStatus::Kind::Connected);
  stalled.devices[0].status.kind = mb::engine::DeviceStatus::Kind::NoReply;
  stalled.devices[0].status.no_replies = 4;
  m.connections.push_back(stalled);
  auto alarmed = state_of(p, ConnectionStatus::Kind::Connected);
  // Keeps the second connection distinct from the stalled one, as both start from the same
  // profile.
  alarmed.profile.id = "alarmed";
  give_map(alarmed, {alarm_code, sentinel}, {{3}, {32767}});
  m.connections.push_back(alarmed);
  const auto problems = mb::ui::build_problems(m, 1'000'000);
  // The default store has no load errors to add, so the three entries expected below all come from
  // the problems passed in, with order, titles and severities unchanged.
  const auto shown = mb::ui::shell_problems(problems, mb::ui::ModbusStore{});
  std::vector<std::pair<std::string, korv::Severity>> got;
  for (const auto& pr : shown) got.emplace_back(pr.title, pr.severity);
  EXPECT_EQ(got, (std::vector<std::pair<std::string, korv::Severity>>{{"Unit not answering", korv::Severity::error},
                                                                      {"Defrost timeout", korv::Severity::warning},
                                                                      {"Sentinel value", korv::Severity::info}}));
}

TEST(MbRowsViews, AnUnreadableSavedFileIsAnErrorWhoseLineNamesTheKeptFileAndWhereItBroke) {
  const struct {
    std::string file, text, title, position;
  } cases[] = {
      {"connections.json", "[\n  {\"id\": \"a\",\n", "Saved Modbus connections could not be read", "at line 3 column 0"},
      {"connections.json", "[1]", "Saved Modbus connections could not be read", "at line 1 column 2"},
      {"settings.json", "{\"polling\": 3}", "Modbus settings could not be read", "at line 1 column 13"},
  };
  for (const auto& c : cases) {
    // Declared before the probe and so destroyed after it, which keeps the fake engine alive for
    // as long as the module may use what starter() gave it.
    mb_probe::FakeEngine fake;
    // The second callback writes the file into the configuration folder while the probe is being
    // built, so that the module finds it when it loads its settings.
    ModuleProbe probe([&](mb::ui::ModuleEnv& env) { env.start_engine = fake.starter(); }, [&](const fs::path& dir) {
      fs::create_directories(dir / "modbus");
      korv_test::write_file(dir / "modbus" / c.file, c.text);
    });
    probe.frame();
    std::string kept;
    // The part of the name after ".broken-" is not known beforehand, so the kept file is found by
    // its prefix. Its full name is then required in the problem's text.
    for (const auto& e : fs::directory_iterator(probe.config() / "modbus"))
      if (e.path().filename().string().starts_with(c.file + ".broken-")) kept = e.path().filename().string();
    ASSERT_FALSE(kept.empty()) << c.file;
    const auto shown = mb::ui::shell_problems(probe.module->problem_list(), probe.module->store());
    const auto it = std::find_if(shown.begin(), shown.end(), [&](const korv::Problem& p) { return p.title == c.title; });
    ASSERT_NE(it, shown.end()) << c.text;
    EXPECT_EQ(it->severity, korv::Severity::error) << c.text;
    // Stops the test here if the count is wrong, since the checks below index all three lines.
    ASSERT_EQ(it->more.size(), 3u) << c.text;
    EXPECT_NE(it->more[0].find(c.position), std::string::npos) << it->more[0];
    EXPECT_TRUE(it->more[0].ends_with("Kept as " + kept + ".")) << it->more[0];
    EXPECT_EQ(it->more[1], it->more[0]) << "the line whole, on hover";
    EXPECT_EQ(it->more[2], (probe.config() / "modbus").string()) << "the folder, on hover";
  }
}

TEST(MbRowsViews, RowsOfKnownAndUnknownConnections) {
  auto tcp = profile_of("tcp", TransportProfile::Kind::Tcp);
  auto over = profile_of("over", TransportProfile::Kind::RtuOverTcp);
  auto sim = profile_of("sim", TransportProfile::Kind::Simulator);
  // The model gets "over" and "sim" but not "tcp", so engine states and profiles do not line up by
  // position. A row that took its state by index would show another connection's data.
  SharedModel m;
  auto s = state_of(over, ConnectionStatus::Kind::Connected);
  // Half a percent rounds up: 42.5 must come out as 43.
  s.stats.occupancy = 42.5f;
  // Latency is rounded up to whole milliseconds: 1001 µs gives 2, while the 1000 µs of the served
  // device stays at 1.
  s.devices[0].average_latency_us = 1001;
  s.devices[0].map = std::make_shared<mb::DeviceMap>(mb::DeviceMap{1, "", "", 0, 64, std::nullopt, {reg("a"), reg("b")}});
  m.connections.push_back(s);
  auto served = state_of(sim, ConnectionStatus::Kind::Serving);
  served.devices[0].average_latency_us = 1000;
  m.connections.push_back(served);
  const auto rows = rows_of({tcp, over, sim}, m);
  ASSERT_EQ(rows.size(), 3u);
  EXPECT_EQ(rows[0].devices[0].status, DeviceRowStatus::Offline);  // not known to the engine
  // Values that were not measured are absent, not 0, so an unknown connection cannot be mistaken
  // for an idle or instant one.
  EXPECT_FALSE(rows[0].devices[0].reply_ms);
  EXPECT_FALSE(rows[0].bus_load);
  EXPECT_FALSE(rows[0].up || rows[0].serving);
  EXPECT_EQ(rows[0].link, mb::ui::SidebarLink(mb::ui::TcpLink{"10.0.0.1", 502}));
  EXPECT_EQ(rows[1].link, mb::ui::SidebarLink(mb::ui::RtuOverTcpLink{"10.0.0.1", "8E1", 19200, 502}));
  EXPECT_EQ(rows[1].bus_load, 43);
  EXPECT_EQ(rows[1].devices[0].reply_ms, 2u);
  EXPECT_EQ(rows[1].devices[0].register_count, 2u);
  EXPECT_TRUE(rows[1].up);
  EXPECT_EQ(rows[2].devices[0].reply_ms, 1u);
  // A simulator that is serving sets its own flag and has no bus load, as against the load of the
  // RTU-over-TCP row above.
  EXPECT_TRUE(rows[2].serving);
  EXPECT_FALSE(rows[2].bus_load);
  EXPECT_TRUE(mb::ui::build_problems(SharedModel{}, 0).empty());
}

TEST(MbRowsViews, SerialPortLabels) {
  korv_test::TempDir dir("mb-ui-ports");
  korv_test::write_file(dir / "ttyUSB0", "");
  fs::create_symlink(dir / "ttyUSB0", dir / "by-id-link");
  int resolved = 0;
  // Wraps the real resolver to count how often it is asked, which is how the cache is checked.
  const mb::ui::PathResolver counting = [&](const std::string& path) {
    ++resolved;
    return mb::ui::canonical_resolver()(path);
  };
  std::map<std::string, std::string> cache;
  struct Case {
    std::string path, label;
  };
  // A USB by-id name yields maker and model. Another by-id name has no such parts and becomes
  // "serial port". Elsewhere the label is the last part of the path, after links are followed:
  // by-id-link points to ttyUSB0 and takes that name.
  const std::vector<Case> cases = {
      {"/dev/serial/by-id/usb-FTDI_FT232R_USB_UART_A1B2-if00-port0", "FTDI FT232R"},
      {(dir / "by-id-link").string(), "ttyUSB0"},
      {"COM3", "COM3"},
      {"/dev/serial/by-id/pci-0000_00_16.3-port0", "serial port"},
      {"/nowhere/ttyS9", "ttyS9"},
      {"/nowhere/pts/7", "pts/7"},  // a pty's bare number keeps its folder
  };
  for (const auto& c : cases) EXPECT_EQ(mb::ui::port_label(c.path, cache, counting), c.label) << c.path;
  // The second pass must give the same labels without asking the resolver again. Paths that do not
  // resolve, such as those under /nowhere, have to be remembered too, or the count would pass 6.
  for (const auto& c : cases) EXPECT_EQ(mb::ui::port_label(c.path, cache, counting), c.label) << c.path;
  EXPECT_EQ(resolved, 6);  // each path resolved once
  // The result depends on the "usb-" prefix of the last path part. A maker with no model or port
  // suffix still counts; with nothing after the prefix, or without it, the result is empty.
  EXPECT_EQ(mb::ui::by_id_name("/dev/serial/by-id/usb-Prolific"), "Prolific");
  EXPECT_EQ(mb::ui::by_id_name("usb-"), "");
  EXPECT_EQ(mb::ui::by_id_name("/dev/ttyUSB0"), "");
  auto ftdi = profile_of("s", TransportProfile::Kind::Rtu, cases[0].path);
  const auto rows = mb::ui::build_rows({ftdi}, SharedModel{}, cache, counting);
  EXPECT_EQ(rows[0].link, mb::ui::SidebarLink(mb::ui::SerialLink{"FTDI FT232R", "8E1", "FTDI FT232R", 19200}));
}

TEST(MbRowsViews, TabKeysReadBackStrictly) {
  // Sets the item text by hand, since ModbusView::device takes a number and could not produce the
  // malformed texts tried below.
  const auto device = [](std::string item) {
    korv::TabRef t = korv::TabRef::with_connection("device", "plc");
    t.item = std::move(item);
    return ModbusView::from_tab_key(t);
  };
  // Leading zeros and one plus sign are accepted, so different texts can lead to the same view.
  // Going the other way, unit 17 is written as plain "17".
  EXPECT_EQ(device("007"), ModbusView::device(7));
  EXPECT_EQ(device("+5"), ModbusView::device(5));
  EXPECT_EQ(device("255"), ModbusView::device(255));
  // The whole text must be a decimal number from 0 to 255. That rules out 256, a minus sign, a
  // sign with no digits, hexadecimal and spaces on either side.
  for (std::string bad : {"256", "-1", "", "+", " 5", "0x10", "5 "}) EXPECT_FALSE(device(bad)) << bad;
  korv::TabRef map = ModbusView::map("a.mbmap.json").tab_key(std::string("plc"));
  // A map belongs to no connection, so its key drops the id it was given. The reverse holds as
  // well: a map key that does carry a connection is refused further down.
  EXPECT_FALSE(map.connection);
  EXPECT_EQ(map.kind, korv::kind_modbus);
  EXPECT_EQ(ModbusView::from_tab_key(map), ModbusView::map("a.mbmap.json"));
  map.connection = "plc";
  EXPECT_FALSE(ModbusView::from_tab_key(map));
  EXPECT_FALSE(ModbusView::from_tab_key(korv::TabRef::make("bus")));
  EXPECT_FALSE(ModbusView::from_tab_key(korv::TabRef::make("map")));
  // The item names a file in the maps folder, so parent references, "." and an empty name are not
  // accepted as a map.
  for (std::string bad : {"../x.mbmap.json", "..", ".", ""}) {
    korv::TabRef named = korv::TabRef::make("map");
    named.item = bad;
    EXPECT_FALSE(ModbusView::from_tab_key(named)) << bad;
  }
  EXPECT_FALSE(ModbusView::from_tab_key(korv::TabRef::with_connection("recordings", "plc")));
  EXPECT_FALSE(ModbusView::from_tab_key(korv::TabRef::with_connection("tags", "plc")));
  // Recordings round-trips even though "plc" is passed in: its key leaves the connection out, and
  // the same kind with a connection was refused just above.
  for (auto kind : {ModbusView::Kind::Bus, ModbusView::Kind::Traffic, ModbusView::Kind::Scan, ModbusView::Kind::Sim,
                    ModbusView::Kind::Address, ModbusView::Kind::Recordings}) {
    const auto tab = ModbusView::of(kind).tab_key(std::string("plc"));
    EXPECT_EQ(ModbusView::from_tab_key(tab), ModbusView::of(kind));
    EXPECT_FALSE(tab.item);
    EXPECT_FALSE(tab.extra);
  }
  EXPECT_EQ(ModbusView::device(17).tab_key(std::string("plc")).item, "17");
  EXPECT_EQ(ModbusView::of(ModbusView::Kind::Bus).tab_key(std::string("plc")).kind, korv::no_kind);
}

TEST(MbRowsViews, TitlesStatesAndCrumbsOfTheModule) {
  mb_probe::FakeEngine fake;
  // The four profiles cover the title rules by transport. The TCP one has no devices, which later
  // tests the default unit of the address tool. An ASSERT inside this callback ends the callback
  // alone, not the test.
  ModuleProbe probe([&](mb::ui::ModuleEnv& env) { env.start_engine = fake.starter(); }, [](const fs::path& dir) {
    auto serial = profile_of("serial", TransportProfile::Kind::Rtu, "/dev/serial/by-id/usb-FTDI_FT232R_USB_UART_A1B2-if00-port0");
    auto over = profile_of("over", TransportProfile::Kind::RtuOverTcp);
    auto tcp = profile_of("tcp", TransportProfile::Kind::Tcp);
    tcp.devices.clear();
    auto sim = profile_of("sim", TransportProfile::Kind::Simulator);
    ASSERT_TRUE(mb::ui::write_connections_json(dir / "modbus" / "connections.json", std::vector<ConnectionProfile>{serial, over, tcp, sim}));
    korv_test::write_file(dir / "modbus" / "maps" / "broken.mbmap.json", "[");
  });
  probe.frame();
  (void)fake.take();
  auto& m = *probe.module;
  // Turns a missing title into "(none)", which marks a view that its connection does not offer or
  // whose subject does not exist.
  const auto title = [&](ModbusView view, std::optional<std::string> id) -> std::string {
    auto t = mb::ui::mb_view_title(view.tab_key(id), m.store());
    if (!t) return "(none)";
    return t->title;
  };
  // The same view has two names: "Devices" for plain TCP, and "Bus" where units share a serial
  // line, including RTU carried over TCP.
  EXPECT_EQ(title(ModbusView::of(ModbusView::Kind::Bus), "tcp"), "Devices");
  EXPECT_EQ(title(ModbusView::of(ModbusView::Kind::Bus), "serial"), "Bus");
  EXPECT_EQ(title(ModbusView::of(ModbusView::Kind::Bus), "over"), "Bus");
  for (auto kind : {ModbusView::Kind::Bus, ModbusView::Kind::Traffic, ModbusView::Kind::Scan, ModbusView::Kind::Address}) {
    EXPECT_EQ(title(ModbusView::of(kind), "sim"), "(none)");
  }
  EXPECT_EQ(title(ModbusView::of(ModbusView::Kind::Sim), "sim"), "Simulator");
  EXPECT_EQ(title(ModbusView::of(ModbusView::Kind::Sim), "tcp"), "(none)");
  EXPECT_EQ(title(ModbusView::of(ModbusView::Kind::Address), "tcp"), "Any address");
  EXPECT_EQ(title(ModbusView::device(1), "serial"), "unit 1 · Meter");
  EXPECT_EQ(title(ModbusView::device(2), "serial"), "(none)");
  EXPECT_EQ(title(ModbusView::of(ModbusView::Kind::Bus), "gone"), "(none)");
  EXPECT_EQ(title(ModbusView::of(ModbusView::Kind::Recordings), std::nullopt), "Recordings");
  EXPECT_EQ(title(ModbusView::map("broken.mbmap.json"), std::nullopt), "broken.mbmap.json");  // listed, though it did not parse
  EXPECT_EQ(title(ModbusView::map("absent.mbmap.json"), std::nullopt), "(none)");

  EXPECT_EQ(mb::ui::default_view_of(m.store(), "sim"), ModbusView::of(ModbusView::Kind::Sim).tab_key(std::string("sim")));
  EXPECT_EQ(mb::ui::default_view_of(m.store(), "tcp"), ModbusView::of(ModbusView::Kind::Bus).tab_key(std::string("tcp")));
  // An id that is not saved has no default view, so a caller must be ready for an empty result.
  EXPECT_FALSE(mb::ui::default_view_of(m.store(), "gone"));

  // a map with unsaved edits survives its tab; a saved one does not
  const auto map_tab = ModbusView::map("broken.mbmap.json").tab_key(std::nullopt);
  // view_state creates the entry on first use, so this both opens the map view and marks it as
  // edited.
  std::get<mb::ui::MapViewState>(m.view_state(std::nullopt, ModbusView::map("broken.mbmap.json"))).unsaved = true;
  m.applied_extra()[mb::ui::ViewKey{std::nullopt, ModbusView::map("broken.mbmap.json")}] = "json";
  // Closing the tab has to treat the view state and its applied extra alike. Dropping one and
  // keeping the other would leave an entry for a view that is gone.
  forget_closed_tab(m.view_states(), m.applied_extra(), map_tab);
  EXPECT_EQ(m.view_states().size(), 1u);
  EXPECT_EQ(m.applied_extra().size(), 1u);
  std::get<mb::ui::MapViewState>(m.view_state(std::nullopt, ModbusView::map("broken.mbmap.json"))).unsaved = false;
  forget_closed_tab(m.view_states(), m.applied_extra(), map_tab);
  EXPECT_TRUE(m.view_states().empty());
  EXPECT_TRUE(m.applied_extra().empty());
  // A tab of an unknown kind maps to no view and must be passed over quietly.
  forget_closed_tab(m.view_states(), m.applied_extra(), korv::TabRef::make("nonsense"));

  // the address tool: the first device's unit, or 1; a given unit; a typed unit kept
  korv_test::ShellContext shell(0);
  // The tcp profile was saved without devices, so there is no unit to take and the text falls back
  // to "1".
  m.open_address_tool(shell.requests, "tcp", std::nullopt);
  // A reference into the stored state, so the checks below see what later calls change in place.
  // It holds as long as the entry is not erased or replaced, so view_states must not be cleared
  // before the last use of tool.
  auto& tool = std::get<mb::ui::AddressViewState>(m.view_states().at(mb::ui::ViewKey{"tcp", ModbusView::of(ModbusView::Kind::Address)}));
  EXPECT_EQ(tool.unit_text, "1");
  tool.unit_text = "42";
  // Reopening without a unit keeps the typed "42"; the next call names unit 9, and that replaces
  // it.
  m.open_address_tool(shell.requests, "tcp", std::nullopt);
  EXPECT_EQ(tool.unit_text, "42");
  m.open_address_tool(shell.requests, "tcp", 9);
  EXPECT_EQ(tool.unit_text, "9");
  // Each of the three calls asks the shell to open the tab, even when its state already existed.
  ASSERT_EQ(shell.requests.size(), 3u);
  m.open_address_tool(shell.requests, "serial", std::nullopt);
  EXPECT_EQ(std::get<mb::ui::AddressViewState>(m.view_states().at(mb::ui::ViewKey{"serial", ModbusView::of(ModbusView::Kind::Address)})).unit_text, "1");
  auto sent = fake.take();
  // The test goes by the position of an alternative in the command variant, so reordering those
  // alternatives changes what is counted here.
  EXPECT_EQ(std::count_if(sent.begin(), sent.end(), [](const auto& c) { return c.index() == 3; }), 0);  // queued, not yet flushed
  // The tool was opened three times for tcp and once for serial, yet each connection has a single
  // connect waiting.
  EXPECT_EQ(m.queued_commands().size(), 2u);  // one connect per connection

  // breadcrumbs
  const auto crumbs = [&](ModbusView view, std::optional<std::string> id) {
    std::vector<std::string> out;
    // Marks emphasised crumbs in the text, so one string comparison covers both the label and its
    // style.
    for (const auto& c : mb::ui::tab_breadcrumbs(m.rows(), m.store(), view.tab_key(id))) out.push_back(c.label + (c.emphasised ? " (mono)" : ""));
    return out;
  };
  EXPECT_EQ(crumbs(ModbusView::device(1), "serial"), (std::vector<std::string>{"FTDI FT232R (mono)", "unit 1 (mono)"}));
  EXPECT_EQ(crumbs(ModbusView::of(ModbusView::Kind::Bus), "over"), (std::vector<std::string>{"19200 8E1 (mono)"}));
  EXPECT_EQ(crumbs(ModbusView::of(ModbusView::Kind::Traffic), "tcp"), (std::vector<std::string>{"Traffic"}));
  EXPECT_EQ(crumbs(ModbusView::map("broken.mbmap.json"), std::nullopt), (std::vector<std::string>{"broken.mbmap.json (mono)"}));
  EXPECT_EQ(crumbs(ModbusView::of(ModbusView::Kind::Recordings), std::nullopt), (std::vector<std::string>{"Recordings"}));
  // A device key with neither connection nor unit gives no crumbs at all instead of a partial
  // trail.
  EXPECT_TRUE(mb::ui::tab_breadcrumbs(m.rows(), m.store(), korv::TabRef::make("device")).empty());
}

TEST(MbRowsViews, ViewStateConnectsOnlyAnIdleOrFailedSavedConnection) {
  mb_probe::FakeEngine fake;
  ModuleProbe probe([&](mb::ui::ModuleEnv& env) { env.start_engine = fake.starter(); });
  probe.frame();
  auto& m = *probe.module;
  for (auto kind : {ConnectionStatus::Kind::Disconnected, ConnectionStatus::Kind::Failed, ConnectionStatus::Kind::Connecting,
                    ConnectionStatus::Kind::Connected, ConnectionStatus::Kind::Serving}) {
    // Replaces the whole model, so each round has exactly one connection in the status under test.
    // No frame runs before view_state is called, so it must go by the status just published.
    fake.shared->publish([&](SharedModel& model) {
      model.connections.clear();
      model.connections.push_back(state_of(*m.store().find_profile("linea"), kind));
    });
    // Without this the state from the previous round would still exist, and view_state would have
    // nothing to create.
    m.view_states().clear();
    m.view_state(std::string("linea"), ModbusView::of(ModbusView::Kind::Traffic));
    // Asking again for the same view must not queue a second connect, which is why one command is
    // expected after two calls.
    m.view_state(std::string("linea"), ModbusView::of(ModbusView::Kind::Traffic));
    const bool idle = kind == ConnectionStatus::Kind::Disconnected || kind == ConnectionStatus::Kind::Failed;
    EXPECT_EQ(m.queued_commands().size(), idle ? 1u : 0u) << static_cast<int>(kind);
    // Empties the queue so that the next status, and the unsaved connection after the loop, start
    // from zero.
    m.take_queued_commands();
  }
  m.view_state(std::string("not-saved"), ModbusView::of(ModbusView::Kind::Bus));
  EXPECT_TRUE(m.queued_commands().empty());
}

TEST(MbRowsViews, MapFileNames) {
  // The last name needs its length of 3 spelled out: built from the literal alone, the string
  // would stop at the zero byte and become "a", which is a valid name.
  for (const std::string& bad : std::vector<std::string>{"", ".", "..", "a/b", "a\\b", std::string("a\0b", 3)}) {
    EXPECT_FALSE(mb::is_map_file_name(bad)) << bad;
  }
  // Just "." and ".." are special as whole names. Three dots, a leading dot and a space inside are
  // all ordinary file names.
  for (std::string good : {"a.mbmap.json", ".json", "...", "a b.json"}) EXPECT_TRUE(mb::is_map_file_name(good)) << good;
}
