// The write and call confirmations: the typed live-plant name, the phases a write goes
// through, the call handed on once, and the texts of their rows.
#include <gtest/gtest.h>

#include "dialogs/write_confirm/write_confirm.hpp"
#include "vantry/kit_fonts.hpp"

using namespace opc;
using namespace opc::ui;

namespace {

// The record carries a value because a write without one cannot be confirmed. The node's
// identifier and the display name are the same text, "Setpoint", which is also what has to be
// typed.
WriteRecord waiting_write() {
  WriteRecord w;
  w.connection = "plant";
  w.node = NodeId{2, Identifier{std::string("Setpoint")}};
  w.display_name = "Setpoint";
  w.value = VariantValue{};
  return w;
}

// Marking the party as a live plant is what makes the typed name count; a default view asks for
// none.
WriteConfirmView live_view(std::string typed) {
  WriteConfirmView v;
  v.party.live_plant = true;
  v.typed = std::move(typed);
  return v;
}

}  // namespace

TEST(Confirmations, TheTypedNameMustMatchExactlyAfterTrimming) {
  const WriteRecord w = waiting_write();
  // Spaces at both ends are dropped, but case matters, a leading part such as "Set" is not enough,
  // and an empty text does not match.
  const std::vector<std::pair<std::string, bool>> cases = {
      {"Setpoint", true}, {" Setpoint  ", true}, {"setpoint", false}, {"Set", false}, {"", false}};
  for (const auto& [typed, ok] : cases) EXPECT_EQ(write_confirmable(w, live_view(typed)), ok) << typed;
  // Not a live plant: active at once, once there is a value to send.
  EXPECT_TRUE(write_confirmable(w, WriteConfirmView{}));
  WriteRecord no_value = w;
  // The view is not a live plant, so no name is needed and the refusal comes from the missing
  // value alone.
  no_value.value.reset();
  EXPECT_FALSE(write_confirmable(no_value, WriteConfirmView{}));
}

TEST(Confirmations, WritePhasesAndClosing) {
  // The expected return value is in stays: true keeps the dialog open and false closes it. It is
  // separate from after, since closing a waiting write leaves its state at Waiting.
  struct Case {
    WriteState state;
    ConfirmClicks clicks;
    std::string typed;
    bool stays;
    WriteState after;
  };
  const std::vector<Case> cases = {
      {WriteState::Waiting, {true, false, false, false}, "setpoint", true, WriteState::Waiting},
      {WriteState::Waiting, {true, false, false, false}, " Setpoint ", true, WriteState::Confirmed},
      {WriteState::Waiting, {false, true, false, false}, "Setpoint", false, WriteState::Waiting},
      {WriteState::Waiting, {false, false, false, true}, "", false, WriteState::Waiting},
      // Busy: Escape, the Close button and Cancel do nothing.
      {WriteState::Confirmed, {false, false, false, true}, "", true, WriteState::Confirmed},
      {WriteState::InFlight, {false, false, false, true}, "", true, WriteState::InFlight},
      {WriteState::InFlight, {false, true, false, false}, "", true, WriteState::InFlight},
      {WriteState::Finished, {false, false, true, false}, "", false, WriteState::Finished},
      {WriteState::Finished, {false, false, false, true}, "", false, WriteState::Finished},
      {WriteState::Finished, {true, false, false, false}, "Setpoint", true, WriteState::Finished},
  };
  for (std::size_t i = 0; i < cases.size(); ++i) {
    // Each row gets a fresh record, so a state reached in one row cannot carry over to the next.
    WriteRecord w = waiting_write();
    w.state = cases[i].state;
    EXPECT_EQ(step_write_confirm(w, live_view(cases[i].typed), cases[i].clicks), cases[i].stays) << i;
    EXPECT_EQ(w.state, cases[i].after) << i;
  }
}

TEST(Confirmations, TheCallIsHandedOnOnce) {
  WriteCallState state;
  CallConfirm call;
  call.connection = "plant";
  call.method = NodeId{2, Identifier{std::string("Reset")}};
  call.object = NodeId{2, Identifier{std::string("Pump")}};
  call.method_name = "Reset";
  call.party.live_plant = true;
  call.inputs = {VariantValue{}};
  // The pending call names the same connection and method as the dialog's call. Those two also
  // form the key under which the call form is found below.
  state.pending_call = PendingCallConfirmation{"plant", call.method, CallConfirmState::Waiting};
  call.typed = "reset";
  // "reset" differs in case, so the dialog stays open and no form is created for the method.
  EXPECT_TRUE(step_call_confirm(state, call, {true, false, false, false}));
  EXPECT_TRUE(state.call_forms.empty());
  call.typed = "Reset ";
  // The trailing space is trimmed and the name matches. The dialog closes and the request moves
  // into the form, from where it is run.
  EXPECT_FALSE(step_call_confirm(state, call, {true, false, false, false}));
  const CallForm& form = state.call_forms.at(TargetKey{"plant", call.method});
  ASSERT_TRUE(form.queued.has_value());
  EXPECT_EQ(form.queued->object, call.object);
  EXPECT_EQ(form.queued->inputs.size(), 1u);
  // The pending call is kept and marked Queued instead of being cleared.
  EXPECT_EQ(state.pending_call->state, CallConfirmState::Queued);
  // While the call view runs it, a second confirmation cannot send it again.
  EXPECT_FALSE(call_confirmable(call, &form));
  // Confirming again does nothing but keep the dialog open, because the form still holds the
  // queued request. Cancel, on the next line, can still close it.
  EXPECT_TRUE(step_call_confirm(state, call, {true, false, false, false}));
  EXPECT_FALSE(step_call_confirm(state, call, {false, true, false, false}));
}

TEST(Confirmations, RowTexts) {
  // The trailing space belongs to the expected text. An absent range is written as the bare word
  // null, while a given one stands in quotes, as "2:4" does below.
  EXPECT_EQ(write_value_text(std::nullopt), "AttributeId 13 \xC2\xB7 IndexRange null \xC2\xB7 DataValue 0x01 ");
  EXPECT_EQ(write_value_text(std::string("2:4")), "AttributeId 13 \xC2\xB7 IndexRange \"2:4\" \xC2\xB7 DataValue 0x01 ");
  EXPECT_EQ(call_input_text({"Speed", "42", "Double"}), "Speed = 42 ");
  struct Style {
    ConfirmNoteKind kind;
    std::string_view glyph;
    vantry::Role role;
  };
  const Style styles[] = {{ConfirmNoteKind::InProgress, "refresh-cw", vantry::Role::link},
                          {ConfirmNoteKind::Done, "check-circle-2", vantry::Role::success},
                          {ConfirmNoteKind::Warning, "alert-triangle", vantry::Role::warning},
                          {ConfirmNoteKind::Failed, "circle-x", vantry::Role::danger}};
  // The glyph doubles as the failure message, so a failing row can be told from the others.
  for (const auto& s : styles) {
    EXPECT_EQ(note_style(s.kind).glyph, s.glyph) << s.glyph;
    EXPECT_EQ(note_style(s.kind).role, s.role) << s.glyph;
  }
  WriteRecord w = waiting_write();
  w.state = WriteState::InFlight;
  w.report = {{{{SpanKind::Plain, "Write to Setpoint\xE2\x80\xA6"}}, korv::Tone::neutral}};
  // The record reports progress and the second argument adds a text of its own. That text comes
  // first, as a warning, ahead of the progress note.
  const auto notes = write_notes(w, std::string("Out of range"));
  ASSERT_EQ(notes.size(), 2u);
  EXPECT_EQ(notes[0].kind, ConfirmNoteKind::Warning);
  EXPECT_EQ(notes[1].kind, ConfirmNoteKind::InProgress);
  EXPECT_TRUE(write_notes(WriteRecord{}, std::nullopt).empty());
}

namespace {

// Joins the sections into plain text so that a row can be compared as one string; fonts and
// colours are checked on the sections themselves.
std::string joined(const vantry::TextJob& job) {
  std::string out;
  for (const vantry::TextSection& s : job.sections) out += s.text;
  return out;
}

// Each number is wrapped as a Double, and 11 is the type id that goes with it. It returns as the
// low bits of the encoding byte 8B, since 11 is 0x0B.
VariantValue doubles(std::vector<double> values) {
  std::vector<WireValue> wire;
  for (double v : values) wire.push_back(WireValue::make<WireValue::Double>(v));
  return VariantValue::array(VariantArray{11, std::move(wire), std::nullopt});
}

}  // namespace

TEST(Confirmations, TheVariantRowShowsTheEncodedValueAndItsType) {
  struct Case {
    VariantValue value;
    std::string line;
  };
  // The first byte is the type id, with 0x80 added for an array: Double is 0B alone and 8B in an
  // array. Numbers follow with the low byte first, so 42 is 2A 00 00 00. An array starts with its
  // length in four bytes, here 02 00 00 00, and then eight bytes for each Double.
  const std::vector<Case> cases = {
      {VariantValue::scalar(WireValue::make<WireValue::Double>(1.0)), "Variant 0B 00 00 00 00 00 00 F0 3F Double"},
      {VariantValue::scalar(WireValue::make<WireValue::Int32>(42)), "Variant 06 2A 00 00 00 Int32"},
      {VariantValue::scalar(WireValue::make<WireValue::Boolean>(true)), "Variant 01 01 Boolean"},
      {doubles({1, 2}),
       "Variant 8B 02 00 00 00 00 00 00 00 00 00 F0 3F 00 00 00 00 00 00 00 40 Double[2]"},
      // 4 + 40 bytes after the encoding byte: 24 of them, then the count.
      {VariantValue::scalar(WireValue::make<WireValue::String>(UaString(std::string(40, 'a')))),
       "Variant 0C 28 00 00 00 61 61 61 61 61 61 61 61 61 61 61 61 61 61 61 61 61 61 61 61 \xE2\x80\xA6 (44 bytes) String"},
  };
  const vantry::Palette pal = vantry::kit_theme();
  for (const Case& c : cases) {
    const VariantBlock block = variant_block_of(c.value);
    // The limit of 24 leaves out the encoding byte. The two Doubles take 4 + 16 = 20 bytes and are
    // shown whole. The string of 40 letters takes 44, so its length and 20 letters appear before
    // the ellipsis.
    const vantry::TextJob job = variant_text_block(block.bytes, block.type_text, pal, 24);
    EXPECT_EQ(joined(job), c.line);
    // The sections are the label, the encoding byte, the remaining bytes and the type, in that
    // order, which is why the checks below look at 1 and 3.
    ASSERT_EQ(job.sections.size(), 4u) << c.line;
    // The encoding byte stands apart in the value colour; the type is faint.
    EXPECT_EQ(job.sections[1].font, vantry::kit_font_mono_medium(12)) << c.line;
    EXPECT_EQ(job.sections[1].color, pal[vantry::Role::value4]) << c.line;
    EXPECT_EQ(job.sections[3].color, pal[vantry::Role::text_faint]) << c.line;
  }
  // Without bytes the line names the type alone.
  EXPECT_EQ(joined(variant_text_block({}, "Double", pal, 24)), "Variant  Double");
}

TEST(Confirmations, TheVariantRowFollowsTheValue) {
  // One view serves both calls. If the block of the first value were handed out again, the second
  // call would still say Int32.
  WriteConfirmView view;
  EXPECT_EQ(confirm_variant(view, VariantValue::scalar(WireValue::make<WireValue::Int32>(1))).type_text, "Int32");
  const VariantBlock& again = confirm_variant(view, doubles({1, 2, 3}));
  EXPECT_EQ(again.type_text, "Double[3]");
  ASSERT_FALSE(again.bytes.empty());
  // 0x8B is the Double id 0x0B with the array bit 0x80.
  EXPECT_EQ(again.bytes[0], 0x8B);
}

TEST(Confirmations, TheCallViewsPendingCallOpensWithItsParsedInputs) {
  const NodeId add{2, Identifier{std::string("Add")}};
  const NodeId pump{2, Identifier{std::string("Pump")}};
  // The key holds the connection and the method but not the object; the object travels in the
  // pending call.
  const TargetKey key{"plant", add};
  // Builds one described argument. The declared data type is id 11, Double, whatever kind is
  // passed, so callers pass Double to keep the two in agreement.
  auto entry = [](std::string name, WireValue::Tag kind) {
    return ArgumentEntry{ArgumentInfo{std::move(name), NodeId{0, Identifier{std::uint32_t{11}}}, -1, {}, {}},
                         EditKind{kind, false}};
  };
  // Produces a state with everything a confirmation needs: a described method, one text for each
  // input, and a pending call with its object. The refusals further down each spoil one of these.
  auto ready_state = [&](std::vector<std::string> texts) {
    WriteCallState state;
    state.method_targets[key] = MethodTargetReady{{"", true, true}, {entry("a", WireValue::Double), entry("b", WireValue::Double)}, {}};
    state.call_forms[key].input_texts = std::move(texts);
    state.pending_call = PendingCallConfirmation{"plant", add, CallConfirmState::Waiting, pump};
    return state;
  };
  LiveConnection connection;
  connection.id = "plant";
  ConfirmParty party;
  party.name = "Line 1";
  party.live_plant = true;

  // The spaces around the 2 show that parsing trims the text; the value is 2.0 and the row reads
  // "a = 2 ".
  const WriteCallState state = ready_state({" 2 ", "3"});
  const auto call = call_confirm_of(state, *state.pending_call, connection, party);
  ASSERT_TRUE(call.has_value());
  EXPECT_EQ(call->object, pump);
  EXPECT_EQ(call->method, add);
  EXPECT_EQ(call->method_name, "ns=2;s=Add");  // no node index: the NodeId's text
  ASSERT_EQ(call->inputs.size(), 2u);
  EXPECT_EQ(call->inputs[0], VariantValue::scalar(WireValue::make<WireValue::Double>(2.0)));
  ASSERT_EQ(call->shown_inputs.size(), 2u);
  EXPECT_EQ(call_input_text(call->shown_inputs[0]), "a = 2 ");
  EXPECT_EQ(call->shown_inputs[0].type, "Double");
  EXPECT_TRUE(call->party.live_plant);

  // It waits while the object is unknown, the method undescribed or an input unparsed.
  WriteCallState no_object = ready_state({"2", "3"});
  // Without the object there is no target for the call, so no confirmation is built even though
  // both inputs parse.
  no_object.pending_call->object.reset();
  EXPECT_FALSE(call_confirm_of(no_object, *no_object.pending_call, connection, party));
  WriteCallState undescribed = ready_state({"2", "3"});
  // While the description is pending, the kinds of the arguments are unknown and the texts cannot
  // be turned into values.
  undescribed.method_targets[key] = MethodTargetPending{};
  EXPECT_FALSE(call_confirm_of(undescribed, *undescribed.pending_call, connection, party));
  // "x" is no Double, and one bad input is enough to hold back the whole call.
  const WriteCallState bad = ready_state({"2", "x"});
  EXPECT_FALSE(call_confirm_of(bad, *bad.pending_call, connection, party));

  // Confirmed: the call view's form holds the request and the pending call is queued.
  WriteCallState confirmed = ready_state({"2", "3"});
  // The confirmation comes from the first state but fits this one, since both use the same
  // connection and method and so the same form key.
  CallConfirm typed = *call;
  // No node index gave a display name, so the name to type on this live plant is the NodeId's
  // text.
  typed.typed = "ns=2;s=Add";
  EXPECT_FALSE(step_call_confirm(confirmed, typed, {true, false, false, false}));
  const CallForm& form = confirmed.call_forms.at(key);
  ASSERT_TRUE(form.queued.has_value());
  EXPECT_EQ(form.queued->object, pump);
  // The form keeps the method name along with the request, so it can be shown without the dialog.
  EXPECT_EQ(form.method_name, "ns=2;s=Add");
  EXPECT_EQ(confirmed.pending_call->state, CallConfirmState::Queued);
}
