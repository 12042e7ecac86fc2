// The register write dialog's model: its rows, the confirmation, the reconnect offer and the
// state machine from Editing through Sending to Done or Failed, with the one write it queues
// and the one notice it posts.
#include <gtest/gtest.h>

#include "write_registers.hpp"

#include "dialogs/register_write/register_write.hpp"

using namespace mb;
using namespace mb::ui;
using namespace mb::engine;
using mb::ui::test::reg_of;

namespace {


TEST(WriteDialogRows, RawModiconThenAndValues) {
  // A negative number is shown with the word that goes on the wire: 65536 - 5 = 65531, which is
  // 0xFFFB. A plain 250 needs no such note.
  const auto minus = preview_value_write(reg_of(DataTypeKind::I16), 1, "-5");
  ASSERT_TRUE(minus.has_value());
  EXPECT_EQ(write_raw_text(*minus), "-5 → 0xFFFB (two's complement, 65531)");
  const auto plain = preview_value_write(reg_of(DataTypeKind::U16), 1, "250");
  EXPECT_EQ(write_raw_text(*plain), "250 → 0x00FA");

  // The reference is the kind's digit followed by the address plus one, padded to at least four
  // digits. Address 9998 gives 9999 and so "49999"; 9999 gives 10000, which needs a fifth digit,
  // and so "410000".
  const std::tuple<RegisterKind, std::uint16_t, const char*> refs[] = {
      {RegisterKind::Holding, 9998, "49999"}, {RegisterKind::Holding, 9999, "410000"}, {RegisterKind::Holding, 0, "40001"},
      {RegisterKind::Coil, 0, "00001"},       {RegisterKind::Input, 65535, "365536"},  {RegisterKind::Discrete, 41, "10042"},
  };
  for (const auto& [kind, address, text] : refs) EXPECT_EQ(modicon_reference(kind, address), text) << address;

  // The read back uses the read function of the register's kind, 01 for coils and 04 for input
  // registers. With read back off, the kind no longer matters.
  EXPECT_EQ(write_then_text(RegisterKind::Coil, true), "Read back with FC01 and compare");
  EXPECT_EQ(write_then_text(RegisterKind::Input, true), "Read back with FC04 and compare");
  EXPECT_EQ(write_then_text(RegisterKind::Holding, false), "No read back (off for this connection)");

  auto f = reg_of(DataTypeKind::F32);
  // No words means that nothing has been read yet, which shows as a dash and not as zero.
  EXPECT_EQ(write_current_text(f, {}), "—");
  // The first word is the high one: 0x4120 and 0x0000 join to 0x41200000, which is 10.0 as a
  // float.
  EXPECT_EQ(write_current_text(f, {0x4120, 0x0000}), "10.0");
  auto scaled = reg_of(DataTypeKind::U16);
  scaled.scale = Scale::mul(0.01);
  EXPECT_EQ(write_current_text(scaled, {1234}), "12.34");
  scaled.scale = Scale::mul(0.00001);
  // With a scale of 0.00001 the typed 0.1 becomes the raw value 10000, and the row shows it with
  // four decimals.
  EXPECT_EQ(write_new_text(scaled, preview_value_write(scaled, 1, "0.1"), "0.1"), "0.1000");
  // When the text cannot be turned into words there is no value to format, so the row repeats what
  // was typed.
  EXPECT_EQ(write_new_text(f, preview_value_write(f, 1, "abc"), "abc"), "abc");
}

// A write that changes the words never reads "x → x": 49.98 → 50 shows both exactly; a write of
// the same words, or of values that read apart, keeps the shown decimals.
TEST(WriteDialogRows, TheValueRowTellsAChangeApart) {
  auto f = reg_of(DataTypeKind::F32);
  f.writable = true;
  const std::vector<std::uint16_t> freq{0x4247, 0xEB85};  // 49.98, shown 50.0
  // Two values go in, the words before and the typed text, and the two texts of the row come out.
  // Extra decimals appear when the words differ but the short forms agree, as with 49.98 and 50,
  // which both shorten to 50.0.
  struct Case {
    std::vector<std::uint16_t> before;
    const char* typed;
    const char* from;
    const char* to;
  };
  const Case cases[] = {
      {freq, "50", "49.98", "50.0"},
      {freq, "49.98", "50.0", "50.0"},  // the same words: no change to tell
      {freq, "20", "50.0", "20.0"},
      {{}, "50", "—", "50.0"},
      {{0x0000, 0x0000}, "-0", "0.0", "-0"},  // -0 is other words than 0
  };
  for (const Case& c : cases) {
    const auto change = write_value_change(f, c.before, preview_value_write(f, 1, c.typed), c.typed);
    EXPECT_EQ(change.before, c.from) << c.typed;
    EXPECT_EQ(change.after, c.to) << c.typed;
  }
}

TEST(WriteDialogRows, ReadBackLines) {
  auto clamped = reg_of(DataTypeKind::U16);
  clamped.unit = "°C";
  // The range the device accepts. It does not affect the comparison, but it lets the diverging
  // line say which limit was probably applied.
  clamped.extras.edit().accepts = std::pair(0.0, 100.0);
  EXPECT_EQ(readback_line(clamped, {150}, {100}).text,
            "Read back 0x0064 = 100 °C · diverges: the device accepted the write but clamped it to its own limit (0 … 100 °C).");
  const auto same = readback_line(clamped, {100}, {100});
  EXPECT_TRUE(same.matches);
  EXPECT_EQ(same.text, "Read back 0x0064 = 100 °C · matches");
  // Without a range the line cannot name a limit, so it leaves open whether the value was clamped
  // or changed otherwise.
  EXPECT_EQ(readback_line(reg_of(DataTypeKind::U16), {5}, {6}).text,
            "Read back 0x0006 = 6 · diverges: the device accepted the write but clamped it or changed it.");
  // One word came back where two were written. The word that is there agrees, yet a short answer
  // must not count as a match.
  EXPECT_FALSE(readback_line(reg_of(DataTypeKind::F32), {0x4120, 0}, {0x4120}).matches);
}

// Blanks around the typed name are ignored, but its case and every letter count. A connection that
// is not a live plant needs no name at all.
TEST(WriteDialogConfirmation, LivePlantNeedsTheExactName) {
  const std::tuple<bool, const char*, const char*, bool> cases[] = {
      {false, "", "setpoint", true},       {true, "", "setpoint", false},       {true, "  setpoint ", "setpoint", true},
      {true, "Setpoint", "setpoint", false}, {true, "setpoin", "setpoint", false},
      // A register without a name asks for the connection's name; nothing typed never confirms.
      {true, "", "", false},               {true, "Bench PLC", "", true},
  };
  for (const auto& [live, typed, name, ok] : cases) {
    EXPECT_EQ(write_confirmed(live, typed, name, "Bench PLC"), ok) << typed << " / " << name;
  }
}

// A model with one connection, one device and one map register, and the dialog over it.
struct Fixture {
  SharedModel model;
  RegisterWriteState state;
  std::vector<ModbusEngineCommand> commands;
  // The number is raised before it is used, so the first write carries 42 and the next one 43.
  std::uint64_t counter = 41;
  std::optional<korv::request::Notice> notice;

  Fixture() {
    ConnectionState c;
    c.profile.id = "plc";
    c.profile.name = "Bench PLC";
    c.status = ConnectionStatus::connected();
    DeviceEntry d;
    d.name = "bench";
    d.unit = 1;
    auto map = std::make_shared<DeviceMap>();
    map->registers = {reg_of(DataTypeKind::U16)};
    d.map = map;
    Reading r;
    r.count = 1;
    r.words[0] = 215;
    d.readings = {r};
    c.devices = {d};
    model.connections = {c};
    // Stands for the engine's publishing count. The dialog is handed this number at each step and
    // can tell from it whether anything new has arrived since the write was sent.
    model.version = 10;
    state.connection = "plc";
    state.unit = 1;
    state.register_index = 0;
    state.value_text = "250";
  }
  ConnectionState& conn() { return model.connections[0]; }
  // Reads the derived view without checking that there is one, so it may be used only while the
  // connection, device and register exist. The test for gone targets calls derive_register_write
  // itself for that reason.
  RegisterWriteView view() { return *derive_register_write(model, state); }
  // One frame of the dialog: the view is derived again from the model and then the input is
  // applied to it. The result is false when the dialog should close.
  bool step(RegisterWriteInput input) {
    return apply_register_write(state, view(), input, model.version, commands, counter, notice);
  }
  // Plays the engine's answer. It takes the id from the running request, so a write must have been
  // sent first, and it raises the version as a real publication would.
  void log(WriteResult result) {
    conn().write_log.push_back(WriteLogEntry{{250}, std::move(result), *state.request, 0, 20, 1, 6});
    ++model.version;
  }
};

RegisterWriteInput enter() {
  RegisterWriteInput i;
  i.enter = true;
  return i;
}

TEST(WriteDialogStates, GoneTargetsCloseTheDialog) {
  Fixture f;
  f.state.register_index = 1;
  EXPECT_FALSE(derive_register_write(f.model, f.state).has_value());
  f.state.register_index = 0;
  f.state.unit = 2;
  EXPECT_FALSE(derive_register_write(f.model, f.state).has_value());
  // A register chosen by address needs neither a known unit nor a map entry: unit 2 still does not
  // exist, and the dialog opens all the same. The connection remains necessary, as the last check
  // shows.
  f.state.adhoc = AdhocRegister{reg_of(DataTypeKind::U16, 300), {}};
  const auto v = derive_register_write(f.model, f.state);
  ASSERT_TRUE(v.has_value());
  EXPECT_EQ(v->device_name, "any address");
  f.state.connection = "other";
  EXPECT_FALSE(derive_register_write(f.model, f.state).has_value());
}

TEST(WriteDialogStates, OneWriteThenTheVerifiedNotice) {
  Fixture f;
  EXPECT_EQ(f.view().before_words, (std::vector<std::uint16_t>{215}));
  // An empty input is a frame in which the user did nothing; it keeps the dialog open.
  EXPECT_TRUE(f.step({}));
  EXPECT_TRUE(f.commands.empty()) << "nothing is sent before Write";
  EXPECT_TRUE(f.step(enter()));
  ASSERT_EQ(f.commands.size(), 1u);
  const auto& w = std::get<cmd::WriteMapRegister>(f.commands[0]);
  EXPECT_EQ(w.request_id, 42u);
  EXPECT_EQ(w.values, (std::vector<std::uint16_t>{250}));
  EXPECT_EQ(w.unit, 1);
  EXPECT_EQ(f.state.request, 42u);
  // The words on show are stored at the moment of sending, so that later readings do not change
  // the "before" side of the row.
  EXPECT_EQ(f.state.before, (std::vector<std::uint16_t>{215}));
  // Enter again while sending sends nothing more.
  EXPECT_TRUE(f.step(enter()));
  RegisterWriteInput write;
  write.write_clicked = true;
  EXPECT_TRUE(f.step(write));
  EXPECT_EQ(f.commands.size(), 1u);
  EXPECT_FALSE(f.notice.has_value());
  // The reading moves on; the dialog keeps the value it showed when sending.
  f.conn().devices[0].readings[0]->words[0] = 999;
  EXPECT_EQ(f.view().before_words, (std::vector<std::uint16_t>{215}));

  f.log(WriteResult::ok(1500, std::vector<std::uint16_t>{250}));
  // The logged duration of 1500 reads as 2 ms, so it is rounded and not cut off.
  EXPECT_EQ(f.view().result.ms, 2u);
  // The notice is posted by the next frame that sees the result, even without input, and not by
  // the log entry itself.
  EXPECT_TRUE(f.step({}));
  ASSERT_TRUE(f.notice.has_value());
  EXPECT_EQ(f.notice->title, "setpoint written and verified");
  EXPECT_EQ(f.notice->detail, "unit 1 · Bench PLC");
  f.notice.reset();
  EXPECT_TRUE(f.step({}));
  EXPECT_FALSE(f.notice.has_value()) << "one notice per send";
  // Enter after completion closes the dialog.
  EXPECT_FALSE(f.step(enter()));
}

TEST(WriteDialogStates, NoticeTitlesByOutcome) {
  // The three outcomes that get their own title besides the verified one: no read back at all, a
  // read back of 249 where 250 was sent, and a failure. The failure's text does not go into the
  // title.
  const std::tuple<WriteResult, const char*> cases[] = {
      {WriteResult::ok(10, std::nullopt), "setpoint written"},
      {WriteResult::ok(10, std::vector<std::uint16_t>{249}), "setpoint written, read back diverges"},
      {WriteResult::failed("exception 02 (Illegal data address)"), "setpoint not written"},
  };
  for (const auto& [result, title] : cases) {
    // A new fixture for each row, because a dialog that has already posted its notice would not
    // post another.
    Fixture f;
    f.step(enter());
    f.log(result);
    f.step({});
    ASSERT_TRUE(f.notice.has_value()) << title;
    EXPECT_EQ(f.notice->title, title);
  }
}

TEST(WriteDialogStates, LivePlantEnterDoesNothingUntilTheNameIsTyped) {
  Fixture f;
  f.conn().profile.live_plant = true;
  EXPECT_FALSE(f.view().confirmed);
  // True means that the dialog stays open: an unconfirmed Enter is ignored and neither sends nor
  // closes.
  EXPECT_TRUE(f.step(enter()));
  RegisterWriteInput write;
  write.write_clicked = true;
  EXPECT_TRUE(f.step(write));
  EXPECT_TRUE(f.commands.empty());
  f.state.confirm_text = "setpoint";
  EXPECT_TRUE(f.step(enter()));
  EXPECT_EQ(f.commands.size(), 1u);
}

TEST(WriteDialogStates, RefusedValueSendsNothing) {
  Fixture f;
  // Above 65535, the most a U16 holds. Without a preview there are no words to send, so Enter has
  // no effect.
  f.state.value_text = "70000";
  EXPECT_TRUE(f.step(enter()));
  EXPECT_TRUE(f.commands.empty());
  EXPECT_FALSE(f.view().preview.has_value());
}

TEST(WriteDialogStates, ConnectAfterADisconnectedFailureGoesBackToEditing) {
  Fixture f;
  f.conn().status = ConnectionStatus::disconnected();
  // The write is queued although the link is down; it is the engine's answer, not the dialog, that
  // reports the failure.
  f.step(enter());
  // Before the engine has published anything after the write, no reconnect is offered.
  EXPECT_FALSE(f.view().offer_connect);
  // The failure kind marks the link as the cause. Together with the disconnected status it brings
  // up the reconnect offer.
  f.log(WriteResult::failed("disconnected", engine::FailureKind::LinkDown));
  const auto v = f.view();
  EXPECT_TRUE(v.offer_connect);
  EXPECT_TRUE(f.step({}));
  EXPECT_FALSE(f.notice.has_value()) << "the notice waits while a reconnect is offered";
  RegisterWriteInput connect;
  connect.connect_clicked = true;
  EXPECT_TRUE(f.step(connect));
  ASSERT_EQ(f.commands.size(), 2u);
  EXPECT_EQ(std::get<cmd::ConnectConnection>(f.commands[1]).id, "plc");
  // Clearing the request and the stored words returns the dialog to editing. If the request
  // stayed, the old failure would still be found in the log and Enter would not send again.
  EXPECT_FALSE(f.state.request.has_value());
  EXPECT_FALSE(f.state.before.has_value());
  // The typed value survives the reconnect, so the user can send it again with a single Enter.
  EXPECT_EQ(f.state.value_text, "250");
  f.conn().status = ConnectionStatus::connected();
  f.step(enter());
  ASSERT_EQ(f.commands.size(), 3u);
  EXPECT_EQ(std::get<cmd::WriteMapRegister>(f.commands[2]).request_id, 43u) << "a new request id";
}

TEST(WriteDialogStates, AnyAddressWritesGoAsSendRequest) {
  Fixture f;
  f.state.adhoc = AdhocRegister{reg_of(DataTypeKind::U16, 300), {7}};
  // The words come with the ad hoc register itself, because the address has no reading in the
  // device's map.
  EXPECT_EQ(f.view().before_words, (std::vector<std::uint16_t>{7}));
  f.step(enter());
  ASSERT_EQ(f.commands.size(), 1u);
  // There is no map register to refer to, so the command carries the address, kind and values on
  // its own.
  const auto& r = std::get<cmd::SendRequest>(f.commands[0]);
  const auto& w = std::get<AdHocWrite>(r.request);
  EXPECT_EQ(w.address, 300);
  EXPECT_EQ(w.kind, RegisterKind::Holding);
  EXPECT_EQ(w.values, (std::vector<std::uint16_t>{250}));
}

TEST(WriteDialogStates, EscapeAndCloseEndWithoutNotice) {
  Fixture f;
  RegisterWriteInput esc;
  esc.should_close = true;
  EXPECT_FALSE(f.step(esc));
  RegisterWriteInput close;
  close.close_clicked = true;
  // Both ways out are tried on the same state: the first changed nothing that the second depends
  // on.
  EXPECT_FALSE(f.step(close));
  EXPECT_TRUE(f.commands.empty());
  EXPECT_FALSE(f.notice.has_value());
}

TEST(WriteDialogStates, ResultsAreTheFirstEntryOfTheRequest) {
  ConnectionState c;
  EXPECT_EQ(cached_write_result(c, std::nullopt).kind, WriteRequestResult::Kind::None);
  // A request without a log entry is still pending, whereas no request at all gives None; the
  // dialog tells sending from editing by this.
  EXPECT_EQ(cached_write_result(c, 7).kind, WriteRequestResult::Kind::Pending);
  c.write_log.push_back(WriteLogEntry{{1}, WriteResult::ok(999, std::nullopt), 7, 0, 0, 1, 6});
  c.write_log.push_back(WriteLogEntry{{1}, WriteResult::failed("x"), 7, 0, 0, 1, 6});
  const auto r = cached_write_result(c, 7);
  EXPECT_EQ(r.kind, WriteRequestResult::Kind::Done);
  // 999 rounds up to 1 ms. The later failure has the same id but is ignored, so a finished result
  // does not change under the user.
  EXPECT_EQ(r.ms, 1u);
}

}  // namespace
