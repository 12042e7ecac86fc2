#pragma once
// Listing the serial ports for the connection dialog: each port as the picker shows it, USB
// adapters first, on a short worker thread "mb-port-scan".
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "dialogs/new_conn/connection_form.hpp"
#include "dialogs/new_conn/context.hpp"

namespace mb::ui {

// Whether this user may not open the device node (access(2) refuses it with EACCES).
using AccessProbe = std::function<bool(const std::string& path)>;
AccessProbe system_access_probe();

// The ports as the dialog lists them, sorted: ports with a USB id first, then by name byte by
// byte. The latency timer is read from <sysfs_root>/bus/usb-serial/devices/<tty>/latency_timer.
std::vector<ScannedPort> scanned_ports(const std::vector<engine::SerialPortInfo>& ports,
                                       const std::filesystem::path& sysfs_root, const AccessProbe& denied);

// The worker's one message for a listing.
PortScanResult port_scan_result(const std::expected<std::vector<engine::SerialPortInfo>, std::string>& listed,
                                const std::filesystem::path& sysfs_root, const AccessProbe& denied);

// Starts a scan for the dialog; a thread that cannot start leaves the system's text in
// `port_error` and any earlier scan running.
void start_port_scan(ConnectionDialogState& state, const ModbusDialogContext& ctx);

// The dialog's poll of a running scan, once a frame; true while it is still pending.
bool poll_port_scan(ConnectionDialogState& state, ModbusDialogContext& ctx);

}  // namespace mb::ui
