// The method call view's model: default texts, the inputs parsed by their kinds, the guards of a
// press (dropped, confirmed first, or queued), the call bar's note and the result texts.
#include <gtest/gtest.h>

#include "node_fixture.hpp"
#include "views/node/call_preview.hpp"
#include "views/node/call_view.hpp"

namespace opc::ui {
namespace {

using namespace testing;

// Builds the entry for one argument in namespace 0. Rank -1 means a scalar and 1 a one-dimensional
// array. The type text is derived from the same data type and rank that the argument carries, so
// the two cannot disagree.
ArgumentEntry input(std::string name, std::uint32_t type, std::int32_t rank = -1) {
  MethodArgument a;
  a.name = std::move(name);
  a.data_type = NodeId::numeric(0, type);
  a.value_rank = rank;
  return {a, data_type_value_rank_text(a.data_type, a.value_rank)};
}

const NodeId pump = NodeId::string(2, "Line1.P101");
const NodeId add = NodeId::string(2, "Line1.P101.Add");

TEST(OpcNodeCallView, DefaultTextsTypesAndParsedInputs) {
  const std::vector<ArgumentEntry> inputs{input("on", 1), input("a", 6), input("name", 12), input("list", 6, 1),
                                          input("when", 13)};
  // Only the Boolean and Int32 scalars start with a usable value. The String, the array and the
  // type without an editor all start empty, in the order of the inputs.
  EXPECT_EQ(default_input_texts(inputs), (std::vector<std::string>{"false", "0", "", "", ""}));
  // One text per input, matched by index, so a new input needs its text here too. An array adds []
  // to its element's name, and type 13 shows as its NodeId.
  const std::vector<std::string> types{"Boolean", "Int32", "String", "Int32[]", "i=13"};
  for (std::size_t i = 0; i < inputs.size(); ++i) EXPECT_EQ(argument_type_text(inputs[i]), types[i]);

  struct Case {
    std::vector<std::string> texts;
    bool valid;
    std::size_t values;
    std::string first_error;
  };
  const std::vector<ArgumentEntry> two{input("a", 6), input("b", 6)};
  // Values holds only the texts that parsed, so it can be shorter than the inputs: "2", "+5" gives
  // one value and valid false. Check valid before pairing values with inputs.
  const Case cases[] = {
      {{"2", "3"}, true, 2, ""},
      {{"2", "+5"}, false, 1, "Int32 takes a whole number"},
      {{"2"}, false, 1, ""},  // fewer texts than inputs never calls
  };
  for (const Case& c : cases) {
    const ParsedInputs p = parse_call_inputs(two, c.texts);
    EXPECT_EQ(p.valid, c.valid) << c.texts.size();
    EXPECT_EQ(p.values.size(), c.values);
    // An empty message skips this check, which the short list needs because its results are not
    // pinned here. The message is read from the second input, and the size assertion keeps that
    // index in range.
    if (!c.first_error.empty()) {
      ASSERT_EQ(p.results.size(), 2u);
      EXPECT_EQ(p.results[1].error(), c.first_error);
    }
  }
  // One text holds the whole array: "1, 2,3" splits at the commas into three elements, with or
  // without a space after the comma, and still counts as a single value.
  const ParsedInputs arrays = parse_call_inputs({input("list", 6, 1)}, {"1, 2,3"});
  ASSERT_TRUE(arrays.valid);
  EXPECT_EQ(arrays.values[0].as_array()->values->size(), 3u);
  // An input that is not edited blocks the call with its sentence.
  const ParsedInputs refused = parse_call_inputs({input("when", 13)}, {""});
  EXPECT_FALSE(refused.valid);
  EXPECT_EQ(refused.results[0].error(), "DataType i=13 is not edited here yet");
}

TEST(OpcNodeCallView, APressIsDroppedConfirmedFirstOrQueued) {
  struct Case {
    const char* name;
    WriteGuard guard;
    bool confirm, executable, user_executable, valid, in_flight;
    CallRequestOutcome outcome;
  };
  // Each row after the first changes one field of the plain row, so a different outcome can only
  // come from that field. Keep new rows to a single change as well.
  const Case cases[] = {
      {"plain", WriteGuard::None, false, true, true, true, false, CallRequestOutcome::Queued},
      {"live plant", WriteGuard::LivePlant, false, true, true, true, false, CallRequestOutcome::Confirming},
      {"confirm writes", WriteGuard::None, true, true, true, true, false, CallRequestOutcome::Confirming},
      {"not executable", WriteGuard::None, false, false, true, true, false, CallRequestOutcome::Dropped},
      {"not for the user", WriteGuard::None, false, true, false, true, false, CallRequestOutcome::Dropped},
      {"invalid inputs", WriteGuard::None, false, true, true, false, false, CallRequestOutcome::Dropped},
      {"in flight", WriteGuard::None, false, true, true, true, true, CallRequestOutcome::Dropped},
  };
  for (const Case& c : cases) {
    WriteCallState state;
    LiveConnection conn;
    conn.id = "line1";
    conn.name = "Line 1 bench";
    conn.write_guard = c.guard;
    conn.confirm_writes = c.confirm;
    MethodTargetReady m;
    m.described = {"", c.executable, c.user_executable};
    m.inputs = {input("a", 6)};
    // Validity comes from real parsing and not from a flag: "2" is an Int32, while "x" is refused
    // and leaves the inputs invalid.
    const ParsedInputs inputs = parse_call_inputs(m.inputs, {c.valid ? "2" : "x"});
    // The form is kept per connection id and method. The object is not in the key; it travels with
    // the queued or pending call instead.
    const TargetKey key{"line1", add};
    // Sets the state a running call would have before the press is made, under the same key that
    // the press has to look up.
    if (c.in_flight) method_call_state(state, key).calling = true;
    const CallViewArgs args{"line1", pump, add, std::nullopt, std::nullopt};
    EXPECT_EQ(request_method_call(state, conn, args, m, inputs, "Add"), c.outcome) << c.name;
    const CallForm& form = state.call_forms[key];
    // Together with the next check this shows that queued and pending exclude each other and that
    // a dropped press leaves neither behind.
    EXPECT_EQ(form.queued.has_value(), c.outcome == CallRequestOutcome::Queued) << c.name;
    EXPECT_EQ(state.pending_call.has_value(), c.outcome == CallRequestOutcome::Confirming) << c.name;
    if (c.outcome == CallRequestOutcome::Queued) {
      EXPECT_EQ(form.queued->object, pump);
      EXPECT_EQ(form.queued->inputs, std::vector<VariantValue>{scalar_of<W::Int32>(2)});
      // Calling is set by the press that queues, not later when the call is sent. That closes the
      // gap in which a second press could queue again, as the in-flight row shows.
      EXPECT_TRUE(form.calling);
      EXPECT_EQ(form.method_name, "Add");
      EXPECT_EQ(form.connection_name, "Line 1 bench");
    }
    if (c.outcome == CallRequestOutcome::Confirming) {
      EXPECT_EQ(state.pending_call->method, add);
      EXPECT_EQ(state.pending_call->state, CallConfirmState::Waiting);
      // The confirmation opens only once it knows the object the method is called on.
      EXPECT_EQ(state.pending_call->object, std::optional<NodeId>(pump)) << c.name;
    }
  }
}

TEST(OpcNodeCallView, NotesResultsAndOutputTexts) {
  LiveConnection conn;
  conn.name = "Line 1 bench";
  // The braces hold the executable flag second and the user's flag third, as in the press test
  // above. Here only the method's own flag is false.
  EXPECT_EQ(call_bar_note({"", false, true}, conn), "The method is not executable on this server.");
  EXPECT_EQ(call_bar_note({"", true, false}, conn),
            "UserExecutable is false for Anonymous: the server would refuse the call.");
  EXPECT_EQ(call_bar_note({"", true, true}, conn), "");
  // The flags stay as in the line before, which gave no note, so the new sentence comes from the
  // guard alone.
  conn.write_guard = WriteGuard::LivePlant;
  EXPECT_EQ(call_bar_note({"", true, true}, conn),
            "Line 1 bench is a live plant: the call asks for the method name first.");

  struct Case {
    CallResult result;
    std::string status;
    bool good;
  };
  // The top two bits of a status code give its severity: 00 is Good, 01 Uncertain and 10 Bad. So
  // 0x40000000 is not good either. Without a status code the error sentence is shown, and with
  // neither the text is "not called".
  const Case cases[] = {
      {{{}, {}, std::nullopt, 0u, 3}, "Good 0x00000000", true},
      {{{}, {}, std::nullopt, 0x40000000u, 3}, "Uncertain 0x40000000", false},
      {{{0x803C0000u}, {}, std::nullopt, 0x80AB0000u, 3}, "Bad_InvalidArgument 0x80AB0000", false},
      {{{}, {}, std::string("There is no live session to call on."), std::nullopt, 0}, "There is no live session to call on.", false},
      {{{}, {}, std::nullopt, std::nullopt, 0}, "not called", false},
  };
  for (const Case& c : cases) {
    const CallResultText t = call_result_text(c.result);
    EXPECT_EQ(t.status, c.status);
    EXPECT_EQ(t.good, c.good) << c.status;
  }
  // Input results are named without their hex code, unlike the status line. The index refers to
  // the Bad_InvalidArgument row, so that row has to stay third.
  EXPECT_EQ(call_result_text(cases[2].result).input_results, std::vector<std::string>{"Bad_OutOfRange"});

  EXPECT_EQ(output_value_text(scalar_of<W::Boolean>(true)), "true");
  EXPECT_EQ(output_value_text(scalar_of<W::Int32>(5)), "5");
  EXPECT_EQ(output_value_text(VariantValue::null()), "null");
  // Arrays show element type and length, not their values. With no elements to look at, the name
  // Double must come from the array's own type number, 11.
  EXPECT_EQ(output_value_text(VariantValue::array(VariantArray{11, std::vector<W>{}, std::nullopt})), "Double[0]");
  EXPECT_EQ(output_value_text(VariantValue::array(
                VariantArray{11, std::vector<W>{W::make<W::Double>(1), W::make<W::Double>(2), W::make<W::Double>(3)}, std::nullopt})),
            "Double[3]");

  // No inputs: the count, the two NodeIds and an empty InputArguments array.
  const std::string preview = hex_preview_text(call_request_preview(NodeId::numeric(0, 2253), NodeId::numeric(0, 11492), {}), 160);
  // The count is a little-endian Int32, so one call to make reads 01 00 00 00.
  EXPECT_TRUE(preview.starts_with("01 00 00 00 ")) << preview;
  // Four zero bytes are an array of length 0; a null array would be length -1, written FF FF FF
  // FF. The leading space makes the match start on a whole byte.
  EXPECT_TRUE(preview.ends_with(" 00 00 00 00")) << preview;
}

}  // namespace
}  // namespace opc::ui
