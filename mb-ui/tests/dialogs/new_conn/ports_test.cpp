// The serial port listing over injected port lists and a fake sysfs tree, the picker's rows,
// card texts and callouts, and the serial test's error classes over an injected opener.
#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>
#include <fstream>

#include "korv_test/temp_dir.hpp"
#include "dialogs/new_conn/port_picker.hpp"
#include "dialogs/new_conn/ports.hpp"
#include "dialogs/new_conn/test_workers.hpp"

using namespace mb::ui;
using mb::engine::SerialPortInfo;
using Kind = SerialPortInfo::Kind;

namespace {

// Product, manufacturer and serial number stay at their defaults, so a test that needs them sets
// them afterwards. Name and device are separate because a by-id link and the tty it leads to are
// different strings, while a COM port passes the same one twice.
SerialPortInfo usb(std::string name, std::string device, std::uint16_t vid, std::uint16_t pid) {
  SerialPortInfo p;
  p.name = std::move(name);
  p.device = std::move(device);
  p.kind = Kind::Usb;
  p.vendor_id = vid;
  p.product_id = pid;
  return p;
}

// The name is copied into both fields rather than moved, because it is read twice; moving it into
// the first would leave the second with an unspecified value.
SerialPortInfo plain(std::string name, Kind kind) {
  SerialPortInfo p;
  p.name = name;
  p.device = name;
  p.kind = kind;
  return p;
}

ScannedPort port(std::string name, std::string path, std::string label, std::optional<std::string> usb_id = std::nullopt) {
  ScannedPort p;
  p.name = std::move(name);
  p.path = std::move(path);
  p.label = std::move(label);
  p.usb_id = std::move(usb_id);
  return p;
}

// The probe answers true for a path that is denied, so this one lets every port through and keeps
// the tests independent of the rights of the user running them.
AccessProbe none_denied() {
  return [](const std::string&) { return false; };
}

}  // namespace

// USB ports go ahead of the rest, and names are compared byte by byte within a group. COM10
// therefore precedes COM3, since '1' is less than '3', and COM1 comes last although its name alone
// would sort first.
TEST(PortListing, OrderLabelsAndIds) {
  const std::vector<SerialPortInfo> listed = {plain("COM1", Kind::Other), usb("COM3", "COM3", 0x0403, 0x6001),
                                              usb("COM10", "COM10", 0x1a86, 0x7523)};
  const auto ports = scanned_ports(listed, "/nonexistent", none_denied());
  ASSERT_EQ(ports.size(), 3u);
  EXPECT_EQ(ports[0].name, "COM10");
  EXPECT_EQ(ports[1].name, "COM3");
  EXPECT_EQ(ports[2].name, "COM1");
  // Each half of the id is padded to four hex digits: 0x0403 becomes "0403", not "403".
  EXPECT_EQ(ports[1].usb_id, "0403:6001");
  // With no product string the label falls back to a generic one; the FT232R port below shows a
  // product string taking its place.
  EXPECT_EQ(ports[1].label, "USB serial");
  EXPECT_EQ(ports[2].label, "Built-in UART");
  EXPECT_FALSE(ports[2].usb_id);

  struct Row {
    Kind kind;
    const char* label;
  };
  for (const Row& row : {Row{Kind::Pci, "PCI serial port"}, Row{Kind::Bluetooth, "Bluetooth"}, Row{Kind::Other, "Built-in UART"}})
    EXPECT_EQ(scanned_ports({plain("/dev/ttyS0", row.kind)}, "/x", none_denied())[0].label, row.label);
  auto named = usb("/dev/serial/by-id/usb-FTDI_FT232R-if00", "/dev/ttyUSB0", 0x0403, 0x6001);
  named.product = "FT232R USB UART";
  named.manufacturer = "FTDI";
  named.serial_number = "A10K";
  // The element is copied out, because the list it comes from is a temporary that is gone after
  // this statement.
  const auto one = scanned_ports({named}, "/x", none_denied())[0];
  EXPECT_EQ(one.name, "/dev/serial/by-id/usb-FTDI_FT232R-if00");  // what the profile saves
  EXPECT_EQ(one.path, "/dev/ttyUSB0");
  EXPECT_EQ(one.label, "FT232R USB UART");
  EXPECT_EQ(one.manufacturer, "FTDI");
  EXPECT_EQ(one.serial_number, "A10K");
  EXPECT_TRUE(scanned_ports({}, "/x", none_denied()).empty());
  // Prefix first, byte order.
  const auto pre = scanned_ports({plain("ttyS10", Kind::Other), plain("ttyS1", Kind::Other)}, "/x", none_denied());
  EXPECT_EQ(pre[0].name, "ttyS1");
}

TEST(PortListing, LatencyTimerAndAccessFromTheSystem) {
  korv_test::TempDir sys("mb-sysfs");
  // The leaf directory is the last part of the device path, ttyUSB0, and not of the name, which is
  // a by-id link here. The lookup has to go through the device to find the timer.
  const auto dev = sys.path() / "bus" / "usb-serial" / "devices" / "ttyUSB0";
  std::filesystem::create_directories(dev);
  // The stream is a temporary, so the file is flushed and closed at the end of this statement,
  // before the scan reads it. The trailing newline must not stop the value from parsing as 16.
  std::ofstream(dev / "latency_timer") << "16\n";
  const auto ports = scanned_ports({usb("/dev/serial/by-id/x", "/dev/ttyUSB0", 1, 2), plain("/dev/ttyS0", Kind::Other)},
                                   sys.path(), [](const std::string& path) { return path == "/dev/ttyS0"; });
  EXPECT_EQ(ports[0].latency_ms, 16u);
  EXPECT_FALSE(ports[0].permission_denied);
  // The fake tree has no entry for ttyS0, and a missing timer file gives an empty value rather
  // than zero or an error.
  EXPECT_FALSE(ports[1].latency_ms);
  EXPECT_TRUE(ports[1].permission_denied);
  // A failed listing is the scan's error text.
  const auto failed = port_scan_result(std::unexpected(std::string("udev is not running")), sys.path(), none_denied());
  // The result holds either ports or a text; asking for the string throws, and so fails the test,
  // if the ports alternative is held.
  EXPECT_EQ(std::get<std::string>(failed), "udev is not running");
}

TEST(PortPicker, CardsRowsAndNotes) {
  ScannedPort p;
  p.name = "COM3";
  p.path = "COM3";
  p.label = "USB serial";
  p.usb_id = "0403:6001";
  // A USB port without a serial number says so, because that affects its by-id name, while a
  // missing manufacturer is simply left out. The path is cut to its last component.
  EXPECT_EQ(port_card_detail(p), "\u2192 COM3 · USB serial · 0403:6001 · no serial number");
  p.path = "/dev/ttyUSB0";
  EXPECT_EQ(port_card_detail(p), "\u2192 ttyUSB0 · USB serial · 0403:6001 · no serial number");
  p.manufacturer = "FTDI";
  p.serial_number = "A1";
  EXPECT_EQ(port_card_detail(p), "\u2192 ttyUSB0 · USB serial · 0403:6001 · FTDI · SN A1");
  // No USB id means no remark about a serial number, so the card ends after the label.
  const ScannedPort builtin = port("/dev/ttyS0", "/dev/ttyS0", "Built-in UART");
  EXPECT_EQ(port_card_detail(builtin), "\u2192 ttyS0 · Built-in UART");

  ConnectionDialogState state;
  // COM7 is not among the scanned ports, so the picker puts an extra, selected row ahead of COM3
  // to keep the form's value visible. Its label is "saved" until a scan has been requested, and
  // "not connected now" after that.
  state.form->path = "COM7";
  state.ports = {port("COM3", "COM3", "USB serial", "0403:6001")};
  auto rows = picker_rows(state);
  ASSERT_EQ(rows.size(), 2u);
  EXPECT_TRUE(rows[0].extra && rows[0].selected);
  EXPECT_EQ(rows[0].port.label, "saved");
  state.ports_requested = true;
  EXPECT_EQ(picker_rows(state)[0].port.label, "not connected now");
  // The extra row is not a scanned port, so there is nothing to point to and callers have to
  // handle null.
  EXPECT_EQ(selected_port(state), nullptr);
  // Once the form's path matches a scanned port, that port's own row is selected and the extra row
  // disappears.
  state.form->path = "COM3";
  rows = picker_rows(state);
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_TRUE(rows[0].selected);
  ASSERT_NE(selected_port(state), nullptr);
  EXPECT_EQ(no_serial_note(*selected_port(state)),
            "This adapter has no serial number: a second USB serial would get the same by-id name. Use "
            "`/dev/serial/by-path/…` if you plug in two.");

  ConnectionDialogState empty;
  EXPECT_EQ(empty_list_text(empty), "No serial ports found. Plug in the adapter and press Rescan.");
  empty.port_error = "udev is not running";
  EXPECT_EQ(empty_list_text(empty), "Could not list serial ports: udev is not running");
}

TEST(PortPicker, CalloutsNeverCarryAnOddTtyName) {
  ScannedPort p = port("/dev/serial/by-id/x", "/dev/ttyUSB0", "USB serial");
  // At 1 ms the timer is already at the value the callout would suggest, so there is nothing to
  // show. At 16 ms the added delay is given as 16 - 1 = 15 ms.
  p.latency_ms = 1;
  EXPECT_FALSE(latency_callout(p));
  p.latency_ms = 16;
  auto c = latency_callout(p);
  ASSERT_TRUE(c);
  EXPECT_EQ(c->title, "FTDI latency timer is 16 ms on ttyUSB0");
  EXPECT_EQ(c->body,
            "The adapter holds each reply up to 16 ms before passing it on, adding ~15 ms to every transaction. 1 ms is "
            "safe on FTDI:");
  EXPECT_EQ(c->command, "echo 1 | sudo tee /sys/bus/usb-serial/devices/ttyUSB0/latency_timer");
  // The tty name ends up inside a shell command run with sudo, so a path that is not a plain tty
  // name gets no callout at all, rather than an escaped one. The latency is still 16 here, so the
  // path alone causes the refusal. The cases cover a substitution, a command separator, a
  // subdirectory, a space and an empty name.
  for (const char* odd : {"/dev/tty$(reboot)", "/dev/ttyUSB0; rm -rf ~", "/dev/pts/3", "/dev/tty USB0", "/dev/"}) {
    SCOPED_TRACE(odd);
    p.path = odd;
    EXPECT_FALSE(latency_callout(p));
  }

  ConnectionDialogState state;
  state.form->path = "/dev/ttyS4";
  // The path alone is not enough: the callout depends on a test outcome with its access flag set,
  // and reuses that outcome's title.
  EXPECT_FALSE(permission_callout(state));
  state.test = TestOutcome{"Permission denied opening /dev/ttyS4", "", false, true};
  auto perm = permission_callout(state);
  ASSERT_TRUE(perm);
  EXPECT_EQ(perm->title, "Permission denied opening /dev/ttyS4");
  EXPECT_EQ(perm->command, "sudo usermod -aG dialout $USER");
}

// Which engine connection holds a port: the first serial one on its name or path, never the
// connection being edited; its colour read as "#RRGGBB" or grey.
TEST(PortPicker, PortUserAndSharedBusNote) {
  using mb::engine::ConnectionProfile;
  // id, name, site, colour, serial port, serving endpoints
  const std::vector<EngineConnection> engine = {
      {"tcp-1", "Gateway", "", "#112233", std::nullopt, std::nullopt, std::nullopt},
      {"line-a", "Line A", "", " #1e90ff ", "/dev/serial/by-id/usb-FTDI-A", std::nullopt, std::nullopt},
      {"line-b", "Line B", "", "#1E90ZZ", "/dev/ttyUSB0", std::nullopt, std::nullopt}};
  // This port matches two holders, Line A by its name and Line B by its path, which is what lets
  // the cases below tell engine order from the skipping of the edited connection.
  const ScannedPort by_id = port("/dev/serial/by-id/usb-FTDI-A", "/dev/ttyUSB0", "USB serial");
  const ScannedPort other = port("/dev/ttyS0", "/dev/ttyS0", "built-in serial");
  ConnectionProfile editing_a;
  editing_a.id = "line-a";
  struct Case {
    const char* what;
    std::optional<ConnectionProfile> edited;
    ScannedPort port;
    std::optional<PortUser> want;
  };
  // Line A's colour parses despite the surrounding spaces and lower-case digits. Line B's
  // "#1E90ZZ" has non-hex digits and turns into the grey 0x6E7380.
  const std::vector<Case> cases = {
      {"a new connection: the first holder in engine order", std::nullopt, by_id, PortUser{"Line A", vantry::rgb(0x1E90FF)}},
      {"editing Line A: the other holder, by the port's path, grey for a bad colour", editing_a, by_id,
       PortUser{"Line B", vantry::rgb(0x6E7380)}},
      {"nobody holds it", std::nullopt, other, std::nullopt},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(port_user(engine, c.edited, c.port), c.want) << c.what;
  }
  EXPECT_EQ(shared_bus_note(PortUser{"Line A", vantry::rgb(0)}),
            "Already open by **Line A**. A port is open to one connection at a time: this profile cannot open it while Line A "
            "holds it.");
}

// The simulator callout names where the edited connection's simulator serves now, each endpoint
// falling back on its own.
TEST(PortPicker, SimulatorEndpointsFromTheEngine) {
  // One state is changed step by step and converted after each change, so the order of the
  // assignments matters: first TCP only, then both endpoints, then both but no longer serving.
  mb::engine::ConnectionState serving;
  serving.profile.id = "sim";
  serving.profile.site = "bench";
  serving.status.kind = mb::engine::ConnectionStatus::Kind::Serving;
  serving.status.tcp = "127.0.0.1:5020";
  const EngineConnection tcp_only = engine_connection_of(serving);
  EXPECT_EQ(tcp_only.site, "bench");
  EXPECT_EQ(tcp_only.rtu_path, std::nullopt);
  serving.status.rtu = "/tmp/korvel-sim-a";
  const EngineConnection both = engine_connection_of(serving);
  // The endpoint texts stay filled in after the status changes. The expected fallback for this
  // snapshot shows that they count only while the connection is serving.
  serving.status.kind = mb::engine::ConnectionStatus::Kind::Disconnected;
  const EngineConnection stopped = engine_connection_of(serving);
  mb::engine::ConnectionProfile edited;
  edited.id = "sim";
  struct Case {
    std::vector<EngineConnection> engine;
    std::optional<mb::engine::ConnectionProfile> edited;
    const char* want;
  };
  // The first case has a serving simulator but no edited profile, so no id can match and both
  // defaults appear. The third mixes a default RTU text with a real TCP address.
  for (const Case& c : std::vector<Case>{
           {{both}, std::nullopt, "RTU on `a virtual serial pair` and TCP on `localhost`. Change the TCP address below."},
           {{both}, edited, "RTU on `/tmp/korvel-sim-a` and TCP on `127.0.0.1:5020`. Change the TCP address below."},
           {{tcp_only}, edited, "RTU on `a virtual serial pair` and TCP on `127.0.0.1:5020`. Change the TCP address below."},
           {{stopped}, edited, "RTU on `a virtual serial pair` and TCP on `localhost`. Change the TCP address below."},
           {{}, edited, "RTU on `a virtual serial pair` and TCP on `localhost`. Change the TCP address below."}}) {
    EXPECT_EQ(simulator_endpoints_text(c.engine, c.edited), c.want);
  }
}

TEST(SerialClasses, ErrorsOverAnInjectedOpener) {
  const mb::engine::LineSettings line{19200, 8, mb::engine::Parity::Even, 1};
  struct Row {
    const char* what;
    int error;
    const char* text;
    const char* title;
    const char* detail;
    bool access;
  };
  // The error number picks the class and the text is only passed through: EBUSY with other wording
  // is still busy, while EIO whose text says "busy" is a plain failure that shows that text.
  // Not-found and denied titles carry the full path, the others the short name.
  const Row rows[] = {
      {"no such file", ENOENT, "No such file or directory", "/dev/serial/by-id/x not found", "unplugged? press Rescan", false},
      {"no device", ENODEV, "No such device", "/dev/serial/by-id/x not found", "unplugged? press Rescan", false},
      {"no such address", ENXIO, "No such device or address", "/dev/serial/by-id/x not found", "unplugged? press Rescan", false},
      {"busy", EBUSY, "Device or resource busy", "x is busy", "another program has the port open", false},
      {"busy, reworded", EBUSY, "held by another program", "x is busy", "another program has the port open", false},
      {"busy in the text only", EIO, "port busy elsewhere", "Could not open x", "port busy elsewhere", false},
      {"access", EACCES, "Permission denied", "Permission denied opening /dev/serial/by-id/x",
       "add your user to dialout, then log out and back in", true},
      {"not permitted", EPERM, "Operation not permitted", "Permission denied opening /dev/serial/by-id/x",
       "add your user to dialout, then log out and back in", true},
      {"other", EINVAL, "Invalid argument", "Could not open x", "Invalid argument", false},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.what);
    // Capturing the row by reference is fine because the opener is used only within this
    // iteration. The inner check proves that the path reaches the opener in full, though some
    // titles shorten it.
    const PortOpener opener = [&](const std::string& path, const mb::engine::LineSettings&) -> std::expected<void, PortOpenError> {
      EXPECT_EQ(path, "/dev/serial/by-id/x");
      return std::unexpected(PortOpenError{row.error, row.text});
    };
    const TestOutcome out = serial_test_outcome("/dev/serial/by-id/x", line, opener);
    EXPECT_EQ(out.title, row.title);
    EXPECT_EQ(out.detail, row.detail);
    EXPECT_FALSE(out.ok);
    EXPECT_EQ(out.access_denied, row.access);
  }
  const PortOpener fine = [](const std::string&, const mb::engine::LineSettings&) -> std::expected<void, PortOpenError> {
    return {};
  };
  // The line settings are shown as speed, data bits, parity letter and stop bits, so 9600, 8, Odd
  // and 2 read "9600 8O2".
  const TestOutcome ok = serial_test_outcome("/dev/ttyA", mb::engine::LineSettings{9600, 8, mb::engine::Parity::Odd, 2}, fine);
  EXPECT_EQ(ok.title, "Port opened · ttyA at 9600 8O2");
  EXPECT_EQ(ok.detail, "devices are probed once connected");
  EXPECT_TRUE(ok.ok);
  // A name without a slash is returned whole.
  EXPECT_EQ(short_port_name("COM3"), "COM3");
}
