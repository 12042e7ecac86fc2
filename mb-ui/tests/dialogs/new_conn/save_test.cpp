// Save over a recording secret store and a store in a temporary folder: the profile's fields,
// its id, the order of the secret operations, every failure with its banner, the secrets a
// failed new connection leaves behind, and a saved password that never follows a new server.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <vector>

#include "korv_test/temp_dir.hpp"
#include "dialogs/new_conn/save.hpp"
#include "store/store.hpp"
#include "module_probe.hpp"

using namespace mb::ui;
using mb::engine::ConnectionProfile;
using mb::engine::SshAuth;
using mb::engine::SshProfile;
using mb::engine::TransportProfile;
namespace cmd = mb::engine::cmd;
namespace fs = std::filesystem;

namespace {

// A secret store that records what it is asked, in order, and refuses what it is told to.
struct RecordingSecrets final : korv::SecretBackend {
  // An attempt is noted before the refusal check, so a refused write or delete still appears here.
  // Reads are left out: an empty list means that nothing was changed, not that nothing was asked.
  std::vector<std::string> calls;  // "write <key>" / "delete <key>"
  std::map<std::string, std::string, std::less<>> values;
  // Full keys whose write and delete fail. A read does not look here, so a key can be refused and
  // still be readable.
  std::set<std::string, std::less<>> refuse;
  std::string describe() const override { return "RecordingSecrets"; }
  std::expected<std::optional<std::string>, std::string> read(std::string_view key) override {
    auto it = values.find(key);
    // A key without a value is a success holding nothing, which callers can tell apart from the
    // error branch of the result.
    if (it == values.end()) return std::nullopt;
    return it->second;
  }
  std::expected<void, std::string> write(std::string_view key, std::string_view value) override {
    calls.push_back("write " + std::string(key));
    // The refusal returns before the map is touched, so an older value under the key survives a
    // failed write.
    if (refuse.contains(key)) return std::unexpected(std::string("the keyring is locked"));
    values[std::string(key)] = std::string(value);
    return {};
  }
  std::expected<void, std::string> delete_(std::string_view key) override {
    calls.push_back("delete " + std::string(key));
    if (refuse.contains(key)) return std::unexpected(std::string("the keyring is locked"));
    // Erasing a key that is not there also counts as success, so a delete fails here when the key
    // is in the refuse set and for no other reason.
    values.erase(std::string(key));
    return {};
  }
  std::optional<korv::SecretBackendKind> kind() const override { return korv::SecretBackendKind::Memory; }
};

// One save's surroundings, fresh for each test or block. Members are built in the order they
// stand: the folder before the store that loads from it, and the context last because it is made
// from the objects above it. Tests then read the commands, operations and notice straight from the
// fixture after a save.
struct Fixture {
  korv_test::TempDir dir{"mb-save"};
  // The folder starts empty, yet the loaded store already holds sample profiles: later tests look
  // up "mbsim" and "linea" without adding them.
  ModbusStore store = ModbusStore::load({dir.path() / "modbus", dir.path() / "modbus" / "maps", dir.path() / "rec"});
  std::vector<korv::Site> sites = {{"plant-b", "Plant B"}, {"bench", "Bench"}};
  std::vector<mb::engine::ModbusEngineCommand> commands;
  std::vector<ModbusOp> operations;
  std::optional<korv::request::Notice> notice;
  RecordingSecrets secrets;
  ModbusDialogContext ctx{sites, vantry::palette_dark(), store, commands, operations, notice};
  // The context keeps the address of this fixture's own secrets, so a copied fixture would still
  // point at the first one's store.
  Fixture() { ctx.secrets = &secrets; }

  // Reads the whole connections file. A file that does not exist gives an empty string, so a
  // before and after comparison also works when nothing has been saved yet.
  std::string file() const {
    std::ifstream in(store.connections_path());
    return std::string(std::istreambuf_iterator<char>(in), {});
  }
};

ConnectionDialogState tcp_form(std::string name) {
  ConnectionDialogState state;
  ConnectionForm& f = *state.form;
  f.name = std::move(name);
  f.transport = TransportKind::Tcp;
  f.host = " 10.0.0.5 ";
  f.port = "+1502";
  f.unit = "";
  return state;
}

// Adds a tunnel to the TCP form. The key path is filled for key authentication alone, and no
// password or passphrase is set, so a test that needs a secret types it itself.
ConnectionDialogState tunnel_form(std::string name, bool key) {
  ConnectionDialogState state = tcp_form(std::move(name));
  SshForm& s = state.form->ssh;
  s.use_ssh = true;
  s.host = " bastion ";
  s.port = "2222";
  s.user = "ops";
  s.key_auth = key;
  if (key) s.key_path = " /keys/id_ed25519 ";
  return state;
}

// A state made from a profile counts as an edit: the save keeps the profile's id instead of
// deriving a new one from the name.
ConnectionDialogState edited(const ConnectionProfile& p) { return ConnectionDialogState::from_profile(p); }

}  // namespace

TEST(SaveConnection, ANewTcpConnectionAndItsNotice) {
  Fixture fx;
  auto state = tunnel_form("Line 7 PLC", true);
  state.form->ssh.passphrase = "pp-1";
  // Matches the name "Plant B" despite the different case; the profile stores the site's id,
  // "plant-b".
  state.form->site = "plant b";
  // The last byte is dropped on saving: 0x1E9AA6FF becomes "#1E9AA6".
  state.form->colour = 0x1E9AA6FF;
  state.form->inter_frame_given = 1;
  state.form->inter_frame_us = 5000;
  ASSERT_TRUE(save_connection(fx.ctx, state, false));
  // The id comes from the name, lower-cased and with hyphens for the blanks. The secret's key
  // below is built on the same id.
  const ConnectionProfile* p = fx.store.find_profile("line-7-plc");
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(p->name, "Line 7 PLC");
  EXPECT_EQ(p->site, "plant-b");
  EXPECT_EQ(p->color, "#1E9AA6");
  EXPECT_EQ(p->transport.kind, TransportProfile::Kind::Tcp);
  EXPECT_EQ(p->transport.host, "10.0.0.5");
  EXPECT_EQ(p->transport.port, 1502);
  ASSERT_TRUE(p->transport.ssh);
  EXPECT_EQ(*p->transport.ssh, (SshProfile{"bastion", 2222, "ops", SshAuth{SshAuth::Kind::Key, "/keys/id_ed25519"}}));
  EXPECT_FALSE(p->inter_frame_us);  // Modbus TCP keeps the automatic delay
  EXPECT_TRUE(p->devices.empty());  // no unit typed
  // One write and no delete: a new connection has no earlier secret of the other kind to clear
  // away.
  EXPECT_EQ(fx.secrets.calls, std::vector<std::string>{"write modbus/line-7-plc/ssh-key-passphrase"});
  // The passphrase goes to the secret store and must not turn up in the connections file as well.
  EXPECT_EQ(fx.file().find("pp-1"), std::string::npos);
  ASSERT_TRUE(fx.notice);
  EXPECT_EQ(fx.notice->title, "Connection saved");
  EXPECT_EQ(fx.notice->detail, "Line 7 PLC · TCP · 10.0.0.5:1502 via bastion");
  ASSERT_EQ(fx.commands.size(), 1u);
  EXPECT_TRUE(std::holds_alternative<cmd::UpsertConnection>(fx.commands[0]));
  EXPECT_TRUE(fx.operations.empty());

  // The same name again gets an id of its own; "Save and connect" connects and opens it.
  auto again = tcp_form("Line 7 PLC");
  again.form->unit = "5";
  ASSERT_TRUE(save_connection(fx.ctx, again, true));
  ASSERT_NE(fx.store.find_profile("line-7-plc-2"), nullptr);
  const auto& dev = fx.store.find_profile("line-7-plc-2")->devices;
  ASSERT_EQ(dev.size(), 1u);
  EXPECT_EQ(dev[0].unit, 5);
  EXPECT_EQ(dev[0].name, "Unit 5");
  EXPECT_EQ(fx.notice->title, "Connecting");
  // The first save left one command, so this save added two: the upsert at index 1 and the connect
  // at index 2. The engine has to know the profile before it is told to connect it.
  ASSERT_EQ(fx.commands.size(), 3u);
  EXPECT_TRUE(std::holds_alternative<cmd::ConnectConnection>(fx.commands[2]));
  ASSERT_EQ(fx.operations.size(), 1u);
  EXPECT_EQ(std::get<op::OpenConnection>(fx.operations[0]).connection, "line-7-plc-2");
}

// Calls profile_from_form directly, without save_connection, so these rows test the translation
// from form to profile and write nothing. Each row changes a fresh TCP form and checks the fields
// that its transport treats in its own way.
TEST(SaveConnection, ProfilesOfEachTransport) {
  Fixture fx;
  struct Row {
    const char* what;
    // Plain function pointers suffice because the lambdas in the table capture nothing.
    void (*fill)(ConnectionForm&);
    void (*check)(const ConnectionProfile&);
  };
  const Row rows[] = {
      {"serial", [](ConnectionForm& f) { f.transport = TransportKind::Rtu; f.path = " /dev/ttyUSB0"; f.baud = 9600; f.line_preset = "8N2"; f.echo = true; f.unit = "3"; f.device_name = " Boiler "; },
       [](const ConnectionProfile& p) {
         // The leading blank stays in the path, while the device name in the same row loses its
         // blanks.
         EXPECT_EQ(p.transport.path, " /dev/ttyUSB0");  // untrimmed
         EXPECT_EQ(p.transport.line, (mb::engine::LineSettings{9600, 8, mb::engine::Parity::None, 2}));
         EXPECT_TRUE(p.transport.echo);
         ASSERT_EQ(p.devices.size(), 1u);
         EXPECT_EQ(p.devices[0].name, "Boiler");
         // This row leaves the form's site as it was and the last row blanks it; both end at
         // "bench", although "plant-b" stands first in the list.
         EXPECT_EQ(p.site, "bench");
       }},
      {"rtu over tcp with an unreadable port", [](ConnectionForm& f) { f.transport = TransportKind::RtuOverTcp; f.host = "c"; f.port = "4001"; f.inter_frame_given = 1; f.inter_frame_us = 5000; f.max_per_read = "125"; },
       [](const ConnectionProfile& p) {
         EXPECT_EQ(p.transport.kind, TransportProfile::Kind::RtuOverTcp);
         EXPECT_EQ(p.transport.port, 4001);
         // RTU over TCP keeps the 5000 given for the delay, whereas the same two fields on a
         // Modbus TCP form are dropped.
         EXPECT_EQ(p.inter_frame_us, 5000u);
         EXPECT_EQ(p.max_per_read, 125);
       }},
      {"simulator, no unit", [](ConnectionForm& f) { f.transport = TransportKind::Simulator; f.unit = ""; },
       [](const ConnectionProfile& p) {
         EXPECT_EQ(p.transport.kind, TransportProfile::Kind::Simulator);
         // The simulator needs a unit to answer as, so an empty field gives 1 in the transport,
         // but it still adds no device to the profile.
         EXPECT_EQ(p.transport.unit, 1);
         EXPECT_EQ(p.transport.tcp_bind, "127.0.0.1:5020");
         EXPECT_TRUE(p.devices.empty());
       }},
      {"simulator, unit 7", [](ConnectionForm& f) { f.transport = TransportKind::Simulator; f.unit = "7"; },
       [](const ConnectionProfile& p) {
         // A typed unit goes to two places: the simulator's transport and the profile's first
         // device.
         EXPECT_EQ(p.transport.unit, 7);
         ASSERT_EQ(p.devices.size(), 1u);
         EXPECT_EQ(p.devices[0].unit, 7);
       }},
      {"settings copied", [](ConnectionForm& f) { f.live_plant = true; f.read_only = true; f.readback = false; f.allow_broadcast = true; f.notation = mb::AddressNotation::Modicon; f.retries = 3; f.timeout_ms = 750; f.interval_ms = 2000; f.site = " "; },
       [](const ConnectionProfile& p) {
         EXPECT_TRUE(p.live_plant && p.read_only && !p.readback && p.allow_broadcast);
         EXPECT_EQ(p.notation, "modicon");
         EXPECT_EQ(p.retries, 3);
         EXPECT_EQ(p.timeout_ms, 750u);
         EXPECT_EQ(p.interval_ms, 2000u);
         EXPECT_EQ(p.site, "bench");
       }},
  };
  int n = 0;
  for (const auto& row : rows) {
    SCOPED_TRACE(row.what);
    auto state = tcp_form("Form " + std::to_string(++n));
    row.fill(*state.form);
    const ConnectionProfile p = profile_from_form(*state.form, fx.sites, fx.store);
    row.check(p);
  }
}

TEST(SaveConnection, AnEditKeepsIdDevicesAndSimulatorTransport) {
  Fixture fx;
  const ConnectionProfile* sim = fx.store.find_profile("mbsim");
  ASSERT_NE(sim, nullptr);
  // A copy rather than the pointer, so that the comparisons below do not read the saved profile on
  // both sides.
  const ConnectionProfile before = *sim;
  auto state = edited(before);
  state.form->name = "Renamed sim";
  // On an edit the unit field changes neither the device list nor the simulator's transport; the
  // two comparisons below would fail if 9 got through to either.
  state.form->unit = "9";
  ASSERT_TRUE(save_connection(fx.ctx, state, false));
  const ConnectionProfile* after = fx.store.find_profile("mbsim");
  ASSERT_NE(after, nullptr);
  EXPECT_EQ(after->name, "Renamed sim");
  EXPECT_EQ(after->devices, before.devices);
  EXPECT_EQ(after->transport, before.transport);
}

// A simulator moved to another TCP address takes the saved clients that dialled its old one
// along: the sample "Simulator over TCP" follows it; a client elsewhere or over SSH stays.
TEST(SaveConnection, AMovedSimulatorTakesItsClientsAlong) {
  Fixture fx;
  // Both extra clients start as copies of the sample that follows the simulator, and each differs
  // in one respect. This one has another host but the same port, so matching on the port alone
  // would move it wrongly.
  ConnectionProfile elsewhere = *fx.store.find_profile("linea");
  elsewhere.id = "elsewhere";
  elsewhere.transport.host = "10.0.0.5";
  ASSERT_TRUE(fx.store.upsert_profile(elsewhere));
  ConnectionProfile tunnelled = *fx.store.find_profile("linea");
  tunnelled.id = "tunnelled";
  tunnelled.transport.ssh = SshProfile{"bastion", 22, "ops", SshAuth{}};
  ASSERT_TRUE(fx.store.upsert_profile(tunnelled));

  auto state = edited(*fx.store.find_profile("mbsim"));
  state.form->sim_tcp_bind = "127.0.0.1:26100";
  ASSERT_TRUE(save_connection(fx.ctx, state, false));
  EXPECT_EQ(fx.store.find_profile("mbsim")->transport.tcp_bind, "127.0.0.1:26100");
  const ConnectionProfile* client = fx.store.find_profile("linea");
  ASSERT_NE(client, nullptr);
  EXPECT_EQ(client->transport.host, "127.0.0.1");
  EXPECT_EQ(client->transport.port, 26100);
  // Port 5020 is the simulator's old port, so finding it here shows that the profile was left
  // alone.
  EXPECT_EQ(fx.store.find_profile("elsewhere")->transport.port, 5020);
  EXPECT_EQ(fx.store.find_profile("tunnelled")->transport.port, 5020);
  EXPECT_NE(fx.file().find("26100"), std::string::npos) << "saved";
  ASSERT_TRUE(fx.notice);
  EXPECT_TRUE(fx.notice->detail.ends_with(" · Simulator over TCP dials it there")) << fx.notice->detail;
  std::vector<std::string> upserted;
  for (const auto& c : fx.commands) {
    if (const auto* u = std::get_if<cmd::UpsertConnection>(&c)) upserted.push_back(u->profile.id);
  }
  // The client that follows is sent before the simulator. The two untouched profiles are absent,
  // so the engine hears of changed connections alone.
  EXPECT_EQ(upserted, (std::vector<std::string>{"linea", "mbsim"}));

  // Saved again at the same address: nothing follows.
  fx.commands.clear();
  auto same = edited(*fx.store.find_profile("mbsim"));
  ASSERT_TRUE(save_connection(fx.ctx, same, false));
  // One command for the simulator itself and none for the client, since its address did not
  // change.
  EXPECT_EQ(fx.commands.size(), 1u);
}

// Two rules make up the table. Typed text is written under the kind now chosen, and a saved secret
// of the other kind is deleted. With a key saved, the form switched to a password and "pw" typed,
// the result is a write of ssh-password followed by a delete of ssh-key-passphrase. An empty field
// writes nothing, so with the kind unchanged the saved secret stays.
TEST(SaveConnection, SecretOperationsInOrder) {
  ConnectionProfile pw;
  pw.id = "c";
  pw.transport = TransportProfile::tcp("h", 502);
  pw.transport.ssh = SshProfile{"b", 22, "u", SshAuth{}};
  ConnectionProfile key = pw;
  key.transport.ssh->auth = SshAuth{SshAuth::Kind::Key, "/k"};
  struct Row {
    const char* what;
    // The profile as it was saved; its kind of authentication decides which old secret may need
    // deleting.
    ConnectionProfile saved;
    bool key_auth;
    const char* typed;
    std::vector<SecretOp> ops;
  };
  using K = SecretOp::Kind;
  const Row rows[] = {
      {"password typed, passphrase saved", key, false, "pw", {{K::Write, "modbus/c/ssh-password"}, {K::Delete, "modbus/c/ssh-key-passphrase"}}},
      {"password empty, passphrase saved", key, false, "", {{K::Delete, "modbus/c/ssh-key-passphrase"}}},
      {"passphrase typed, password saved", pw, true, "pp", {{K::Write, "modbus/c/ssh-key-passphrase"}, {K::Delete, "modbus/c/ssh-password"}}},
      {"passphrase empty, password saved", pw, true, "", {{K::Delete, "modbus/c/ssh-password"}}},
      {"password empty, password saved", pw, false, "", {}},
      {"passphrase empty, passphrase saved", key, true, "", {}},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.what);
    auto state = edited(row.saved);
    state.form->ssh.key_auth = row.key_auth;
    (row.key_auth ? state.form->ssh.passphrase : state.form->ssh.password) = row.typed;
    // The order matters as well as the content: the write comes first, so a refused write stops
    // the save while the old secret is still there.
    EXPECT_EQ(secret_operations(*state.form, "c"), row.ops);
  }
  // No tunnel, or a transport without one, touches no secret.
  auto off = edited(key);
  // Turning the tunnel off does not delete the saved passphrase, and the password typed below is
  // not written either.
  off.form->ssh.use_ssh = false;
  off.form->ssh.password = "pw";
  EXPECT_TRUE(secret_operations(*off.form, "c").empty());
  auto serial = edited(key);
  serial.form->transport = TransportKind::Rtu;
  serial.form->ssh.password = "pw";
  EXPECT_TRUE(secret_operations(*serial.form, "c").empty());
}

TEST(SaveConnection, FailuresKeepTheFormAndSayWhy) {
  {  // a field is wrong: nothing written
    Fixture fx;
    const std::string before = fx.file();
    auto state = tcp_form("");
    // An outcome left from an earlier test, there to show that a failed save resets it to idle.
    state.test = TestOutcome{"Connected", "", true, false};
    EXPECT_FALSE(save_connection(fx.ctx, state, false));
    EXPECT_EQ(state.field_messages.at(0).message, "Give the connection a name.");
    // The dialog moves to the section holding the wrong field, so the message is in view.
    EXPECT_EQ(state.section, FormSection::General);
    EXPECT_TRUE(std::holds_alternative<TestIdle>(state.test));
    EXPECT_EQ(fx.file(), before);
    EXPECT_TRUE(fx.commands.empty());
    EXPECT_FALSE(fx.notice);
  }
  {  // the secret store refuses the write: banner on the SSH section, no profile
    Fixture fx;
    const std::string before = fx.file();
    (void)mb_probe::log_since_mark();
    fx.secrets.refuse.insert("modbus/line-7/ssh-password");
    auto state = tunnel_form("Line 7", false);
    state.form->ssh.password = "hunter2";
    EXPECT_FALSE(save_connection(fx.ctx, state, false));
    EXPECT_EQ(state.form_error, "Could not save the SSH secret: the keyring is locked");
    EXPECT_EQ(state.section, FormSection::Ssh);
    // Secrets are written before the profile, so a refusal here leaves the connections file
    // untouched.
    EXPECT_EQ(fx.file(), before);
    EXPECT_EQ(state.form->ssh.password, "hunter2");  // nothing typed is lost
    // Returns what was logged since the previous call, which is why the earlier result was thrown
    // away to set the mark.
    const std::string log = mb_probe::log_since_mark();
    EXPECT_NE(log.find("could not save an SSH secret of line-7: the keyring is locked"), std::string::npos) << log;
    EXPECT_EQ(log.find("hunter2"), std::string::npos);
  }
  {  // a refused delete is only logged
    Fixture fx;
    ConnectionProfile p;
    p.id = "line-9";
    p.name = "Line 9";
    p.transport = TransportProfile::tcp("h", 502);
    p.transport.ssh = SshProfile{"b", 22, "u", SshAuth{SshAuth::Kind::Key, "/k"}};
    // Stored first with a key, so that the switch to a password below has a passphrase to delete.
    ASSERT_TRUE(fx.store.upsert_profile(p));
    fx.secrets.refuse.insert("modbus/line-9/ssh-key-passphrase");
    (void)mb_probe::log_since_mark();
    auto state = edited(p);
    state.form->ssh.key_auth = false;
    state.form->ssh.password = "pw";
    // The new password is already written by then, and a leftover passphrase does not stop the
    // connection from working, so the save succeeds.
    EXPECT_TRUE(save_connection(fx.ctx, state, false));
    EXPECT_NE(mb_probe::log_since_mark().find("could not remove an SSH secret of line-9"), std::string::npos);
  }
  {  // the connections file cannot be written: banner; a new connection's secrets go again
    Fixture fx;
    // A regular file cannot hold a folder, so every write below this path fails, whatever rights
    // the test runs with.
    std::ofstream(fx.dir.path() / "plain-file") << "x";
    // Changed after loading: the store keeps its profiles in memory and fails when it saves.
    fx.store.modbus_dir = fx.dir.path() / "plain-file" / "modbus";
    auto state = tunnel_form("Line 7", false);
    state.form->ssh.password = "pw";
    EXPECT_FALSE(save_connection(fx.ctx, state, false));
    ASSERT_TRUE(state.form_error);
    EXPECT_TRUE(state.form_error->starts_with("Could not save the connection: ")) << *state.form_error;
    // The write succeeded and the file then failed, so the secret is taken back; otherwise it
    // would stay under an id that no profile has.
    EXPECT_EQ(fx.secrets.calls, (std::vector<std::string>{"write modbus/line-7/ssh-password", "delete modbus/line-7/ssh-password"}));
    EXPECT_TRUE(fx.secrets.values.empty());
    EXPECT_TRUE(fx.commands.empty());
    // An edited connection keeps the secret it wrote.
    ConnectionProfile p;
    // This profile is not in the store. Coming from from_profile is enough to make the save an
    // edit.
    p.id = "kept";
    p.name = "Kept";
    p.transport = TransportProfile::tcp("h", 502);
    p.transport.ssh = SshProfile{"b", 22, "u", SshAuth{}};
    auto edit = edited(p);
    edit.form->ssh.password = "new";
    fx.secrets.calls.clear();
    EXPECT_FALSE(save_connection(fx.ctx, edit, false));
    // No delete follows. The write has already replaced any older password, so deleting it would
    // leave the saved connection without one.
    EXPECT_EQ(fx.secrets.calls, std::vector<std::string>{"write modbus/kept/ssh-password"});
  }
}

TEST(SaveConnection, AChangedBastionRefusesTheSavedPassword) {
  Fixture fx;
  ConnectionProfile p;
  p.id = "line-3";
  p.name = "Line 3";
  p.transport = TransportProfile::tcp("10.0.0.3", 502);
  p.transport.ssh = SshProfile{"bastion", 22, "ops", SshAuth{}};
  ASSERT_TRUE(fx.store.upsert_profile(p));
  // Set directly in the map, not through write, so the list of calls stays empty for the last
  // check.
  fx.secrets.values["modbus/line-3/ssh-password"] = "old";
  auto state = edited(p);
  // The password field stays blank. Elsewhere a blank field means "keep the saved one", but that
  // would hand the old bastion's password to a different host.
  state.form->ssh.host = "elsewhere.example";
  EXPECT_FALSE(save_connection(fx.ctx, state, false));
  ASSERT_EQ(state.field_messages.size(), 1u);
  EXPECT_EQ(state.field_messages[0].message, "Enter the SSH password.");
  EXPECT_EQ(state.section, FormSection::Ssh);
  EXPECT_EQ(fx.store.find_profile("line-3")->transport.ssh->host, "bastion");
  // The same server with the field blank keeps the saved password untouched.
  auto same = edited(p);
  EXPECT_TRUE(save_connection(fx.ctx, same, false));
  EXPECT_TRUE(fx.secrets.calls.empty());
}

TEST(SaveConnection, TheSerialAccessGuard) {
  Fixture fx;
  auto state = tcp_form("Bus 1");
  state.form->transport = TransportKind::Rtu;
  state.form->path = "/dev/serial/by-id/usb-FTDI-if00";
  ScannedPort port;
  // The scanned port is found by the stable name typed in the form, while the refusal's title
  // shows the device path behind it.
  port.name = state.form->path;
  port.path = "/dev/ttyUSB0";
  port.permission_denied = true;
  state.ports = {port};
  // The last argument is true for "Save and connect". The guard stops that choice before anything
  // is stored, because the connection could not open the port anyway.
  EXPECT_FALSE(save_connection(fx.ctx, state, true));
  const auto* done = std::get_if<TestOutcome>(&state.test);
  ASSERT_NE(done, nullptr);
  EXPECT_EQ(done->title, "Permission denied opening /dev/ttyUSB0");
  EXPECT_EQ(done->detail, "not saved; fix access or press Save to keep the profile");
  EXPECT_TRUE(done->access_denied);
  EXPECT_EQ(state.section, FormSection::Transport);
  EXPECT_EQ(fx.store.find_profile("bus-1"), nullptr);
  EXPECT_FALSE(save_connection(fx.ctx, state, true));  // stays refused
  ASSERT_TRUE(save_connection(fx.ctx, state, false));   // Save goes on
  EXPECT_EQ(fx.notice->title, "Connection saved");
  // The notice names the path from the form, not the resolved device, and keeps the reminder that
  // access still has to be fixed.
  EXPECT_EQ(fx.notice->detail, "Bus 1 · fix /dev/serial/by-id/usb-FTDI-if00 access before connecting");
}
