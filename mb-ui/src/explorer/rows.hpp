#pragma once
// The rows the front end derives from the saved profiles and the engine's state: one
// SidebarNode per saved connection.
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "korv/records.hpp"
#include "mb/engine/shared.hpp"
#include "store/store.hpp"

namespace mb::ui {

using engine::ConnectionProfile;

enum class DeviceRowStatus : std::uint8_t { Answering = 0, NotAnswering = 1, Alarm = 2, Offline = 3 };

struct SidebarDevice {
  std::string name;
  std::string map_file;
  std::optional<std::uint32_t> reply_ms;  // average reply, whole ms rounded up; none without one
  std::uint64_t register_count = 0;
  bool enabled = true;
  DeviceRowStatus status = DeviceRowStatus::Offline;
  std::uint8_t unit = 0;
  bool block_write = false;  // its page offers the block write (a writable register group)
  bool operator==(const SidebarDevice&) const = default;
};

struct SerialLink {
  std::string label;    // the port's label
  std::string line;     // "8E1"
  std::string adapter;  // by_id_name of the path
  std::uint32_t baud = 0;
  bool operator==(const SerialLink&) const = default;
};
struct RtuOverTcpLink {
  std::string host;
  std::string line;
  std::uint32_t baud = 0;
  std::uint16_t port = 0;
  bool operator==(const RtuOverTcpLink&) const = default;
};
struct TcpLink {
  std::string host;
  std::uint16_t port = 0;
  bool operator==(const TcpLink&) const = default;
};
struct SimulatorLink {
  bool operator==(const SimulatorLink&) const = default;
};
using SidebarLink = std::variant<SerialLink, RtuOverTcpLink, TcpLink, SimulatorLink>;

struct SidebarNode {
  std::string id;
  std::string name;
  std::vector<SidebarDevice> devices;
  std::optional<std::string> status_text;  // the failure's class, only while Failed
  SidebarLink link;
  std::uint64_t errors = 0;
  std::uint64_t alarms = 0;
  std::uint32_t interval_ms = 0;
  std::optional<std::uint8_t> bus_load;  // percent, serial lines the engine knows only
  bool up = false;
  bool live_plant = false;
  bool read_only = false;
  bool serving = false;
  bool operator==(const SidebarNode&) const = default;
};

// "FTDI FT232R" for /dev/serial/by-id/usb-FTDI_FT232R_USB_UART_A1B2-if00-port0; empty for a
// path whose last part does not start with "usb-".
std::string by_id_name(std::string_view path);
// The canonical form of a path, or none when it cannot be resolved.
using PathResolver = std::function<std::optional<std::string>(const std::string&)>;
PathResolver canonical_resolver();
// A serial port's label, computed once per path and kept in `cache`.
std::string port_label(const std::string& path, std::map<std::string, std::string>& cache, const PathResolver& resolve);

// The rows of the saved profiles from the engine's model; a device the engine does not run is
// judged by its map in `maps` (when given) for what its menu offers.
std::vector<SidebarNode> build_rows(const std::vector<ConnectionProfile>& profiles, const engine::SharedModel& model,
                                    std::map<std::string, std::string>& port_labels, const PathResolver& resolve,
                                    const MapsIndex* maps = nullptr);
// The row of a connection; nullptr when none.
const SidebarNode* row_in(const std::vector<SidebarNode>& rows, std::string_view id);
// True when a device of the connection's row, or the register map it uses, matches the search
// text; false for an empty search.
bool rows_match_search(const std::vector<SidebarNode>& rows, const ModbusStore& store, std::string_view connection,
                       std::string_view search);

}  // namespace mb::ui
