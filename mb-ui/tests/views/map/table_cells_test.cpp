// The register table's cells and columns, and the side panel's "Used by" list and field rows.
#include <gtest/gtest.h>

#include "registers.hpp"

#include "views/map/register_panel.hpp"
#include "views/map/table_cells.hpp"

namespace mb::ui {
namespace {

using test::reg;
using vantry::Role;

// Checks the text side of the map editor without drawing a frame: each test builds registers or
// connections in memory, passes them to the functions that format cells, columns and panel rows,
// and compares plain values. Cells go through this helper, which resets a GridCell to row 0 and
// the wanted column, then has it filled for one register. Column widths, visible rows and scroll
// offsets are checked as arithmetic on 24-pixel rows. The panel tests cover which connections use
// a map and which field rows a register gets. The tests share no state, so they can run in any
// order.
GridCell cell_of(const MapRegister& r, MapColumn column, AddressNotation notation = AddressNotation::Protocol) {
  GridCell cell;
  cell.reset(0, static_cast<std::size_t>(column));
  register_table_cell(cell, r, column, notation);
  return cell;
}

TEST(MapTableCells, TextsKindsAndColours) {
  auto flow = reg("flow", 100, DataTypeKind::F32);
  flow.scale = Scale::div(10);
  flow.writable = true;
  flow.label = "Flow rate";
  // Copied after flow's scale, label and access are set, so the two differ in kind alone and the
  // order cell's dash can only come from the coil kind.
  auto coil = flow;
  coil.kind = RegisterKind::Coil;
  // Only max, offset and the sentinels are set here; the missing min and the untouched scale and
  // access let the same register show the dash, "×1" and "r".
  auto limits = reg("t", 7, DataTypeKind::I16);
  limits.max = 100;
  limits.offset = -40;
  limits.extras.edit().sentinel = {-32768, 32767};
  struct Case {
    MapRegister reg;
    MapColumn column;
    std::string text;
    GridCellKind kind;
    Role colour;
  };
  const std::vector<Case> cases{
      {flow, MapColumn::Address, "100–101", GridCellKind::EditableText, Role::value2},
      {flow, MapColumn::Kind, "holding", GridCellKind::Choice, Role::value3},
      {flow, MapColumn::Type, "float32", GridCellKind::Choice, Role::value3},
      {flow, MapColumn::Order, "ABCD", GridCellKind::Choice, Role::value3},
      // The same register as a coil has no word order: a faint dash that does not react.
      {coil, MapColumn::Order, "—", GridCellKind::Plain, Role::text_faint},
      {reg("s2", 4, DataType::ascii(2), RegisterKind::Input), MapColumn::Order, "—", GridCellKind::Plain, Role::text_faint},
      {reg("s3", 4, DataType::ascii(3), RegisterKind::Input), MapColumn::Order, "ABCD", GridCellKind::Choice, Role::value3},
      {flow, MapColumn::Scale, "÷10", GridCellKind::EditableText, Role::value2},
      {limits, MapColumn::Scale, "×1", GridCellKind::EditableText, Role::value2},
      {limits, MapColumn::Offset, "-40", GridCellKind::EditableText, Role::value2},
      {flow, MapColumn::Offset, "0", GridCellKind::EditableText, Role::value2},
      {flow, MapColumn::Writable, "rw", GridCellKind::Choice, Role::value3},
      {limits, MapColumn::Writable, "r", GridCellKind::Choice, Role::text_faint},
      // A missing bound is a faint dash but still an editable cell.
      {limits, MapColumn::Min, "—", GridCellKind::EditableText, Role::text_faint},
      {limits, MapColumn::Max, "100", GridCellKind::EditableText, Role::value2},
      {limits, MapColumn::Sentinel, "-32768, 32767", GridCellKind::EditableText, Role::value2},
      {flow, MapColumn::Sentinel, "—", GridCellKind::EditableText, Role::text_faint},
      {flow, MapColumn::Unit, "", GridCellKind::EditableText, Role::text},
  };
  for (const auto& c : cases) {
    // The trace adds the register's name and the column's number to a failure, since all rows of
    // the table fail at the same lines below.
    SCOPED_TRACE(c.reg.name + " " + std::to_string(static_cast<int>(c.column)));
    const auto cell = cell_of(c.reg, c.column);
    EXPECT_EQ(cell.text, c.text);
    EXPECT_EQ(cell.kind, c.kind);
    EXPECT_EQ(cell.text_colour, c.colour);
  }
  // Only the label is proportional; a choice cell carries its column's options.
  EXPECT_EQ(cell_of(flow, MapColumn::Label).font, CellFont::Proportional);
  EXPECT_EQ(cell_of(flow, MapColumn::Name).font, CellFont::Mono);
  EXPECT_EQ(cell_of(flow, MapColumn::Type).choices.size(), 13u);
  EXPECT_EQ(cell_of(flow, MapColumn::Kind).choices.front(), "holding");
  // The notation shifts only what is shown: the register is stored at address 1 and reads "2" when
  // counting starts at one.
  EXPECT_EQ(cell_of(reg("n", 1, DataTypeKind::U16), MapColumn::Address, AddressNotation::OneBased).text, "2");
}

TEST(MapTableCells, ColumnsAndTheRowsInView) {
  // "label" takes the spare width alone; a narrow table keeps every width and scrolls.
  const auto at = [](const auto& columns, MapColumn f) { return columns[static_cast<std::size_t>(f)]; };
  // The first argument is the width the address text needs and the second the table's width. 80 is
  // taken as it is, while the 10 passed further down is raised to the column's minimum of 72.
  auto wide = map_table_columns(80, 2000);
  float sum = 0;
  // Joining the titles checks the order of the columns too. That order has to follow the MapColumn
  // values, because a column is looked up by its enum value as an index.
  std::string titles;
  for (const auto& c : wide) {
    sum += c.width;
    titles += std::string(titles.empty() ? "" : " ") + std::string(c.title);
  }
  // The widths have to add up to the whole table, so the label column takes exactly what the fixed
  // ones leave.
  EXPECT_FLOAT_EQ(sum, 2000);
  EXPECT_EQ(titles, "address name label kind type order scale offset unit access min max sentinel");
  EXPECT_FLOAT_EQ(at(wide, MapColumn::Address).width, 80);
  EXPECT_FLOAT_EQ(at(wide, MapColumn::Name).width, 150);
  EXPECT_GT(at(wide, MapColumn::Label).width, 140);
  auto narrow = map_table_columns(10, 300);
  EXPECT_FLOAT_EQ(at(narrow, MapColumn::Address).width, 72);
  EXPECT_FLOAT_EQ(at(narrow, MapColumn::Label).width, 140);
  EXPECT_TRUE(at(narrow, MapColumn::Offset).right_aligned && at(narrow, MapColumn::Min).right_aligned &&
              at(narrow, MapColumn::Max).right_aligned);
  EXPECT_FALSE(at(narrow, MapColumn::Scale).right_aligned);

  // A height of 100 has room for more than four rows of 24, but the end is held to the three that
  // exist.
  EXPECT_EQ(rows_in_view(0, 100, 3).end, 3u);
  // The arguments are the top and bottom edges in view, then the row count. 30 / 24 = 1.25 gives
  // first row 1, and 70 / 24 = 2.92 rounds up to 3, which is one past the last row.
  const auto mid = rows_in_view(30, 70, 100);
  EXPECT_EQ(mid.first, 1u);
  EXPECT_EQ(mid.end, 3u);
  EXPECT_EQ(rows_in_view(0, 100, 0).end, 0u);
  // Scroll-to moves just far enough: down to show the row at the bottom, up to show it at the top.
  EXPECT_FLOAT_EQ(scroll_to_row(0, 240, 20), 20 * 24 + 24 - 240);
  EXPECT_FLOAT_EQ(scroll_to_row(480, 240, 5), 5 * 24);
  // Row 6 spans 144 to 168 and the view 100 to 340, so it is already whole in view and the offset
  // stays.
  EXPECT_FLOAT_EQ(scroll_to_row(100, 240, 6), 100);

  std::vector<MapRegister> regs{reg("a", 9, DataTypeKind::U16), reg("b", 100, DataTypeKind::F64),
                                reg("c", 200, DataTypeKind::F64)};
  // A 64-bit float takes four registers, 100 to 103. "200–203" is just as long, and the earlier of
  // the two is kept.
  EXPECT_EQ(longest_address_text(regs, AddressNotation::Protocol), "100–103");
  EXPECT_EQ(longest_address_text({}, AddressNotation::Protocol), "");
}

engine::DeviceProfile device(std::uint8_t unit, std::string map_file) {
  engine::DeviceProfile d;
  d.unit = unit;
  d.map_file = std::move(map_file);
  return d;
}

engine::ConnectionState connection(std::string id) {
  engine::ConnectionState c;
  c.profile.id = std::move(id);
  return c;
}

TEST(MapRegisterPanel, UsedByListsEachConnectionAndUnitOnce) {
  std::vector<engine::ConnectionState> conns;
  auto sim = connection("mbsim");
  // The simulator serves the map as unit 1 and its device list names the same unit and file, yet
  // one line is expected: the "serves" one.
  sim.profile.transport = engine::TransportProfile::simulator("bench-plc.mbmap.json", 1, "127.0.0.1:5020");
  sim.profile.devices.push_back(device(1, "bench-plc.mbmap.json"));
  conns.push_back(sim);
  auto line = connection("linea");
  line.profile.devices.push_back(device(3, "bench-plc.mbmap.json"));
  // Repeats unit 3 on the same map, which must not add a second line; unit 4 uses another map and
  // must not appear at all.
  line.profile.devices.push_back(device(3, "bench-plc.mbmap.json"));
  line.profile.devices.push_back(device(4, "other.mbmap.json"));
  conns.push_back(line);
  const auto used = map_used_by(conns, "bench-plc.mbmap.json");
  ASSERT_EQ(used.size(), 2u);
  EXPECT_EQ(used[0], "mbsim · serves unit 1");
  EXPECT_EQ(used[1], "linea · unit 3");
  EXPECT_TRUE(map_used_by(conns, "Bench-PLC.mbmap.json").empty());  // names compare exactly
  EXPECT_EQ(used_by_subtitle(0), "0 devices");
  EXPECT_EQ(used_by_subtitle(1), "1 device");
  EXPECT_EQ(used_by_subtitle(3), "3 devices");
}

TEST(MapRegisterPanel, FieldRowsLeaveOutWhatSaysNothing) {
  auto plain = reg("run", 3, DataTypeKind::Bool, RegisterKind::Coil);
  const auto few = register_panel_rows(plain, AddressNotation::Protocol);
  std::vector<std::string_view> keys;
  for (const auto& r : few) keys.push_back(r.key);
  // An exact list, so a new row that appears for a bare coil fails here. Order, offset, unit,
  // range and label have nothing to say for it and are absent.
  EXPECT_EQ(keys, (std::vector<std::string_view>{"address", "name", "kind", "type", "scale", "access"}));

  auto full = reg("level", 65535, DataTypeKind::U32);
  full.order = WordOrder::CDAB;
  full.scale = Scale::div(10);
  full.max = 100;
  full.label = "Tank level";
  full.extras.edit().invalid_when = BitRef{20, 3};
  // Given out of order on purpose: the panel lists the labels by value, "1 low" before "2 high".
  full.extras.edit().enum_labels = {{2, "high"}, {1, "low"}};
  full.extras.edit().note = "checked";
  const auto rows = register_panel_rows(full, AddressNotation::OneBased);
  // Returns "(none)" for a key without a row, so a row that was left out can be told from one
  // whose text is empty.
  auto text_of = [&](std::string_view key) {
    for (const auto& r : rows)
      if (r.key == key) return r.text;
    return std::string("(none)");
  };
  EXPECT_EQ(text_of("address"), "65536");  // its last word would pass 65535: the start alone
  EXPECT_EQ(text_of("order"), "CDAB · word swap, low word first");
  // The missing min is a dash, and max 100 gets one decimal because a scale of ÷10 resolves
  // tenths.
  EXPECT_EQ(text_of("range"), "— … 100.0");
  // The bit's register address follows the notation as well: 20 is shown as 21, while the bit
  // number stays 3.
  EXPECT_EQ(text_of("invalid when"), "bit 3 of 21");
  EXPECT_EQ(text_of("enum"), "1 low, 2 high");
  EXPECT_EQ(text_of("offset"), "(none)");
  EXPECT_EQ(text_of("unit"), "(none)");
  EXPECT_EQ(register_panel_colour("range"), Role::value2);
  EXPECT_EQ(register_panel_colour("order"), Role::value3);
  EXPECT_EQ(register_panel_colour("note"), Role::value1);
  EXPECT_EQ(register_panel_colour("enum"), Role::text);

  struct Case {
    Scale scale;
    int decimals;
  };
  // Decimals follow the scale's step: ÷10 gives 1 and ×0.001 gives 3. ×0.00001 would need 5 but
  // stops at 4, a whole factor needs none, and a divisor of zero must still give 0.
  for (const auto& c : {Case{Scale::div(10), 1}, Case{Scale::mul(0.001), 3}, Case{Scale::mul(0.00001), 4},
                        Case{Scale::mul(2), 0}, Case{Scale::div(0), 0}})
    EXPECT_EQ(range_decimals(c.scale), c.decimals);
}

}  // namespace
}  // namespace mb::ui
