// The short texts of logged exchanges: summaries in each notation, outcomes, hex, ranges and
// serial port labels over a temporary by-id folder and a fake sysfs tree.
#include <filesystem>
#include <fstream>

#include <gtest/gtest.h>

#include "korv_test/temp_dir.hpp"
#include "mb/frame.hpp"
#include "views/common/shared.hpp"
#include "views/traffic/fmt.hpp"

namespace mb::ui {
namespace {

using Bytes = std::vector<std::uint8_t>;

// Gives each call a fresh string for frame_summary to fill, so that the result can be compared in
// one expression. Without a map no register name can be added.
std::string summary(const Bytes& frame, std::uint8_t unit, bool mbap, AddressNotation n, const DeviceMap* map = nullptr) {
  std::string out;
  frame_summary(frame, unit, mbap, n, map, out);
  return out;
}

Bytes rtu(std::uint8_t unit, Bytes pdu) { return rtu_frame_with_crc(unit, pdu); }
Bytes mbap(std::uint8_t unit, Bytes pdu) { return mbap_frame_with_pdu(7, unit, pdu); }

TEST(FrameSummary, RequestsInEachNotation) {
  struct Case {
    Bytes pdu;
    std::uint8_t unit;
    AddressNotation notation;
    std::string want;
  };
  // A range ends at start + quantity - 1: from 0 with 10 registers, Modicon shows 40001 to 40010.
  // A quantity of 1 or 0 shows just the start. A coil is ON only for 0xFF00, so 0x1234 reads as
  // OFF. 0x83 is named after function 3, without its high bit, and a request cut off before its
  // quantity keeps its name but loses its range. Unit 0 adds "broadcast" at the end.
  const std::vector<Case> cases = {
      {{3, 0, 0, 0, 10}, 1, AddressNotation::Modicon, "Read HR 40001\u201340010 (10)"},
      {{3, 0, 0, 0, 1}, 1, AddressNotation::Modicon, "Read HR 40001 (1)"},
      {{3, 0, 0, 0, 0}, 1, AddressNotation::Modicon, "Read HR 40001 (0)"},
      {{1, 0, 4, 0, 8}, 2, AddressNotation::Protocol, "Read coils 4\u201311 (8)"},
      {{4, 0, 9, 0, 2}, 2, AddressNotation::OneBased, "Read IR 10\u201311 (2)"},
      {{16, 0, 10, 0, 2, 4, 0, 1, 0, 2}, 1, AddressNotation::OneBased, "Write HRs 11\u201312 (2)"},
      {{5, 0, 3, 0xFF, 0}, 1, AddressNotation::Protocol, "Write coil 3 ON"},
      {{5, 0, 3, 0, 0}, 1, AddressNotation::Protocol, "Write coil 3 OFF"},
      {{5, 0, 3, 0x12, 0x34}, 1, AddressNotation::Protocol, "Write coil 3 OFF"},
      {{6, 0, 10, 0, 0xFF}, 1, AddressNotation::Modicon, "Write HR 40011 = 0x00FF"},
      {{23, 0, 0, 0, 1, 0, 0, 0, 1, 2, 0, 0}, 1, AddressNotation::Protocol, "R/W HRs"},
      {{7}, 1, AddressNotation::Protocol, "FC 7"},
      {{0x83, 2}, 1, AddressNotation::Protocol, "Read HR"},
      {{3, 0, 0, 0}, 1, AddressNotation::Protocol, "Read HR"},
      {{3, 0, 0, 0}, 0, AddressNotation::Protocol, "Read HR broadcast"},
      {{6, 0, 1, 0, 5}, 0, AddressNotation::Protocol, "Write HR 1 = 0x0005 broadcast"},
  };
  // Each PDU is wrapped both ways and must give the same text, so the framing around it cannot
  // leak into the summary.
  for (const auto& c : cases) {
    EXPECT_EQ(summary(rtu(c.unit, c.pdu), c.unit, false, c.notation), c.want) << c.want << " (RTU)";
    EXPECT_EQ(summary(mbap(c.unit, c.pdu), c.unit, true, c.notation), c.want) << c.want << " (MBAP)";
  }
}

TEST(FrameSummary, ShortFramesAreMalformedEvenForBroadcasts) {
  // Three bytes are fewer than address, function and CRC, and seven MBAP bytes end before the
  // function code. That check comes ahead of the broadcast suffix, which unit 0 would otherwise
  // add.
  EXPECT_EQ(summary({0, 3, 0}, 0, false, AddressNotation::Protocol), "malformed request");
  EXPECT_EQ(summary({0, 1, 0, 0, 0, 1, 0}, 0, true, AddressNotation::Protocol), "malformed request");
  EXPECT_EQ(summary({}, 1, false, AddressNotation::Protocol), "malformed request");
}

TEST(FrameSummary, SingleWriteNamesTheHoldingRegisterOfTheMap) {
  DeviceMap map;
  MapRegister input;
  input.address = 10;
  input.name = "Measured";
  input.kind = RegisterKind::Input;
  MapRegister holding;
  holding.address = 10;
  holding.name = "Setpoint";
  // Both entries have address 10 and the input register comes first. Function 6 writes holding
  // registers, so a lookup by address alone would wrongly answer "Measured".
  map.registers = {input, holding};
  EXPECT_EQ(summary(rtu(1, {6, 0, 10, 0, 0xFF}), 1, false, AddressNotation::Modicon, &map),
            "Write HR 40011 = 0x00FF Setpoint");
  // With only the input register left, the summary has no name at all instead of borrowing one
  // from another register kind.
  map.registers = {input};
  EXPECT_EQ(summary(rtu(1, {6, 0, 10, 0, 0xFF}), 1, false, AddressNotation::Modicon, &map), "Write HR 40011 = 0x00FF");
}

TEST(ExceptionText, EveryOutcome) {
  struct Case {
    ExchangeOutcome outcome;
    std::uint8_t unit;
    std::string want;
  };
  // The code is printed as two hex digits, so 11 shows as 0B. Codes without a known meaning, 0 and
  // 255 included, still get a text. An ok outcome for unit 0 reads "broadcast", since no reply
  // confirmed it.
  const std::vector<Case> cases = {
      {ExchangeOutcome::ok(), 1, "ok"},
      {ExchangeOutcome::ok(), 0, "broadcast"},
      {ExchangeOutcome::exception_reply(2), 1, "exception 02 Illegal data address"},
      {ExchangeOutcome::exception_reply(0), 1, "exception 00 Non-standard exception"},
      {ExchangeOutcome::exception_reply(7), 1, "exception 07 Non-standard exception"},
      {ExchangeOutcome::exception_reply(9), 1, "exception 09 Non-standard exception"},
      {ExchangeOutcome::exception_reply(11), 1, "exception 0B Gateway target failed to respond"},
      {ExchangeOutcome::exception_reply(12), 1, "exception 0C Non-standard exception"},
      {ExchangeOutcome::exception_reply(255), 1, "exception FF Non-standard exception"},
      {ExchangeOutcome::no_reply(), 1, "timeout"},
      {ExchangeOutcome::crc_mismatch(1, 2), 1, "CRC mismatch"},
      {ExchangeOutcome::failed("byte count 4, got 3"), 1, "malformed: byte count 4, got 3"},
  };
  for (const auto& c : cases) {
    std::string out;
    exception_text(c.outcome, c.unit, out);
    EXPECT_EQ(out, c.want);
  }
}

TEST(HexAndRanges, TextForms) {
  EXPECT_EQ(frame_hex(Bytes{0x01, 0x03, 0x00, 0x0A, 0xC5, 0xCD}), "01 03 00 0A C5 CD");
  EXPECT_EQ(frame_hex(Bytes{}), "");
  std::string out;
  // Ten registers from 65530 would end at 65539, beyond the 16-bit address space, so the end is
  // held at 65535 and does not wrap to 3.
  push_register_range(65530, 10, RegisterKind::Holding, AddressNotation::Protocol, out);
  EXPECT_EQ(out, "65530\u201365535");
  out.clear();
  push_register_range(7, 1, RegisterKind::Holding, AddressNotation::Protocol, out);
  EXPECT_EQ(out, "7");
  out.clear();
  // A quantity of 0 shows the start alone. Modicon coils have the prefix 0 and count from one, so
  // address 7 is 00008, with its leading zeros.
  push_register_range(7, 0, RegisterKind::Coil, AddressNotation::Modicon, out);
  EXPECT_EQ(out, "00008");
}

TEST(SerialPortLabel, ByIdLinkAndSysfsLatency) {
  korv_test::TempDir dir;
  const auto by_id = dir.path() / "serial" / "by-id";
  std::filesystem::create_directories(by_id);
  std::ofstream(dir.path() / "ttyUSB1").put('\n');
  const auto link = by_id / "usb-FTDI_FT232R_USB_UART_A50285BI-if00-port0";
  // The device name has to come from the link's target and the adapter name from the link itself,
  // so the test needs a link that really resolves.
  std::filesystem::create_symlink(dir.path() / "ttyUSB1", link);
  const auto sysfs = dir.path() / "sys";
  std::filesystem::create_directories(sysfs / "bus" / "usb-serial" / "devices" / "ttyUSB1");
  // The temporary stream is closed at the end of this statement, so the value is on disk before
  // the label is read.
  std::ofstream(sysfs / "bus" / "usb-serial" / "devices" / "ttyUSB1" / "latency_timer") << "2\n";

  const auto label = serial_port_label(link.string(), sysfs);
  EXPECT_EQ(label.device, "ttyUSB1");
  EXPECT_EQ(label.adapter, "FTDI FT232R");
  EXPECT_TRUE(label.ftdi);
  EXPECT_EQ(label.latency_ms, 2u);

  // Without the sysfs file the latency is not known; a name that does not resolve keeps its own.
  const auto gone = serial_port_label((by_id / "usb-FTDI_FT232R_USB_UART_X-if00-port0").string(), dir.path() / "none");
  // No such link was created, so nothing can be resolved and the last part of the path is used.
  // The FTDI flag comes from the name and still holds, while the latency is left unset and not
  // given as 0.
  EXPECT_EQ(gone.device, "usb-FTDI_FT232R_USB_UART_X-if00-port0");
  EXPECT_TRUE(gone.ftdi);
  EXPECT_EQ(gone.latency_ms, std::nullopt);
}

TEST(SerialPortLabel, AdapterNamesAndFallbacks) {
  struct Case {
    std::string path;
    std::string device;
    std::optional<std::string> adapter;
  };
  // The adapter name is at most two words from what follows "usb-". A bare USB is left out, as in
  // "CH340", but "USB-Serial" counts as a word. Only underscores leave no word, so there is no
  // adapter, and the same goes for names without the "usb-" prefix, even if they contain "usb".
  const std::vector<Case> cases = {
      {"/nowhere/usb-Prolific_USB-Serial_Controller", "usb-Prolific_USB-Serial_Controller", "Prolific USB-Serial"},
      {"/nowhere/usb-Silicon_Labs_CP2102", "usb-Silicon_Labs_CP2102", "Silicon Labs"},
      {"/nowhere/usb-CH340_USB", "usb-CH340_USB", "CH340"},
      {"/nowhere/usb-__", "usb-__", std::nullopt},
      {"COM3", "COM3", std::nullopt},
      {"/nowhere/cu.usbserial-1410", "cu.usbserial-1410", std::nullopt},
      {"/nowhere/serial0", "serial0", std::nullopt},
      {"/nowhere/pts/7", "/nowhere/pts/7", std::nullopt},  // a pseudo-terminal is named by its path
  };
  for (const auto& c : cases) {
    const auto label = serial_port_label(c.path, "/nonexistent-sysfs");
    EXPECT_EQ(label.device, c.device) << c.path;
    EXPECT_EQ(label.adapter, c.adapter) << c.path;
    EXPECT_FALSE(label.ftdi) << c.path;
  }
}

TEST(SharedText, UniqueRegisterNames) {
  std::vector<MapRegister> list(3);
  list[0].name = "reg_40";
  list[1].name = "reg_40_2";
  list[2].name = "flow";
  EXPECT_EQ(unique_register_name(list, "temp"), "temp");
  EXPECT_EQ(unique_register_name(list, "flow"), "flow_2");
  // Suffixes start at 2 and go up until the name is free. "reg_40" and "reg_40_2" are both taken,
  // which gives "reg_40_3".
  EXPECT_EQ(unique_register_name(list, "reg_40"), "reg_40_3");
}

TEST(SharedText, DatesAndSafeIds) {
  // 5 March 2026 14:07:09
  EXPECT_EQ(compact_date_time(1772719629), "20260305-140709");
  // Zero is midnight in UTC, so the result must not shift with the time zone of the machine.
  EXPECT_EQ(compact_date_time(0), "19700101-000000");
  // Each dot and slash becomes one dash, three in all here, so the id cannot step out of a folder
  // when it is used in a file name.
  EXPECT_EQ(file_safe_id("../x"), "---x");
  EXPECT_EQ(file_safe_id("plc-1_a"), "plc-1_a");
  std::string t;
  push_time_of_day(999'000, 86'399'000'000, t);  // 23:59:59.000 + 0.999 s
  EXPECT_EQ(t, "23:59:59.999");
  t.clear();
  // The sum is -1 ms. It wraps to the last millisecond of the day before, where a plain remainder
  // would stay negative.
  push_time_of_day(0, -1000, t);  // never negative
  EXPECT_EQ(t, "23:59:59.999");
}

}  // namespace
}  // namespace mb::ui
