#pragma once
// The reads a device refused with an exception reply: the exception as the rows show it, the
// refused read a register lies in, and the one banner that names them.
#include <cstdint>
#include <optional>
#include <string>

#include "mb/engine/model.hpp"
#include "mb/map.hpp"
#include "views/device/banners.hpp"

namespace mb::ui {

// "exception 02 (Illegal data address)".
std::string refused_text(std::uint8_t exception);
// "Read HR 100..101 (2)".
std::string refused_read_label(const engine::RefusedRead& read);
// Whether the read covers a word of the register.
bool refused_read_covers(const engine::RefusedRead& read, const MapRegister& reg);
// The refused read of the device's latest poll that covers a word of the register, if any.
const engine::RefusedRead* refused_read_of(const engine::DeviceEntry& device, const MapRegister& reg);
// One banner for all the device's refused reads, none while it refuses none.
std::optional<DeviceBanner> refused_reads_banner(const engine::DeviceEntry& device);

}  // namespace mb::ui
