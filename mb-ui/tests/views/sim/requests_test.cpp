// The simulator's Requests tab: which frame-log entries it lists and in what order, how a
// logged request is told RTU from MBAP, and the text of every column's cell.
#include <gtest/gtest.h>

#include "korv/crc16.hpp"
#include "views/sim/requests.hpp"

namespace mb::ui {
namespace {

using engine::ExchangePurpose;
using engine::FrameLogEntry;
using Bytes = std::vector<std::uint8_t>;

// Appends the checksum low byte first, the order Modbus RTU uses on the wire. It is computed
// before either byte is added, so it covers only the frame passed in.
Bytes with_crc(Bytes frame) {
  const std::uint16_t crc = korv::crc16_modbus(frame);
  frame.push_back(static_cast<std::uint8_t>(crc & 0xFF));
  frame.push_back(static_cast<std::uint8_t>(crc >> 8));
  return frame;
}

// Sets only the sequence number and the origin. The other fields keep their defaults, and tests
// that need them fill them in afterwards.
FrameLogEntry entry(ExchangePurpose origin, std::uint64_t seq) {
  FrameLogEntry e;
  e.seq = seq;
  e.origin = origin;
  return e;
}

TEST(SimRequests, OnlySimulatorAnsweredRequestsNewestFirstRebuiltPerPublication) {
  // New entries are added at the back, so the simulated ones at positions 0, 2 and 4 must come out
  // as 4, 2, 0. The poll and write entries between them check that results are positions in the
  // whole log, not counts of matches.
  std::deque<FrameLogEntry> log{entry(ExchangePurpose::Simulated, 1), entry(ExchangePurpose::Poll, 2),
                                entry(ExchangePurpose::Simulated, 3), entry(ExchangePurpose::Write, 4),
                                entry(ExchangePurpose::Simulated, 5)};
  SimRequestIndex index;
  // The last argument is the publication number the index remembers. While it stays at 7 the
  // stored list is returned without looking at the log, so the sixth entry appears only when 8 is
  // passed.
  EXPECT_EQ(sim_request_positions(index, log, 7), (std::vector<std::size_t>{4, 2, 0}));
  // The same publication keeps the list even if the log were read again.
  log.push_back(entry(ExchangePurpose::Simulated, 6));
  EXPECT_EQ(sim_request_positions(index, log, 7).size(), 3u);
  EXPECT_EQ(sim_request_positions(index, log, 8), (std::vector<std::size_t>{5, 4, 2, 0}));
}

TEST(SimRequests, RtuAgainstMbapClassification) {
  const Bytes rtu = with_crc({0x11, 0x03, 0x00, 0x14, 0x00, 0x01});
  Bytes bad_crc = rtu;
  // Flipping the last byte damages only the checksum, so the frame keeps its RTU layout and length
  // but no longer verifies.
  bad_crc.back() ^= 0xFF;
  struct Case {
    const char* what;
    Bytes frame;
    RequestFraming expected;
  };
  // The expected pair is the MBAP flag and the unit. A matching CRC gives RTU with its first byte
  // as the unit. An MBAP header needs protocol id 0 and a length equal to the bytes after that
  // field: 07 03 00 14 00 01 is 6, so a stated 9 fails. Whatever passes neither test falls back to
  // MBAP with unit 0, so the flag alone does not prove that a valid header was found.
  const std::vector<Case> cases{
      {"RTU with its CRC", rtu, {false, 0x11}},
      {"MBAP header", {0x00, 0x01, 0x00, 0x00, 0x00, 0x06, 0x07, 0x03, 0x00, 0x14, 0x00, 0x01}, {true, 0x07}},
      {"MBAP length wrong", {0x00, 0x01, 0x00, 0x00, 0x00, 0x09, 0x07, 0x03, 0x00, 0x14, 0x00, 0x01}, {true, 0}},
      {"protocol id not zero", {0x00, 0x01, 0x00, 0x01, 0x00, 0x06, 0x07, 0x03, 0x00, 0x14, 0x00, 0x01}, {true, 0}},
      {"RTU with a broken CRC", bad_crc, {true, 0}},
      {"too short for either", {0x01, 0x03, 0x00}, {true, 0}},
      {"nothing", {}, {true, 0}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(classify_request(c.frame), c.expected);
  }
}

TEST(SimRequests, CellTexts) {
  std::deque<FrameLogEntry> log;
  FrameLogEntry late = entry(ExchangePurpose::Simulated, 1);
  // The ULL factor makes the product 64 bits wide. 86399 seconds are about 86.4 billion
  // microseconds, far beyond a 32-bit int.
  late.sent_us = (23 * 3600 + 59 * 60 + 59) * 1'000'000ULL + 999'000;  // 23:59:59.999 with a zero offset
  late.unit = 1;
  late.function = 3;
  late.request = with_crc({0x01, 0x03, 0x00, 0x14, 0x00, 0x02});
  late.reply = Bytes{0x01, 0x03, 0x04, 0x00, 0xC8, 0x00, 0x00};
  late.outcome = ExchangeOutcome::ok();
  // The second entry starts as a copy of the first, so each field that should differ has to be
  // changed. Without the reset, its response cell would show the first entry's reply instead of
  // "(no reply)".
  FrameLogEntry next = late;
  next.sent_us += 1000;  // one millisecond later: midnight
  next.reply.reset();
  next.outcome = ExchangeOutcome::exception_reply(2);
  // An MBAP write: six bytes follow the length field, unit 05, function 06, register 0x0014 (20)
  // and value 0x007D (125).
  next.request = {0x00, 0x09, 0x00, 0x00, 0x00, 0x06, 0x05, 0x06, 0x00, 0x14, 0x00, 0x7D};
  next.unit = 5;
  next.function = 6;
  log.push_back(late);
  log.push_back(next);
  const std::vector<std::size_t> positions{0, 1};
  // The log is passed by pointer and must outlive this object. The 0 is the clock offset, so times
  // come out the same in any time zone.
  const SimRequestLog requests{positions, &log, 0, AddressNotation::Protocol, nullptr};
  // sim_request_cell_text finds its row and column in the cell itself, so reset has to come first.
  const auto cell = [&](std::size_t row, SimRequestColumn column) {
    GridCell c;
    c.reset(row, static_cast<std::size_t>(column));
    sim_request_cell_text(requests, c);
    return c;
  };
  struct Case {
    std::size_t row;
    SimRequestColumn column;
    std::string text;
    vantry::Role colour;
    CellFont font;
  };
  // The summary turns start 0x0014 and count 2 into registers 20 to 21. Byte columns show what was
  // logged, so the request includes its CRC 84 0F while this reply has none. Result texts keep the
  // normal text colour for success and failure alike, as the outcome is signalled by the icon.
  const std::vector<Case> cases{
      {0, SimRequestColumn::Time, "23:59:59.999", vantry::Role::value4, CellFont::Mono},
      {1, SimRequestColumn::Time, "00:00:00.000", vantry::Role::value4, CellFont::Mono},
      {0, SimRequestColumn::Unit, "1", vantry::Role::value2, CellFont::Mono},
      {1, SimRequestColumn::Function, "06", vantry::Role::value3, CellFont::Mono},
      {0, SimRequestColumn::Summary, "Read HR 20\u201321 (2)", vantry::Role::text, CellFont::Proportional},
      {0, SimRequestColumn::Request, "01 03 00 14 00 02 84 0F", vantry::Role::text_muted, CellFont::Mono},
      {0, SimRequestColumn::Response, "01 03 04 00 C8 00 00", vantry::Role::text_muted, CellFont::Mono},
      {1, SimRequestColumn::Response, "(no reply)", vantry::Role::text_faint, CellFont::Proportional},
      {0, SimRequestColumn::Result, "ok", vantry::Role::text, CellFont::Proportional},
      {1, SimRequestColumn::Result, "exception 02", vantry::Role::text, CellFont::Proportional},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    const GridCell got = cell(c.row, c.column);
    EXPECT_EQ(got.text, c.text);
    EXPECT_EQ(got.text_colour, c.colour);
    EXPECT_EQ(got.font, c.font);
  }
  // The MBAP request is summarised with the unit of its header.
  EXPECT_TRUE(cell(1, SimRequestColumn::Summary).text.starts_with("Write HR 20")) << cell(1, SimRequestColumn::Summary).text;
  // An exception reply is a warning and not a danger, because the simulator did answer.
  EXPECT_EQ(cell(0, SimRequestColumn::Result).icon_colour, vantry::Role::success);
  EXPECT_EQ(cell(1, SimRequestColumn::Result).icon_colour, vantry::Role::warning);
  // A row past the list stays empty.
  EXPECT_TRUE(cell(2, SimRequestColumn::Time).text.empty());
}

// When no usable answer went out, the icon is in the danger colour. Silence and a CRC mismatch
// have fixed texts, and the two numbers given to crc_mismatch do not appear. A general failure
// shows its own message unchanged.
TEST(SimRequests, ResultsOfFailedReplies) {
  // Three identical entries, so only the outcomes set below can make the rows differ.
  std::deque<FrameLogEntry> log(3, entry(ExchangePurpose::Simulated, 1));
  log[0].outcome = ExchangeOutcome::no_reply();
  log[1].outcome = ExchangeOutcome::crc_mismatch(1, 2);
  log[2].outcome = ExchangeOutcome::failed("serial port gone");
  const std::vector<std::size_t> positions{0, 1, 2};
  const SimRequestLog requests{positions, &log, 0, AddressNotation::Protocol, nullptr};
  const std::vector<std::string> expected{"silence", "bad CRC", "serial port gone"};
  for (std::size_t r = 0; r < 3; ++r) {
    GridCell c;
    c.reset(r, static_cast<std::size_t>(SimRequestColumn::Result));
    sim_request_cell_text(requests, c);
    EXPECT_EQ(c.text, expected[r]);
    EXPECT_EQ(c.icon_colour, vantry::Role::danger);
    EXPECT_TRUE(c.icon);
  }
}

// The bytes are appended to what the string already holds, with spaces only between them. No bytes
// therefore leave the text as it was, without a stray separator.
TEST(SimRequests, HexBytesAndColumns) {
  std::string out = "x ";
  append_hex_bytes(out, Bytes{});
  EXPECT_EQ(out, "x ");
  append_hex_bytes(out, Bytes{0x00, 0xAB, 0x0F});
  EXPECT_EQ(out, "x 00 AB 0F");
  // The columns need 958 points. Below that, column 4 keeps its 200 points. Above it, the two hex
  // columns, 4 and 5, share the surplus: 100 spare points add 50 to each, while the time column
  // stays at 124.
  const auto narrow = sim_request_columns(100);
  EXPECT_EQ(narrow[4].width, 200);
  const auto wide = sim_request_columns(958 + 100);
  EXPECT_EQ(wide[4].width, 250);
  EXPECT_EQ(wide[5].width, 250);
  EXPECT_EQ(wide[0].width, 124);
  EXPECT_TRUE(wide[1].right_aligned);
  EXPECT_EQ(wide[4].suffix, "hex");
}

}  // namespace
}  // namespace mb::ui
