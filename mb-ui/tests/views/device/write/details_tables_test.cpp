// The inspector's tables: the address notations, the session's writes, the coil switch, the
// decoding sections and the write editor's cache and texts.
#include <cmath>

#include <gtest/gtest.h>

#include "write_registers.hpp"

#include "views/device/decode/decode.hpp"
#include "views/device/details/register_details.hpp"
#include "views/device/device_view.hpp"
#include "views/device/write/editor.hpp"

using namespace mb;
using namespace mb::ui;
using namespace mb::engine;
using mb::ui::test::reg_of;

namespace {


// The holding row adds the address to 40001, so 9 becomes 40010; input registers count from 30001,
// so 100 becomes 30101. A register of several words shows its first and last address joined by a
// dash.
TEST(Notations, RowsAndHighlight) {
  const auto rows = address_notation_rows(9, RegisterKind::Holding, 1, AddressNotation::OneBased);
  EXPECT_EQ(rows[0], (NotationRow{"Protocol (0-based)", "9", "wire", false}));
  EXPECT_EQ(rows[1], (NotationRow{"1-based", "10", "manuals", true}));
  EXPECT_EQ(rows[2], (NotationRow{"4xxxx", "40010", "Modicon", false}));
  EXPECT_EQ(rows[3], (NotationRow{"Hex (wire)", "0x0009", "PDU", false}));
  // Two edge cases share this call. A two-word register at 65535 would end at 65536, which is no
  // valid address, so the range is held at 65535. The notation 7 is not one of the named values,
  // and the highlight then falls on the 4xxxx row instead of on no row at all.
  const auto wide = address_notation_rows(65535, RegisterKind::Holding, 2, static_cast<AddressNotation>(7));
  EXPECT_EQ(wide[0].address, "65535–65535");
  EXPECT_TRUE(wide[2].highlighted);
  EXPECT_EQ(wide[3].address, "0xFFFF");
  const auto pair = address_notation_rows(100, RegisterKind::Input, 2, AddressNotation::Protocol);
  EXPECT_EQ(pair[0].address, "100–101");
  EXPECT_EQ(pair[2].address, "30101–30102");
}

// The parameters run in reading order for the tests, while the braces below fill the struct by
// position: values, result, id, time, address, unit, function. A change to the field order in
// WriteLogEntry must be followed there, because several fields are integers and a swap may still
// compile.
WriteLogEntry entry(std::uint64_t id, std::uint8_t unit, std::uint16_t address, std::uint8_t function,
                    std::vector<std::uint16_t> values, WriteResult result, std::uint64_t time_us) {
  return WriteLogEntry{std::move(values), std::move(result), id, time_us, address, unit, function};
}

TEST(WritesList, NewestFourOfTheUnitAddressAndTable) {
  ConnectionState c;
  // Six writes to the same register carry the values 1 to 6, two more than the list shows. The
  // newest comes first, so the rows hold 6, 5, 4 and 3, and the values 2 and 1 drop off.
  for (std::uint64_t i = 1; i <= 6; ++i) c.write_log.push_back(entry(i, 1, 5, 6, {static_cast<std::uint16_t>(i)}, WriteResult::pending(), 0));
  c.write_log.push_back(entry(7, 2, 5, 6, {7}, WriteResult::pending(), 0));
  c.write_log.push_back(entry(8, 1, 5, 5, {1}, WriteResult::pending(), 0));
  // This FC16 write starts at address 4 and covers 4 and 5, yet it is the newest entry and does
  // not appear for address 5. An entry is matched by its start address, not by the span it wrote.
  c.write_log.push_back(entry(9, 1, 4, 16, {1, 2}, WriteResult::pending(), 0));
  const auto rows = register_write_rows(c, 1, 5, RegisterKind::Holding, 0);
  ASSERT_EQ(rows.size(), 4u);
  EXPECT_EQ(rows[0].words, "0x0006");
  EXPECT_EQ(rows[3].words, "0x0003");
  // Coil 5 and holding register 5 share a number but lie in different tables. The function code
  // separates them: entry 8 with FC05 belongs to the coil, and the six FC06 entries do not.
  const auto coil = register_write_rows(c, 1, 5, RegisterKind::Coil, 0);
  ASSERT_EQ(coil.size(), 1u) << "a coil lists FC05 and FC15 entries only";
  EXPECT_EQ(coil[0].words, "0x0001");
  EXPECT_TRUE(register_write_rows(c, 3, 5, RegisterKind::Holding, 0).empty());
}

TEST(WritesList, OutcomesAndTimes) {
  ConnectionState c;
  // Two words were written but one was read back. The word that is there agrees, but the lengths
  // differ, so the verdict is a divergence. The next entry has equal words on both sides and
  // matches.
  c.write_log.push_back(entry(1, 1, 5, 16, {0x00FF, 1}, WriteResult::ok(10, std::vector<std::uint16_t>{0x00FF}), 0));
  c.write_log.push_back(entry(2, 1, 5, 6, {0x00FF}, WriteResult::ok(10, std::vector<std::uint16_t>{0x00FF}), 0));
  c.write_log.push_back(entry(3, 1, 5, 6, {1}, WriteResult::failed("timeout"), 0));
  c.write_log.push_back(entry(4, 1, 5, 6, {2}, WriteResult::ok(10, std::nullopt), 30'000'000));
  // Engine time 30 s is 20 s after local midnight: a write at engine time 0 was at 23:59:50.
  const std::int64_t offset = (86400 * 3 + 20) * 1'000'000LL - 30'000'000;
  // The offset is added to the engine time in microseconds and whole days fall away. For 30 s the
  // sum is three days and 20 s, shown as 00:00:20; for 0 s it is 10 s less, which falls on the day
  // before. Rows are newest first, so rows[0] is the entry pushed last.
  const auto rows = register_write_rows(c, 1, 5, RegisterKind::Holding, offset);
  ASSERT_EQ(rows.size(), 4u);
  EXPECT_EQ(rows[0].outcome_text, " · written");
  EXPECT_EQ(rows[0].time, "00:00:20");
  EXPECT_EQ(rows[1].outcome_text, " · failed: timeout");
  EXPECT_EQ(rows[1].time, "23:59:50");
  EXPECT_EQ(rows[2].outcome_text, " · read back 0x00FF");
  EXPECT_EQ(rows[2].verdict, " matches");
  EXPECT_EQ(rows[3].verdict, " diverges");
  // A write's time is its own: later frames, at any fraction of a second, give the same text.
  c.write_log.push_back(entry(5, 1, 5, 6, {3}, WriteResult::ok(10, std::nullopt), 30'999'999));
  // 30,999,999 µs plus the offset is 20.999999 s past midnight, and the fraction is cut rather
  // than rounded. One microsecond more, set below, moves the text to 21.
  EXPECT_EQ(register_write_rows(c, 1, 5, RegisterKind::Holding, offset)[0].time, "00:00:20");
  c.write_log.back().time_us = 31'000'000;
  EXPECT_EQ(register_write_rows(c, 1, 5, RegisterKind::Holding, offset)[0].time, "00:00:21");
}

// A switch passes through three calls: start_coil_switch stores it and hands out the next request
// id, coil_switch_busy tells whether it still waits, and coil_switch_report gives its notice one
// time. The outcome itself is not kept in the switch; it is found in the connection's write log.
TEST(CoilSwitch, FollowsOnlyTheLatestSwitch) {
  ConnectionState c;
  MapRegister a = reg_of(DataTypeKind::Bool, 0, RegisterKind::Coil);
  a.name = "pump";
  std::optional<CoilWrite> coil;
  std::uint64_t counter = 0;
  const auto first = start_coil_switch(coil, counter, "plc", 1, 3, true);
  EXPECT_EQ(first.request_id, 1u);
  EXPECT_EQ(first.values, (std::vector<std::uint16_t>{1}));
  // The log has no entry for request 1 yet, and that counts as busy too. Otherwise the switch
  // would look finished between the click and the moment the engine logs the write.
  EXPECT_TRUE(coil_switch_busy(coil, 3, c));
  EXPECT_FALSE(coil_switch_busy(coil, 4, c));
  // The third field is the request id that links this entry to the switch. The entry's address is
  // 0 while the switch was started for 3, so that 3 is the row and not the coil's address.
  c.write_log.push_back(WriteLogEntry{{1}, WriteResult::pending(), 1, 0, 0, 1, 5});
  EXPECT_TRUE(coil_switch_busy(coil, 3, c));
  // A pending entry gives no notice, and asking early does not use up the one that comes later.
  EXPECT_FALSE(coil_switch_report(coil, 3, a, c, 1).has_value());
  c.write_log[0].result = WriteResult::ok(1001, std::vector<std::uint16_t>{0xFF00});
  EXPECT_FALSE(coil_switch_busy(coil, 3, c));
  // Another row is current: nothing is posted for coil 3 there.
  EXPECT_FALSE(coil_switch_report(coil, 4, a, c, 1).has_value());
  // The call for row 4 just before returned nothing and also left the notice in place, so row 3
  // still gets it here. After this call the switch counts as reported.
  const auto notice = coil_switch_report(coil, 3, a, c, 1);
  ASSERT_TRUE(notice.has_value());
  EXPECT_EQ(notice->title, "pump → ON");
  EXPECT_EQ(notice->detail, "FC05 to unit 1");
  EXPECT_FALSE(coil_switch_report(coil, 3, a, c, 1).has_value()) << "posted once";

  // Starting again replaces the stored switch and raises the counter to 2. The entry of request 1
  // stays in the log as a success, so the report below must follow id 2 to find the failure.
  const auto second = start_coil_switch(coil, counter, "plc", 1, 3, false);
  EXPECT_EQ(second.request_id, 2u);
  EXPECT_EQ(second.values, (std::vector<std::uint16_t>{0}));
  c.write_log.push_back(WriteLogEntry{{0}, WriteResult::failed("exception 04"), 2, 0, 0, 1, 5});
  const auto failed = coil_switch_report(coil, 3, a, c, 1);
  ASSERT_TRUE(failed.has_value());
  EXPECT_EQ(failed->title, "pump not switched OFF");
}

TEST(CoilSwitch, StatusTexts) {
  WriteRequestResult r;
  // A default result is still in flight, so its text names the unit and function but no time.
  EXPECT_EQ(coil_write_status_text(r, 3).text, "Sending FC05 to unit 3…");
  r.kind = WriteRequestResult::Kind::Done;
  r.ms = 2;
  r.readback = std::vector<std::uint16_t>{0xFF00};
  EXPECT_EQ(coil_write_status_text(r, 3).text, "Unit 3 echoed the request · 2 ms · read back ON");
  // A read-back that is present but holds no words is treated like none. The text must check for
  // this before it looks at the first word.
  r.readback = std::vector<std::uint16_t>{};
  EXPECT_EQ(coil_write_status_text(r, 3).text, "Unit 3 echoed the request · 2 ms");
  // The time and the empty read-back from the steps above are still set. A failure ignores them
  // and shows its own text alone.
  r.kind = WriteRequestResult::Kind::Failed;
  r.text = "timeout";
  const auto s = coil_write_status_text(r, 3);
  EXPECT_TRUE(s.finished);
  EXPECT_TRUE(s.failed);
  EXPECT_EQ(s.text, "Write failed: timeout");
}

TEST(CoilSwitch, WritableOnlyOffReadOnlyAndSimulator) {
  ConnectionProfile p;
  auto r = reg_of(DataTypeKind::U16);
  EXPECT_TRUE(register_writable_here(p, r));
  p.read_only = true;
  EXPECT_FALSE(register_writable_here(p, r));
  EXPECT_EQ(inspector_footer_hint(RegisterKind::Holding, false), "Read with FC03");
  EXPECT_EQ(inspector_footer_hint(RegisterKind::Input, false), "Read with FC04");
  EXPECT_EQ(inspector_footer_hint(RegisterKind::Holding, true), "Double-click the value to write");
  // Read-only is switched off again so that the simulator transport is the one reason left for
  // refusing the write.
  p.read_only = false;
  p.transport.kind = TransportProfile::Kind::Simulator;
  EXPECT_FALSE(register_writable_here(p, r));
  EXPECT_EQ(bit_read_function_text(RegisterKind::Discrete), "FC02 Read discrete inputs, packed 8 per byte, LSB first");
}

TEST(DecodeSections, ByteOrderTableOfAFloat) {
  // The words 0x4120 0x0000 are 10.0 as a big endian float. The rows then show the bytes as sent,
  // with the words swapped, with the bytes swapped inside each word, and fully reversed. The first
  // row is marked because it is the order the map uses.
  const auto t = byte_order_table(reg_of(DataTypeKind::F32), {0x4120, 0x0000});
  EXPECT_EQ(t.note, "on the wire: 41 20 00 00");
  EXPECT_EQ(t.titles, (std::array<std::string, 4>{"order", "bytes", "value", "as uint32"}));
  EXPECT_EQ(t.rows[0].second, "41 20 00 00");
  EXPECT_EQ(t.rows[0].value, "10.00");
  EXPECT_TRUE(t.rows[0].is_map);
  EXPECT_EQ(t.rows[1].second, "00 00 41 20");
  EXPECT_EQ(t.rows[2].second, "20 41 00 00");
  EXPECT_EQ(t.rows[3].second, "00 00 20 41");
  EXPECT_EQ(t.rows[0].reinterpreted, "1092616192");
  auto pi = reg_of(DataTypeKind::U32);
  pi.label = "ÉTAT Flow Total";  // lower-cased by the Unicode mapping, not ASCII alone
  // For an integer type the columns change roles: the second holds the integer and the last reads
  // the same bits as a float. 0x40490FDB is 1078530011, or 3.14 as a float32.
  const auto u = byte_order_table(pi, {0x4049, 0x0FDB});
  EXPECT_EQ(u.titles[1], "uint32");
  EXPECT_EQ(u.titles[3], "as float32");
  EXPECT_EQ(u.rows[0].second, "1078530011");
  EXPECT_EQ(u.rows[0].reinterpreted, "3.14");
  EXPECT_EQ(u.map_says, (std::array<std::string, 3>{"Map says ", "ABCD",
                                                    ", big endian, high word first. Only one row reads a plausible état flow total."}));
  // The last column follows the register's width, so a four-word integer is read as a float64.
  EXPECT_EQ(byte_order_table(reg_of(DataTypeKind::I64), {0, 0, 0, 1}).titles[3], "as float64");
}

TEST(DecodeSections, NumberRule) {
  // Large and small magnitudes turn to an exponent without plus sign or padding, but zero stays
  // plain. 99999999 is the rounding case: its mantissa 9.9999999 rounds to 10.00 at two digits, so
  // it must carry into the exponent and give 1.00e8, not 10.00e7.
  const std::tuple<double, unsigned, const char*> cases[] = {
      {12300000, 2, "1.23e7"}, {0.000045, 2, "4.50e-5"}, {INFINITY, 2, "inf"}, {-INFINITY, 2, "-inf"},
      {NAN, 2, "NaN"},         {0, 2, "0.00"},           {10, 2, "10.00"},    {99999999, 2, "1.00e8"},
  };
  for (const auto& [x, d, text] : cases) EXPECT_EQ(number_rule_text(x, d), text) << x;
}

TEST(DecodeSections, DecodeLineAndWordTable) {
  auto scaled = reg_of(DataTypeKind::I16);
  scaled.scale = Scale::div(10);
  scaled.unit = "°C";
  std::vector<std::string> texts;
  // 0x00D7 is 215, and divided by 10 it is 21.5. The scale step and the unit appear because this
  // register has them; the plain uint16 below ends right after its value.
  for (const auto& p : decode_line(scaled, {0x00D7})) texts.push_back(p.text);
  EXPECT_EQ(texts, (std::vector<std::string>{"0x00D7", "→", "int16", "215", "→", "÷10", "=", "21.5", "°C"}));
  texts.clear();
  for (const auto& p : decode_line(reg_of(DataTypeKind::U16), {7})) texts.push_back(p.text);
  EXPECT_EQ(texts, (std::vector<std::string>{"0x0007", "→", "uint16", "7"}));
  auto e = reg_of(DataTypeKind::Enum);
  e.extras.edit().enum_labels = {{1, "run"}};
  // The value 2 has no label, so the line ends in a question mark instead of failing or leaving
  // the end blank.
  EXPECT_EQ(decode_line(e, {2}).back().text, "?");
  EXPECT_EQ(decode_line(e, {1}).back().text, "run");
  const auto rows = word_table_rows(0x1234);
  // This row swaps the two bytes: 0x1234 becomes 0x3412, which is 13330. The first row reads the
  // word as signed, so 0xFFFF gives -1.
  EXPECT_EQ(rows[2].second, "0x3412 = 13330");
  EXPECT_EQ(word_table_rows(0xFFFF)[0].second, "-1");
  // The prefix stands before the first word alone, and each word is padded to four digits, so 1
  // becomes 0001.
  EXPECT_EQ(bits_note({0x1234, 0xABCD, 1}), "0x1234 ABCD 0001");
  EXPECT_EQ(bits_note({0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF}), "0xFFFF FFFF FFFF FFFF");
}

TEST(DecodeSections, WhichSection) {
  auto ascii = reg_of(DataTypeKind::Ascii);
  // The kind alone does not choose the section for text: length 4 gets none and length 2 gets the
  // decode line.
  ascii.type = DataType::ascii(4);
  EXPECT_EQ(decode_section_of(ascii), DecodeSection::None);
  ascii.type = DataType::ascii(2);
  EXPECT_EQ(decode_section_of(ascii), DecodeSection::Decode);
  EXPECT_EQ(decode_section_of(reg_of(DataTypeKind::Bits)), DecodeSection::None);
  EXPECT_EQ(decode_section_of(reg_of(DataTypeKind::F64)), DecodeSection::ByteOrder);
}

TEST(DecodeSections, NamedBitsUnderTheStrip) {
  auto status = reg_of(DataTypeKind::Bits);
  // The empty third name still takes its place in the list. Dropping it would move pump_fail from
  // bit 3 to bit 2 and show the wrong state.
  status.extras.edit().bits = {"running", "door_open", "", "pump_fail", "ready"};
  // Bits 0, 1 and 3 set.
  const auto bits = named_bits(status, 0x000B);
  ASSERT_EQ(bits.size(), 5u);
  struct Row {
    std::string name, state;
    std::uint8_t role;
    std::size_t column, row;
  };
  // Five names fill two columns from top to bottom, three in the first: bit 3 lands in column 1,
  // row 0. The role depends on the name as well as the state, since running and door_open are both
  // on but get 19 and 21.
  const Row want[] = {{"running", "on", 19, 0, 0}, {"door_open", "on", 21, 0, 1}, {"", "off", 14, 0, 2},
                      {"pump_fail", "on", 21, 1, 0}, {"ready", "off", 14, 1, 1}};
  for (std::size_t i = 0; i < 5; ++i) {
    EXPECT_EQ(bits[i].bit, i);
    EXPECT_EQ(bits[i].name, want[i].name);
    EXPECT_EQ(bits[i].state, want[i].state) << want[i].name;
    EXPECT_EQ(bits[i].role, want[i].role) << want[i].name;
    EXPECT_EQ(bits[i].column, want[i].column) << want[i].name;
    EXPECT_EQ(bits[i].row, want[i].row) << want[i].name;
  }
  EXPECT_TRUE(bit_is_named(status, 0));
  EXPECT_FALSE(bit_is_named(status, 2)) << "an empty name has no underline";
  // Bit 5 lies past the end of the five names, so the lookup must check the length first.
  EXPECT_FALSE(bit_is_named(status, 5));
  // "Alarm" is not "alarm": the names are matched as written.
  status.extras.edit().bits = {"Alarm"};
  EXPECT_EQ(named_bits(status, 1)[0].role, 19);
  // A uint16 register with bit names shows neither.
  auto plain = reg_of(DataTypeKind::U16);
  plain.extras.edit().bits = {"a", "b"};
  EXPECT_TRUE(named_bits(plain, 3).empty());
  EXPECT_FALSE(bit_is_named(plain, 0));
}

TEST(WriteEditor, PrefillOnceAndPreviewOnlyOnChange) {
  DevicePage page;
  const auto reg = reg_of(DataTypeKind::U16);
  Reading r;
  r.count = 1;
  r.words[0] = 215;
  prefill_edit_text(page, 0, reg, r);
  EXPECT_EQ(page.value_edit_texts[0], "215");
  r.words[0] = 300;
  prefill_edit_text(page, 0, reg, r);
  EXPECT_EQ(page.value_edit_texts[0], "215") << "the first text stays";
  page.value_edit_texts[0].clear();
  // The field is now empty and marked as edited, as after a user deletes its text. The next
  // prefill must respect that even though a reading is at hand.
  page.edited_registers.insert(0);
  prefill_edit_text(page, 0, reg, r);
  EXPECT_EQ(page.value_edit_texts[0], "") << "a cleared field is not refilled";

  // The counter is shared by all previews, so the test compares with its value before the calls. A
  // repeated text for the same register costs nothing; a new text or another register costs one
  // computation each, three in total.
  const auto before = preview_computations();
  cached_preview(page, 0, reg, 1, "25");
  cached_preview(page, 0, reg, 1, "25");
  EXPECT_EQ(preview_computations(), before + 1);
  cached_preview(page, 0, reg, 1, "26");
  cached_preview(page, 1, reg, 1, "26");
  EXPECT_EQ(preview_computations(), before + 3);
}

TEST(WriteEditor, NotesAndRaw) {
  const auto f32 = reg_of(DataTypeKind::F32);
  // An empty text gives no words to count, so the function and register count come from the
  // register's type.
  EXPECT_EQ(write_section_note(f32, preview_value_write(f32, 1, "")), "FC16 · 2 registers");
  EXPECT_EQ(write_section_note(f32, preview_value_write(f32, 1, "1")), "FC16 · 2 registers");
  const auto u16 = reg_of(DataTypeKind::U16);
  EXPECT_EQ(write_section_note(u16, preview_value_write(u16, 1, "1")), "FC06 · single register");
  // The preview here belongs to a uint16 with unreadable text, while the note speaks of four
  // registers. The count is therefore taken from the uint64 register that is passed in.
  EXPECT_EQ(write_section_note(reg_of(DataTypeKind::U64), preview_value_write(u16, 1, "x")), "FC16 · 4 registers");
  // The previews are dereferenced without a check, so the texts used here must be ones the type
  // accepts. For -1 the int16 word is 0xFFFF, shown as 65535 when read unsigned.
  const auto minus = write_raw_line(*preview_value_write(reg_of(DataTypeKind::I16), 1, "-1"));
  EXPECT_EQ(minus.raw, "-1");
  EXPECT_TRUE(minus.negative);
  EXPECT_EQ(minus.words, "0xFFFF");
  EXPECT_EQ(minus.unsigned_first, "65535");
  EXPECT_TRUE(write_raw_line(*preview_value_write(reg_of(DataTypeKind::F64), 1, "-10")).negative);
  EXPECT_FALSE(write_raw_line(*preview_value_write(reg_of(DataTypeKind::F64), 1, "10")).negative);
  auto ranged = u16;
  ranged.min = 0;
  ranged.max = 100;
  ranged.unit = "°C";
  EXPECT_EQ(write_range_text(ranged), "range 0 … 100 °C");
  // Without limits the text is empty, with no bare range or unit left over.
  EXPECT_EQ(write_range_text(u16), "");
}

TEST(WriteEditor, EditsFollowTheRegisterNames) {
  DevicePage page;
  DeviceMap a;
  a.registers = {reg_of(DataTypeKind::U16, 1), reg_of(DataTypeKind::U16, 2)};
  a.registers[1].name = "limit";
  // This first call comes before any edits and gives the page the names that the next map is
  // compared with.
  keep_edits_of_map(page, a);
  page.value_edit_texts = {{0, "1"}, {1, "2"}};
  page.edited_registers = {0, 1};
  DeviceMap b = a;
  // Edits are stored by position, so after a map change position 1 could point to a different
  // register. Its name went from limit to other, and both its text and its edited mark are
  // dropped. Position 0 keeps its name and its text.
  b.registers[1].name = "other";
  keep_edits_of_map(page, b);
  EXPECT_EQ(page.value_edit_texts.size(), 1u);
  EXPECT_TRUE(page.value_edit_texts.contains(0));
  EXPECT_FALSE(page.edited_registers.contains(1));
}

}  // namespace
