// The connection form's rules as tables: validation in rule order, the transport defaults and
// the form filled from a profile, the choice lists, and the secret the SSH test logs in with.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "dialogs/new_conn/connection_form.hpp"
#include "dialogs/new_conn/form_model.hpp"
#include "dialogs/new_conn/test_workers.hpp"
#include "dialogs/new_conn/validate.hpp"

using namespace mb::ui;
using mb::engine::ConnectionProfile;
using mb::engine::SshAuth;
using mb::engine::SshProfile;
using mb::engine::TransportProfile;

namespace {

// Every field set here passes validation, so a test that breaks one field gets the message for
// that field and no other. The fields left alone keep the form's defaults, which pass too: the
// "all right" row below changes nothing and expects no message.
ConnectionForm good_tcp() {
  ConnectionForm f;
  f.name = "Line 7 PLC";
  f.transport = TransportKind::Tcp;
  f.host = "10.0.0.5";
  f.port = "502";
  f.unit = "1";
  return f;
}

// The id "line-7" comes back in the SavedSecret expectations further down. The key path "/k" is
// set for key auth alone; for the other kinds it stays empty. No device is added, so the profile's
// unit list is empty.
ConnectionProfile saved_tunnel(SshAuth::Kind auth) {
  ConnectionProfile p;
  p.id = "line-7";
  p.name = "Line 7";
  p.transport = TransportProfile::tcp("10.0.0.5", 502);
  p.transport.ssh = SshProfile{"bastion", 22, "ops", SshAuth{auth, auth == SshAuth::Kind::Key ? "/k" : ""}};
  return p;
}

// Goes through from_profile so that the form remembers the profile it came from; the saved-secret
// rules compare against that. The form is returned as a copy, because the state that owns the
// original ends with this function.
ConnectionForm edited_tunnel(SshAuth::Kind auth) {
  auto state = ConnectionDialogState::from_profile(saved_tunnel(auth));
  return *state.form;
}

// Keeps the order validate_form reports in and drops the tags, so an EXPECT_EQ on the result
// checks texts, count and order together.
std::vector<std::string> messages(const ConnectionForm& f) {
  std::vector<std::string> out;
  for (const auto& m : validate_form(f)) out.push_back(m.message);
  return out;
}

const std::string name_msg = "Give the connection a name.";
const std::string host_msg = "Enter the device's or converter's address.";
const std::string spaces_msg = "No spaces in a host name.";
const std::string port_msg = "Port is 1\u201365535.";
const std::string bind_msg = "Address and port, as in 127.0.0.1:5020; the port is 1\u201365535.";
const std::string unit_word = "A unit ID is a whole number, 1\u2013247.";
const std::string unit_zero = "0 is broadcast: it never replies, so it can't be polled as a device.";
const std::string unit_reserved = "248\u2013255 are reserved; device addresses are 1\u2013247.";
const std::string max_msg = "1\u2013125: a single FC03/FC04 read can't return more than 125 registers.";

}  // namespace

TEST(FormValidation, EachRuleAndItsEdges) {
  struct Row {
    const char* what;
    // A plain function pointer, so the lambdas in the table can't capture anything; whatever a row
    // needs has to be written inside its own lambda.
    void (*change)(ConnectionForm&);
    std::vector<std::string> expected;
  };
  // An empty list means the form passes. Ports and units are read as numbers after trimming:
  // "00502" and "+502" pass, while 4294967296, one more than 32 bits can hold, gives the ordinary
  // port message. The unit rule depends on the transport: 255 passes on TCP but is reserved on RTU
  // over TCP, and 248 is reserved even on TCP. The serial row has an empty path and still passes,
  // since validate_form is called here without asking for a path check.
  const Row rows[] = {
      {"all right", [](ConnectionForm&) {}, {}},
      {"name of spaces", [](ConnectionForm& f) { f.name = "   "; }, {name_msg}},
      {"name of a no-break space", [](ConnectionForm& f) { f.name = "\u00A0"; }, {name_msg}},
      {"host empty", [](ConnectionForm& f) { f.host = " "; }, {host_msg}},
      {"host trimmed", [](ConnectionForm& f) { f.host = "  plc.local "; }, {}},
      {"host with a space", [](ConnectionForm& f) { f.host = "plc local"; }, {spaces_msg}},
      {"host with a tab", [](ConnectionForm& f) { f.host = "plc\tlocal"; }, {spaces_msg}},
      {"host with a no-break space", [](ConnectionForm& f) { f.host = "plc\u00A0local"; }, {spaces_msg}},
      {"port with plus", [](ConnectionForm& f) { f.port = "+502"; }, {}},
      {"port with zeros", [](ConnectionForm& f) { f.port = "00502"; }, {}},
      {"port with trailing space", [](ConnectionForm& f) { f.port = "502 "; }, {}},
      {"port 65535", [](ConnectionForm& f) { f.port = "65535"; }, {}},
      {"port negative", [](ConnectionForm& f) { f.port = "-1"; }, {port_msg}},
      {"port too big", [](ConnectionForm& f) { f.port = "70000"; }, {port_msg}},
      {"port 0", [](ConnectionForm& f) { f.port = "0"; }, {port_msg}},
      {"port letter", [](ConnectionForm& f) { f.port = "50a"; }, {port_msg}},
      {"port empty", [](ConnectionForm& f) { f.port = ""; }, {port_msg}},
      {"port lone plus", [](ConnectionForm& f) { f.port = "+"; }, {port_msg}},
      {"port past u32", [](ConnectionForm& f) { f.port = "4294967296"; }, {port_msg}},
      {"unit empty", [](ConnectionForm& f) { f.unit = ""; }, {}},
      {"unit 1", [](ConnectionForm& f) { f.unit = "1"; }, {}},
      {"unit 247", [](ConnectionForm& f) { f.unit = "247"; }, {}},
      {"unit 255 on TCP", [](ConnectionForm& f) { f.unit = "255"; }, {}},
      {"unit 255 on RTU over TCP", [](ConnectionForm& f) { f.unit = "255"; f.transport = TransportKind::RtuOverTcp; }, {unit_reserved}},
      {"unit 248", [](ConnectionForm& f) { f.unit = "248"; }, {unit_reserved}},
      {"unit 300", [](ConnectionForm& f) { f.unit = "300"; }, {unit_reserved}},
      {"unit 0", [](ConnectionForm& f) { f.unit = "0"; }, {unit_zero}},
      {"unit fraction", [](ConnectionForm& f) { f.unit = "1.5"; }, {unit_word}},
      {"unit word", [](ConnectionForm& f) { f.unit = "one"; }, {unit_word}},
      {"max 125", [](ConnectionForm& f) { f.max_per_read = "125"; }, {}},
      {"max 126", [](ConnectionForm& f) { f.max_per_read = "126"; }, {max_msg}},
      {"max 0", [](ConnectionForm& f) { f.max_per_read = "0"; }, {max_msg}},
      {"max empty", [](ConnectionForm& f) { f.max_per_read = ""; }, {max_msg}},
      {"serial without path or host", [](ConnectionForm& f) { f.transport = TransportKind::Rtu; f.host = ""; f.port = ""; f.path = ""; }, {}},
      {"simulator ignores host and tunnel",
       [](ConnectionForm& f) { f.transport = TransportKind::Simulator; f.host = ""; f.ssh.use_ssh = true; }, {}},
      {"serial ignores the tunnel", [](ConnectionForm& f) { f.transport = TransportKind::Rtu; f.ssh.use_ssh = true; }, {}},
      {"simulator on another address", [](ConnectionForm& f) { f.transport = TransportKind::Simulator; f.sim_tcp_bind = " 0.0.0.0:5021 "; }, {}},
      {"simulator address without a port", [](ConnectionForm& f) { f.transport = TransportKind::Simulator; f.sim_tcp_bind = "127.0.0.1"; },
       {bind_msg}},
      {"simulator address with port 0", [](ConnectionForm& f) { f.transport = TransportKind::Simulator; f.sim_tcp_bind = "127.0.0.1:0"; },
       {bind_msg}},
      {"simulator address with a blank", [](ConnectionForm& f) { f.transport = TransportKind::Simulator; f.sim_tcp_bind = "127.0 .0.1:5020"; },
       {bind_msg}},
      {"tunnel: everything missing",
       [](ConnectionForm& f) { f.ssh.use_ssh = true; f.ssh.port = "x"; },
       {"Enter the SSH server's address.", port_msg, "Enter the SSH user name.", "Enter the SSH password."}},
      {"tunnel: host with a space, key without path",
       [](ConnectionForm& f) {
         // The SSH port is left at its default, which passes, so two messages remain: the space in
         // the host, and the key path. With key_auth set, the empty password is not reported.
         f.ssh.use_ssh = true;
         f.ssh.host = "bas tion";
         f.ssh.user = "ops";
         f.ssh.key_auth = true;
       },
       {spaces_msg, "Enter the path of the private key file."}},
      {"tunnel: a password of one space passes",
       [](ConnectionForm& f) {
         f.ssh.use_ssh = true;
         f.ssh.host = "bastion";
         f.ssh.user = "ops";
         // Unlike the name and the host, where blanks alone count as empty, a password is taken as
         // typed: a space is a valid character in it.
         f.ssh.password = " ";
       },
       {}},
      {"tunnel: key never needs a passphrase",
       [](ConnectionForm& f) {
         f.ssh.use_ssh = true;
         f.ssh.host = "bastion";
         f.ssh.user = "ops";
         f.ssh.key_auth = true;
         // The passphrase stays empty and no message follows, because a private key need not have
         // one.
         f.ssh.key_path = "~/.ssh/id";
       },
       {}},
      {"several faults in rule order",
       [](ConnectionForm& f) {
         // Name, port, unit and read limit are wrong together, and the messages must come in that
         // order, not in the order a user filled the fields. The tunnel is switched on but filled
         // in correctly, so it adds nothing between the port and unit messages.
         f.name = "";
         f.port = "0";
         f.ssh.use_ssh = true;
         f.ssh.host = "b";
         f.ssh.user = "u";
         f.ssh.password = "p";
         f.unit = "0";
         f.max_per_read = "999";
       },
       {name_msg, port_msg, unit_zero, max_msg}},
  };
  for (const auto& row : rows) {
    // All rows share one EXPECT_EQ, so the trace is what tells which row failed.
    SCOPED_TRACE(row.what);
    // Starts each row from a new good form; a change made by one row can't reach the next.
    ConnectionForm f = good_tcp();
    row.change(f);
    EXPECT_EQ(messages(f), row.expected);
  }
}

TEST(FormValidation, TagsSectionsAndTheCallersEffect) {
  ConnectionDialogState state;
  *state.form = good_tcp();
  // An empty name plus an empty tunnel gives messages in two sections, which lets the test see
  // which section the dialog jumps to.
  state.form->name = "";
  state.form->ssh.use_ssh = true;
  // Section and test result start at values that a failed validation must replace; with General
  // and TestIdle here the checks below would pass without any effect.
  state.section = FormSection::Advanced;
  state.test = TestOutcome{"Connected", "3 ms", true, false};
  EXPECT_FALSE(apply_validation(state, SerialPathCheck::Required));
  // ASSERT rather than EXPECT, because the next lines index the vector and a shorter one would be
  // read past its end. Four is the name plus the SSH host, user and password; the default SSH port
  // passes.
  ASSERT_EQ(state.field_messages.size(), 4u);
  EXPECT_EQ(state.field_messages[0].tag, FieldTag::Name);
  EXPECT_EQ(state.field_messages[1].tag, FieldTag::SshHost);
  EXPECT_EQ(state.field_messages[2].tag, FieldTag::SshUser);
  EXPECT_EQ(state.field_messages[3].tag, FieldTag::SshPassword);
  EXPECT_EQ(state.section, FormSection::General);  // the first message's section
  // The earlier "Connected" result is dropped when the form fails validation.
  EXPECT_TRUE(std::holds_alternative<TestIdle>(state.test));
  // The index is the number of a FieldTag and the value the number of its FormSection, so tag 4
  // must give section 4 and tags 5 to 9 section 2. Reordering either enum or adding a tag in the
  // middle breaks this table, and the loop bound of 10 has to match its length.
  const std::uint8_t expected[] = {0, 1, 1, 1, 4, 2, 2, 2, 2, 2};
  for (int tag = 0; tag < 10; ++tag)
    EXPECT_EQ(static_cast<int>(section_of_tag(static_cast<FieldTag>(tag))), expected[tag]) << tag;

  // A right form removes every earlier message and leaves section and test alone.
  *state.form = good_tcp();
  // The failed call above moved the section to General, so it is set to something else again to
  // show that a passing call doesn't move it. The four old messages are left in place on purpose:
  // the call itself has to clear them.
  state.section = FormSection::Safety;
  state.test = TestOutcome{"Connected", "", true, false};
  EXPECT_TRUE(apply_validation(state, SerialPathCheck::Required));
  EXPECT_TRUE(state.field_messages.empty());
  EXPECT_EQ(state.section, FormSection::Safety);
  EXPECT_TRUE(std::holds_alternative<TestOutcome>(state.test));
}

TEST(FormValidation, ASavedPasswordServesOnlyTheServerItWasSavedFor) {
  ConnectionForm f = edited_tunnel(SshAuth::Kind::Password);
  // The form carries this flag instead of the password itself. It lets an empty password field
  // pass as long as the server is still the saved one.
  EXPECT_TRUE(f.ssh.password_may_be_stored);
  EXPECT_TRUE(messages(f).empty());  // the saved password stands in for the empty field
  struct Row {
    const char* what;
    void (*change)(ConnectionForm&);
  };
  // A server is identified by host, port and user together. Each row changes one of the three, to
  // a value that is valid in itself, so the password message is the only one expected.
  const Row moved[] = {
      {"another host", [](ConnectionForm& g) { g.ssh.host = "evil.example"; }},
      {"another port", [](ConnectionForm& g) { g.ssh.port = "2222"; }},
      {"another user", [](ConnectionForm& g) { g.ssh.user = "root"; }},
  };
  for (const auto& row : moved) {
    SCOPED_TRACE(row.what);
    // Copies the untouched form, so each row differs from the saved server in exactly one part.
    ConnectionForm g = f;
    row.change(g);
    EXPECT_EQ(messages(g), std::vector<std::string>{"Enter the SSH password."});
  }
  ConnectionForm spaced = f;
  spaced.ssh.host = "  bastion ";  // trimmed, the same server
  EXPECT_TRUE(messages(spaced).empty());
}

// The same "0" gives the broadcast message on a new form. The profile uses a key with a path, so
// no SSH message can hide the result.
TEST(FormValidation, AnEditedConnectionHasNoUnitRule) {
  auto state = ConnectionDialogState::from_profile(saved_tunnel(SshAuth::Kind::Key));
  state.form->unit = "0";
  EXPECT_TRUE(validate_form(*state.form).empty());
}

// test_secret_for answers with one of three: the typed text, a reference to a saved secret by
// connection id and kind, or std::monostate for none. Typed text wins; a saved secret needs the
// same server and the same kind of auth.
TEST(SshSecretChoice, TypedSavedOrNone) {
  using mb::engine::SshSecretKind;
  struct Row {
    const char* what;
    ConnectionForm form;
    TestSecret expected;
  };
  ConnectionForm typed_password = edited_tunnel(SshAuth::Kind::Password);
  // A password is saved for this connection as well, so this case shows that the typed one takes
  // precedence.
  typed_password.ssh.password = "s3cret";
  ConnectionForm saved_password = edited_tunnel(SshAuth::Kind::Password);
  ConnectionForm saved_passphrase = edited_tunnel(SshAuth::Kind::Key);
  ConnectionForm moved_password = edited_tunnel(SshAuth::Kind::Password);
  moved_password.ssh.host = "other";
  ConnectionForm moved_passphrase = edited_tunnel(SshAuth::Kind::Key);
  // Changing the user is enough to lose the saved passphrase too. No message tells the user so,
  // because validation never asks for a passphrase.
  moved_passphrase.ssh.user = "someone";
  ConnectionForm switched = edited_tunnel(SshAuth::Kind::Password);
  switched.ssh.key_auth = true;  // the saved secret is a password, not a passphrase
  ConnectionForm fresh = good_tcp();
  // This form was not made from a profile, so there is no connection id to look a secret up by.
  fresh.ssh.use_ssh = true;
  fresh.ssh.key_auth = true;
  ConnectionForm fresh_typed = fresh;
  fresh_typed.ssh.passphrase = "pp";
  const Row rows[] = {
      {"typed password", typed_password, TypedSecret{"s3cret"}},
      {"saved password", saved_password, SavedSecret{"line-7", SshSecretKind::Password}},
      {"saved passphrase", saved_passphrase, SavedSecret{"line-7", SshSecretKind::KeyPassphrase}},
      {"saved password, other host", moved_password, std::monostate{}},
      {"saved passphrase, other user", moved_passphrase, std::monostate{}},
      {"password saved, key chosen", switched, std::monostate{}},
      {"new connection, nothing typed", fresh, std::monostate{}},
      {"new connection, passphrase typed", fresh_typed, TypedSecret{"pp"}},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.what);
    // Comparing the variants checks both which alternative was chosen and its contents, so a saved
    // passphrase offered as a password would fail.
    EXPECT_EQ(test_secret_for(row.form), row.expected);
  }
}

TEST(FormDefaults, TransportSwitches) {
  struct Row {
    const char* what;
    // The values from timeout to unit are what the form holds before the switch; those starting
    // with want_ are what it must hold afterwards.
    TransportKind from, to;
    std::uint32_t timeout;
    const char* port;
    const char* unit;
    bool edited;
    std::uint32_t want_timeout;
    const char* want_port;
    const char* want_unit;
  };
  // A value equal to the old transport's default is replaced by the new one's; anything else was
  // chosen by the user and stays. From serial to TCP, 300 becomes 1000 and unit "10" becomes "1",
  // but 750 and port "1502" are kept. The unit is compared trimmed, so " 1 " still counts as the
  // default and turns into "10". An edited connection keeps its unit, although timeout and port
  // still follow the transport.
  const Row rows[] = {
      {"serial to TCP", TransportKind::Rtu, TransportKind::Tcp, 300, "", "10", false, 1000, "502", "1"},
      {"kept values", TransportKind::Rtu, TransportKind::Tcp, 750, "1502", "10", false, 750, "1502", "1"},
      {"TCP to RTU over TCP", TransportKind::Tcp, TransportKind::RtuOverTcp, 1000, "502", "1", false, 500, "4001", "1"},
      {"RTU over TCP to serial", TransportKind::RtuOverTcp, TransportKind::Rtu, 500, "4001", " 1 ", false, 300, "", "10"},
      {"edited keeps its unit", TransportKind::Tcp, TransportKind::Rtu, 1000, "502", "1", true, 300, "", "1"},
      {"unit 7 stays", TransportKind::Rtu, TransportKind::Tcp, 300, "", "7", false, 1000, "502", "7"},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.what);
    ConnectionDialogState state;
    ConnectionForm& f = *state.form;
    f.transport = row.from;
    f.timeout_ms = row.timeout;
    f.port = row.port;
    f.unit = row.unit;
    // A default profile will do here: its presence is what marks the form as an edit of a saved
    // connection.
    if (row.edited) f.edited = ConnectionProfile{};
    // One message belongs to the tunnel and one to the name, which has nothing to do with the
    // transport. Both must go, so the switch clears the whole list.
    state.field_messages = {{FieldTag::SshUser, "Enter the SSH user name."}, {FieldTag::Name, "Give the connection a name."}};
    state.test = TestOutcome{"Connected", "", true, false};
    change_transport(state, row.to);
    EXPECT_EQ(f.transport, row.to);
    EXPECT_EQ(f.timeout_ms, row.want_timeout);
    EXPECT_EQ(f.port, row.want_port);
    EXPECT_EQ(f.unit, row.want_unit);
    EXPECT_TRUE(state.field_messages.empty());
    EXPECT_TRUE(std::holds_alternative<TestIdle>(state.test));
  }
}

TEST(FormDefaults, NewAndEditedForms) {
  ConnectionDialogState fresh;
  EXPECT_EQ(dialog_title(*fresh.form), "New connection");
  EXPECT_TRUE(fresh.focus_name);
  EXPECT_EQ(fresh.section, FormSection::General);
  // A new form starts as serial, so unit "10" and a timeout of 300 are the same serial defaults
  // that change_transport compares with and restores.
  EXPECT_EQ(fresh.form->unit, "10");
  EXPECT_EQ(fresh.form->max_per_read, "64");
  EXPECT_EQ(fresh.form->line_preset, "8E1");
  EXPECT_EQ(fresh.form->baud, 19200u);
  EXPECT_EQ(fresh.form->timeout_ms, 300u);
  EXPECT_TRUE(fresh.form->readback);

  auto edited = ConnectionDialogState::from_profile(saved_tunnel(SshAuth::Kind::Key));
  EXPECT_FALSE(edited.focus_name);
  edited.form->name = "Renamed";
  EXPECT_EQ(dialog_title(*edited.form), "Edit Line 7");  // the saved name, also after an edit
  EXPECT_EQ(edited.form->ssh.key_path, "/k");
  EXPECT_TRUE(edited.form->ssh.use_ssh);

  // The section list follows the transport: SSH only for the network kinds.
  auto labels = [](const ConnectionDialogState& s) {
    std::vector<std::string> out;
    // The bar separates label from summary, so a section without a summary ends in it, as in
    // "General|".
    for (const auto& r : section_rows(s)) out.push_back(r.label + "|" + r.summary);
    return out;
  };
  EXPECT_EQ(labels(edited), (std::vector<std::string>{"General|", "Network|502", "SSH tunnel|on", "Safety|standard",
                                                       "Advanced|"}));
  ConnectionDialogState serial;
  // The default form is a serial one, so the list has no SSH row, and the transport row shows baud
  // rate and framing where a network form shows its port.
  serial.form->read_only = true;
  EXPECT_EQ(labels(serial),
            (std::vector<std::string>{"General|", "Serial port|19200 8E1", "Safety|read-only", "Advanced|"}));
  serial.form->transport = TransportKind::Simulator;
  // Cleared before live_plant is set, so that the summary has one cause; which of the two wins
  // when both are set is not checked here.
  serial.form->read_only = false;
  serial.form->live_plant = true;
  EXPECT_EQ(labels(serial), (std::vector<std::string>{"General|", "Endpoints|", "Safety|live plant", "Advanced|"}));
  // The text doesn't matter, the tag does: MaxPerRead belongs to Advanced, the last row, and a
  // message with that tag marks the row.
  serial.field_messages = {{FieldTag::MaxPerRead, "x"}};
  EXPECT_TRUE(section_rows(serial).back().has_error);
}

TEST(FormDefaults, SectionKeysWrap) {
  ConnectionDialogState state;
  // TCP gives all five sections. Navigation moves through the rows it is handed, so Down from
  // Transport reaches Ssh here because the list contains it.
  state.form->transport = TransportKind::Tcp;
  const auto rows = section_rows(state);
  EXPECT_EQ(navigate_sections(rows, FormSection::Advanced, NavKey::Down), FormSection::General);
  EXPECT_EQ(navigate_sections(rows, FormSection::General, NavKey::Up), FormSection::Advanced);
  EXPECT_EQ(navigate_sections(rows, FormSection::Transport, NavKey::Down), FormSection::Ssh);
  EXPECT_EQ(navigate_sections(rows, FormSection::Safety, NavKey::Home), FormSection::General);
  EXPECT_EQ(navigate_sections(rows, FormSection::General, NavKey::End), FormSection::Advanced);
}

TEST(FormDefaults, InterFrameDelay) {
  struct Row {
    std::uint32_t baud;
    const char* framing;
    std::uint32_t t35;
    const char* auto_label;
  };
  // Three and a half characters of 11 bits are 38.5 bits, so the time is 38,500,000 / baud in
  // microseconds, rounded up: 9600 gives 4010.4, hence 4011, shown as 4.0 ms. 19200 is still
  // calculated; above it the time is fixed at 1750. A baud rate of 0 counts as 1 and gives
  // 38500000 instead of a division by zero. The framing appears in the label but doesn't change
  // the time, so 8N1 is counted with 11 bits as well.
  const Row rows[] = {
      {9600, "8E1", 4011, "t3.5 (auto: 4.0 ms at 9600 8E1, 1.75 ms above 19200)"},
      {19200, "8N1", 2006, "t3.5 (auto: 2.0 ms at 19200 8N1, 1.75 ms above 19200)"},
      {1200, "8E1", 32084, "t3.5 (auto: 32.1 ms at 1200 8E1, 1.75 ms above 19200)"},
      {38400, "8O1", 1750, "t3.5 (auto: 1.75 ms, fixed above 19200)"},
      {0, "8E1", 38500000, "t3.5 (auto: 38500.0 ms at 0 8E1, 1.75 ms above 19200)"},
  };
  for (const auto& row : rows) {
    ConnectionForm f;
    f.baud = row.baud;
    f.line_preset = row.framing;
    EXPECT_EQ(mb::t35_us(row.baud), row.t35);
    // The automatic delay is the first choice, and it is also the label shown while no delay has
    // been given.
    EXPECT_EQ(inter_frame_choices(f).front().label, row.auto_label);
    EXPECT_EQ(inter_frame_label(f), row.auto_label);
  }
  ConnectionForm f;
  // 1500 us is not one of the four standing choices, so it is added as a fifth at the end;
  // otherwise the list couldn't show the current value. 10000 is among them, so the list goes back
  // to four.
  f.inter_frame_given = 1;
  f.inter_frame_us = 1500;
  std::vector<std::string> labels;
  for (const auto& c : inter_frame_choices(f)) labels.push_back(c.label);
  EXPECT_EQ(labels.size(), 5u);
  EXPECT_EQ(labels.back(), "1.50 ms");
  EXPECT_EQ(inter_frame_label(f), "1.50 ms");
  f.inter_frame_us = 10000;
  EXPECT_EQ(inter_frame_choices(f).size(), 4u);
  EXPECT_EQ(inter_frame_label(f), "10 ms");
}

TEST(ChoiceLists, TimeoutIntervalNotationRetries) {
  auto values = [](const std::vector<Choice>& c) {
    std::vector<std::uint32_t> out;
    for (const auto& x : c) out.push_back(x.value);
    return out;
  };
  // A current value missing from the list is inserted in numerical order: 750 lands between 500
  // and 1000. The standing lists differ by transport: serial starts at 100 and ends at 2000, so
  // there 5000 is the added value, while TCP already has it.
  EXPECT_EQ(values(timeout_choices(TransportKind::Tcp, 750)), (std::vector<std::uint32_t>{200, 300, 500, 750, 1000, 2000, 5000}));
  EXPECT_EQ(values(timeout_choices(TransportKind::Rtu, 5000)), (std::vector<std::uint32_t>{100, 200, 300, 500, 1000, 2000, 5000}));
  EXPECT_EQ(values(timeout_choices(TransportKind::Rtu, 300)).size(), 6u);
  EXPECT_EQ(timeout_choices(TransportKind::Tcp, 750)[3].label, "750 ms");

  // Intervals treat an odd value differently from timeouts: 750 goes to the end, after 1000,
  // instead of into its numerical place.
  const auto odd = interval_choices(750);
  ASSERT_EQ(odd.size(), 6u);
  EXPECT_EQ(odd.back().label, "750 ms");
  EXPECT_EQ(choice_label(odd, 750, ""), "750 ms");
  EXPECT_EQ(interval_choices(1000).size(), 5u);
  EXPECT_EQ(choice_label(interval_choices(1000), 1000, ""), "1 s");

  // The second argument is the stored value, not a position in the list; the third is the text
  // returned when no choice has that value, as the retry count of 5 below shows.
  EXPECT_EQ(choice_label(notation_choices(), 2, ""), "4xxxx");
  EXPECT_EQ(choice_label(retry_choices(), 0, ""), "None");
  EXPECT_EQ(choice_label(retry_choices(), 5, "5"), "5");  // shown, not offered
  EXPECT_EQ(retry_choices().size(), 4u);
}

// A saved connection's devices block names its units in saved order and the tab that edits them.
TEST(DevicesBlock, SummaryOfASavedConnection) {
  using mb::engine::TransportProfile;
  // Only the transport and the units influence the summary, so the rest of the profile stays at
  // its defaults.
  const auto profile = [](TransportProfile t, std::vector<std::uint8_t> units) {
    mb::engine::ConnectionProfile p;
    p.transport = std::move(t);
    for (auto u : units) {
      mb::engine::DeviceProfile d;
      d.unit = u;
      p.devices.push_back(d);
    }
    return p;
  };
  struct Case {
    mb::engine::ConnectionProfile profile;
    const char* want;
  };
  // Units 3, 1, 2 must come out unsorted. One device gives the singular "unit", none gives the
  // plural with `none` in place of a list. The tab named at the end depends on the transport: Bus
  // for the serial port, Devices for TCP.
  for (const Case& c : std::vector<Case>{
           {profile(TransportProfile::tcp("10.0.0.5", 502), {3, 1, 2}),
            "3 units on this connection: `3, 1, 2`. Add or remove them in the Devices tab."},
           {profile(TransportProfile::rtu_port("/dev/ttyUSB0", {}), {7}),
            "1 unit on this connection: `7`. Add or remove them in the Bus tab."},
           {profile(TransportProfile::tcp("10.0.0.5", 502), {}),
            "0 units on this connection: `none`. Add or remove them in the Devices tab."}}) {
    EXPECT_EQ(devices_summary_text(c.profile), c.want);
  }
}

TEST(DevicesBlock, FirstDeviceTextsByTransport) {
  struct Case {
    TransportKind transport;
    // The views point at string literals, which live for the whole program, so the cases can be
    // copied freely.
    std::string_view heading, label, hint, note_start;
  };
  for (const Case& c : std::vector<Case>{{TransportKind::Rtu, "First device", "Unit ID", "1\u2013247", "Leave it empty"},
                                         {TransportKind::Tcp, "Unit ID", "Default unit ID", "1\u2013247, or 255", "Goes in the MBAP header."},
                                         {TransportKind::RtuOverTcp, "Unit ID", "Default unit ID", "1\u2013247, or 255", "Unit IDs are real RS-485"}}) {
    const FirstDeviceTexts t = first_device_texts(c.transport);
    EXPECT_EQ(t.heading, c.heading) << static_cast<int>(c.transport);
    EXPECT_EQ(t.unit_label, c.label) << static_cast<int>(c.transport);
    EXPECT_EQ(t.unit_hint, c.hint) << static_cast<int>(c.transport);
    // Only the start of the note is compared, so its later sentences can be reworded without
    // touching this test.
    EXPECT_TRUE(t.note.starts_with(c.note_start)) << t.note;
  }
}

TEST(ChoiceLists, SitesOfTheProjectThenOtherValues) {
  const std::vector<korv::Site> sites = {{"plant-b", "Plant B"}, {"bench", "Bench"}};
  // Sites come first, by name and in project order. The values after them are matched by id, so
  // "bench" and "plant-b" add nothing; the empty one is dropped, and the rest are sorted with
  // duplicates removed, which puts "alpha" before "zeta".
  EXPECT_EQ(site_choices(sites, {"bench", "zeta", "", "alpha", "zeta", "plant-b"}),
            (std::vector<std::string>{"Plant B", "Bench", "alpha", "zeta"}));
  // "Bench" is a site's name but not its id, so it counts as another value and the text appears
  // twice.
  EXPECT_EQ(site_choices(sites, {"Bench"}), (std::vector<std::string>{"Plant B", "Bench", "Bench"}));
  EXPECT_TRUE(site_choices({}, {""}).empty());
}
