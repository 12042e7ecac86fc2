// connections.json: the reader's faults with their line and column, the defaults, and the
// writer's fixed layout, which a read and a write give back byte for byte.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "korv_test/process.hpp"
#include "korv_test/temp_dir.hpp"
#include "store/profile_json.hpp"
#include "store/store.hpp"

using mb::engine::ConnectionProfile;
using mb::engine::DeviceProfile;
using mb::engine::LineSettings;
using mb::engine::Parity;
using mb::engine::SshAuth;
using mb::engine::SshProfile;
using mb::engine::TransportProfile;

namespace {

// One profile with `transport` spliced in and `more` members after it.
std::string profile(std::string_view transport = R"({"type":"tcp","host":"h","port":502})", std::string_view more = "") {
  // The text before the transport is 63 characters long, so the transport starts at column 64; the
  // default one is 36 long, which puts `more` at column 100. The columns expected in the fault
  // table rest on these lengths, so a change to the prefix shifts them. `more` must bring its own
  // leading comma.
  return std::string(R"([{"id":"a","name":"A","site":"s","color":"#000000","transport":)") + std::string(transport) +
         std::string(more) + "}]";
}

// The profile object of a one-profile file.
std::string inner(const std::string& file) { return file.substr(1, file.size() - 2); }

// "(read)" stands for success, so that good and bad texts fit the same table.
std::string fault_of(const std::string& text) {
  auto read = mb::ui::read_connections_json(text);
  return read ? std::string("(read)") : read.error();
}

ConnectionProfile base_profile(std::string id, TransportProfile transport) {
  ConnectionProfile p;
  p.id = std::move(id);
  // Holds quotes, a backslash, a letter outside ASCII, a tab and a control character, so that one
  // name takes the writer through its escapes.
  p.name = "Plant \"A\" \\ Süd\t\x01";
  p.site = "site-1";
  p.color = "#7B61D1";
  p.transport = std::move(transport);
  p.timeout_ms = 300;
  p.max_per_read = 64;
  p.notation = "protocol";
  return p;
}

// Every transport, bastion and device shape the writer has.
std::vector<ConnectionProfile> every_shape() {
  // The order matters: the layout check takes `profiles[5]`, which must stay the simulator without
  // line settings, so new shapes belong at the end.
  std::vector<ConnectionProfile> out;
  const LineSettings line{19200, 8, Parity::Even, 1};
  TransportProfile rtu;
  rtu.kind = TransportProfile::Kind::Rtu;
  rtu.path = "/dev/serial/by-id/usb-FTDI_FT232R_USB_UART_A1B2-if00-port0";
  rtu.line = line;
  rtu.echo = true;
  auto a = base_profile("rtu", rtu);
  a.inter_frame_us = 1750;
  a.live_plant = true;
  a.notation = "modicon";
  // The two devices differ in the optional interval and in `enabled`, so both forms of each are
  // written.
  a.devices = {DeviceProfile{1, "Meter", "three-phase-meter.mbmap.json", 250, true},
               DeviceProfile{247, "Spare", "x.mbmap.json", std::nullopt, false}};
  out.push_back(a);

  TransportProfile tcp;
  tcp.kind = TransportProfile::Kind::Tcp;
  tcp.host = "10.0.0.5";
  tcp.port = 502;
  out.push_back(base_profile("tcp", tcp));
  // `base_profile` took a copy of `tcp`, so adding a bastion here leaves the profile already
  // pushed without one.
  tcp.ssh = SshProfile{"bastion.example.net", 2222, "ops", SshAuth{SshAuth::Kind::Password, ""}};
  auto b = base_profile("tcp-ssh-password", tcp);
  b.read_only = true;
  b.readback = false;
  b.allow_broadcast = true;
  b.retries = 3;
  b.max_per_read = 125;
  out.push_back(b);

  TransportProfile over;
  over.kind = TransportProfile::Kind::RtuOverTcp;
  over.host = "192.0.2.1";
  over.port = 4001;
  over.line = LineSettings{9600, 7, Parity::Odd, 2};
  over.ssh = SshProfile{"b", 22, "u", SshAuth{SshAuth::Kind::Key, "/home/u/.ssh/id_ed25519"}};
  auto c = base_profile("over-ssh-key", over);
  c.notation = "one_based";
  out.push_back(c);
  // The same transport again without the bastion, so that line settings are written both with and
  // without `ssh` beside them.
  over.ssh.reset();
  out.push_back(base_profile("over", over));

  TransportProfile sim;
  sim.kind = TransportProfile::Kind::Simulator;
  sim.map_file = "cold-room-controller.mbmap.json";
  sim.unit = 10;
  sim.tcp_bind = "127.0.0.1:5020";
  sim.rtu = false;
  // With `sim_line` false the writer puts `"line": null`; the second simulator sets it and gets a
  // line object.
  sim.sim_line = false;
  out.push_back(base_profile("sim-no-line", sim));
  sim.rtu = true;
  sim.sim_line = true;
  sim.line = LineSettings{57600, 8, Parity::None, 1};
  out.push_back(base_profile("sim", sim));
  return out;
}

}  // namespace

TEST(MbConnectionsJson, ReaderFaultsNameTheFirstProblemByLineAndColumn) {
  struct Case {
    std::string text, fault;
  };
  // A transport without faults, the same as the helper's default, for cases whose fault sits in
  // the members after it.
  const std::string ok = R"({"type":"tcp","host":"h","port":502})";
  // A fault in a scalar value carries the column of its last character: in the `serial` case the
  // transport opens at 64 and the string fills 72 to 79, so 79. A missing field or a short array
  // points at the closing bracket instead, as with 84 for the missing `type`. A map in place of
  // the list is reported at its opening brace. Objects may also come as arrays in field order,
  // with trailing defaults left out; a transport's tag isn't counted, so `["tcp","h"]` has length
  // 1.
  const std::vector<Case> cases = {
      {profile(), "(read)"},
      {R"([{"id":"a","name":"A","color":"c","transport":{"type":"tcp","host":"h","port":1}}])",
       "missing field `site` at line 1 column 81"},
      {R"([{"id":"a","id":"b"}])", "duplicate field `id` at line 1 column 15"},
      {profile(R"({"type":"serial"})"),
       "unknown variant `serial`, expected one of `rtu`, `tcp`, `rtu_over_tcp`, `simulator` at line 1 column 79"},
      {profile(R"({"host":"h","port":1})"), "missing field `type` at line 1 column 84"},
      {profile(R"({"type":"rtu","path":"p","line":{"baud":9600,"data_bits":8,"parity":"Even","stop_bits":1}})"),
       "unknown variant `Even`, expected one of `none`, `even`, `odd` at line 1 column 137"},
      {profile(ok, R"(,"notation":"Modicon")"),
       "unknown variant `Modicon`, expected one of `protocol`, `one_based`, `modicon` at line 1 column 120"},
      {profile(R"({"type":"tcp","host":"h","port":1,"ssh":{"host":"b","user":"u","auth":{"method":"token"}}})"),
       "unknown variant `token`, expected `password` or `key` at line 1 column 150"},
      {R"({"id":"a"})", "invalid type: map, expected a sequence at line 1 column 1"},
      {profile(ok, R"(,"devices":null)"), "invalid type: null, expected a sequence at line 1 column 114"},
      {profile(ok, R"(,"retries":2.5)"), "invalid type: floating point `2.5`, expected u8 at line 1 column 113"},
      {profile(R"({"type":"tcp","host":"h","port":70000})"), "invalid value: integer `70000`, expected u16 at line 1 column 100"},
      {profile(ok, R"(,"timeout_ms":-1)"), "invalid value: integer `-1`, expected u32 at line 1 column 115"},
      {profile(R"({"type":"rtu","path":"p","line":[9600,8]})"),
       "invalid length 2, expected struct LineSettings with 4 elements at line 1 column 103"},
      {"", "EOF while parsing a value at line 1 column 0"},
      {"[{", "EOF while parsing a value at line 1 column 2"},
      {"[]\n[]", "trailing characters at line 2 column 1"},
      {std::string(65, '[') + std::string(65, ']'), "nesting deeper than 64 levels at line 1 column 65"},
      {std::string(200000, '['), "nesting deeper than 64 levels at line 1 column 65"},
      // one bad profile among good ones, on the third line
      {"[\n" + inner(profile()) + ",\n" + inner(profile(R"({"type":"tcp","host":"h","port":"502"})")) + "\n]",
       "invalid type: string \"502\", expected u16 at line 3 column 99"},
      // the earliest of two faults in the text wins, whatever the order of the table
      {profile(ok, R"(,"retries":-5,"timeout_ms":"x")"), "invalid value: integer `-5`, expected u8 at line 1 column 112"},
      {R"([{"devices":[{"unit":1}],"id":1}])", "missing field `name` at line 1 column 23"},
      {R"([["a","A","s","c",["tcp","h",502],300,1000,null,false,false,true,false,64,0,"protocol",[]]])", "(read)"},
      {R"([["a","A","s","c",["tcp","h",502]]])", "(read)"},
      {R"([["a","A","s"]])", "invalid length 3, expected struct ConnectionProfile with 16 elements at line 1 column 14"},
      {R"([["a","A","s","c",["tcp","h"]]])",
       "invalid length 1, expected struct variant TransportProfile::Tcp with 3 elements at line 1 column 29"},
      {"\xEF\xBB\xBF[]", "expected value at line 1 column 1"},
  };
  // The text goes into the failure message because the cases have no names. The one with 200000
  // open brackets must stop at the 65th, just as the one with 65 does, instead of following the
  // nesting to the end.
  for (const auto& c : cases) EXPECT_EQ(fault_of(c.text), c.fault) << c.text;
}

TEST(MbConnectionsJson, DefaultsNullsAndSkippedKeys) {
  // A simulator without its optional keys, a key the reader doesn't know with a nested value, and
  // a device interval of null, which counts as absent.
  auto read = mb::ui::read_connections_json(profile(
      R"({"type":"simulator","map_file":"m.json","unit":3,"tcp_bind":"127.0.0.1:5020"})",
      R"(,"comment":{"any":[1,2]},"devices":[{"unit":2,"name":"n","map_file":"m","interval_ms":null}])"));
  ASSERT_TRUE(read) << read.error();
  const auto& p = read->at(0);
  EXPECT_EQ(p.timeout_ms, 300u);
  EXPECT_EQ(p.interval_ms, 1000u);
  EXPECT_FALSE(p.inter_frame_us);
  EXPECT_TRUE(p.readback);
  EXPECT_FALSE(p.live_plant || p.read_only || p.allow_broadcast);
  EXPECT_EQ(p.max_per_read, 64);
  EXPECT_EQ(p.retries, 0);
  EXPECT_EQ(p.notation, "protocol");
  EXPECT_TRUE(p.transport.rtu);       // a simulator serves RTU unless told not to
  EXPECT_FALSE(p.transport.sim_line);  // no line given: written back as null
  ASSERT_EQ(p.devices.size(), 1u);
  EXPECT_TRUE(p.devices[0].enabled);
  EXPECT_FALSE(p.devices[0].interval_ms);
  // Writing back drops the unknown key and spells out the defaults, so a short hand-written file
  // comes back in full form.
  const std::string written = mb::ui::connections_json_text(*read);
  EXPECT_EQ(written.find("comment"), std::string::npos);
  EXPECT_NE(written.find("\"line\": null"), std::string::npos);
  EXPECT_NE(written.find("\"timeout_ms\": 300,"), std::string::npos);

  // a bastion without a port is on 22; "ssh": null is none; an extra key beside the password
  // method is dropped
  auto ssh = mb::ui::read_connections_json(profile(
      R"({"type":"tcp","host":"h","port":1,"ssh":{"host":"b","user":"u","auth":{"password":"x","method":"password"}}})"));
  ASSERT_TRUE(ssh) << ssh.error();
  ASSERT_TRUE(ssh->at(0).transport.ssh);
  EXPECT_EQ(ssh->at(0).transport.ssh->port, 22);
  // `method` comes second in `auth`, so the kind can't be taken from the first key alone.
  EXPECT_EQ(ssh->at(0).transport.ssh->auth.kind, SshAuth::Kind::Password);
  EXPECT_EQ(mb::ui::connections_json_text(*ssh).find("\"x\""), std::string::npos);
  auto no_ssh = mb::ui::read_connections_json(profile(R"({"type":"tcp","host":"h","port":1,"ssh":null})"));
  ASSERT_TRUE(no_ssh);
  EXPECT_FALSE(no_ssh->at(0).transport.ssh);
}

// Equal text alone would miss a field the writer leaves out: the reader would fill in its default
// and the second text would lack it again. Comparing the profiles catches that.
TEST(MbConnectionsJson, WriteReadWriteGivesTheSameBytesForEveryShape) {
  const auto profiles = every_shape();
  const std::string first = mb::ui::connections_json_text(profiles);
  auto read = mb::ui::read_connections_json(first);
  ASSERT_TRUE(read) << read.error();
  EXPECT_EQ(*read, profiles);
  EXPECT_EQ(mb::ui::connections_json_text(*read), first);
  EXPECT_EQ(mb::ui::connections_json_text({}), "[]");
  // No newline ends the text; the tool adds one when it prints, as the next test expects.
  EXPECT_EQ(first.back(), ']');
  // the layout, on the simulator without line settings
  const std::string sim = mb::ui::connections_json_text(std::vector<ConnectionProfile>{profiles[5]});
  EXPECT_EQ(sim,
            "[\n"
            "  {\n"
            "    \"id\": \"sim-no-line\",\n"
            "    \"name\": \"Plant \\\"A\\\" \\\\ S\xC3\xBC" "d\\t\\u0001\",\n"
            "    \"site\": \"site-1\",\n"
            "    \"color\": \"#7B61D1\",\n"
            "    \"transport\": {\n"
            "      \"type\": \"simulator\",\n"
            "      \"map_file\": \"cold-room-controller.mbmap.json\",\n"
            "      \"unit\": 10,\n"
            "      \"tcp_bind\": \"127.0.0.1:5020\",\n"
            "      \"rtu\": false,\n"
            "      \"line\": null\n"
            "    },\n"
            "    \"timeout_ms\": 300,\n"
            "    \"interval_ms\": 1000,\n"
            "    \"live_plant\": false,\n"
            "    \"read_only\": false,\n"
            "    \"readback\": true,\n"
            "    \"allow_broadcast\": false,\n"
            "    \"max_per_read\": 64,\n"
            "    \"retries\": 0,\n"
            "    \"notation\": \"protocol\",\n"
            "    \"devices\": []\n"
            "  }\n"
            "]");
}

TEST(MbConnectionsJson, TheToolReadsAndRestoresTheKeyOrderOfAHandEditedFile) {
  korv_test::TempDir dir("mb-store-tool");
  const auto file = dir / "connections.json";
  // The keys of the device, the transport and the profile stand in reverse of the writer's order,
  // so a rewrite has to move keys on three levels.
  korv_test::write_file(file, R"([ { "devices": [ { "enabled": true, "map_file": "m.json", "name": "n", "unit": 4 } ],
    "transport": { "port": 502, "host": "10.0.0.9", "type": "tcp" },
    "color": "#1E9AA6", "site": "bench", "name": "Line", "id": "line" } ])");
  // `write` reads the file and puts it back in place in the fixed layout.
  auto write = korv_test::run_capture({MB_STORE, "write", file.string()});
  ASSERT_TRUE(write.status.exited && write.status.code == 0) << write.out << write.err;
  const std::string restored = korv_test::read_file(file);
  auto read = mb::ui::read_connections_json(restored);
  ASSERT_TRUE(read);
  EXPECT_EQ(restored, mb::ui::connections_json_text(*read));
  // One pair from each level: transport, profile and device. In the input the second key of each
  // pair came first.
  EXPECT_LT(restored.find("\"type\": \"tcp\""), restored.find("\"host\""));
  EXPECT_LT(restored.find("\"id\""), restored.find("\"devices\""));
  EXPECT_LT(restored.find("\"unit\": 4"), restored.find("\"enabled\""));
  // the same again leaves every byte
  ASSERT_EQ(korv_test::run_capture({MB_STORE, "write", file.string()}).status.code, 0);
  EXPECT_EQ(korv_test::read_file(file), restored);
  auto printed = korv_test::run_capture({MB_STORE, "read", file.string()});
  EXPECT_EQ(printed.status.code, 0);
  EXPECT_EQ(printed.out, restored + "\n");

  // A file that can't be read gives exit code 1 and the reader's fault on standard output, in the
  // same words the library returns.
  korv_test::write_file(file, "[{");
  auto broken = korv_test::run_capture({MB_STORE, "read", file.string()});
  EXPECT_EQ(broken.status.code, 1);
  EXPECT_EQ(broken.out, "EOF while parsing a value at line 1 column 2\n");
}
