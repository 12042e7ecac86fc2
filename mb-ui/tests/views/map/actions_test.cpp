// Register add, duplicate and delete on the working map: free addresses, names, selection and
// notices.
#include <gtest/gtest.h>

#include "registers.hpp"

#include "views/map/actions.hpp"

namespace mb::ui {
namespace {

using test::reg;

// Gives a state with a map and an optional selection; the dirty flag, the change counter and the
// cell edit keep their defaults, which the tests count from.
MapEditorState editor(std::vector<MapRegister> registers, std::optional<std::size_t> selected = std::nullopt) {
  MapEditorState state;
  state.map = DeviceMap{};
  state.map->registers = std::move(registers);
  state.selected = selected;
  return state;
}

// The preferred address and the width are 32 bits wide, so that a caller can ask for 65536, the
// address after the last one. The result is 16 bits wide or empty.
TEST(FindFreeAddress, Cases) {
  struct Case {
    const char* what;
    std::vector<MapRegister> list;
    RegisterKind table;
    std::uint32_t preferred;
    std::uint32_t width;
    std::optional<std::uint16_t> expected;
  };
  std::vector<MapRegister> full_from_100;
  // The loop variable must be wider than 16 bits: a uint16_t would wrap from 65535 to 0 and the
  // loop would never end. Addresses 0 to 99 stay free, so a search that finds nothing from 65536
  // on comes back to 0.
  for (std::uint32_t a = 100; a <= 65535; ++a) full_from_100.push_back(reg("r", static_cast<std::uint16_t>(a)));
  std::vector<MapRegister> all_taken;
  for (std::uint32_t a = 0; a <= 65535; ++a) all_taken.push_back(reg("r", static_cast<std::uint16_t>(a)));
  // The search goes up from the preferred address and needs the full width free. The float32 at 20
  // covers 20..21, and 22 and 23 are taken, so a two-word copy first fits at 24..25. Two words at
  // 65535 would need address 65536, so that search falls back to 0.
  const std::vector<Case> cases{
      {"uint32 at 10, next after it is 12", {reg("a", 10, DataTypeKind::U32)}, RegisterKind::Holding, 12, 1, 12},
      {"float32 copy skips 22..23 and lands at 24", {reg("f", 20, DataTypeKind::F32), reg("x", 22), reg("y", 23)},
       RegisterKind::Holding, 22, 2, 24},
      {"other tables are ignored", {reg("c", 5, DataTypeKind::Bool, RegisterKind::Coil)}, RegisterKind::Holding, 5, 1, 5},
      {"past the end falls back to the lowest", full_from_100, RegisterKind::Holding, 65536, 1, 0},
      {"a full table has no room", all_taken, RegisterKind::Holding, 0, 1, std::nullopt},
      {"width past 65535 does not fit", {}, RegisterKind::Holding, 65535, 2, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(find_free_address(c.list, c.table, c.preferred, c.width), c.expected);
  }
}

// With nothing selected and nothing mapped, the new register takes address 0 and is named after
// it. It starts read-only, so adding one does not yet make anything writable.
TEST(RegisterActions, AddInEmptyMapGivesReg0AtHolding0) {
  auto state = editor({});
  NoticeSlot notice;
  map_register_action(notice, state, AddRegister{});
  ASSERT_EQ(state.map->registers.size(), 1u);
  const auto& r = state.map->registers[0];
  EXPECT_EQ(r.name, "reg_0");
  EXPECT_EQ(r.address, 0);
  EXPECT_EQ(r.kind, RegisterKind::Holding);
  EXPECT_EQ(r.type, DataType::of(DataTypeKind::U16));
  EXPECT_FALSE(r.writable);
  EXPECT_EQ(state.selected, 0u);
  EXPECT_EQ(state.scroll_to, 0u);
  EXPECT_TRUE(state.dirty);
  EXPECT_EQ(state.change_counter, 1u);
  EXPECT_FALSE(notice);
}

// The uint32 at 10 covers 10..11, so the new register gets address 12 and the name reg_12. It is
// inserted right behind the selected one, which moves "z" from index 1 to index 2.
TEST(RegisterActions, AddFollowsTheSelectedRegister) {
  auto state = editor({reg("a", 10, DataTypeKind::U32), reg("z", 50)}, 0);
  NoticeSlot notice;
  map_register_action(notice, state, AddRegister{});
  ASSERT_EQ(state.map->registers.size(), 3u);
  EXPECT_EQ(state.map->registers[1].name, "reg_12");
  EXPECT_EQ(state.map->registers[1].address, 12);
  EXPECT_EQ(state.selected, 1u);

  // Table and type come from the selected coil. Addresses 6 and 7 are taken, so the new coil gets
  // 8, yet it still sits at index 1, directly behind c5: the list is not kept in address order.
  auto coils = editor({reg("c5", 5, DataTypeKind::Bool, RegisterKind::Coil), reg("c6", 6, DataTypeKind::Bool, RegisterKind::Coil),
                       reg("c7", 7, DataTypeKind::Bool, RegisterKind::Coil)},
                      0);
  map_register_action(notice, coils, AddRegister{});
  EXPECT_EQ(coils.map->registers[1].address, 8);
  EXPECT_EQ(coils.map->registers[1].kind, RegisterKind::Coil);
  EXPECT_EQ(coils.map->registers[1].type, DataType::of(DataTypeKind::Bool));
}

TEST(RegisterActions, DuplicateNames) {
  struct Case {
    std::vector<MapRegister> list;
    std::size_t index;
    std::string name;
    std::uint16_t address;
  };
  // A name of the form reg_N follows the new address only when N is the register's own address:
  // reg_10 at 10 becomes reg_11. reg_7 at address 9 counts as an ordinary name and gets a suffix,
  // reg_7_2. The suffix counts up past names already in use, as with pump_speed_3.
  const std::vector<Case> cases{
      {{reg("reg_10", 10)}, 0, "reg_11", 11},
      {{reg("pump_speed", 0)}, 0, "pump_speed_2", 1},
      {{reg("pump_speed", 0), reg("pump_speed_2", 1)}, 0, "pump_speed_3", 2},
      {{reg("reg_7", 9)}, 0, "reg_7_2", 10},
      {{reg("f", 20, DataTypeKind::F32), reg("x", 22), reg("y", 23)}, 0, "f_2", 24},
  };
  for (const auto& c : cases) {
    auto state = editor(c.list);
    NoticeSlot notice;
    map_register_action(notice, state, DuplicateRegister{c.index});
    const auto& copy = state.map->registers[c.index + 1];
    EXPECT_EQ(copy.name, c.name);
    EXPECT_EQ(copy.address, c.address);
    EXPECT_EQ(copy.type, c.list[c.index].type);
    EXPECT_EQ(state.selected, c.index + 1);
  }
}

TEST(RegisterActions, NoFreeAddressChangesNothing) {
  std::vector<MapRegister> all;
  for (std::uint32_t a = 0; a <= 65535; ++a) all.push_back(reg("r", static_cast<std::uint16_t>(a)));
  auto state = editor(std::move(all), 3);
  // An open cell edit with an error is set up to show that a refused action still closes the edit,
  // though it leaves the map, the selection and the dirty flag alone.
  state.cell_edit.row = 2;
  state.cell_edit.error = true;
  for (RegisterAction action : {RegisterAction{AddRegister{}}, RegisterAction{DuplicateRegister{3}}}) {
    NoticeSlot notice;
    map_register_action(notice, state, action);
    ASSERT_TRUE(notice);
    EXPECT_EQ(notice->title, "No free address");
    EXPECT_EQ(notice->detail, "Every address of that table is taken");
    EXPECT_EQ(state.map->registers.size(), 65536u);
    EXPECT_FALSE(state.dirty);
    EXPECT_EQ(state.selected, 3u);
    EXPECT_FALSE(state.cell_edit.row);  // the edit ended all the same
    EXPECT_FALSE(state.cell_edit.error);
  }
}

// The deletions run one after another on the same state, so each expectation depends on the ones
// before. Removing the last entry moves the selection up to index 1. The notice uses the label
// "Pump speed" where there is one and otherwise the name.
TEST(RegisterActions, DeleteSelectsANeighbourAndNamesTheRegister) {
  auto pump = reg("pump", 2);
  pump.label = "Pump speed";
  auto state = editor({reg("a", 0), reg("b", 1), pump}, 2);
  NoticeSlot notice;
  map_register_action(notice, state, DeleteRegister{2});
  EXPECT_EQ(state.selected, 1u);
  ASSERT_TRUE(notice);
  EXPECT_EQ(notice->title, "Register deleted");
  EXPECT_EQ(notice->detail, "Pump speed · Revert brings it back until you save");
  // Removing "a" shifts "b" from index 1 to 0, and the selection ends on it. The next deletion
  // empties the list, so no selection is left.
  map_register_action(notice, state, DeleteRegister{0});
  EXPECT_EQ(notice->detail, "a · Revert brings it back until you save");
  EXPECT_EQ(state.selected, 0u);
  map_register_action(notice, state, DeleteRegister{0});
  EXPECT_FALSE(state.selected);
  // The counter goes up by one for each of the three deletions; the call with index 5 below must
  // not move it.
  EXPECT_EQ(state.change_counter, 3u);
  map_register_action(notice, state, DeleteRegister{5});  // outside the list: nothing
  EXPECT_EQ(state.change_counter, 3u);
}

// With no map the action returns before touching anything, so the open cell edit stays open,
// unlike the case where no address is free.
TEST(RegisterActions, WithoutAMapNothingHappens) {
  MapEditorState state;
  state.cell_edit.row = 1;
  NoticeSlot notice;
  map_register_action(notice, state, AddRegister{});
  EXPECT_FALSE(notice);
  EXPECT_TRUE(state.cell_edit.row);
}

}  // namespace
}  // namespace mb::ui
