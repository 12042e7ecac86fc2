// The register rows: the build key, staleness, the value notes, the plan texts and the value
// texts of each kind of register.
#include <cmath>
#include <cstring>

#include <gtest/gtest.h>

#include "views/device/registers/rows.hpp"
#include "views/device/write/value_preview.hpp"

namespace mb::ui {
namespace {

// The name comes from the address alone, so two registers at one address get the same name unless
// the test renames them.
MapRegister reg(std::uint16_t address, DataType type, RegisterKind kind = RegisterKind::Holding) {
  MapRegister r;
  r.address = address;
  r.name = "r" + std::to_string(address);
  r.type = type;
  r.kind = kind;
  return r;
}

// The caller chooses the time because staleness is judged by comparing the readings' times with
// each other.
engine::Reading reading(std::initializer_list<std::uint16_t> words, std::uint64_t time_us) {
  engine::Reading r;
  std::size_t i = 0;
  for (auto w : words) r.words[i++] = w;
  r.count = static_cast<std::uint8_t>(words.size());
  r.time_us = time_us;
  return r;
}

// The rows live as long as the fixture and are reused by each build, which is what lets a test see
// whether a build changed them. Registers and readings are matched by index, so add() appends to
// both, with an empty reading when none is given.
struct Fixture {
  DeviceMap map;
  engine::DeviceEntry device;
  RegisterRows rows;
  void add(MapRegister r, std::optional<engine::Reading> read = std::nullopt) {
    map.registers.push_back(std::move(r));
    device.readings.push_back(read);
  }
  // Returns a reference to the fixture's own rows: a later build changes what an earlier reference
  // shows. After changing the device or the map, pass a new revision, or the old rows stay.
  const RegisterRows& build(RegisterKind kind = RegisterKind::Holding, std::uint64_t revision = 1) {
    build_register_rows(rows, revision, AddressNotation::Protocol, kind, device, map);
    return rows;
  }
};

TEST(RegisterRows, StalenessCountsThreeIntervalsAndAFloorOf100Ms) {
  struct Case {
    std::uint32_t interval_ms;
    std::uint64_t age_us;
    RegisterRowStatusKind want;
  };
  // The limit is three times the interval, with the interval raised to at least 100 ms: 1000 ms
  // allows 3,000,000 us, while 40 ms and 0 ms both allow 300,000 us. An age equal to the limit is
  // still fresh, one microsecond more is stale.
  const Case cases[] = {
      {1000, 3'000'000, RegisterRowStatusKind::Fresh}, {1000, 3'000'001, RegisterRowStatusKind::Stale},
      {40, 300'000, RegisterRowStatusKind::Fresh},     {40, 300'001, RegisterRowStatusKind::Stale},
      {0, 300'000, RegisterRowStatusKind::Fresh},
  };
  for (const auto& c : cases) {
    Fixture f;
    f.device.interval_ms = c.interval_ms;
    f.device.status.kind = engine::DeviceStatus::Kind::Ok;
    // Larger than the greatest age in the cases, so the unsigned subtraction below does not wrap.
    const std::uint64_t newest = 10'000'000;
    f.add(reg(0, DataType::of(DataTypeKind::U16)), reading({1}, newest - c.age_us));
    // This second register supplies the newest time. The build is given no clock, so the first
    // row's age is its distance from this reading.
    f.add(reg(1, DataType::of(DataTypeKind::U16)), reading({2}, newest));
    EXPECT_EQ(f.build().rows[0].status.kind, c.want) << c.interval_ms << " ms, age " << c.age_us;
    EXPECT_EQ(f.rows.newest_reading_us, newest);
  }
}

TEST(RegisterRows, StaleRowsKeepTheirTextsAndDownDevicesAreStale) {
  for (auto kind : {engine::DeviceStatus::Kind::NoReply, engine::DeviceStatus::Kind::Disabled}) {
    Fixture f;
    f.device.status.kind = kind;
    // The one reading is also the newest, so its age is zero and the stale mark can come from the
    // device's status alone. 12345 is 0x3039.
    f.add(reg(0, DataType::of(DataTypeKind::I16)), reading({12345}, 1));
    const auto& row = f.build().rows[0];
    EXPECT_EQ(row.status.kind, RegisterRowStatusKind::Stale);
    EXPECT_EQ(row.raw_hex, "3039");
    EXPECT_EQ(row.unscaled_text, "12345");
    EXPECT_EQ(row.value_text, "12,345");
  }
}

TEST(RegisterRows, ARefusedReadMarksItsRegistersAndLeavesTheOthersFresh) {
  Fixture f;
  // The device's status is an exception, yet this alone must not mark the rows: register 0 below
  // stays fresh.
  f.device.status = engine::DeviceStatus{engine::DeviceStatus::Kind::Exception, 2, 0, 0};
  f.device.interval_ms = 1000;
  f.add(reg(0, DataType::of(DataTypeKind::U16)), reading({7}, 5'000'000));
  // Read before the device began to refuse it: the old value is not shown as if current.
  f.add(reg(100, DataType::of(DataTypeKind::U16)), reading({9}, 1'000'000));
  // A U32 at 101 takes 101 and 102, both inside the refused block. It has no reading at all and
  // still shows the exception.
  f.add(reg(101, DataType::of(DataTypeKind::U32)));
  // The same address number as a refused holding register, placed in the coil table to show that
  // the table is compared as well.
  f.add(reg(100, DataType::of(DataTypeKind::Bool), RegisterKind::Coil), reading({1}, 5'000'000));
  // The refused block is three registers from 100, so it covers 100 to 102 and leaves register 0
  // outside.
  f.device.refused = {engine::RefusedRead{ModbusRequest::read(RequestKind::ReadHoldingRegisters, 100, 3), RegisterKind::Holding, 2}};
  const auto& rows = f.build().rows;
  ASSERT_EQ(rows.size(), 3u);
  EXPECT_EQ(rows[0].status.kind, RegisterRowStatusKind::Fresh) << "read fine in another block";
  EXPECT_EQ(rows[0].refused, 0);
  for (std::size_t i : {1u, 2u}) {
    EXPECT_EQ(rows[i].status, (RegisterRowStatus{RegisterRowStatusKind::Note, "exception 02 (Illegal data address)"})) << i;
    EXPECT_EQ(rows[i].refused, 2) << i;
    EXPECT_EQ(rows[i].value_text, "exception 02") << i;
    EXPECT_EQ(rows[i].raw_hex, "") << i;
  }
  // The same addresses of another table were not refused.
  EXPECT_EQ(f.build(RegisterKind::Coil, 2).rows[0].status.kind, RegisterRowStatusKind::Fresh);
  // A device that stops answering makes every row stale, the refused ones too.
  f.device.status = engine::DeviceStatus{engine::DeviceStatus::Kind::NoReply, 0, 1, 0};
  // The new revision is needed for the changed status to be seen. No reply outranks the refusal,
  // so rows 1 and 2 lose their exception note as well.
  for (const auto& row : f.build(RegisterKind::Holding, 3).rows) EXPECT_EQ(row.status.kind, RegisterRowStatusKind::Stale);
}

TEST(RegisterRows, ValueNotes) {
  struct Case {
    const char* what;
    MapRegister reg;
    std::initializer_list<std::uint16_t> words;
    std::string note;  // empty: fresh
  };
  // Takes the register by value and returns the changed copy, so it can be used inside the table
  // of cases.
  auto with_sentinel = [](MapRegister r, std::int64_t s) {
    r.extras.edit().sentinel.push_back(s);
    return r;
  };
  // As the high word of a float64 this sets all exponent bits and one fraction bit, which makes a
  // NaN whatever the low words are.
  const std::uint16_t nan_hi = 0x7FF8;
  // A sentinel is compared with the number as its type reads it: 0xFFFF is 65535 as U16 but -1 as
  // I16. The float cases hold a zero that equals their sentinel and stay fresh, since floats do
  // not take sentinels. In 0x12A4 the digit A is above 9, so it is no BCD number.
  const Case cases[] = {
      {"uint16 sentinel 65535", with_sentinel(reg(0, DataType::of(DataTypeKind::U16)), 65535), {0xFFFF}, "sentinel 65535"},
      {"int16 sentinel -1", with_sentinel(reg(0, DataType::of(DataTypeKind::I16)), -1), {0xFFFF}, "sentinel -1"},
      {"float32 never", with_sentinel(reg(0, DataType::of(DataTypeKind::F32)), 0), {0, 0}, ""},
      {"float64 never", with_sentinel(reg(0, DataType::of(DataTypeKind::F64)), 0), {0, 0, 0, 0}, ""},
      {"bool sentinel 1", with_sentinel(reg(0, DataType::of(DataTypeKind::Bool)), 1), {1}, "sentinel 1"},
      {"bcd", reg(0, DataType::of(DataTypeKind::Bcd16)), {0x12A4}, "0x12A4 is not BCD"},
      {"float64 NaN", reg(0, DataType::of(DataTypeKind::F64)), {nan_hi, 0, 0, 0}, "NaN"},
      {"float32 inf", reg(0, DataType::of(DataTypeKind::F32)), {0x7F80, 0}, "inf"},
      {"float32 -inf", reg(0, DataType::of(DataTypeKind::F32)), {0xFF80, 0}, "-inf"},
  };
  for (const auto& c : cases) {
    Fixture f;
    f.add(c.reg, reading(c.words, 5));
    const auto& row = f.build().rows[0];
    if (c.note.empty()) {
      EXPECT_EQ(row.status.kind, RegisterRowStatusKind::Fresh) << c.what;
    } else {
      EXPECT_EQ(row.status, (RegisterRowStatus{RegisterRowStatusKind::Note, c.note})) << c.what;
    }
  }
}

TEST(RegisterRows, StatusBitLooksAtTheSameTableOnly) {
  Fixture f;
  MapRegister value = reg(10, DataType::of(DataTypeKind::U16));
  // The value is invalid while bit 3 of register 20 is set. 0x0008 has just that bit set, counting
  // from 0 at the low end.
  value.extras.edit().invalid_when = BitRef{20, 3};
  f.add(value, reading({7}, 5));
  f.add(reg(20, DataType::of(DataTypeKind::U16)), reading({0x0008}, 5));
  EXPECT_EQ(f.build().rows[0].status.note, "status bit 3 of register 20 is set");

  Fixture other;
  other.add(value, reading({7}, 5));
  // The same address and the same word, but in the input table, so the holding value stays valid.
  other.add(reg(20, DataType::of(DataTypeKind::U16), RegisterKind::Input), reading({0x0008}, 5));
  EXPECT_EQ(other.build().rows[0].status.kind, RegisterRowStatusKind::Fresh);
}

TEST(RegisterRows, OrderAddressesAndPlan) {
  Fixture f;
  f.map.max_per_read = 125;
  MapRegister a = reg(5, DataType::of(DataTypeKind::U16));
  a.name = "first";
  MapRegister b = reg(5, DataType::of(DataTypeKind::Bits));
  b.name = "second";
  // Added first although its address is the highest, so the rows must be sorted by address. The
  // two registers at 5 keep the order they have in the map.
  f.add(reg(100, DataType::of(DataTypeKind::F32)));
  f.add(a);
  f.add(b);
  const auto& rows = f.build();
  ASSERT_EQ(rows.rows.size(), 3U);
  // The index leads back to the register's place in the map, which differs from the row's place:
  // row 0 is register 1.
  EXPECT_EQ(rows.rows[0].register_index, 1U);
  EXPECT_EQ(rows.rows[1].register_index, 2U);
  EXPECT_EQ(rows.rows[2].address_text, "100\u2013101");
  EXPECT_EQ(rows.widest_address, "100\u2013101");
  // An F32 fills two registers, so its word order matters and is shown. A single-register value
  // has none and the text stays empty.
  EXPECT_EQ(rows.rows[2].order_text, "ABCD");
  EXPECT_TRUE(rows.rows[0].order_text.empty());
  // The length is taken with strlen because the middle dot is more than one byte in UTF-8, and
  // substr counts bytes.
  EXPECT_EQ(rows.plan_text.substr(0, std::strlen("2 reads · ")), "2 reads · ");
  // Both registers at address 5 are served by a single read of one register, hence 5+1 and not
  // 5+2.
  EXPECT_NE(rows.plan_text.find("FC03 5+1"), std::string::npos) << rows.plan_text;

  Fixture empty;
  const auto& none = empty.build(RegisterKind::Coil);
  EXPECT_TRUE(none.rows.empty());
  EXPECT_EQ(none.plan_text, "0 reads · ");
  EXPECT_TRUE(none.ranges_text.empty());
  EXPECT_TRUE(none.widest_address.empty());
}

TEST(RegisterRows, OneBlockPlanAndRanges) {
  Fixture f;
  f.map.max_per_read = 125;
  f.add(reg(0, DataType::of(DataTypeKind::U16)));
  f.add(reg(1, DataType::of(DataTypeKind::U16)));
  const auto& rows = f.build();
  // The plan gives start and count, 0+2, while the ranges give first and last address, 0–1.
  EXPECT_EQ(rows.plan_text, "1 read · FC03 0+2");
  EXPECT_EQ(rows.ranges_text, "0\u20131");
}

TEST(RegisterRows, BuildKeyLeavesRowsUntouched) {
  Fixture f;
  f.add(reg(0, DataType::of(DataTypeKind::U16)), reading({1}, 5));
  f.build(RegisterKind::Holding, 7);
  // The new reading goes in without a new revision, so the build under 7 must still show 0001 and
  // the old time. Revision 8 then picks up 0002.
  f.device.readings[0] = reading({2}, 9);
  EXPECT_EQ(f.build(RegisterKind::Holding, 7).rows[0].raw_hex, "0001");
  EXPECT_EQ(f.rows.newest_reading_us, 5U);
  EXPECT_EQ(f.build(RegisterKind::Holding, 8).rows[0].raw_hex, "0002");
}

TEST(RegisterRows, CoilsAndAsciiOrder) {
  Fixture f;
  // A coil without a reading is shown as off, with 0000, rather than as an empty row.
  f.add(reg(0, DataType::of(DataTypeKind::Bool), RegisterKind::Coil));
  f.add(reg(1, DataType::of(DataTypeKind::Bool), RegisterKind::Coil), reading({1}, 3));
  const auto& coils = f.build(RegisterKind::Coil);
  EXPECT_EQ(coils.rows[0].raw_hex, "0000");
  EXPECT_FALSE(coils.rows[0].bit_on);
  // A coil that is on shows as FF00, the word Modbus uses to switch a single coil on, not as the 1
  // held in the reading.
  EXPECT_EQ(coils.rows[1].raw_hex, "FF00");
  EXPECT_TRUE(coils.rows[1].bit_on);
  EXPECT_EQ(coils.rows[1].value_kind, value_kind_none);
  EXPECT_TRUE(coils.plan_text.starts_with("1 read · FC01 ")) << coils.plan_text;

  Fixture t;
  // Four characters need two registers, so there is a word order to show. The two characters of
  // the next register fit into one and leave it empty.
  t.add(reg(0, DataType::ascii(4)));
  t.add(reg(10, DataType::ascii(2)));
  const auto& rows = t.build();
  EXPECT_EQ(rows.rows[0].order_text, "ABCD");
  EXPECT_TRUE(rows.rows[1].order_text.empty());
  EXPECT_EQ(rows.rows[0].type_text, "ascii:4");
}

TEST(RegisterRows, ScaleTypeAndUnscaledTexts) {
  Fixture f;
  MapRegister temp = reg(0, DataType::of(DataTypeKind::I16));
  temp.scale = Scale::mul(0.1);
  f.add(temp, reading({215}, 5));
  MapRegister e = reg(1, DataType::of(DataTypeKind::Enum));
  // An enum ignores the scale: the scale text is empty and 7 stays 7. As no label is defined for
  // 7, the value reads "unknown" and the number follows as a suffix.
  e.scale = Scale::mul(0.1);
  f.add(e, reading({7}, 5));
  const auto& rows = f.build();
  EXPECT_EQ(rows.rows[0].scale_text, " \u00D70.1");
  EXPECT_EQ(rows.rows[0].unscaled_text, "215");
  EXPECT_EQ(rows.rows[0].value_text, "21.5");
  EXPECT_TRUE(rows.rows[1].scale_text.empty());
  EXPECT_EQ(rows.rows[1].type_text, "uint16 enum");
  EXPECT_EQ(rows.rows[1].value_text, "unknown");
  EXPECT_EQ(rows.rows[1].value_suffix, " 7");
}

TEST(ValueText, DisplayAndEditTexts) {
  // Joins the value and its suffix, as push_value_text writes them into two strings.
  const auto shown = [](MapRegister r, std::initializer_list<std::uint16_t> words) {
    std::vector<std::uint16_t> w(words);
    std::string out, suffix;
    push_value_text(r, register_value_text(r, w), out, suffix);
    return out + suffix;
  };
  const auto edit = [](MapRegister r, std::initializer_list<std::uint16_t> words) {
    std::vector<std::uint16_t> w(words);
    return value_edit_text(r, register_value_text(r, w));
  };
  float pi = 3.14159F;
  std::uint32_t bits = 0;
  // Copies the float's bits into an integer to split them into two words, high word first, as the
  // register expects them.
  std::memcpy(&bits, &pi, 4);
  const auto hi = static_cast<std::uint16_t>(bits >> 16), lo = static_cast<std::uint16_t>(bits);
  MapRegister f32 = reg(0, DataType::of(DataTypeKind::F32));
  EXPECT_EQ(shown(f32, {hi, lo}), "3.1");
  f32.scale = Scale::mul(1);
  MapRegister f32c = f32;
  f32c.scale = Scale::mul(0.01);
  EXPECT_EQ(value_decimals(f32c), 2U);
  MapRegister b3 = reg(0, DataType::of(DataTypeKind::Bits));
  // The number of labels sets the width: three labels give 8 binary digits, nine give 16. The word
  // 5 ends in 0101 in both.
  b3.extras.edit().bits = {"a", "b", "c"};
  EXPECT_EQ(shown(b3, {5}), "0000 0101");
  MapRegister b9 = b3;
  b9.extras.edit().bits = {"a", "b", "c", "d", "e", "f", "g", "h", "i"};
  EXPECT_EQ(shown(b9, {5}), "0000 0000 0000 0101");
  MapRegister i32 = reg(0, DataType::of(DataTypeKind::I32));
  // 0x0012D687 is 1,234,567. The display groups the digits, while the edit text leaves the commas
  // out.
  EXPECT_EQ(shown(i32, {0x0012, 0xD687}), "1,234,567");
  EXPECT_EQ(edit(i32, {0x0012, 0xD687}), "1234567");
  MapRegister on = reg(0, DataType::of(DataTypeKind::Bool));
  EXPECT_EQ(shown(on, {1}), "ON");
  EXPECT_EQ(edit(on, {1}), "1");
  MapRegister tod = reg(0, DataType::of(DataTypeKind::TimeOfDay));
  // 450 minutes would be 07:30 on a clock, but the editor starts from the plain number of minutes.
  EXPECT_EQ(edit(tod, {450}), "450");
  MapRegister neg = reg(0, DataType::of(DataTypeKind::I16));
  neg.scale = Scale::mul(0.1);
  // Negating an integer zero gives zero, so the word is 0x0000. The text keeps the one decimal of
  // the 0.1 scale and shows no minus sign.
  EXPECT_EQ(shown(neg, {static_cast<std::uint16_t>(-0)}), "0.0");

  struct D {
    double factor;
    Scale::Op op;
    unsigned want;
  };
  // The decimals follow the factor's power of ten, rounded down: 0.05 gives 1 and 0.5 gives 0.
  // They stop at 4, as 0.00001 shows, and dividing by 100 counts like multiplying by 0.01.
  for (const D d : {D{0.1, Scale::Op::Mul, 1}, D{0.01, Scale::Op::Mul, 2}, D{0.05, Scale::Op::Mul, 1},
                    D{0.5, Scale::Op::Mul, 0}, D{0.00001, Scale::Op::Mul, 4}, D{100, Scale::Op::Div, 2}}) {
    MapRegister r = reg(0, DataType::of(DataTypeKind::I16));
    r.scale = Scale{d.op, d.factor};
    EXPECT_EQ(value_decimals(r), d.want) << d.factor;
  }
}

// A write editor starts at a text that, written unchanged, sends the very words it was read
// from: the shown decimals when they do, more when they do not.
TEST(ValueText, EditTextsWriteBackTheWordsTheyCameFrom) {
  struct Case {
    DataTypeKind type;
    Scale scale;
    std::vector<std::uint16_t> words;
    const char* edit;
  };
  // 0x4247EB85 is 49.98 and shows as 50.0, but writing 50.0 would send 0x42480000, so the edit
  // text needs the second decimal. Likewise raw 3 × 0.5 is 1.5 and shows as 2, which would write
  // back raw 4.
  const Case cases[] = {
      {DataTypeKind::F32, Scale::mul(1), {0x4247, 0xEB85}, "49.98"},  // shown 50.0
      {DataTypeKind::F32, Scale::mul(1), {0x4248, 0x0000}, "50.0"},
      {DataTypeKind::F32, Scale::mul(1), {0x3DCC, 0xCCCD}, "0.1"},
      {DataTypeKind::F32, Scale::mul(1), {0x4049, 0x0FD0}, "3.14159"},  // shown 3.1
      {DataTypeKind::F32, Scale::mul(0.01), {0x4247, 0xEB85}, "0.4998"},
      {DataTypeKind::F64, Scale::mul(1), {0x3FB9, 0x9999, 0x9999, 0x999A}, "0.1"},
      {DataTypeKind::I16, Scale::mul(0.1), {215}, "21.5"},
      {DataTypeKind::I16, Scale::mul(0.05), {3}, "0.15"},  // shown 0.1 or 0.2
      {DataTypeKind::U16, Scale::mul(0.5), {3}, "1.5"},    // shown 2
      {DataTypeKind::I16, Scale::div(100), {0xFFFF}, "-0.01"},
  };
  for (const Case& c : cases) {
    MapRegister r = reg(0, DataType::of(c.type));
    r.scale = c.scale;
    r.writable = true;
    const std::string text = value_edit_text(r, register_value_text(r, c.words));
    EXPECT_EQ(text, c.edit) << r.type.text();
    // Closes the loop: the edit text goes through the write preview and must give back the words
    // it was read from, not merely a number close to them.
    const auto written = preview_value_write(r, 1, text);
    ASSERT_TRUE(written) << text << ": " << written.error();
    EXPECT_EQ(written->words, c.words) << text;
  }
  // A value that is not finite has no number to start from: its text as shown.
  MapRegister nan = reg(0, DataType::of(DataTypeKind::F32));
  EXPECT_EQ(value_edit_text(nan, register_value_text(nan, std::vector<std::uint16_t>{0x7FC0, 0})), "NaN");
}

TEST(StatusRowTexts, ReplyTimeAndLastReading) {
  engine::DeviceEntry d;
  d.status.kind = engine::DeviceStatus::Kind::Ok;
  // The time is rounded up to whole milliseconds, so 1 us reads as 1 ms and 2001 us as 3 ms.
  for (auto [us, text] : {std::pair{1U, "1 ms"}, {2000U, "2 ms"}, {2001U, "3 ms"}}) {
    d.last_latency_us = us;
    EXPECT_EQ(reply_time_text(d), text);
  }
  d.status.kind = engine::DeviceStatus::Kind::NoReply;
  // The latency of 2001 us from the loop is still set, but a device without a reply does not show
  // it.
  EXPECT_EQ(reply_time_text(d), "no reply");
  // A reading time of zero means there has been no reading, and the text is empty.
  EXPECT_EQ(last_reading_text(0, 5, 100), "");
  // The reading is 2.5 s old, counted as 2 whole seconds: 3662 s into the day is 01:01:02, less 2
  // gives 01:01:00.
  EXPECT_EQ(last_reading_text(1'000'000, 3'500'000, 3600 + 62), "01:01:00");
  // One second after midnight less 2 falls into the day before, so the time wraps to 23:59:59
  // instead of going negative.
  EXPECT_EQ(last_reading_text(1'000'000, 3'500'000, 1), "23:59:59");
  EXPECT_EQ(table_kind_word(RegisterKind::Discrete), "discrete inputs");
}

}  // namespace
}  // namespace mb::ui
