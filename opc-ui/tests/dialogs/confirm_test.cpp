// The write and call confirmations: the typed live-plant name, the phases a write goes
// through, the call handed on once, and the texts of their rows.
#include <gtest/gtest.h>

#include "opc/ui/dialogs/write_confirm.hpp"

using namespace opc;
using namespace opc::ui;

namespace {

// The value is a default VariantValue, but it is present, and presence is what the confirmation
// asks for. The display name is the text a live plant's user has to type.
WriteRecord waiting_write() {
  WriteRecord w;
  w.connection = "plant";
  w.node = NodeId{2, Identifier{std::string("Setpoint")}};
  w.display_name = "Setpoint";
  w.value = VariantValue{};
  return w;
}

// Marking the party as a live plant is what makes the typed name count; a default view needs none.
WriteConfirmView live_view(std::string typed) {
  WriteConfirmView v;
  v.party.live_plant = true;
  v.typed = std::move(typed);
  return v;
}

}  // namespace

// Outer spaces are dropped, but case and length still matter: " Setpoint  " passes, while
// "setpoint", the prefix "Set" and an empty field do not.
TEST(Confirmations, TheTypedNameMustMatchExactlyAfterTrimming) {
  const WriteRecord w = waiting_write();
  const std::vector<std::pair<std::string, bool>> cases = {
      {"Setpoint", true}, {" Setpoint  ", true}, {"setpoint", false}, {"Set", false}, {"", false}};
  for (const auto& [typed, ok] : cases) EXPECT_EQ(write_confirmable(w, live_view(typed)), ok) << typed;
  // Not a live plant: active at once, once there is a value to send.
  EXPECT_TRUE(write_confirmable(w, WriteConfirmView{}));
  WriteRecord no_value = w;
  // A missing value blocks the write even where no name has to be typed.
  no_value.value.reset();
  EXPECT_FALSE(write_confirmable(no_value, WriteConfirmView{}));
}

TEST(Confirmations, WritePhasesAndClosing) {
  struct Case {
    WriteState state;
    ConfirmClicks clicks;
    std::string typed;
    bool stays;
    WriteState after;
  };
  // The first click flag confirms. With "setpoint" the write stays Waiting and the dialog open;
  // with " Setpoint " it becomes Confirmed and the dialog still stays open. Leaving a waiting
  // write closes the dialog without changing its state, and confirming a finished one does not
  // start it again.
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
    WriteRecord w = waiting_write();
    w.state = cases[i].state;
    // The result tells whether the dialog stays open; the new phase is written into the record
    // itself.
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
  // The last member starts at 0 and is 1 once the call has been handed on.
  state.pending_call = PendingCallConfirmation{"plant", call.method, 0};
  call.typed = "reset";
  EXPECT_TRUE(step_call_confirm(state, call, {true, false, false, false}));
  // A refused name must not leave even an empty form behind.
  EXPECT_TRUE(state.call_forms.empty());
  call.typed = "Reset ";
  // Unlike a confirmed write, a confirmed call closes its dialog at once, as its progress belongs
  // to the call form.
  EXPECT_FALSE(step_call_confirm(state, call, {true, false, false, false}));
  // Forms are keyed by connection and method together; at() throws if the confirmation created
  // none under that key.
  const CallForm& form = state.call_forms.at(TargetKey{"plant", call.method});
  ASSERT_TRUE(form.queued.has_value());
  EXPECT_EQ(form.queued->object, call.object);
  EXPECT_EQ(form.queued->inputs.size(), 1u);
  EXPECT_EQ(state.pending_call->state, 1);
  // While the call view runs it, a second confirmation cannot send it again.
  EXPECT_FALSE(call_confirmable(call, &form));
  EXPECT_TRUE(step_call_confirm(state, call, {true, false, false, false}));
  // The second flag still closes the dialog while the call is queued.
  EXPECT_FALSE(step_call_confirm(state, call, {false, true, false, false}));
}

TEST(Confirmations, RowTexts) {
  // An absent index range is written as a bare null, a given one in quotes. The escaped bytes are
  // a middle dot in UTF-8.
  EXPECT_EQ(write_value_text(std::nullopt), "AttributeId 13 \xC2\xB7 IndexRange null \xC2\xB7 DataValue 0x01 ");
  EXPECT_EQ(write_value_text(std::string("2:4")), "AttributeId 13 \xC2\xB7 IndexRange \"2:4\" \xC2\xB7 DataValue 0x01 ");
  // The type, "Double", is left out of this text.
  EXPECT_EQ(call_input_text({"Speed", "42", "Double"}), "Speed = 42 ");
  // Kind 9 lies outside the known 0 to 3 and falls back to the look of kind 1.
  const std::vector<std::pair<std::uint8_t, std::string_view>> kinds = {
      {0, "refresh-cw"}, {1, "check-circle-2"}, {2, "alert-triangle"}, {3, "circle-x"}, {9, "check-circle-2"}};
  for (const auto& [kind, glyph] : kinds) EXPECT_EQ(note_style(kind).glyph, glyph) << int(kind);
  EXPECT_EQ(note_style(9).role, vantry::Role::success);
  WriteRecord w = waiting_write();
  w.state = WriteState::InFlight;
  w.report = {{{{SpanKind::Plain, "Write to Setpoint\xE2\x80\xA6"}}, Tone::Neutral}};
  const auto notes = write_notes(w, std::string("Out of range"));
  ASSERT_EQ(notes.size(), 2u);
  // The order matters: the kind 2 note comes before the kind 0 one.
  EXPECT_EQ(notes[0].kind, 2);
  EXPECT_EQ(notes[1].kind, 0);
  EXPECT_TRUE(write_notes(WriteRecord{}, std::nullopt).empty());
}
