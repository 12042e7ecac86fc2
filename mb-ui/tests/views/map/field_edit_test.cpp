// Typed cells read into register fields: what is stored, what is refused with which sentence,
// and what a committed cell does to the editor.
#include <gtest/gtest.h>

#include "views/map/field_edit.hpp"
#include "registers.hpp"

namespace mb::ui {
namespace {

using test::reg;
using F = MapColumn;

// A refusal has two halves: the exact sentence handed back, and a register left just as it was
// before the call.
TEST(FieldEdit, Refusals) {
  struct Case {
    F field;
    std::string text;
    std::string refusal;
    AddressNotation notation = AddressNotation::Protocol;
    MapRegister start = reg("r", 0);
  };
  // The last five cases take their sentence from the parser, so the cell must pass it on
  // unchanged; the others are spelled out here. 1e999 has the form of a number but overflows a
  // double, hence its own sentence, while the twenty nines exceed a 64-bit integer. The uint32 at
  // 65535 needs 65535 and 65536, one past the end.
  const std::vector<Case> cases{
      {F::Name, "temp room", "a name is one word, e.g. temp_room"},
      {F::Name, "temp\u00A0room", "a name is one word, e.g. temp_room"},
      {F::Name, "", "a name is one word, e.g. temp_room"},
      {F::Writable, "Maybe", "access is r or rw, not maybe"},
      {F::Offset, "abc", "not a number: abc"},
      {F::Offset, "1e999", "not a finite number"},
      {F::Offset, "nan", "not a number: nan"},
      {F::Min, "0x10", "not a number: 0x10"},
      {F::Sentinel, "1, x; 3", "not a whole number: x"},
      {F::Sentinel, "99999999999999999999", "not a whole number: 99999999999999999999"},
      {F::Address, "65535", "2 words from 65535 pass the last address, 65535", AddressNotation::Protocol,
       reg("big", 0, DataTypeKind::U32)},
      {F::Type, "int17", parse_data_type("int17").error().message()},
      {F::Kind, "register", parse_register_kind("register").error()},
      {F::Order, "ABDC", parse_word_order("ABDC").error()},
      {F::Scale, "x", parse_scale("x").error()},
      {F::Address, "abc", parse_register_address("abc", RegisterKind::Holding, AddressNotation::Protocol).error().message()},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    MapRegister r = c.start;
    // The list starts non-empty so that a refused sentinel text that had already cleared it, or
    // stored the 1 of "1, x; 3", would show up in the comparison with the copy below.
    r.extras.edit().sentinel = {7};
    const MapRegister before = r;
    const auto result = apply_register_field(r, c.field, c.text, c.notation);
    // Stops the case here on success, since error() may only be read when the result holds no
    // value.
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error(), c.refusal);
    EXPECT_EQ(r, before);
  }
}

TEST(FieldEdit, AcceptedTexts) {
  // The register is taken by value, so each check edits its own copy and no accepted text carries
  // over into the next check.
  auto check = [](F field, std::string_view text, auto&& expect, MapRegister r = reg("r", 0),
                  AddressNotation notation = AddressNotation::Protocol) {
    SCOPED_TRACE(std::string(text));
    ASSERT_TRUE(apply_register_field(r, field, text, notation));
    expect(r);
  };
  check(F::Name, "  temp_room ", [](const MapRegister& r) { EXPECT_EQ(r.name, "temp_room"); });
  check(F::Writable, "RW", [](const MapRegister& r) { EXPECT_TRUE(r.writable); });
  check(F::Writable, "Yes", [](const MapRegister& r) { EXPECT_TRUE(r.writable); });
  // An empty access cell is accepted and means read-only, whereas an empty name is refused.
  check(F::Writable, "", [](const MapRegister& r) { EXPECT_FALSE(r.writable); });
  check(F::Offset, "—", [](const MapRegister& r) { EXPECT_EQ(r.offset, 0.0); });
  // U+2212, the typographic minus sign, is read like the ASCII hyphen, so a number displayed with
  // it can be typed back.
  check(F::Offset, "\u22125", [](const MapRegister& r) { EXPECT_EQ(r.offset, -5.0); });
  check(F::Offset, "2.5e1", [](const MapRegister& r) { EXPECT_EQ(r.offset, 25.0); });
  // The minimum is set beforehand so that the lone dash has something to clear; on a fresh
  // register the check could pass without any effect.
  auto with_min = reg("r", 0);
  with_min.min = 3;
  check(F::Min, "-", [](const MapRegister& r) { EXPECT_FALSE(r.min); }, with_min);
  check(F::Max, "\u22121.5", [](const MapRegister& r) { EXPECT_EQ(r.max, -1.5); });
  // Commas and semicolons both separate entries, and hex is allowed here though Min refuses it.
  // 0xFFFF is kept as 65535, not folded into the -1 beside it.
  check(F::Sentinel, "0xFFFF, -1; 32767", [](const MapRegister& r) { EXPECT_EQ(r.extras->sentinel, (std::vector<std::int64_t>{65535, -1, 32767})); });
  // The empty entry between the two commas is skipped; it becomes neither a zero nor a refusal.
  check(F::Sentinel, "1,,2", [](const MapRegister& r) { EXPECT_EQ(r.extras->sentinel, (std::vector<std::int64_t>{1, 2})); });
  check(F::Sentinel, "\u22127", [](const MapRegister& r) { EXPECT_EQ(r.extras->sentinel, (std::vector<std::int64_t>{-7})); });
  auto listed = reg("r", 0);
  listed.extras.edit().sentinel = {1};
  check(F::Sentinel, "—", [](const MapRegister& r) { EXPECT_TRUE(r.extras->sentinel.empty()); }, listed);
  check(F::Order, "—", [](const MapRegister& r) { EXPECT_EQ(r.order, WordOrder::ABCD); });
  // A range as the table shows it can be typed back: its first number counts, and one-based 101 is
  // stored as 100.
  check(F::Address, "101–102", [](const MapRegister& r) { EXPECT_EQ(r.address, 100); }, reg("f", 0, DataTypeKind::F32),
        AddressNotation::OneBased);
  // A coil takes up a single address, so the last one is allowed, unlike for the two-word uint32
  // among the refusals.
  check(F::Address, "65535", [](const MapRegister& r) { EXPECT_EQ(r.address, 65535); },
        reg("c", 0, DataTypeKind::Bool, RegisterKind::Coil));
  // A type change does not re-check the address.
  check(F::Type, "uint32", [](const MapRegister& r) { EXPECT_EQ(r.type, DataType::of(DataTypeKind::U32)); }, reg("h", 65535));
}

// The steps share one state and one notice, so their order matters: the counter reaches 1 with the
// unit edit and must stay there through the refused and the dropped commit.
TEST(FieldEdit, CommittedCells) {
  MapEditorState state;
  state.map = DeviceMap{};
  state.map->registers = {reg("setpoint", 20)};
  NoticeSlot notice;
  commit_register_cell(notice, state, 0, F::Name, "setpoint", AddressNotation::Protocol);
  EXPECT_FALSE(state.dirty);  // the same name changes nothing
  commit_register_cell(notice, state, 0, F::Unit, "degC", AddressNotation::Protocol);
  EXPECT_TRUE(state.dirty);
  EXPECT_EQ(state.change_counter, 1u);
  // The notice must still be empty here, or the check after the next commit could pass on an older
  // one.
  EXPECT_FALSE(notice);

  commit_register_cell(notice, state, 0, F::Offset, "1e999", AddressNotation::Protocol);
  ASSERT_TRUE(notice);
  EXPECT_EQ(notice->title, "Not applied");
  EXPECT_EQ(notice->detail, "not a finite number");
  // A refused commit leaves the cell open on its row and column with the typed text, so the user
  // can correct it instead of starting over.
  EXPECT_EQ(state.cell_edit.row, 0u);
  EXPECT_EQ(state.cell_edit.column, static_cast<std::uint8_t>(F::Offset));
  EXPECT_EQ(state.cell_edit.text, "1e999");
  EXPECT_TRUE(state.cell_edit.error);
  // Still the 1 from the unit edit: a refusal does not count as a change to the map.
  EXPECT_EQ(state.change_counter, 1u);

  commit_register_cell(notice, state, 5, F::Unit, "x", AddressNotation::Protocol);  // outside: dropped
  EXPECT_EQ(state.change_counter, 1u);
}

}  // namespace
}  // namespace mb::ui
