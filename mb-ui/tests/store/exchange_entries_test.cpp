// Connection entries: the compact sorted text of every saved connection, a shell exchange file
// built from them and listed by korv-fmt, the reading rules and their error texts in order,
// the summaries and map warnings, and the import slot's ids, sites, queue and failed save.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "korv_test/process.hpp"
#include "korv_test/program.hpp"
#include "explorer/explorer.hpp"
#include "store/entries.hpp"
#include "dialogs/transfer/transfer.hpp"
#include "transfer_probe.hpp"
#include "store/exchange.hpp"

namespace fs = std::filesystem;
namespace cmd = mb::engine::cmd;
using mb::engine::TransportProfile;
using mb::ui::ConnectionProfile;
using mb_probe::TransferProbe;

namespace {

// A valid entry object with the keys given replaced (a null value removes the key).
std::string entry_with(const nlohmann::json& changes) {
  // A base that passes the reading rules and has no `id`. Only top-level keys are replaced, so a
  // changed `transport` has to be given whole. Since null removes, a key can't be set to null this
  // way.
  nlohmann::json e = {{"allow_broadcast", false},
                      {"color", "#3b82f6"},
                      {"devices", nlohmann::json::array()},
                      {"max_per_read", 64},
                      {"name", "Line A"},
                      {"site", "bench"},
                      {"transport", {{"type", "tcp"}, {"host", "127.0.0.1"}, {"port", 5020}}}};
  // `entry_with({})` passes a null value, which has nothing to iterate, so the base comes back
  // unchanged.
  for (auto it = changes.begin(); it != changes.end(); ++it) {
    if (it->is_null()) {
      e.erase(it.key());
    } else {
      e[it.key()] = *it;
    }
  }
  return e.dump();
}

nlohmann::json devices(std::initializer_list<int> units, std::string map = "") {
  nlohmann::json list = nlohmann::json::array();
  // Units are taken as given, repeats and out-of-range ones included, because the cases need them;
  // `interval_ms` and `enabled` are left to the reader's defaults.
  for (int u : units) list.push_back({{"unit", u}, {"name", "d"}, {"map_file", map}});
  return list;
}

std::string read_text(std::string_view text) {
  auto r = mb::ui::parse_import_entry(text);
  // The name is shown untrimmed, so the cases can see that outer blanks survive reading.
  return r ? "ok " + r->profile.name : r.error();
}

}  // namespace

TEST(MbExchangeEntries, ExportedEntriesAreCompactSortedAndCarryNoId) {
  TransferProbe t;
  // The line break in this name must come out escaped: the entries are joined one per line below,
  // and a raw one would split an entry in two.
  t.save(mb_probe::bastion_profile("boiler", "Boiler \"house\" \xC3\xA9\n"));
  t.save(mb_probe::serial_profile("pumps", "Pumps"));
  const auto records = mb::ui::export_connection_records(t.m().store());
  ASSERT_EQ(records.size(), t.m().store().profiles.size());
  ASSERT_EQ(records.size(), 4u);  // the two samples and the two saved here
  std::string lines;
  // Records follow the order of the saved profiles, index by index. The id travels beside the
  // entry text and, unlike the name, is not repeated in it.
  for (std::size_t i = 0; i < records.size(); ++i) {
    EXPECT_EQ(records[i].kind, korv::kind_modbus);
    EXPECT_EQ(records[i].id, t.m().store().profiles[i].id);
    EXPECT_EQ(records[i].name, t.m().store().profiles[i].name);
    EXPECT_EQ(records[i].site, t.m().store().profiles[i].site);
    EXPECT_TRUE(records[i].fields_json.starts_with("{\"allow_broadcast\":")) << records[i].fields_json;
    lines += records[i].fields_json + "\n";
  }
  // Keys are in byte order, where `_` (0x5F) sorts before the small letters: `inter_frame_us`
  // comes before `interval_ms`, and `read_only` before `readback`.
  EXPECT_NE(lines.find("\"inter_frame_us\":1750,\"interval_ms\":1000"), std::string::npos) << lines;
  EXPECT_NE(lines.find("\"read_only\":false,\"readback\":true"), std::string::npos) << lines;
  EXPECT_NE(lines.find("\"name\":\"Boiler \\\"house\\\" \xC3\xA9\\n\""), std::string::npos) << lines;
  // An outside reader: no white space outside strings, no "id" key, every key sorted.
  korv_test::write_file(t.home / "entries.txt", lines);
  // The loop tracks whether it is inside a string and whether the last character was an escaping
  // backslash, so blanks in names pass and an escaped quote doesn't end the string. `json.loads`
  // keeps keys in text order, so `list(v)` shows them as written, on nested levels too.
  const std::string check = R"(
import json, sys
for line in open(sys.argv[1], encoding="utf-8").read().splitlines():
    inside = escaped = False
    for ch in line:
        if inside:
            if escaped: escaped = False
            elif ch == "\\": escaped = True
            elif ch == '"': inside = False
        elif ch == '"': inside = True
        elif ch in " \t\r\n": print("white space outside strings:", line); sys.exit(1)
    value = json.loads(line)
    if "id" in value: print("id in", line); sys.exit(1)
    def sorted_keys(v):
        if isinstance(v, dict):
            return list(v) == sorted(v, key=lambda k: k.encode()) and all(sorted_keys(x) for x in v.values())
        if isinstance(v, list): return all(sorted_keys(x) for x in v)
        return True
    if not sorted_keys(value): print("unsorted", line); sys.exit(1)
print("fine")
)";
  auto python = korv_test::run_capture({"/usr/bin/python3", "-c", check, (t.home / "entries.txt").string()});
  EXPECT_EQ(python.status.code, 0) << python.out << python.err;
  EXPECT_EQ(python.out, "fine\n");

  // No saved connection, no entry.
  t.m().store().profiles.clear();
  EXPECT_TRUE(mb::ui::export_connection_records(t.m().store()).empty());
}

#ifdef KORV_FMT
TEST(MbExchangeEntries, ShellExchangeFileOfTheEntriesIsListedByKorvFmt) {
  TransferProbe t;
  t.save(mb_probe::bastion_profile("boiler", "Boiler house"));
  std::vector<korv_test::ExchangeEntry> entries;
  for (const auto& r : mb::ui::export_connection_records(t.m().store())) entries.push_back({r.kind, r.fields_json});
  const fs::path file = t.home / "connections.korv.json";
  korv_test::write_file(file, korv_test::exchange_file_text(entries, {{"plant", "Plant"}}));
  auto listed = korv_test::run_capture({KORV_FMT, "connections", file.string()});
  ASSERT_EQ(listed.status.code, 0) << listed.out << listed.err;
  EXPECT_NE(listed.out.find("site\tplant\tPlant\n"), std::string::npos) << listed.out;
  // Counts the rows that start with `entry` and `modbus`; the 3 are the two samples and the
  // profile saved here. The search moves on by one from each hit, or it would find the same row
  // again without end.
  std::size_t modbus = 0;
  for (std::size_t at = listed.out.find("entry\tmodbus\t"); at != std::string::npos;
       at = listed.out.find("entry\tmodbus\t", at + 1))
    ++modbus;
  EXPECT_EQ(modbus, 3u) << listed.out;
  EXPECT_NE(listed.out.find("\"name\":\"Boiler house\""), std::string::npos) << listed.out;
  EXPECT_EQ(listed.out.find("error\t"), std::string::npos) << listed.out;
}
#endif

TEST(MbExchangeEntries, EntryFormKeepsEveryOptionalKeyRule) {
  ConnectionProfile tcp;
  tcp.name = "T";
  tcp.transport = TransportProfile::tcp("h", 502);
  // `to_json_value` keeps the `id` key even though no id was set; `travelling_entry` below leaves
  // it out.
  auto e = mb::ui::to_json_value(tcp);
  EXPECT_FALSE(e["transport"].contains("ssh"));
  EXPECT_FALSE(e.contains("inter_frame_us"));
  EXPECT_TRUE(e.contains("id"));
  EXPECT_EQ(e["notation"], "protocol");  // none in memory: the readable default
  ConnectionProfile sim;
  sim.transport = TransportProfile::simulator("cold-room.mbmap.json", 10, "127.0.0.1:5020");
  // Unset values have two forms: a simulator without line settings writes `line` as null, while an
  // unset `ssh`, `inter_frame_us` or device interval leaves its key out.
  sim.transport.sim_line = false;
  sim.devices.push_back({4, "d", "m", std::nullopt, true});
  e = mb::ui::travelling_entry(sim);
  EXPECT_TRUE(e["transport"]["line"].is_null());
  EXPECT_FALSE(e["devices"][0].contains("interval_ms"));
  EXPECT_FALSE(e.contains("id"));
  EXPECT_EQ(mb::ui::entry_text(e["transport"]),
            R"({"line":null,"map_file":"cold-room.mbmap.json","rtu":false,"tcp_bind":"127.0.0.1:5020","type":"simulator","unit":10})");
  // Every profile shape reads back to itself.
  for (const auto& p : {mb_probe::bastion_profile("a", "A"), mb_probe::serial_profile("b", "B")}) {
    auto back = mb::ui::parse_import_entry(mb::ui::entry_text(mb::ui::travelling_entry(p)));
    ASSERT_TRUE(back) << back.error();
    ConnectionProfile expected = p;
    // The id doesn't travel, so the profile read back has an empty one and the expected copy is
    // cleared to match.
    expected.id.clear();
    EXPECT_EQ(back->profile, expected);
  }
}

TEST(MbExchangeEntries, ReadingRulesGiveTheirTextsInOrder) {
  struct Case {
    std::string text;
    std::string expected;
  };
  // A name in an error text is trimmed, and a blank or non-text one becomes `Connection 1`, while
  // a name that reads keeps its blanks. Limits are tried on both sides: 0 and 126 registers fail,
  // 1 and 125 pass; units 0 and 248 fail, 1 and 247 pass. Units `{5, 0, 5}` name the 0, not the
  // repeat. A missing `max_per_read` takes its default, and a password of the wrong kind doesn't
  // stop an entry.
  const std::vector<Case> cases = {
      {entry_with({}), "ok Line A"},
      {"  " + entry_with({}) + " \n", "ok Line A"},
      {entry_with({{"name", "  Line B \t"}}), "ok   Line B \t"},
      {"[1]", "Entry 1 is not a connection"},
      {"\"text\"", "Entry 1 is not a connection"},
      {entry_with({{"site", nullptr}}), "\"Line A\" can't be read: missing field `site`"},
      {entry_with({{"color", nullptr}, {"name", "  Boiler "}}), "\"Boiler\" can't be read: missing field `color`"},
      {entry_with({{"name", "   "}}), "\"Connection 1\": no name"},
      {entry_with({{"name", 5}}), "\"Connection 1\" can't be read: invalid type: integer `5`, expected a string"},
      {entry_with({{"max_per_read", nullptr}}), "ok Line A"},
      {entry_with({{"max_per_read", 0}}), "\"Line A\": 0 registers per read (the protocol allows 1 to 125)"},
      {entry_with({{"max_per_read", 126}}), "\"Line A\": 126 registers per read (the protocol allows 1 to 125)"},
      {entry_with({{"max_per_read", 1}}), "ok Line A"},
      {entry_with({{"max_per_read", 125}}), "ok Line A"},
      {entry_with({{"devices", devices({1, 247})}}), "ok Line A"},
      {entry_with({{"devices", devices({0})}}), "\"Line A\": unit ID 0 (devices use 1 to 247)"},
      {entry_with({{"devices", devices({248})}}), "\"Line A\": unit ID 248 (devices use 1 to 247)"},
      {entry_with({{"devices", devices({5, 0, 5})}}), "\"Line A\": unit ID 0 (devices use 1 to 247)"},
      {entry_with({{"devices", devices({5, 6, 5})}}), "\"Line A\": unit ID 5 appears twice"},
      {entry_with({{"id", "linea"}, {"ssh_password", 12}}), "ok Line A"},
      {entry_with({}) + " {}", "not a connection: "},
      {"", "not a connection: "},
      {std::string(65, '[') + std::string(65, ']'), "not a connection: nesting deeper than 64 levels"},
  };
  for (const auto& c : cases) {
    const std::string got = read_text(c.text);
    // An expected text ending in `: ` is only a prefix, as the rest is the parser's wording; more
    // than ten further characters and a `line ` position are asked for. The depth fault is written
    // out in full and compared whole.
    if (c.expected.ends_with(": ")) {
      EXPECT_TRUE(got.starts_with(c.expected) && got.size() > c.expected.size() + 10) << c.text << " -> " << got;
      EXPECT_NE(got.find("line "), std::string::npos) << got;
    } else {
      EXPECT_EQ(got, c.expected) << c.text;
    }
  }
  // Secrets: a text is taken out, another kind dropped; the id is always emptied.
  auto read = mb::ui::parse_import_entry(entry_with({{"id", "linea"}, {"ssh_password", "pw"}, {"ssh_key_passphrase", 3}}));
  ASSERT_TRUE(read);
  ASSERT_EQ(read->secrets.size(), 1u);
  EXPECT_EQ(read->secrets[0].key, "ssh_password");
  EXPECT_EQ(read->secrets[0].value, "pw");
  EXPECT_EQ(read->profile.id, "");
  // Positions in a list: the third value is entry 3.
  const std::vector<nlohmann::json> values = {nlohmann::json::parse(entry_with({})), nlohmann::json::object(),
                                              nlohmann::json::array()};
  const auto results = mb::ui::read_transfer_entries(values, 0);
  ASSERT_EQ(results.size(), 3u);
  EXPECT_TRUE(results[0]);
  EXPECT_EQ(results[1].error(), "\"Connection 2\" can't be read: missing field `name`");
  EXPECT_EQ(results[2].error(), "Entry 3 is not a connection");
}

TEST(MbExchangeEntries, SummariesAndMapWarnings) {
  ConnectionProfile p;
  // The line settings read as baud, data bits, parity letter and stop bits: 19200, 8, even and 1
  // give `19200 8E1`.
  p.transport = TransportProfile::rtu_port("/dev/ttyUSB0", {19200, 8, mb::engine::Parity::Even, 1});
  EXPECT_EQ(mb::ui::transport_summary(p), "RTU \xC2\xB7 /dev/ttyUSB0 \xC2\xB7 19200 8E1");
  p.transport = TransportProfile::tcp("10.0.0.5", 502);
  EXPECT_EQ(mb::ui::transport_summary(p), "TCP \xC2\xB7 10.0.0.5:502");
  p.transport.ssh = mb::engine::SshProfile{"bastion", 22, "ops", {}};
  EXPECT_EQ(mb::ui::transport_summary(p), "TCP \xC2\xB7 10.0.0.5:502 via bastion");
  p.transport = TransportProfile::rtu_over_tcp("gw", 4001, {9600, 7, mb::engine::Parity::Odd, 2});
  // This summary leaves the line settings out; `short_text` still gives them, with 7 bits, odd
  // parity and 2 stop bits as `7O2`.
  EXPECT_EQ(mb::ui::transport_summary(p), "RTU over TCP \xC2\xB7 gw:4001");
  EXPECT_EQ(mb::ui::short_text(p.transport.line), "7O2");
  p.transport = TransportProfile::simulator("b.mbmap.json", 1, "127.0.0.1:5020");
  EXPECT_EQ(mb::ui::transport_summary(p), "Simulator \xC2\xB7 serves 127.0.0.1:5020");
  // An empty bind address isn't an error here; the text just ends after the space.
  p.transport.tcp_bind.clear();
  EXPECT_EQ(mb::ui::transport_summary(p), "Simulator \xC2\xB7 serves ");

  const auto has = [](std::string_view name) { return name == "here.mbmap.json"; };
  // Covers a repeated map, an empty name and one that is present. The simulator's own
  // `b.mbmap.json` counts as well, so two are missing: the repeat is named once and the empty name
  // is skipped.
  p.devices = {{1, "a", "a.mbmap.json", std::nullopt, true},
               {2, "b", "a.mbmap.json", std::nullopt, true},
               {3, "c", "", std::nullopt, true},
               {4, "d", "here.mbmap.json", std::nullopt, true}};
  EXPECT_EQ(mb::ui::import_map_warnings(p, has), "Maps a.mbmap.json, b.mbmap.json are not in the maps folder");
  p.transport = TransportProfile::tcp("h", 502);
  // A TCP transport names no map, so only the devices' missing one is left and the wording turns
  // singular.
  EXPECT_EQ(mb::ui::import_map_warnings(p, has), "Map a.mbmap.json is not in the maps folder");
  p.devices.resize(0);
  EXPECT_EQ(mb::ui::import_map_warnings(p, has), std::nullopt);
}

TEST(MbExchangeEntries, CheckImportTable) {
  TransferProbe t;  // its maps folder holds the sample's cold-room map
  struct Case {
    std::string fields;
    std::string expected;  // name | summary | note, or the error
  };
  // The second map is the sample's and is in the folder, so the warning may name only the first
  // and the simulator's own.
  auto sim_devices = nlohmann::json::array({{{"unit", 1}, {"name", "a"}, {"map_file", "b.mbmap.json"}},
                                            {{"unit", 2}, {"name", "b"}, {"map_file", "cold-room-controller.mbmap.json"}}});
  const std::vector<Case> cases = {
      {entry_with({{"name", " Line A "}}), " Line A |TCP \xC2\xB7 127.0.0.1:5020|"},
      {entry_with({{"transport", {{"type", "rtu"}, {"path", "/dev/ttyUSB0"},
                                  {"line", {{"baud", 19200}, {"data_bits", 8}, {"parity", "even"}, {"stop_bits", 1}}}}}}),
       "Line A|RTU \xC2\xB7 /dev/ttyUSB0 \xC2\xB7 19200 8E1|"},
      {entry_with({{"transport", {{"type", "tcp"}, {"host", "10.0.0.5"}, {"port", 502},
                                  {"ssh", {{"host", "bastion"}, {"user", "ops"}, {"auth", {{"method", "password"}}}}}}}}),
       "Line A|TCP \xC2\xB7 10.0.0.5:502 via bastion|"},
      {entry_with({{"devices", sim_devices},
                   {"transport", {{"type", "simulator"}, {"map_file", "a.mbmap.json"}, {"unit", 1}, {"tcp_bind", "127.0.0.1:5020"}}}}),
       "Line A|Simulator \xC2\xB7 serves 127.0.0.1:5020|Maps a.mbmap.json, b.mbmap.json are not in the maps folder"},
      {entry_with({{"devices", devices({7}, "Cold-Room.mbmap.json")}}),
       "Line A|TCP \xC2\xB7 127.0.0.1:5020|Map Cold-Room.mbmap.json is not in the maps folder"},
      {"[]", "Entry 1 is not a connection"},
      {entry_with({{"max_per_read", 126}}), "\"Line A\": 126 registers per read (the protocol allows 1 to 125)"},
  };
  const auto before = t.m().store().profiles;
  for (const auto& c : cases) {
    korv::ConnectionRecord record;
    // The record's id and name differ from the entry's on purpose: the result must take its name
    // from the entry text, so `shown` may not turn up in it.
    record.id = "elsewhere";
    record.name = "shown";
    record.fields_json = c.fields;
    auto got = mb::ui::check_import_record(t.m().store(), record);
    const std::string text =
        got ? got->record.name + "|" + got->summary + "|" + got->note.value_or("") : got.error();
    EXPECT_EQ(text, c.expected) << c.fields;
    if (got) {
      // The entry text is handed back as it came, not rewritten into the writer's form.
      EXPECT_EQ(got->record.fields_json, c.fields);
    }
  }
  EXPECT_EQ(t.m().store().profiles, before);  // nothing changes
}

TEST(MbExchangeEntries, ImportSlotGivesFreshIdsSitesAndQueuesTheEngine) {
  TransferProbe t;
  const std::size_t saved = t.m().store().profiles.size();
  korv::AcceptedConnection accepted;
  // The entry's id `linea` already belongs to a sample, so it must be ignored and the new id made
  // from the name: `Boiler House` gives `boiler-house`.
  accepted.record.fields_json =
      entry_with({{"id", "linea"}, {"name", "Boiler House"}, {"ssh_password", "never-saved"}});
  // Another protocol already holds "boiler-house".
  t.probe.ids = {"boiler-house", "mbsim", "linea"};
  auto first = import_connection(t.m().ops_context(), t.probe.ctx.connection_ids, accepted, "");
  ASSERT_TRUE(first) << first.error();
  EXPECT_EQ(*first, "boiler-house-2");
  // The test adds the new id to the probe's list itself. The second import then finds
  // `boiler-house` and `boiler-house-2` taken and goes on to `boiler-house-3`.
  t.probe.ids.push_back(*first);
  auto second = import_connection(t.m().ops_context(), t.probe.ctx.connection_ids, accepted, "plant");
  ASSERT_TRUE(second) << second.error();
  EXPECT_EQ(*second, "boiler-house-3");
  EXPECT_TRUE(t.m().rows_stale());
  ASSERT_EQ(t.m().store().profiles.size(), saved + 2);
  // An empty site argument keeps the entry's own `bench`; the `plant` given to the second import
  // replaces it.
  EXPECT_EQ(t.m().store().find_profile(*first)->site, "bench");
  EXPECT_EQ(t.m().store().find_profile(*second)->site, "plant");
  std::vector<std::string> listed;
  // No frame has run since the imports, so the list has to show them before the engine gets its
  // commands.
  for (const auto& c : connection_entries(t.m().store(), t.m().engine())) listed.push_back(c.id);
  EXPECT_NE(std::find(listed.begin(), listed.end(), *first), listed.end());
  EXPECT_NE(std::find(listed.begin(), listed.end(), *second), listed.end());
  // The frame passes the queued commands to the engine. It also leaves the queue empty, which the
  // check after the failed save depends on.
  t.probe.frame();
  const auto sent = t.fake.take();
  std::size_t loads = 0;
  for (const auto& c : sent)
    if (const auto* l = std::get_if<cmd::LoadConnection>(&c)) {
      ++loads;
      EXPECT_TRUE(l->profile.id == *first || l->profile.id == *second);
    }
  EXPECT_EQ(loads, 2u);
  // Saved to disk as well; the secret went nowhere.
  EXPECT_EQ(mb_probe::jq(t.m().store().connections_path(), "[.[].id]"),
            "[\"mbsim\",\"linea\",\"boiler-house-2\",\"boiler-house-3\"]");
  // Secret keys carry the connection id, so a saved one would show `boiler` here.
  EXPECT_EQ(t.probe.secrets.describe().find("boiler"), std::string::npos) << t.probe.secrets.describe();

  // A save that fails returns the store's error and leaves the profiles and the queue as they were.
  fs::create_directories(t.m().store().modbus_dir / "connections.json.tmp");
  const auto before = t.m().store().profiles;
  auto failed = import_connection(t.m().ops_context(), t.probe.ctx.connection_ids, accepted, "");
  ASSERT_FALSE(failed);
  EXPECT_FALSE(failed.error().empty());
  // `before` already holds the two imports, so a third one left in memory after the failed save
  // would show as a difference.
  EXPECT_EQ(t.m().store().profiles, before);
  EXPECT_TRUE(t.m().queued_commands().empty());
  // A bad entry changes nothing either.
  accepted.record.fields_json = "[]";
  EXPECT_EQ(import_connection(t.m().ops_context(), t.probe.ctx.connection_ids, accepted, "").error(), "Entry 1 is not a connection");
}
