// The write and call flow against a fake engine: targets, the confirmed write and its
// judgement, calls and their results, and the ends of a session that went away.
#include <cstring>

#include <gtest/gtest.h>

#include "fake_engine.hpp"
#include "views/node/write_call_flow.hpp"
#include "views/node/write_check.hpp"

namespace opc::ui {
namespace {

using testing::data_value;
using testing::FakeEngine;
using testing::scalar_of;

// A fixed point in time, so elapsed times depend on the offsets a test passes and not on the real
// clock. It lies an hour past the clock's zero and so differs from a time that was not set.
const auto t0 = std::chrono::steady_clock::time_point{} + std::chrono::hours(1);

VariantValue ints(std::vector<std::int32_t> v, std::optional<std::vector<std::int32_t>> dims = std::nullopt) {
  std::vector<WireValue> values;
  for (auto x : v) values.push_back(WireValue::make<WireValue::Int32>(x));
  return VariantValue::array(VariantArray{6, std::move(values), std::move(dims)});
}

TEST(WriteMatch, Table) {
  struct Case {
    VariantValue written, read;
    bool matches;
  };
  // Arrays match by their elements: dimensions of {3} against none make no difference, but a
  // missing element does. A scalar does not match an array of one. Int64 -1 and the largest UInt64
  // have the same 64 bits and must still differ, so a cast between the two would be wrong.
  const Case cases[] = {
      {scalar_of<WireValue::Int32>(5), scalar_of<WireValue::Int16>(std::int16_t{5}), true},
      {scalar_of<WireValue::Float>(0.1f), scalar_of<WireValue::Double>(0.1), false},
      {VariantValue::scalar(WireValue::make<WireValue::String>(std::string("5"))), scalar_of<WireValue::Int32>(5),
       false},
      {ints({7, 8, 9}), ints({7, 8, 9}, std::vector<std::int32_t>{3}), true},
      {ints({7, 8, 9}), ints({7, 8}), false},
      {VariantValue::null(), VariantValue::null(), true},
      {VariantValue::null(), scalar_of<WireValue::Int32>(0), false},
      {scalar_of<WireValue::Int32>(1), ints({1}), false},
      // Integers of two kinds compare exactly: 2^53 + 1 read back as 2^53 is not what was written.
      {scalar_of<WireValue::Int64>(std::int64_t{9007199254740993}),
       scalar_of<WireValue::UInt64>(std::uint64_t{9007199254740992u}), false},
      {scalar_of<WireValue::UInt64>(std::uint64_t{9007199254740993u}),
       scalar_of<WireValue::Int64>(std::int64_t{9007199254740993}), true},
      {scalar_of<WireValue::Int64>(std::int64_t{-1}),
       scalar_of<WireValue::UInt64>(std::uint64_t{18446744073709551615u}), false},
      {scalar_of<WireValue::Int64>(std::int64_t{-5}), scalar_of<WireValue::SByte>(std::int8_t{-5}), true},
      {scalar_of<WireValue::Int64>(std::int64_t{5}), scalar_of<WireValue::Double>(5.0), true},
  };
  // The failure message prints the row's place in the table, counted from zero.
  for (const Case& c : cases) EXPECT_EQ(written_value_matches(c.written, c.read), c.matches) << &c - cases;
}

// A write the user has confirmed but that is not posted yet: with state Confirmed, the flow sends
// it on its next frame. The typed text has spaces around it so that trimming can be checked.
WriteRecord record(std::string name = "Setpoint") {
  WriteRecord r;
  r.connection = "line1";
  r.node = NodeId::string(2, "Line1.P101.Setpoint");
  r.connection_name = "Line 1 bench";
  r.display_name = std::move(name);
  r.read_back = true;
  r.unit = "%";
  r.typed_value = " 42 ";
  r.value = scalar_of<WireValue::Double>(42.0);
  r.state = WriteState::Confirmed;
  return r;
}

// Builds the engine's answer to a write. Status is the result of the write itself; read_back is
// the later Read and stays nullopt when there was none. The payload is filled first and then
// shared as const, as outcomes carry it.
RequestOutcome written(std::uint32_t status, std::optional<DataValue> read_back) {
  auto w = std::make_shared<Written>();
  w->status = status;
  w->read_back = std::move(read_back);
  return std::shared_ptr<const RequestPayload>(w);
}

// judge_write turns one answer into three things: the report, with the write's own line first and
// the read back second, the notice, and the history entry. The report's two lines get their tones
// separately.
TEST(WriteReports, TonesAndNotices) {
  // Good and verified.
  auto good = judge_write(record(), written(0, data_value(scalar_of<WireValue::Double>(42.0))), 14, 1000);
  ASSERT_EQ(good.report.size(), 2u);
  EXPECT_EQ(paragraph_text(good.report[0]), "WriteResponse Good 0x00000000 \xC2\xB7 14 ms");
  EXPECT_EQ(good.report[0].tone, korv::Tone::good);
  // The value is shown with two decimals and the record's unit, so 42.0 becomes 42.00 %.
  EXPECT_EQ(paragraph_text(good.report[1]), "Read back 42.00 % \xC2\xB7 matches");
  EXPECT_EQ(good.notice, (FrontEndNotice{"Setpoint written and verified", "Line 1 bench \xC2\xB7 Good", "check-circle-2"}));
  // The history keeps the typed text without its outer spaces, not the formatted value.
  EXPECT_EQ(good.entry.written, "42");
  EXPECT_EQ(good.entry.status, 0u);

  // Good with info bits: warning tone, the description added.
  auto info = judge_write(record(), written(0x00A60000u, std::nullopt), 3, 1000);
  EXPECT_EQ(info.report[0].tone, korv::Tone::warning);
  EXPECT_EQ(info.report[1].tone, korv::Tone::neutral);
  EXPECT_EQ(paragraph_text(info.report[1]), "Read back is off for this connection: the value was not read again.");
  EXPECT_EQ(info.notice.title, "Setpoint written");

  // Bad, read back equal: matches, but the notice says it was not written.
  auto bad = judge_write(record(), written(0x803B0000u, data_value(scalar_of<WireValue::Double>(42.0))), 3, 1000);
  EXPECT_EQ(bad.report[0].tone, korv::Tone::danger);
  EXPECT_EQ(bad.report[1].tone, korv::Tone::good);
  EXPECT_EQ(bad.notice.title, "Setpoint was not written");
  EXPECT_EQ(bad.notice.icon, "circle-x");

  // Clamped: diverges.
  WriteRecord clamped = record("Clamped");
  clamped.unit.clear();
  clamped.value = scalar_of<WireValue::Double>(80.0);
  clamped.typed_value = "80";
  auto diverges = judge_write(clamped, written(0, data_value(scalar_of<WireValue::Double>(50.0))), 3, 1000);
  // The value in brackets is the typed 80, so the user can compare the entry with the 50.00 that
  // the server holds.
  EXPECT_EQ(paragraph_text(diverges.report[1]),
            "Read back 50.00 \xC2\xB7 diverges: the server did not keep the value that was written (80).");
  EXPECT_EQ(diverges.report[1].spans[3].kind, SpanKind::Alert);
  EXPECT_EQ(diverges.notice.title, "Clamped written, read back as 50.00");

  // A String array reads back in its typed form, so its elements can be told apart.
  WriteRecord names = record("Names");
  names.unit.clear();
  VariantArray typed;
  typed.element_type = 12;
  typed.values = std::vector<WireValue>{WireValue::make<WireValue::String>(std::string("alpha")),
                                        WireValue::make<WireValue::String>(std::string("be,ta")),
                                        WireValue::make<WireValue::String>(std::string(""))};
  names.value = VariantValue::array(typed);
  names.typed_value = "alpha,\"be,ta\",\"\"";
  auto array_back = judge_write(names, written(0, data_value(VariantValue::array(typed))), 3, 1000);
  // The element with a comma and the empty one are quoted. Joined without quotes, the three
  // elements would look like four.
  EXPECT_EQ(paragraph_text(array_back.report[1]), "Read back alpha,\"be,ta\",\"\" \xC2\xB7 matches");

  // A read back without a value.
  DataValue empty;
  // This status belongs to the Read and not to the write, which was Good. The title therefore
  // still says written.
  empty.status = 0x80340000u;
  auto failed = judge_write(record(), written(0, empty), 3, 1000);
  EXPECT_EQ(failed.entry.read_back, "no value");
  EXPECT_EQ(failed.notice.title, "Setpoint written, read back as no value");

  // An engine error with a status, and another kind of answer.
  auto error = judge_write(record(), OutcomeFailed{EngineError{"refused", 0x80340000u}}, 3, 1000);
  // With a status present, its name and code are shown instead of the engine's own word, refused.
  EXPECT_EQ(paragraph_text(error.report[0]), "The write did not go through: Bad_NodeIdUnknown 0x80340000");
  EXPECT_EQ(error.notice, (FrontEndNotice{"Setpoint was not written", "Line 1 bench \xC2\xB7 Bad_NodeIdUnknown", "circle-x"}));
  // The answer to a call arrives for a write. It has to end the write with a message, since
  // reading it as a write result is not possible.
  auto other = judge_write(record(), std::shared_ptr<const RequestPayload>(std::make_shared<Called>()), 3, 1000);
  EXPECT_EQ(paragraph_text(other.report[0]), "The engine answered something else.");
  EXPECT_EQ(other.entry.message, "unexpected answer");
}

TEST(WriteReports, HistoryRingKeepsTwoHundredPerConnection) {
  WriteHistory history;
  // One entry more than the limit of 200: entry 0 falls out, so the front is 1 and the back is
  // 200. The limit holds for each connection, so the entry for line2 removes nothing from line1.
  for (int i = 0; i < 201; ++i) {
    WriteHistoryEntry e;
    e.written = std::to_string(i);
    append_write_history(history, "line1", e);
  }
  append_write_history(history, "line2", WriteHistoryEntry{});
  ASSERT_EQ(history["line1"].size(), 200u);
  EXPECT_EQ(history["line1"].front().written, "1");
  EXPECT_EQ(history["line1"].back().written, "200");
  EXPECT_EQ(history["line2"].size(), 1u);
}

// Nothing moves by itself in these tests. The flow advances only when frame() is called, so an
// answer given to the engine has an effect on the next frame, and leaving out a frame means
// testing the state before it.
struct FlowFixture : ::testing::Test {
  FakeEngine engine;
  WriteCallState state;
  void SetUp() override {
    engine.sessions["line1"] = ConnId{1};
    // Called for its effect: it sets up connection 1, which the session above leads to.
    engine.connection(1);
  }
  void frame(std::chrono::milliseconds at = {}) { write_call_flow(state, engine, t0 + at, 1000); }
  // Builds a Read answer in the order given. The NodeId is left empty in each result, so values
  // have to be found by their attribute number.
  ReadValues attributes(std::vector<std::pair<AttributeId, VariantValue>> values) {
    ReadValues read;
    for (auto& [a, v] : values) read.values.push_back({NodeId{}, a, data_value(std::move(v))});
    return read;
  }
};

TEST_F(FlowFixture, WriteTargetBrowsesOnlyWhenNeeded) {
  const NodeId known = NodeId::string(2, "Known");
  AddressNode browsed;
  browsed.node_id = known;
  browsed.browsed = true;
  // The node is already in the connection's address space and marked as browsed, so its children
  // are known and a Read is enough. The New node is not there and needs a Browse as well.
  engine.connection(1).nodes.nodes[known] = browsed;
  state.write_target_requests = {{"line1", known}, {"line1", NodeId::string(2, "New")}};
  frame();
  EXPECT_EQ(engine.posted_of<cmd::Read>().size(), 2u);
  ASSERT_EQ(engine.posted_of<cmd::Browse>().size(), 1u);
  EXPECT_EQ(engine.posted_of<cmd::Browse>()[0].node, NodeId::string(2, "New"));
  // In OPC UA these are DataType, ValueRank, AccessLevel and UserAccessLevel. The current value is
  // not part of this Read.
  EXPECT_EQ(engine.posted_of<cmd::Read>()[0].attributes, (std::vector<AttributeId>{14, 15, 17, 18}));

  // The new node's Read answers first: it waits for the Browse too.
  const auto& fresh = std::get<WriteTargetPending>(state.write_targets.at({"line1", NodeId::string(2, "New")}));
  engine.answer(fresh.attributes, attributes({}));
  frame();
  EXPECT_TRUE(std::holds_alternative<WriteTargetPending>(state.write_targets.at({"line1", NodeId::string(2, "New")})));
  engine.answer(*fresh.browse, Browsed{});
  frame();
  EXPECT_TRUE(std::holds_alternative<WriteTargetReady>(state.write_targets.at({"line1", NodeId::string(2, "New")})));
}

TEST_F(FlowFixture, WriteAttributeValues) {
  struct Case {
    std::vector<std::pair<AttributeId, VariantValue>> values;
    WriteAttributes expected;
  };
  // A value that does not fit its field is dropped and the default stays: rank -1, access level 0.
  // So -1 and 256 do not fit a byte and give 0, while 255 sent as a UInt32 fits and is kept. When
  // an attribute comes twice, the first value wins, here Double (11) over Int32 (6).
  const Case cases[] = {
      {{{15, scalar_of<WireValue::UInt32>(4294967295u)}}, {std::nullopt, -1, 0, 0, std::nullopt}},
      {{{15, scalar_of<WireValue::Int32>(-3)}}, {std::nullopt, -3, 0, 0, std::nullopt}},
      {{{17, scalar_of<WireValue::Int32>(-1)}, {18, scalar_of<WireValue::UInt32>(256u)}},
       {std::nullopt, -1, 0, 0, std::nullopt}},
      {{{17, scalar_of<WireValue::UInt32>(255u)}, {18, scalar_of<WireValue::Byte>(std::uint8_t{1})}},
       {std::nullopt, -1, 255, 1, std::nullopt}},
      {{{14, scalar_of<WireValue::NodeId>(NodeId::numeric(0, 11))}, {14, scalar_of<WireValue::NodeId>(NodeId::numeric(0, 6))}},
       {NodeId::numeric(0, 11), -1, 0, 0, std::nullopt}},
  };
  for (const Case& c : cases) EXPECT_EQ(write_attributes_of(attributes(c.values)), c.expected);
  // A Bad DataType result counts as no value.
  ReadValues bad;
  // The value itself is usable; only the status of the result makes it count as missing.
  bad.values.push_back({NodeId{}, 14, data_value(scalar_of<WireValue::NodeId>(NodeId::numeric(0, 11)), 0x80000000u)});
  EXPECT_EQ(write_attributes_of(bad).data_type, std::nullopt);
}

TEST_F(FlowFixture, EuRangeChildInAnotherNamespace) {
  const NodeId node = NodeId::string(2, "Setpoint");
  const NodeId range = NodeId::string(3, "Setpoint.EURange");
  AddressNode parent;
  parent.node_id = node;
  parent.browsed = true;
  // The first child has no entry in the address space, so the search has to step over a child it
  // knows nothing about. The range is found by its browse name alone: it is in namespace 3 and its
  // parent in 2.
  parent.children = {NodeId::string(2, "Other"), range};
  AddressNode child;
  child.node_id = range;
  child.browse_name = {"EURange", 3};
  engine.connection(1).nodes.nodes[node] = parent;
  engine.connection(1).nodes.nodes[range] = child;
  state.write_target_requests = {{"line1", node}};
  frame();
  // Taken as a copy, since the next frame changes the entry it came from.
  const auto pending = std::get<WriteTargetPending>(state.write_targets.at({"line1", node}));
  engine.answer(pending.attributes, attributes({{17, scalar_of<WireValue::Byte>(std::uint8_t{3})}}));
  frame();
  const auto& waiting = std::get<WriteTargetPending>(state.write_targets.at({"line1", node}));
  // The range is read in a second step, after the attributes have arrived, and the target stays
  // pending until that Read is answered too.
  ASSERT_TRUE(waiting.range_read);
  ASSERT_EQ(engine.posted_of<cmd::Read>().back().nodes, std::vector<NodeId>{range});

  ExtensionObject eo;
  eo.body = ExtensionObject::Body::Binary;
  // An OPC UA Range is encoded as two doubles, low and then high, 8 bytes each. memcpy uses the
  // byte order of the machine, which equals the wire's little-endian order on the usual platforms.
  ByteString bytes(16);
  const double low = 0, high = 100;
  std::memcpy(bytes.data(), &low, 8);
  std::memcpy(bytes.data() + 8, &high, 8);
  eo.bytes = bytes;
  engine.answer(*waiting.range_read,
                attributes({{13, VariantValue::scalar(WireValue::make<WireValue::ExtensionObject>(eo))}}));
  frame();
  const auto& ready = std::get<WriteTargetReady>(state.write_targets.at({"line1", node}));
  EXPECT_EQ(ready.info.access_level, 3);
  EXPECT_EQ(ready.info.eu_range, (std::pair<double, double>{0, 100}));
}

// A method target waits for two answers, its argument lists and its attributes, which may come in
// either order. The lists come first here and have to be kept until the attributes arrive.
TEST_F(FlowFixture, MethodTargetArgumentsBeforeAttributes) {
  const TargetKey key{"line1", NodeId::string(2, "Line1.P101.Add")};
  state.method_target_requests = {key};
  frame();
  const auto pending = std::get<MethodTargetPending>(state.method_targets.at(key));
  MethodArguments args;
  args.inputs = {{"d", NodeId::numeric(0, 11), -1, {}, ""},
                 {"b", NodeId::numeric(0, 1), -1, {}, ""},
                 {"s", NodeId::numeric(0, 12), -1, {}, ""},
                 {"a", NodeId::numeric(0, 6), 1, {}, ""},
                 {"when", NodeId::numeric(0, 13), -1, {}, ""}};
  engine.answer(pending.arguments, args);
  frame();
  ASSERT_TRUE(std::holds_alternative<MethodTargetPending>(state.method_targets.at(key)));
  EXPECT_TRUE(std::get<MethodTargetPending>(state.method_targets.at(key)).argument_lists);
  engine.answer(pending.attributes,
                attributes({{5, VariantValue::scalar(WireValue::make<WireValue::LocalizedText>(LocalizedText{std::nullopt, "Adds"}))},
                            {21, scalar_of<WireValue::Boolean>(true)}}));
  frame();
  const auto& ready = std::get<MethodTargetReady>(state.method_targets.at(key));
  EXPECT_EQ(ready.described.description, "Adds");
  EXPECT_TRUE(ready.described.executable);
  // Attribute 22, UserExecutable, was not in the answer. A missing permission counts as not given
  // and is not taken over from Executable.
  EXPECT_FALSE(ready.described.user_executable);
  // Only a Double and a Boolean scalar start with a text that is a valid value. The String, the
  // array and the DateTime start empty.
  EXPECT_EQ(state.call_forms.at(key).input_texts, (std::vector<std::string>{"0", "false", "", "", ""}));
  // An argument that can't be edited keeps its error to itself; the target is still ready and the
  // other inputs can be used.
  EXPECT_EQ(ready.inputs[4].kind.error(), "DataType i=13 is not edited here yet");

  // Opened again after typing: the texts stay.
  state.call_forms.at(key).input_texts[0] = "2.5";
  state.method_target_requests = {key};
  frame();
  const auto again = std::get<MethodTargetPending>(state.method_targets.at(key));
  engine.answer(again.arguments, args);
  engine.answer(again.attributes, attributes({}));
  frame();
  EXPECT_EQ(state.call_forms.at(key).input_texts[0], "2.5");
}

TEST_F(FlowFixture, CallsAndTheirResults) {
  const TargetKey add{"line1", NodeId::string(2, "Add")};
  const TargetKey refuse{"line1", NodeId::string(2, "Refuse")};
  for (const auto& key : {add, refuse}) {
    CallForm& form = state.call_forms[key];
    form.method_name = key.node == add.node ? "Add" : "Refuse";
    form.connection_name = "Line 1 bench";
    // A queued request is what the flow looks for; it posts the call on the next frame and notes
    // the request as in flight. Both forms are queued at once, to show that one call does not hold
    // up the other.
    form.queued = CallRequest{NodeId::string(2, "P101"), {scalar_of<WireValue::Int32>(2)}};
    form.calling = true;
  }
  frame();
  const auto calls = engine.posted_of<cmd::Call>();
  ASSERT_EQ(calls.size(), 2u);
  // The request id is what brings an answer back to its form, so two open calls must not share
  // one.
  EXPECT_NE(calls[0].request, calls[1].request);
  Called good;
  good.outputs = {scalar_of<WireValue::Int32>(5), scalar_of<WireValue::Int32>(6)};
  engine.answer(state.call_forms[add].in_flight->request, good);
  Called missing;
  missing.status = 0x80760000u;  // Bad_ArgumentsMissing
  missing.input_results = {0x803C0000u};
  engine.answer(state.call_forms[refuse].in_flight->request, missing);
  // The calls were posted at t0 and are answered on the frame at t0 + 7 ms, so exactly 7 ms are
  // measured.
  frame(std::chrono::milliseconds(7));
  const CallResult& ok = *state.call_forms[add].last_result;
  EXPECT_EQ(ok.outputs, good.outputs);
  EXPECT_EQ(ok.status, 0u);
  EXPECT_EQ(ok.elapsed_ms, 7u);
  EXPECT_FALSE(state.call_forms[add].calling);
  // The result for each argument is kept even though the call failed, as it tells which input the
  // server objected to.
  EXPECT_EQ(state.call_forms[refuse].last_result->input_results, std::vector<std::uint32_t>{0x803C0000u});
  ASSERT_EQ(state.notices.size(), 2u);
  EXPECT_EQ(state.notices[0], (FrontEndNotice{"Add called", "Line 1 bench \xC2\xB7 Good", "check-circle-2"}));
  EXPECT_EQ(state.notices[1], (FrontEndNotice{"Refuse refused", "Bad_ArgumentsMissing", "circle-x"}));
}

TEST_F(FlowFixture, NoSessionAndSessionGone) {
  // Opened without a session, and a call queued without one.
  state.write_target_requests = {{"other", NodeId::numeric(2, 1)}};
  const TargetKey elsewhere{"other", NodeId::numeric(2, 2)};
  state.call_forms[elsewhere].queued = CallRequest{};
  state.call_forms[elsewhere].calling = true;
  frame();
  EXPECT_EQ(std::get<TargetFailed>(state.write_targets.at({"other", NodeId::numeric(2, 1)})).message,
            "There is no live session for this server");
  EXPECT_EQ(state.call_forms[elsewhere].last_result->message, "There is no live session to call on.");
  EXPECT_TRUE(engine.posted.empty());

  // A write and a call in flight when the session goes away end instead of waiting forever.
  state.pending_write = record();
  CallForm& form = state.call_forms[{"line1", NodeId::string(2, "Add")}];
  form.method_name = "Add";
  form.connection_name = "Line 1 bench";
  form.queued = CallRequest{};
  form.calling = true;
  frame();
  ASSERT_EQ(state.pending_write->state, WriteState::InFlight);
  EXPECT_EQ(paragraph_text(state.pending_write->report[0]), "Write to Setpoint\xE2\x80\xA6");
  // The key now leads to connection 2, while the write and the call wait on connection 1. An
  // answer from there is no longer expected, so the flow has to see the change and end both.
  engine.sessions["line1"] = ConnId{2};  // reconnected: a new session
  frame();
  EXPECT_EQ(state.pending_write->state, WriteState::Finished);
  EXPECT_EQ(state.pending_write->report[0].tone, korv::Tone::danger);
  EXPECT_EQ(paragraph_text(state.pending_write->report[0]), std::string(write_session_ended_text));
  // The write still gets its history entry, but without a status, because the server gave none and
  // it is unknown whether the value was set.
  EXPECT_EQ(state.write_history["line1"].back().status, std::nullopt);
  EXPECT_FALSE(form.calling);
  EXPECT_EQ(form.last_result->message, "The session ended before the server answered.");
  EXPECT_EQ(state.notices.at(0), (FrontEndNotice{"Setpoint was not written", "Line 1 bench \xC2\xB7 the session ended", "circle-x"}));
}

TEST_F(FlowFixture, TargetsForgottenForANewSession) {
  const TargetKey key{"line1", NodeId::string(2, "Setpoint")};
  // Without the fixture's session, both targets end as failed on the first frame. That failure
  // must not outlive the situation that caused it.
  engine.sessions.erase("line1");
  state.write_target_requests = {key};
  state.method_target_requests = {key};
  frame();
  EXPECT_TRUE(std::holds_alternative<TargetFailed>(state.write_targets.at(key)));
  // A new connection for the key clears the targets, failed ones included, so the page can ask
  // again instead of showing the old failure.
  engine.sessions["line1"] = ConnId{3};
  frame();
  EXPECT_FALSE(state.write_targets.contains(key));
  EXPECT_FALSE(state.method_targets.contains(key));
  // The same session again keeps what resolved on it.
  state.write_target_requests = {key};
  // The first frame makes the entry on connection 3; the second is the one that would drop it if
  // the unchanged session were taken for a new one.
  frame();
  frame();
  EXPECT_TRUE(state.write_targets.contains(key));
}

}  // namespace
}  // namespace opc::ui
