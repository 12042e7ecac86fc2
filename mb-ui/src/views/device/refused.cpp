#include "views/device/refused.hpp"

#include <algorithm>

#include <fmt/format.h>

#include "mb/frame.hpp"
#include "mb/pdu.hpp"
#include "mb/value.hpp"
#include "views/traffic/fmt.hpp"

namespace mb::ui {

std::string refused_text(std::uint8_t exception) {
  return outcome_text(ExchangeOutcome::exception_reply(exception), 0);
}

std::string refused_read_label(const engine::RefusedRead& read) {
  // Named as Traffic names the request ("Read HR 45 (1)", "Read coils 0–3 (4)"): one form
  // wherever a read is told.
  std::string out;
  frame_summary(encode_rtu_frame(1, read.request), 1, false, AddressNotation::Protocol, nullptr, out);
  return out;
}

bool refused_read_covers(const engine::RefusedRead& read, const MapRegister& reg) {
  if (read.kind != reg.kind) return false;
  const std::uint32_t first = reg.address;
  const std::uint32_t end = first + std::max<std::uint32_t>(register_width(reg), 1);
  const std::uint32_t start = read.request.address;
  return first < start + read.request.quantity && start < end;
}

const engine::RefusedRead* refused_read_of(const engine::DeviceEntry& device, const MapRegister& reg) {
  for (const auto& r : device.refused) {
    if (refused_read_covers(r, reg)) return &r;
  }
  return nullptr;
}

std::optional<DeviceBanner> refused_reads_banner(const engine::DeviceEntry& device) {
  if (device.refused.empty()) return std::nullopt;
  const std::size_t n = device.refused.size();
  // Every read of the cycle refused: no other read goes on.
  const bool all = n >= device.read_plan.size() && !device.read_plan.empty();
  DeviceBanner b{vantry::Role::warning,
                 n == 1   ? fmt::format("Unit {} refuses a read.", device.unit)
                 : all    ? fmt::format("Unit {} refuses all {} reads.", device.unit, n)
                          : fmt::format("Unit {} refuses {} reads.", device.unit, n),
                 {},
                 BannerActions::None};
  for (std::size_t i = 0; i < n; ++i) {
    if (i > 0) b.detail += "; ";
    fmt::format_to(std::back_inserter(b.detail), "{}: {}", refused_read_label(device.refused[i]),
                   refused_text(device.refused[i].exception));
  }
  b.detail += n == 1 ? ". Its registers show the exception" : ". Their registers show the exception";
  b.detail += all ? "." : "; the other reads go on.";
  return b;
}

}  // namespace mb::ui
