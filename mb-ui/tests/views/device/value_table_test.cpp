// The register and coil grids: the address column taking its room from the value and raw
// decimal columns, and what each cell shows for fresh, stale and flagged rows, the pencil of
// the cursor row and the coil state's tint.
#include <gtest/gtest.h>
#include <type_traits>

#include "views/device/registers/grids.hpp"

namespace mb::ui {
namespace {

using vantry::Role;
using C = RegisterColumn;

// The column functions return their columns in enumerator order, so an enumerator's number is both
// its index in that vector and the number a cell carries in its column field.
constexpr std::size_t at(RegisterColumn column) { return static_cast<std::size_t>(column); }
constexpr std::size_t at(CoilColumn column) { return static_cast<std::size_t>(column); }

TEST(ValueTable, AddressColumnTakesFromValueThenRawDec) {
  struct Case {
    float address, value, raw_dec;
  };
  // An address column wider than 64 takes the extra from the value column first, 122 down to a
  // floor of 98, then from raw decimal, 80 down to 72. At 70 the extra 6 leaves the value 116; at
  // 88 the extra 24 brings it exactly to 98; at 100 the last 12 exceed the 8 that raw decimal can
  // give. At 50 neither column gains room.
  for (const auto c : {Case{64, 122, 80}, Case{70, 116, 80}, Case{88, 98, 80}, Case{100, 98, 72}, Case{140, 98, 72}, Case{50, 122, 80}}) {
    const auto cols = register_grid_columns(c.address);
    ASSERT_EQ(cols.size(), register_column_count);
    EXPECT_EQ(cols[at(C::Address)].width, c.address);
    EXPECT_EQ(cols[at(C::Value)].width, c.value) << c.address;
    EXPECT_EQ(cols[at(C::RawDec)].width, c.raw_dec) << c.address;
  }
  const auto cols = register_grid_columns(64);
  EXPECT_EQ(cols[at(C::Type)].suffix, std::optional<std::string>("scale"));
  EXPECT_TRUE(cols[at(C::Name)].grow);
  EXPECT_EQ(cols[at(C::Value)].title, "value");
  EXPECT_EQ(cols[at(C::Unit)].title, "unit");
  const auto coils = coil_grid_columns(64);
  ASSERT_EQ(coils.size(), coil_column_count);
  EXPECT_EQ(coils[at(CoilColumn::State)].title, "state");
  EXPECT_TRUE(coils[at(CoilColumn::Name)].grow);
}

// One writable register and one fresh row, both at index 0, because a cell's row number selects
// its register as well. The tests change either in place and ask for the cell again.
struct Fixture {
  DeviceMap map;
  RegisterRows rows;
  vantry::Palette pal = vantry::palette_dark();
  Fixture() {
    MapRegister r;
    r.name = "setpoint";
    r.unit = "\u00B0C";
    r.writable = true;
    map.registers.push_back(r);
    RegisterRow row;
    row.address_text = "20";
    row.raw_hex = "00C8";
    row.value_text = "20.0";
    row.value_kind = value_kind_number;
    row.status.kind = RegisterRowStatusKind::Fresh;
    rows.rows.push_back(row);
  }
  template <class Column>
  vantry::CellStyle cell(Column column, std::uint64_t cursor = 0, bool writes = true) const {
    // The cell starts in the plain text colour, so another colour afterwards was set by the grid
    // function. Its row stays at the default, which has to be 0 to hit the only row.
    vantry::CellStyle c;
    c.column = at(column);
    c.text_colour = pal[Role::text];
    const GridCells in{rows, map, cursor, writes, pal};
    if constexpr (std::is_same_v<Column, CoilColumn>) {
      coil_grid_cell(c, in);
    } else {
      register_grid_cell(c, in);
    }
    return c;
  }
};

TEST(ValueTable, CellsByRowStatus) {
  Fixture f;
  EXPECT_EQ(f.cell(C::Value).text_colour, f.pal[Role::value2]);
  EXPECT_FALSE(f.cell(C::Value).underline);
  EXPECT_EQ(f.cell(C::Status).lead_glyph->second, f.pal[Role::success]);
  EXPECT_EQ(f.cell(C::RawHex).text_colour, f.pal[Role::value4]);
  EXPECT_EQ(f.cell(C::Address).text_colour, f.pal[Role::text]) << "the cursor row's address";
  EXPECT_EQ(f.cell(C::Address, 1).text_colour, f.pal[Role::text_faint]);

  // A note marks the value itself, with the danger colour and an underline, and not just the
  // status cell.
  f.rows.rows[0].status = {RegisterRowStatusKind::Note, "sentinel 0"};
  EXPECT_EQ(f.cell(C::Value).text_colour, f.pal[Role::danger]);
  EXPECT_TRUE(f.cell(C::Value).underline);
  EXPECT_EQ(f.cell(C::Status).lead_glyph->second, f.pal[Role::danger]);

  // Staleness wins over the value kind: the row still holds a number, yet its value is faint
  // instead of value2.
  f.rows.rows[0].status = {RegisterRowStatusKind::Stale, ""};
  EXPECT_EQ(f.cell(C::Value).text_colour, f.pal[Role::text_faint]);
  EXPECT_FALSE(f.cell(C::Value).underline);
  EXPECT_EQ(f.cell(C::Name).text_colour, f.pal[Role::text_faint]);
  EXPECT_EQ(f.cell(C::RawHex).text_colour, f.pal[Role::text_faint]);
  EXPECT_EQ(f.cell(C::Status).lead_glyph->second, f.pal[Role::text_faint]);

  // Fresh again, so the value kind alone decides the colour in the checks that follow.
  f.rows.rows[0].status = {RegisterRowStatusKind::Fresh, ""};
  f.rows.rows[0].value_kind = value_kind_label;
  EXPECT_EQ(f.cell(C::Value).text_colour, f.pal[Role::value3]);
  f.rows.rows[0].value_kind = value_kind_text;
  EXPECT_EQ(f.cell(C::Value).text_colour, f.pal[Role::value1]);
  EXPECT_EQ(f.cell(C::Unit).text, "\u00B0C");
}

TEST(ValueTable, PencilOnlyOnTheWritableCursorRowOfAWritingConnection) {
  Fixture f;
  // The pencil needs the cursor row, a connection that writes and a writable register; each check
  // below takes away just one of them.
  EXPECT_TRUE(f.cell(C::Name, 0, true).trail_glyph);
  EXPECT_FALSE(f.cell(C::Name, 1, true).trail_glyph) << "another row";
  EXPECT_FALSE(f.cell(C::Name, 0, false).trail_glyph) << "read-only or simulator";
  f.map.registers[0].writable = false;
  EXPECT_FALSE(f.cell(C::Name, 0, true).trail_glyph);
  // Out of range leaves the cell as it came.
  vantry::CellStyle c;
  c.column = at(C::Name);
  // There is a single row and a single register, so row 5 has to be rejected before either list is
  // indexed.
  c.row = 5;
  register_grid_cell(c, GridCells{f.rows, f.map, 0, true, f.pal});
  EXPECT_TRUE(c.text.empty());
}

TEST(ValueTable, CoilStateTint) {
  Fixture f;
  f.rows.rows[0].raw_hex = "FF00";
  f.rows.rows[0].bit_on = true;
  auto on = f.cell(CoilColumn::State);
  EXPECT_EQ(on.text, "ON");
  EXPECT_EQ(on.text_colour, f.pal[Role::success]);
  EXPECT_EQ(on.fill->color, vantry::kit_color_scale(f.pal[Role::success], 0.1f));
  f.rows.rows[0].status.kind = RegisterRowStatusKind::Stale;
  auto stale = f.cell(CoilColumn::State);
  EXPECT_EQ(stale.text, "ON");
  EXPECT_EQ(stale.text_colour, f.pal[Role::text_faint]);
  // The raw text still says FF00, so the OFF below shows that the state is taken from bit_on.
  f.rows.rows[0].bit_on = false;
  f.rows.rows[0].status.kind = RegisterRowStatusKind::Fresh;
  auto off = f.cell(CoilColumn::State);
  EXPECT_EQ(off.text, "OFF");
  EXPECT_EQ(off.fill->color, stale.fill->color) << "a stale ON is tinted as an OFF";
  EXPECT_EQ(off.fill->color, vantry::kit_color_scale(f.pal[Role::text], 0.04f));
}

}  // namespace
}  // namespace mb::ui
