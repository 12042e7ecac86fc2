// Serial port listing through libudev and the /dev/serial/by-id links.
#include "mb/engine/serial_ports.hpp"

#include <libudev.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstring>
#include <memory>

namespace mb::engine {

namespace {

std::optional<std::string> attribute(udev_device* d, const char* name) {
  // The string belongs to the device object, so it is copied out. A missing and an empty attribute
  // both come back as nullopt.
  const char* v = udev_device_get_sysattr_value(d, name);
  if (!v || !*v) return std::nullopt;
  return std::string(v);
}

// A missing value, or one that is not hexadecimal or does not fit 16 bits, gives 0; "0403" gives
// 0x0403.
std::uint16_t hex16(const std::optional<std::string>& s) {
  std::uint16_t v = 0;
  if (s) std::from_chars(s->data(), s->data() + s->size(), v, 16);
  return v;
}

// substr stops at the end of s, so a name shorter than the prefix compares unequal instead of
// reading past it.
bool starts_with(std::string_view s, std::string_view p) { return s.substr(0, p.size()) == p; }

}  // namespace

bool is_listed_tty(std::string_view n) {
  auto numbered = [&](std::string_view prefix) {
    // A bare prefix has to be refused here, as all_of is true for an empty range: "ttyS0" passes,
    // "ttyS" does not.
    if (!starts_with(n, prefix) || n.size() == prefix.size()) return false;
    return std::all_of(n.begin() + static_cast<long>(prefix.size()), n.end(), [](char c) { return c >= '0' && c <= '9'; });
  };
  return numbered("ttyUSB") || numbered("ttyACM") || numbered("ttyS");
}

// Pairs of the device node a link leads to and the link's own path. A folder that is missing or
// cannot be read gives an empty list, not an exception.
std::vector<std::pair<std::string, std::string>> serial_links(const std::filesystem::path& folder) {
  std::vector<std::pair<std::string, std::string>> out;
  std::error_code ec;
  for (auto it = std::filesystem::directory_iterator(folder, ec); !ec && it != std::filesystem::directory_iterator();
       it.increment(ec)) {
    // Kept apart from ec, which ends the loop: a dangling link is skipped and the rest are still
    // read.
    std::error_code e2;
    auto target = std::filesystem::canonical(it->path(), e2);
    if (!e2) out.emplace_back(target.string(), it->path().string());
  }
  // The order decides which link is used when several lead to one device: the first by name.
  std::sort(out.begin(), out.end());
  return out;
}

std::expected<std::vector<SerialPortInfo>, std::string> list_serial_ports() {
  // Declared before the enumeration and the devices, so it is released after them.
  std::unique_ptr<udev, decltype(&udev_unref)> u(udev_new(), udev_unref);
  if (!u) return std::unexpected(std::string("udev is not available: ") + std::strerror(errno));
  std::unique_ptr<udev_enumerate, decltype(&udev_enumerate_unref)> en(udev_enumerate_new(u.get()),
                                                                       udev_enumerate_unref);
  if (!en || udev_enumerate_add_match_subsystem(en.get(), "tty") < 0 || udev_enumerate_scan_devices(en.get()) < 0)
    return std::unexpected(std::string("cannot list tty devices: ") + std::strerror(errno));
  auto links = serial_links("/dev/serial/by-id");
  std::vector<SerialPortInfo> ports;
  udev_list_entry* entry = nullptr;
  udev_list_entry_foreach(entry, udev_enumerate_get_list_entry(en.get())) {
    std::unique_ptr<udev_device, decltype(&udev_device_unref)> dev(
        udev_device_new_from_syspath(u.get(), udev_list_entry_get_name(entry)), udev_device_unref);
    // A device unplugged since the scan can no longer be opened, and is skipped.
    if (!dev) continue;
    const char* sysname = udev_device_get_sysname(dev.get());
    const char* node = udev_device_get_devnode(dev.get());
    if (!sysname || !node || !is_listed_tty(sysname)) continue;
    udev_device* parent = udev_device_get_parent(dev.get());  // owned by dev
    if (!parent) continue;                                     // nothing behind it
    const char* driver = udev_device_get_driver(parent);
    // The 8250 driver makes ttyS nodes for every possible UART; only those with a port answer
    // to a type other than "unknown" (0).
    if (starts_with(sysname, "ttyS")) {
      auto type = attribute(dev.get(), "type");
      if (!type || *type == "0") continue;
    }
    SerialPortInfo info;
    info.device = node;
    info.name = node;
    if (driver) info.driver = driver;
    // USB has to be tested before PCI: a USB adapter usually hangs below a PCI host controller, so
    // it would match both.
    if (udev_device* usb = udev_device_get_parent_with_subsystem_devtype(dev.get(), "usb", "usb_device")) {
      info.kind = SerialPortInfo::Kind::Usb;
      info.vendor_id = hex16(attribute(usb, "idVendor"));
      info.product_id = hex16(attribute(usb, "idProduct"));
      info.serial_number = attribute(usb, "serial");
      info.manufacturer = attribute(usb, "manufacturer");
      info.product = attribute(usb, "product");
    } else if (udev_device_get_parent_with_subsystem_devtype(dev.get(), "pci", nullptr)) {
      info.kind = SerialPortInfo::Kind::Pci;
    } else if (udev_device_get_parent_with_subsystem_devtype(dev.get(), "bluetooth", nullptr)) {
      info.kind = SerialPortInfo::Kind::Bluetooth;
    }
    // A port without a by-id link keeps its device node as its name.
    for (auto& [target, link] : links)
      if (target == info.device) {
        info.name = link;
        break;
      }
    ports.push_back(std::move(info));
  }
  return ports;
}

}  // namespace mb::engine
