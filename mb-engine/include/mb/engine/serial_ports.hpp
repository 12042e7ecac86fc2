#pragma once
// Listing the serial ports of this computer: ttyUSB*, ttyACM* and ttyS* devices that have a
// device behind them, with what udev knows of their adapter. A USB adapter is named by its
// stable /dev/serial/by-id link when it has one.
#include <cstdint>
#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace mb::engine {

struct SerialPortInfo {
  enum class Kind : std::uint8_t { Usb = 0, Pci = 1, Bluetooth = 2, Other = 3 };
  std::string name;    // what a profile saves: the by-id link, else the device node
  std::string device;  // the device node, e.g. /dev/ttyUSB0
  Kind kind = Kind::Other;
  // Usb only.
  std::uint16_t vendor_id = 0;
  std::uint16_t product_id = 0;
  std::optional<std::string> serial_number;
  std::optional<std::string> manufacturer;
  std::optional<std::string> product;
  std::string driver;  // the kernel driver of the port's device, when udev names one
};

// The ports, or the failure's description text.
std::expected<std::vector<SerialPortInfo>, std::string> list_serial_ports();

// The links of a by-id folder, by the canonical device node each one names.
std::vector<std::pair<std::string, std::string>> serial_links(const std::filesystem::path& folder);

// Whether a tty's kernel name is one of the listed kinds (ttyUSB*, ttyACM*, ttyS*).
bool is_listed_tty(std::string_view sysname);

}  // namespace mb::engine
