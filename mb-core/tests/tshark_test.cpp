// Korvel's dissection rows against tshark's Modbus/TCP and Modbus/RTU dissectors, on frames
// wrapped into capture files by text2pcap.
#include <fmt/format.h>
#include <gtest/gtest.h>
#include <sstream>

#include "korv_test/process.hpp"
#include "korv_test/temp_dir.hpp"
#include "mb/decoder.hpp"
#include "mb/frame.hpp"
#include "test_bytes.hpp"

using namespace mb;
using mb_test::hex;

namespace {

constexpr int client_port = 40000;
// Used both as the destination port in the capture and in tshark's options; the two must agree, or
// the frames are not dissected as Modbus RTU.
constexpr int rtu_port = 1502;

std::string hexdump(const std::vector<std::vector<std::uint8_t>>& packets) {
  std::string out;
  for (const auto& p : packets) {
    for (std::size_t i = 0; i < p.size(); i += 16) {
      out += fmt::format("{:04x} ", i);
      for (std::size_t k = i; k < std::min(p.size(), i + 16); ++k) out += fmt::format(" {:02x}", p[k]);
      out += "\n";
    }
  }
  return out;
}

// Returns one row per packet that passes the filter, with the cells in the order of the fields
// argument. A failed run is reported with EXPECT, since ASSERT cannot be used in a function that
// returns a value, so callers check the row count before they index.
std::vector<std::vector<std::string>> tshark_fields(const std::filesystem::path& pcap, std::vector<std::string> options,
                                                    const std::vector<std::string>& fields,
                                                    const std::string& filter = {}) {
  std::vector<std::string> argv{"tshark", "-n", "-r", pcap.string()};
  argv.insert(argv.end(), options.begin(), options.end());
  if (!filter.empty()) {
    argv.push_back("-Y");
    argv.push_back(filter);
  }
  argv.push_back("-T");
  argv.push_back("fields");
  for (const auto& f : fields) {
    argv.push_back("-e");
    argv.push_back(f);
  }
  const auto result = korv_test::run_capture(argv);
  EXPECT_TRUE(result.status.exited && result.status.code == 0) << result.err;
  std::vector<std::vector<std::string>> rows;
  std::istringstream lines(result.out);
  for (std::string line; std::getline(lines, line);) {
    std::vector<std::string> cells;
    std::size_t start = 0;
    // Splits by hand so that empty cells survive, including one at the end of a line: a tab with
    // nothing after it still gives a last, empty cell. A field absent from a packet arrives as
    // such a cell.
    while (true) {
      const auto tab = line.find('\t', start);
      cells.push_back(line.substr(start, tab == std::string::npos ? std::string::npos : tab - start));
      if (tab == std::string::npos) break;
      start = tab + 1;
    }
    // Gives each row exactly one cell per field, so callers may index up to the number of fields
    // they asked for.
    cells.resize(fields.size());
    rows.push_back(std::move(cells));
  }
  return rows;
}

// Turns frames into a capture in which each one is the payload of its own TCP packet, between the
// given ports. Both files lie in dir, so the returned path is good only while that TempDir lives.
std::filesystem::path wrap(const korv_test::TempDir& dir, const std::string& name,
                           const std::vector<std::vector<std::uint8_t>>& packets, int from, int to) {
  const auto text = dir / (name + ".txt");
  const auto pcap = dir / (name + ".pcap");
  korv_test::write_file(text, hexdump(packets));
  const auto result = korv_test::run_capture(
      {"text2pcap", "-q", "-T", fmt::format("{},{}", from, to), text.string(), pcap.string()});
  EXPECT_TRUE(result.status.exited && result.status.code == 0) << result.err;
  return pcap;
}

// The leading decimal number of a row's value ("17 (0x11)" gives 17, "0x03 ..." gives 3).
std::string number_of(const FrameField& f) {
  std::string_view v = f.value;
  if (v.starts_with("0x")) {
    // Takes the two hex digits and drops the top bit, which marks an exception reply: 0x83 gives
    // 3. tshark reports the function code without that bit too, so the two can be compared
    // directly.
    return std::to_string(std::stoul(std::string(v.substr(2, 2)), nullptr, 16) & 0x7F);
  }
  return std::string(v.substr(0, v.find(' ')));
}

// Takes the first row, in dissection order, that bears any of the names. With no match the result
// is empty, which equals the blank cell tshark prints for an absent field.
std::string field(const std::vector<FrameField>& rows, std::initializer_list<std::string_view> names) {
  for (const auto& r : rows) {
    for (auto n : names) {
      if (r.name == n) return number_of(r);
    }
  }
  return {};
}

const std::vector<std::string> mbtcp_options{"-d", "tcp.port==502,mbtcp", "-o", "mbtcp.tcp.port:502"};
// The order matters: korvel_fields builds its list in the same sequence, and the rows are compared
// cell by cell.
const std::vector<std::string> mbtcp_fields{"mbtcp.trans_id",       "mbtcp.len",      "mbtcp.unit_id",
                                            "modbus.func_code",     "modbus.reference_num", "modbus.word_cnt",
                                            "modbus.bit_cnt",       "modbus.exception_code"};

// Korvel's values for the same fields, from its dissection rows.
std::vector<std::string> korvel_fields(const std::vector<FrameField>& rows, std::uint8_t function) {
  // Functions 1, 2 and 15 count coils or inputs, which tshark puts in its bit count; other
  // quantities go in the word count. The cell that does not apply stays empty.
  const bool bits = function == 1 || function == 2 || function == 15;
  const std::string quantity = field(rows, {"Quantity"});
  return {field(rows, {"Transaction"}), field(rows, {"Length"}),        field(rows, {"Unit id"}),
          field(rows, {"Function"}),    field(rows, {"Start address", "Address"}),
          bits ? "" : quantity,         bits ? quantity : "",           field(rows, {"Exception code"})};
}

}  // namespace

// Puts one request of each of eight functions, a reply to each and three exception replies through
// both dissectors, then compares them field by field.
TEST(Tshark, MbapRequestsAndReplies) {
  const ModbusRequest requests[] = {
      ModbusRequest::read(RequestKind::ReadHoldingRegisters, 100, 10),
      ModbusRequest::read(RequestKind::ReadInputRegisters, 7, 2),
      ModbusRequest::read(RequestKind::ReadCoils, 100, 10),
      ModbusRequest::read(RequestKind::ReadDiscreteInputs, 65535, 1),
      ModbusRequest::write_single_coil(17, true),
      ModbusRequest::write_single_register(40, 1234),
      ModbusRequest::write_multiple_coils(19, {true, false, true, true, false, false, true, true, true, false}),
      ModbusRequest::write_multiple_registers(10, {1, 2}),
  };
  // A reply to each request, plus exception replies.
  const std::string_view replies[] = {
      "03 14 00 01 00 02 00 03 00 04 00 05 00 06 00 07 00 08 00 09 00 0A",
      "04 04 00 01 FF FE",
      "01 02 05 80",
      "02 01 01",
      "05 00 11 FF 00",
      "06 00 28 04 D2",
      "0F 00 13 00 0A",
      "10 00 0A 00 02",
  };
  // The first byte is the function code plus 0x80 and the second the exception code: 90 04 is
  // function 16 with exception 4.
  const std::string_view exceptions[] = {"83 02", "81 01", "90 04"};

  korv_test::TempDir dir("mb-tshark");
  std::vector<std::vector<std::uint8_t>> request_frames;
  std::vector<std::vector<std::uint8_t>> reply_frames;
  std::vector<std::vector<FrameField>> request_rows;
  std::vector<std::vector<FrameField>> reply_rows;
  std::vector<std::uint8_t> reply_functions;
  // Runs on through both loops, so the requests and their replies take 1 to 8 and the exceptions 9
  // to 11.
  std::uint16_t transaction = 1;
  for (std::size_t i = 0; i < std::size(requests); ++i, ++transaction) {
    request_frames.push_back(encode_mbap_frame(transaction, 17, requests[i]));
    request_rows.push_back(dissect_mbap_frame(request_frames.back(), nullptr));
    reply_frames.push_back(mbap_frame_with_pdu(transaction, 17, hex(replies[i])));
    // The reply is dissected with the request it answers, which has the same index, so the two
    // arrays must stay in step.
    reply_rows.push_back(dissect_mbap_frame(reply_frames.back(), &requests[i]));
    reply_functions.push_back(requests[i].function());
  }
  for (auto e : exceptions) {
    reply_frames.push_back(mbap_frame_with_pdu(transaction++, 5, hex(e)));
    reply_rows.push_back(dissect_mbap_frame(reply_frames.back(), &requests[0]));
    // The function is read from the reply itself, because these replies are all dissected against
    // requests[0], whatever function they carry.
    reply_functions.push_back(hex(e)[0] & 0x7F);
  }

  // Port 502 is the server's end, and that is how tshark tells a request from a reply. With the
  // ports swapped, the same bytes would be read as the other kind.
  const auto req_pcap = wrap(dir, "requests", request_frames, client_port, 502);
  const auto rep_pcap = wrap(dir, "replies", reply_frames, 502, client_port);
  const auto req = tshark_fields(req_pcap, mbtcp_options, mbtcp_fields);
  ASSERT_EQ(req.size(), request_frames.size());
  // Literal rows guard against both sides being empty or wrong alike. Length 6 counts the unit id,
  // the function and two bytes each of address and quantity.
  EXPECT_EQ(req[0], (std::vector<std::string>{"1", "6", "17", "3", "100", "10", "", ""}));
  EXPECT_EQ(req[2], (std::vector<std::string>{"3", "6", "17", "1", "100", "", "10", ""}));
  for (std::size_t i = 0; i < req.size(); ++i) {
    EXPECT_EQ(req[i], korvel_fields(request_rows[i], requests[i].function())) << request_short_label(requests[i]);
  }
  const auto rep = tshark_fields(rep_pcap, mbtcp_options, mbtcp_fields);
  ASSERT_EQ(rep.size(), reply_frames.size());
  // The last exception: transaction 11, length 3 for unit id, function and code, unit 5, function
  // 16, exception 4. The address and count cells stay blank.
  EXPECT_EQ(rep.back(), (std::vector<std::string>{"11", "3", "5", "16", "", "", "", "4"}));
  for (std::size_t i = 0; i < rep.size(); ++i) {
    auto want = korvel_fields(reply_rows[i], reply_functions[i]);
    // Without the request in the same capture tshark cannot number the registers of a read
    // reply; Korvel's rows carry no reference there either.
    EXPECT_EQ(rep[i], want) << hex_pairs_text(reply_frames[i]);
  }
  // No frame in either capture may be flagged as malformed or draw an expert note of warning level
  // or higher.
  for (const auto& pcap : {req_pcap, rep_pcap}) {
    EXPECT_TRUE(tshark_fields(pcap, mbtcp_options, {"frame.number"}, "_ws.malformed || _ws.expert.severity >= warning").empty())
        << pcap;
  }
}

TEST(Tshark, RtuCrcStatus) {
  std::vector<std::vector<std::uint8_t>> frames;
  std::vector<bool> damaged;
  const ModbusRequest requests[] = {
      ModbusRequest::read(RequestKind::ReadHoldingRegisters, 0x6B, 3),
      ModbusRequest::read(RequestKind::ReadCoils, 19, 37),
      ModbusRequest::write_single_register(1, 3),
      ModbusRequest::write_multiple_registers(1, {0x000A, 0x0102}),
  };
  // Each request gives an intact frame and then a damaged copy, so the even indices are good and
  // the odd ones bad.
  for (std::size_t i = 0; i < std::size(requests); ++i) {
    auto good = encode_rtu_frame(static_cast<std::uint8_t>(0x11 + i), requests[i]);
    frames.push_back(good);
    damaged.push_back(false);
    // Changes the last byte for even i and the one before it for odd i, so that each CRC byte is
    // damaged in turn while the message stays intact. XOR with a nonzero value is certain to
    // change the byte.
    good[good.size() - 1 - (i % 2)] ^= 0x5A;
    frames.push_back(good);
    damaged.push_back(true);
  }
  korv_test::TempDir dir("mb-tshark-rtu");
  const auto pcap = wrap(dir, "rtu", frames, client_port, rtu_port);
  // CRC verification has to be switched on here, as the status field and the incorrect-CRC filter
  // below depend on it.
  const std::vector<std::string> options{"-d", fmt::format("tcp.port=={},mbrtu", rtu_port), "-o",
                                         fmt::format("mbrtu.tcp.port:{}", rtu_port), "-o", "mbrtu.crc_verification:TRUE"};
  const auto rows = tshark_fields(pcap, options, {"mbrtu.unit_id", "modbus.func_code", "mbrtu.crc16", "mbrtu.crc16.status"});
  ASSERT_EQ(rows.size(), frames.size());
  for (std::size_t i = 0; i < frames.size(); ++i) {
    const auto korvel = dissect_rtu_frame(frames[i], nullptr);
    const auto& crc = korvel.back();
    // The CRC is expected as the last row of the dissection; the check on its text below relies on
    // that.
    ASSERT_EQ(crc.name, "CRC");
    const bool ok = crc.value.ends_with(" ok");
    EXPECT_EQ(ok, !damaged[i]) << hex_pairs_text(frames[i]);
    EXPECT_EQ(rows[i][0], field(korvel, {"Slave address"}));
    EXPECT_EQ(rows[i][1], field(korvel, {"Function"}));
    // tshark's status is 1 for a matching CRC and 0 for a wrong one.
    EXPECT_EQ(rows[i][3], ok ? "1" : "0") << hex_pairs_text(frames[i]);
    // tshark shows the two CRC bytes as they come; Korvel shows the CRC value (low byte first).
    const auto n = frames[i].size();
    EXPECT_EQ(rows[i][2], fmt::format("0x{:02x}{:02x}", frames[i][n - 2], frames[i][n - 1]));
    // Decoding goes further than dissection: a damaged frame is still dissected into rows, but it
    // is refused here.
    EXPECT_EQ(decode_rtu_frame(frames[i]).has_value(), !damaged[i]);
  }
  const auto flagged = tshark_fields(pcap, options, {"frame.number"}, "mbrtu.crc16.incorrect");
  std::vector<std::string> want;
  for (std::size_t i = 0; i < frames.size(); ++i) {
    // tshark numbers frames from 1, so index i is frame i + 1 and the damaged frames are 2, 4, 6
    // and 8.
    if (damaged[i]) want.push_back(std::to_string(i + 1));
  }
  std::vector<std::string> got;
  for (const auto& r : flagged) got.push_back(r[0]);
  EXPECT_EQ(got, want);
  // A wrong CRC alone must not make a frame count as malformed.
  EXPECT_TRUE(tshark_fields(pcap, options, {"frame.number"}, "_ws.malformed").empty());
}
