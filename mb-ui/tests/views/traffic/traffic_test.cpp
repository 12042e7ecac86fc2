// The traffic view's model: the frame log filter and its cache, the toolbar's lists, the pause,
// the framing of a simulator's mixed log, and the CSV and text exports.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <thread>

#include "korv_test/scripted_dialogs.hpp"
#include "korv_test/temp_dir.hpp"
#include "mb/frame.hpp"
#include "views/traffic/export.hpp"
#include "views/traffic/fields.hpp"
#include "views/traffic/fmt.hpp"
#include "views/traffic/traffic_model.hpp"

namespace mb::ui {
namespace {

using engine::ConnectionState;
using engine::FrameLogEntry;
using Bytes = std::vector<std::uint8_t>;

// Builds one logged RTU exchange from bare PDUs; the unit and CRC are put around them here. Both
// times follow from the sequence number, so tests can predict them: seq 1 is sent at 1,000,000 us
// and done at 1,012,300 us, which exports as 00:00:01.000 and 12.3 ms. Without a reply PDU the
// entry's reply stays unset.
FrameLogEntry rtu_entry(std::uint64_t seq, std::uint8_t unit, Bytes pdu, std::optional<Bytes> reply_pdu,
                        ExchangeOutcome outcome = ExchangeOutcome::ok()) {
  FrameLogEntry e;
  e.seq = seq;
  e.unit = unit;
  // The code comes from the request, not the reply, so an exchange answered with 0x83 is still
  // logged as function 3.
  e.function = pdu.empty() ? 0 : pdu[0];
  e.request = rtu_frame_with_crc(unit, pdu);
  if (reply_pdu) e.reply = rtu_frame_with_crc(unit, *reply_pdu);
  e.outcome = std::move(outcome);
  e.sent_us = seq * 1'000'000;
  e.done_us = e.sent_us + 12'300;
  return e;
}

// The shared log: positions 0 to 3 hold seq 1 to 4, so a position is the sequence number minus one
// until a test shifts the ring. Seq 2 (exception) and seq 4 (no reply) are the two errors, seq 2
// is the one frame of unit 2, and seq 3 is the one frame with function 2.
ConnectionState rtu_connection() {
  ConnectionState c;
  c.profile.id = "plc-1";
  c.profile.transport = engine::TransportProfile::rtu_port("/dev/ttyUSB0", {});
  for (std::uint8_t u : {1, 2}) {
    engine::DeviceEntry d;
    d.unit = u;
    c.devices.push_back(std::move(d));
  }
  c.frame_log.push_back(rtu_entry(1, 1, {3, 0, 0, 0, 2}, Bytes{3, 4, 0, 1, 0, 2}));
  c.frame_log.push_back(rtu_entry(2, 2, {3, 0, 0, 0, 2}, Bytes{0x83, 2}, ExchangeOutcome::exception_reply(2)));
  c.frame_log.push_back(rtu_entry(3, 1, {2, 0, 0, 0, 4}, Bytes{2, 1, 5}));
  c.frame_log.push_back(rtu_entry(4, 1, {3, 0, 0, 0, 2}, std::nullopt, ExchangeOutcome::no_reply()));
  // Must equal the newest sequence number, because a pause records this counter as its limit. A
  // test that pushes a frame has to move it too if it pauses or resumes around that push.
  c.frame_counter = 4;
  return c;
}

TEST(FrameFilter, EachConditionAndNewestFirst) {
  const auto c = rtu_connection();
  struct Case {
    FrameFilter filter;
    std::vector<std::uint32_t> want;
  };
  // Filter values in order: paused, last sequence number shown while paused, unit, function,
  // errors only. The expected numbers are positions in the log, not sequence numbers. Paused at 2
  // keeps seq 1 and 2, hence {1, 0}.
  const std::vector<Case> cases = {
      {{}, {3, 2, 1, 0}},
      {{false, 0, 1, std::nullopt, false}, {3, 2, 0}},
      {{false, 0, std::nullopt, 3, false}, {3, 1, 0}},  // the exception reply's code 0x83 counts as 3
      {{false, 0, std::nullopt, std::nullopt, true}, {3, 1}},
      {{true, 2, std::nullopt, std::nullopt, false}, {1, 0}},
      {{true, 0, std::nullopt, std::nullopt, false}, {}},
  };
  // Starts with a stale value, and is reused from case to case, to prove that the filter replaces
  // the output instead of appending to it.
  std::vector<std::uint32_t> out{99};
  for (const auto& k : cases) {
    filter_frame_log(c.frame_log, k.filter, out);
    EXPECT_EQ(out, k.want);
  }
}

TEST(TrafficState, ListsFollowTheLogAndKeepTheChoice) {
  auto c = rtu_connection();
  TrafficViewState s;
  rebuild_lists(s, c, 1);
  EXPECT_EQ(s.function_codes, (std::vector<std::uint8_t>{1, 2, 3, 4, 5, 6, 15, 16}));
  // "All" takes option 0, so option i stands for function_codes[i - 1]: option 3 is codes[2],
  // which is 03.
  EXPECT_EQ(s.function_options[0], "All");
  EXPECT_EQ(s.function_options[2], "02 Read discrete inputs");
  EXPECT_EQ(s.function_options[3], "03 Read holding registers");
  ASSERT_EQ(s.unit_chips.size(), 2u);
  EXPECT_EQ(s.unit_chips[1].second, "2");

  s.function_choice = 3;  // 03
  s.unit_filter = 2;
  // Position 2 is seq 3. Code 2 was listed because of this frame, whereas 1, 4, 5, 6, 15 and 16
  // are offered without any frame in the log.
  c.frame_log.erase(c.frame_log.begin() + 2);  // FC 2 leaves the ring
  // Seq 2 of unit 2 is still in the log, so the reset of the unit filter checked below comes from
  // the device list and not from the frames.
  c.devices.pop_back();                         // unit 2 is removed
  rebuild_lists(s, c, 1);
  EXPECT_EQ(s.function_codes.size(), 8u) << "same stamp: nothing rebuilt";
  rebuild_lists(s, c, 2);
  EXPECT_EQ(s.function_codes, (std::vector<std::uint8_t>{1, 3, 4, 5, 6, 15, 16}));
  // The choice is an index, so a rebuild has to find the chosen code again. With 02 gone, 03 is
  // codes[1] and therefore option 2; a kept index of 3 would silently select 04.
  EXPECT_EQ(s.function_choice, 2u) << "03 moved one place up";
  EXPECT_EQ(chosen_function(s), 3);
  EXPECT_EQ(s.unit_filter, std::nullopt);
}

TEST(TrafficState, MatchCacheErrorCountPauseAndSelection) {
  auto c = rtu_connection();
  TrafficViewState s;
  update_matches(s, c, 1, std::nullopt);
  EXPECT_EQ(s.matches.size(), 4u);
  EXPECT_EQ(s.error_count, 2u);
  s.errors_only = true;
  // The stamp is still 1 and just the filter has changed, so the cache has to compare the filter
  // as well as the stamp.
  update_matches(s, c, 1, std::nullopt);
  EXPECT_EQ(s.matches.size(), 2u);
  EXPECT_EQ(s.error_count, 2u) << "the error count ignores errors-only";
  s.errors_only = false;
  // A fixed unit ignores the state's function and errors-only and counts its own errors.
  s.errors_only = true;
  // The state asks for errors only with no unit chosen, yet the fixed unit decides the result:
  // position 1 is the single frame of unit 2, and it is also that unit's one error.
  update_matches(s, c, 1, std::uint8_t{2});
  EXPECT_EQ(s.matches, (std::vector<std::uint32_t>{1}));
  EXPECT_EQ(s.error_count, 1u);
  s.errors_only = false;

  toggle_pause(s, c);
  EXPECT_TRUE(s.paused);
  EXPECT_EQ(s.paused_at, 4u);
  c.frame_log.push_back(rtu_entry(5, 1, {3, 0, 0, 0, 2}, Bytes{3, 4, 0, 1, 0, 2}));
  c.frame_counter = 5;
  update_matches(s, c, 2, std::nullopt);
  EXPECT_EQ(s.matches.size(), 4u) << "frames after the pause stay hidden";
  toggle_pause(s, c);
  // Same stamp as the paused update before it; ending the pause must be enough to refresh the
  // matches.
  update_matches(s, c, 2, std::nullopt);
  EXPECT_EQ(s.matches.size(), 5u);

  // The selection is a sequence number: it survives new frames and the ring's shift.
  s.selection = 3;
  EXPECT_EQ(c.frame_log[*shown_position(s, c)].seq, 3u);
  // Drops seq 1, so seq 3 moves from position 2 to position 1. A selection stored as a position
  // would now show seq 4.
  c.frame_log.pop_front();
  c.frame_log.push_back(rtu_entry(6, 1, {3, 0, 0, 0, 2}, Bytes{3, 4, 0, 1, 0, 2}));
  c.frame_counter = 6;
  update_matches(s, c, 3, std::nullopt);
  EXPECT_EQ(c.frame_log[*shown_position(s, c)].seq, 3u);
  s.selection = 1;  // fell out of the ring: the newest match shows
  EXPECT_EQ(c.frame_log[*shown_position(s, c)].seq, 6u);
}

// Here the pause limit is 0, which has to mean "show nothing after 0" and not "no limit". Sequence
// numbers start at 1, so the first frame to arrive is already hidden.
TEST(TrafficState, PauseOnAnEmptyLogHidesEverythingLater) {
  ConnectionState c;
  TrafficViewState s;
  toggle_pause(s, c);
  EXPECT_EQ(s.paused_at, 0u);
  c.frame_log.push_back(rtu_entry(1, 1, {3, 0, 0, 0, 1}, Bytes{3, 2, 0, 1}));
  c.frame_counter = 1;
  update_matches(s, c, 1, std::nullopt);
  EXPECT_TRUE(s.matches.empty());
}

// For a simulator the framing is decided frame by frame from the request bytes. The RTU request 01
// 03 00 00 00 01 plus CRC has zeros where MBAP keeps its protocol id, so those zeros alone cannot
// tell the two apart. Read as an MBAP length, its next two bytes give 1, but two bytes follow.
TEST(TrafficFraming, SimulatorLogHoldsBothFramings) {
  ConnectionState c;
  c.profile.transport = engine::TransportProfile::simulator("bench.mbmap.json", 1, "127.0.0.1:5020");
  FrameLogEntry tcp;
  tcp.seq = 1;
  tcp.unit = 1;
  tcp.function = 3;
  tcp.request = mbap_frame_with_pdu(9, 1, Bytes{3, 0, 0, 0, 1});
  tcp.reply = mbap_frame_with_pdu(9, 1, Bytes{3, 2, 0, 0xD7});
  c.frame_log.push_back(tcp);
  c.frame_log.push_back(rtu_entry(2, 1, {3, 0, 0, 0, 1}, Bytes{3, 2, 0, 0xD7}));
  std::vector<bool> framings;
  for (const auto& e : c.frame_log) framings.push_back(frame_is_mbap(c.profile.transport.kind, e.request));
  EXPECT_EQ(framings, (std::vector<bool>{true, false}));

  TrafficViewState s;
  update_inspector_rows(s, c, c.frame_log[0], AddressNotation::Protocol);
  ASSERT_FALSE(s.request_rows.empty());
  EXPECT_EQ(s.request_rows[0].name, "transaction id");
  // The same state is used again for another frame, so the rows must be rebuilt when the entry
  // changes, even though nothing else did.
  update_inspector_rows(s, c, c.frame_log[1], AddressNotation::Protocol);
  EXPECT_EQ(s.request_rows[0].name, "slave address");
  EXPECT_EQ(s.reply_rows.back().name, "CRC");

  // A TCP connection's frames are ADUs whatever their bytes.
  EXPECT_TRUE(frame_is_mbap(engine::TransportProfile::Kind::Tcp, c.frame_log[1].request));
  // The reverse also holds: on an RTU link even bytes that form a valid MBAP frame are read as
  // RTU.
  EXPECT_FALSE(frame_is_mbap(engine::TransportProfile::Kind::Rtu, c.frame_log[0].request));
}

TEST(TrafficInspector, CopyTextAndDecoderRequest) {
  const auto c = rtu_connection();
  EXPECT_EQ(copied_frames_text(c.frame_log[0]),
            "TX " + frame_hex(c.frame_log[0].request) + "\nRX " + frame_hex(*c.frame_log[0].reply));
  // Without a reply the RX line is left out altogether, along with the line break before it.
  EXPECT_EQ(copied_frames_text(c.frame_log[3]), "TX " + frame_hex(c.frame_log[3].request));
  const auto to_decoder = decoder_request_of(c.frame_log[0], false);
  ASSERT_TRUE(to_decoder);
  EXPECT_EQ(to_decoder->start_address, 0);
  // A frame with a reply still gives a decoder request, just without a start address. It is the
  // missing reply in the next check that gives no request at all.
  EXPECT_EQ(decoder_request_of(c.frame_log[2], false)->start_address, std::nullopt) << "FC 2 is no register read";
  EXPECT_EQ(decoder_request_of(c.frame_log[3], false), std::nullopt);
}

// Cells are stored at a comma or a line feed, so the text must end with a line feed for its last
// cell to count.
std::vector<std::vector<std::string>> read_csv(const std::string& text) {
  // A small reader for the test: quoted cells with doubled quotes, CR kept inside quotes.
  std::vector<std::vector<std::string>> rows(1);
  std::string cell;
  bool quoted = false;
  rows.back().clear();
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char ch = text[i];
    if (quoted) {
      // A doubled quote inside a quoted cell is one literal quote, so both characters are
      // consumed. This test has to come before the one for a closing quote, or "" would end the
      // cell.
      if (ch == '"' && i + 1 < text.size() && text[i + 1] == '"') {
        cell += '"';
        ++i;
      } else if (ch == '"') {
        quoted = false;
      } else {
        cell += ch;
      }
    } else if (ch == '"') {
      quoted = true;
    } else if (ch == ',') {
      rows.back().push_back(std::move(cell));
      // A moved-from string has an unspecified value, so it is cleared before the next cell is
      // collected.
      cell.clear();
    } else if (ch == '\n') {
      rows.back().push_back(std::move(cell));
      cell.clear();
      rows.emplace_back();
    } else {
      cell += ch;
    }
  }
  // The final line feed opens one more row that gets no cells; it is dropped so that the row count
  // matches the lines.
  if (rows.back().empty()) rows.pop_back();
  return rows;
}

TEST(TrafficExport, CsvQuotingAndColumns) {
  auto c = rtu_connection();
  DeviceMap map;
  MapRegister pump;
  pump.address = 10;
  // The comma in the name forces the summary cell to be quoted.
  pump.name = "Pump, left";
  map.registers = {pump};
  c.devices[0].map = std::make_shared<const DeviceMap>(map);
  c.frame_log.push_back(rtu_entry(5, 1, {6, 0, 10, 0, 1}, Bytes{6, 0, 10, 0, 1}));
  c.frame_log.push_back(rtu_entry(6, 1, {16, 0, 10, 0, 2, 4, 0, 1, 0, 2}, Bytes{16, 0, 10, 0, 2}));
  c.frame_log.push_back(rtu_entry(7, 1, {3, 0, 0, 0, 1}, std::nullopt, ExchangeOutcome::failed("bad \"echo\"\r")));
  // Unit 0 with no reply and an ok outcome: the result column must say broadcast, while the
  // unanswered seq 4 says timeout.
  c.frame_log.push_back(rtu_entry(8, 0, {6, 0, 1, 0, 5}, std::nullopt));
  std::vector<std::uint32_t> positions;
  // The filter lists positions newest first, but the export writes the oldest first, so rows[n]
  // below is the frame with seq n and rows[0] is the header.
  filter_frame_log(c.frame_log, {}, positions);
  const std::string text = export_frames(c, positions, ExportFormat::Csv, 0, AddressNotation::OneBased);
  EXPECT_TRUE(text.starts_with("time,unit,fc,summary,request,response,request_bytes,response_bytes,ms,result\n"));
  // With CRLF line ends the first CR would sit in the header and not before a quote, so this also
  // proves plain line feeds.
  EXPECT_EQ(text.find('\r'), text.find("\r\""));  // the only CR is inside the quoted result
  const auto rows = read_csv(text);
  ASSERT_EQ(rows.size(), 9u);
  for (const auto& r : rows) ASSERT_EQ(r.size(), 10u);
  EXPECT_EQ(rows[1][0], "1970-01-01 00:00:01.000") << "the date with the time";
  EXPECT_EQ(rows[1][3], "Read HR 1-2 (2)") << "a plain range, not the display's en dash";
  EXPECT_EQ(rows[1][8], "12.3");
  EXPECT_EQ(rows[2][2], "3") << "the logged code, top bit not cleared, is the request's";
  EXPECT_EQ(rows[4][4], frame_hex(c.frame_log[3].request));
  EXPECT_EQ(rows[4][5], "");
  EXPECT_EQ(rows[4][7], "0");
  EXPECT_EQ(rows[4][9], "timeout");
  EXPECT_EQ(rows[5][3], "Write HR 11 = 0x0001 Pump, left");
  // Looks at the raw text because read_csv strips the quotes and could not show that they were
  // written.
  EXPECT_NE(text.find(",\"Write HR 11 = 0x0001 Pump, left\","), std::string::npos);
  EXPECT_NE(text.find(",Write HRs 11-12 (2),"), std::string::npos);
  EXPECT_EQ(text.find("\u2013"), std::string::npos);
  EXPECT_EQ(rows[7][9], "malformed: bad \"echo\"\r");
  EXPECT_EQ(rows[8][3], "Write HR 2 = 0x0005 broadcast");
  EXPECT_EQ(rows[8][9], "broadcast");

  EXPECT_EQ(export_frames(c, {}, ExportFormat::Csv, 0, AddressNotation::Protocol),
            "time,unit,fc,summary,request,response,request_bytes,response_bytes,ms,result\n");
  EXPECT_EQ(export_frames(c, {}, ExportFormat::Text, 0, AddressNotation::Protocol), "");
  EXPECT_EQ(csv_quote("a\rb"), "\"a\rb\"");
  EXPECT_EQ(csv_quote("plain"), "plain");
}

TEST(TrafficExport, TextLinesAndPause) {
  auto c = rtu_connection();
  TrafficViewState s;
  toggle_pause(s, c);
  c.frame_log.push_back(rtu_entry(5, 1, {3, 0, 0, 0, 2}, Bytes{3, 4, 0, 1, 0, 2}));
  c.frame_counter = 5;
  update_matches(s, c, 1, std::nullopt);
  const std::string text = export_frames(c, s.matches, ExportFormat::Text, 0, AddressNotation::Protocol);
  std::istringstream in(text);
  std::vector<std::string> lines;
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  ASSERT_EQ(lines.size(), 4u) << "the paused view exports up to the pause";
  // The summary is padded to 28 characters plus one space. "Read HR 0–1 (2)" has 15 characters but
  // 17 bytes in UTF-8, because the en dash takes three, so the padding must count characters.
  EXPECT_EQ(lines[0], "00:00:01.000  unit 1   FC03  Read HR 0\u20131 (2)" + std::string(28 - 15 + 1, ' ') + "TX " +
                          frame_hex(c.frame_log[0].request) + "  RX " + frame_hex(*c.frame_log[0].reply) +
                          "  12.3 ms  ok");
  EXPECT_NE(lines[3].find("  RX -  "), std::string::npos);
}

TEST(TrafficExport, FileNamesStayInTheirFolder) {
  EXPECT_EQ(export_file_name("plc-1", 1772719629, ExportFormat::Csv), "traffic-plc-1-20260305-140709.csv");
  // Both dots and the slash each become a hyphen, so the name cannot climb out of its folder:
  // "../x" turns into "---x" after the prefix "traffic-".
  EXPECT_EQ(export_file_name("../x", 1772719629, ExportFormat::Text), "traffic----x-20260305-140709.txt");
}

// Answers every dialog with one result.
std::shared_ptr<korv_test::ScriptedDialogs> fixed_runner(korv::FileDialogResult answer) {
  return std::make_shared<korv_test::ScriptedDialogs>(std::move(answer));
}

// Polls until the export has an outcome, giving up after 500 tries 5 ms apart, about 2.5 s, so
// that a dialog that does not answer cannot hang the test run.
ExportPoll wait_poll(PendingExport& pending) {
  for (int i = 0; i < 500; ++i) {
    auto r = poll_export_dialog(pending);
    if (r.kind != ExportPoll::Kind::Waiting) return r;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return {};
}

TEST(TrafficExport, DialogAnswers) {
  korv_test::TempDir dir;
  const std::string fallback = (dir.path() / "recordings" / "traffic-a.csv").string();
  const std::string chosen = (dir.path() / "chosen.csv").string();
  {
    auto pending = start_export_dialog({}, fixed_runner(std::optional<std::string>(chosen)), "Export the frame log",
                                       fallback, {"CSV", {"csv"}}, "x\n");
    const auto r = wait_poll(pending);
    EXPECT_EQ(r.kind, ExportPoll::Kind::Written);
    EXPECT_EQ(r.text, chosen);
    std::ifstream in(chosen);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), "x\n");
  }
  {
    // An empty optional means the user cancelled, unlike the error value in the next block, which
    // means that no dialog could be shown and the fallback path is used.
    auto pending = start_export_dialog({}, fixed_runner(std::optional<std::string>()), "Export the frame log",
                                       fallback, {"CSV", {"csv"}}, "y\n");
    EXPECT_EQ(wait_poll(pending).kind, ExportPoll::Kind::Cancelled);
    EXPECT_FALSE(std::filesystem::exists(fallback));
  }
  {
    // No dialog program: the file lands at the default path, its folder made.
    auto pending = start_export_dialog({}, fixed_runner(std::unexpected(std::string("no zenity"))),
                                       "Export the frame log", fallback, {"CSV", {"csv"}}, "z\n");
    const auto r = wait_poll(pending);
    EXPECT_EQ(r.kind, ExportPoll::Kind::Written);
    EXPECT_EQ(r.text, fallback);
    EXPECT_TRUE(std::filesystem::exists(fallback));
  }
  {
    // chosen.csv is a regular file by now, so it cannot serve as a folder and the write has to
    // fail. The message must begin with the path that was tried.
    const std::string blocked = (dir.path() / "chosen.csv" / "under-a-file.csv").string();
    auto pending = start_export_dialog({}, fixed_runner(std::optional<std::string>(blocked)), "Export the frame log",
                                       fallback, {"CSV", {"csv"}}, "w\n");
    const auto r = wait_poll(pending);
    EXPECT_EQ(r.kind, ExportPoll::Kind::Failed);
    EXPECT_TRUE(r.text.starts_with(blocked + ": ")) << r.text;
  }
}

}  // namespace
}  // namespace mb::ui
