// The serial ports of this computer as the connection dialog lists them, and the scan worker.
#include "dialogs/new_conn/ports.hpp"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <fstream>
#include <limits>

#include <fmt/format.h>

#include "korv/text/unicode.hpp"
#include "korv/text/whole_number.hpp"
#include "views/common/glyph.hpp"

namespace mb::ui {
namespace {

using Kind = engine::SerialPortInfo::Kind;

// The timer file is looked up by the last component of the device path, "ttyUSB0" for
// "/dev/ttyUSB0". A missing or unreadable file is no error: the port simply has no latency value,
// and latency_callout then shows nothing.
std::optional<std::uint32_t> latency_of(const std::filesystem::path& sysfs_root, const std::string& device) {
  const std::string tty = std::filesystem::path(device).filename().string();
  if (tty.empty()) return std::nullopt;
  std::ifstream in(sysfs_root / "bus" / "usb-serial" / "devices" / tty / "latency_timer");
  std::string text;
  if (!in || !std::getline(in, text)) return std::nullopt;
  // The upper bound passed here is what makes the narrowing cast below lossless.
  const auto ms = korv::text::whole_number(text, std::numeric_limits<std::uint32_t>::max());
  return ms ? std::optional(static_cast<std::uint32_t>(*ms)) : std::nullopt;
}

std::string label_of(const engine::SerialPortInfo& p) {
  switch (p.kind) {
    // A product name that is present but empty counts as missing, so the card never shows a blank
    // label for a USB port.
    case Kind::Usb: return p.product && !p.product->empty() ? *p.product : std::string("USB serial");
    case Kind::Pci: return "PCI serial port";
    case Kind::Bluetooth: return "Bluetooth";
    case Kind::Other: break;
  }
  return "Built-in UART";
}

}  // namespace

AccessProbe system_access_probe() {
  // `errno` means something only after a failed call, hence the order of the two tests. Other
  // failures, such as a node that no longer exists, do not count as denied.
  return [](const std::string& path) { return ::access(path.c_str(), R_OK | W_OK) != 0 && errno == EACCES; };
}

std::vector<ScannedPort> scanned_ports(const std::vector<engine::SerialPortInfo>& ports,
                                       const std::filesystem::path& sysfs_root, const AccessProbe& denied) {
  std::vector<ScannedPort> out;
  out.reserve(ports.size());
  for (const auto& p : ports) {
    ScannedPort s;
    s.name = p.name;
    // The name stands in for a missing device node, so the access probe and the latency lookup
    // have a path to work on.
    s.path = p.device.empty() ? p.name : p.device;
    s.label = label_of(p);
    if (p.kind == Kind::Usb) {
      // Four hex digits with leading zeros: vendor 0x0403 and product 0x6001 give "0403:6001".
      s.usb_id = fmt::format("{:04x}:{:04x}", p.vendor_id, p.product_id);
      s.manufacturer = p.manufacturer;
      s.serial_number = p.serial_number;
    }
    s.latency_ms = latency_of(sysfs_root, s.path);
    // An empty probe is allowed and marks no port as denied.
    s.permission_denied = denied && denied(s.path);
    out.push_back(std::move(s));
  }
  // Names compare as text, so "ttyUSB10" comes before "ttyUSB2". The first entry matters beyond
  // display: poll_port_scan puts it into an empty form.
  std::stable_sort(out.begin(), out.end(), [](const ScannedPort& a, const ScannedPort& b) {
    if (a.usb_id.has_value() != b.usb_id.has_value()) return a.usb_id.has_value();
    return a.name < b.name;
  });
  return out;
}

PortScanResult port_scan_result(const std::expected<std::vector<engine::SerialPortInfo>, std::string>& listed,
                                const std::filesystem::path& sysfs_root, const AccessProbe& denied) {
  if (!listed) return listed.error();
  return scanned_ports(*listed, sysfs_root, denied);
}

void start_port_scan(ConnectionDialogState& state, const ModbusDialogContext& ctx) {
  state.ports_requested = true;
  auto [sender, receiver] = OneShot<PortScanResult>::make();
  // The shared pointer lets the worker's lambda be copied along with its sender. The lambda holds
  // its own copies of the lister, the root and the repaint callback, and no reference to `state`
  // or `ctx`.
  auto job = std::make_shared<OneShot<PortScanResult>::Sender>(std::move(sender));
  PortLister list = ctx.list_ports ? ctx.list_ports : PortLister(&engine::list_serial_ports);
  auto started = ctx.start_thread("mb-port-scan", [job, list, root = ctx.sysfs_root, repaint = ctx.repaint]() mutable {
    // The result is sent before the repaint is asked for, so the frame this wakes can already find
    // it.
    job->send(port_scan_result(list(), root, system_access_probe()));
    job.reset();
    if (repaint) repaint();
  });
  if (!started) {
    state.port_error = started.error().message();
    return;
  }
  // Storing the new receiver drops that of an earlier scan, whose result is then never read.
  state.port_scan = std::move(receiver);
}

bool poll_port_scan(ConnectionDialogState& state, ModbusDialogContext& ctx) {
  if (!state.port_scan) return false;
  std::optional<PortScanResult> got;
  switch (state.port_scan->poll(got)) {
    case OneShot<PortScanResult>::Receiver::State::Waiting: return true;
    // The sender went away without a message, so waiting longer would keep the dialog on
    // "Scanning" for good.
    case OneShot<PortScanResult>::Receiver::State::Gone:
      state.port_scan.reset();
      state.port_error = "Could not list serial ports";
      return false;
    case OneShot<PortScanResult>::Receiver::State::Ready: break;
  }
  state.port_scan.reset();
  if (auto* error = std::get_if<std::string>(&*got)) {
    // The ports of the last successful scan stay listed in `state.ports`; only the error text
    // changes.
    state.port_error = std::move(*error);
    return false;
  }
  state.ports = std::get<std::vector<ScannedPort>>(std::move(*got));
  state.port_error.reset();
  if (state.rescan_requested) {
    const auto n = state.ports.size();
    ctx.notice = ops_notice("Serial ports rescanned", fmt::format("{} {} found", n, n == 1 ? "port" : "ports"), MB_GLYPH("usb"));
  }
  // Only an empty path is filled in, so a choice already made survives the scan. The sort in
  // scanned_ports makes this a USB adapter when there is one.
  if (state.form->path.empty() && !state.ports.empty()) state.form->path = state.ports.front().name;
  state.rescan_requested = false;
  return false;
}

}  // namespace mb::ui
