// The mbpoll command line that reads a device's first block as the engine polls it, and the
// operation that copies it to the clipboard.
#include <algorithm>

#include <fmt/format.h>
#include <imgui.h>

#include "mb/engine/scheduler.hpp"
#include "actions/ops_context.hpp"
#include "actions/handlers.hpp"
#include "views/common/glyph.hpp"

namespace mb::ui {
namespace {

using Kind = engine::TransportProfile::Kind;

bool shell_plain(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
         std::string_view("_./:@%+=,-").find(c) != std::string_view::npos;
}

// The argument as a POSIX shell reads it back unchanged.
std::string shell_word(std::string_view text) {
  if (!text.empty() && std::all_of(text.begin(), text.end(), shell_plain)) return std::string(text);
  std::string out = "'";
  for (char c : text) {
    if (c == '\'') out += "'\\''";
    else out += c;
  }
  return out + "'";
}

bool has_control(std::string_view text) {
  return std::any_of(text.begin(), text.end(),
                     [](char c) { return static_cast<unsigned char>(c) < 0x20 || c == 0x7F; });
}

// The first block of the first table present (holding, input, coils, discrete) in the reads
// the engine polls the device with (`polled`, once it published them), else in the map's read
// plan; none without a map or a register.
std::optional<ReadSpan> first_block(const std::shared_ptr<const DeviceMap>& map, std::uint16_t max_per_read,
                                    const std::vector<ReadRange>& polled) {
  if (!map) return std::nullopt;
  for (RegisterKind kind : {RegisterKind::Holding, RegisterKind::Input, RegisterKind::Coil, RegisterKind::Discrete}) {
    for (const auto& r : polled) {
      if (r.table == kind) return ReadSpan{static_cast<std::uint8_t>(kind), r.start, r.count};
    }
  }
  engine::DevicePoll poll;
  engine::build_poll_plan(poll, map, max_per_read);
  for (RegisterKind kind : {RegisterKind::Holding, RegisterKind::Input, RegisterKind::Coil, RegisterKind::Discrete}) {
    for (const auto& block : poll.plan) {
      if (block.kind == kind)
        return ReadSpan{static_cast<std::uint8_t>(kind), block.request.address, block.request.quantity};
    }
  }
  return std::nullopt;
}

// The command of the unit's first block, none when the connection, the unit, its map or a
// register is missing or mbpoll cannot reach the transport.
std::optional<std::string> device_command(const OpsContext& c, const std::string& connection, std::uint8_t unit) {
  const ConnectionProfile* p = c.store.find_profile(connection);
  if (p == nullptr) return std::nullopt;
  auto d = std::find_if(p->devices.begin(), p->devices.end(), [&](const auto& dev) { return dev.unit == unit; });
  if (d == p->devices.end()) return std::nullopt;
  auto m = c.store.maps.find(d->map_file);
  if (m == c.store.maps.end()) return std::nullopt;
  // The engine's plan of the device, when it polls it by the same map file.
  const std::vector<ReadRange> polled = c.engine.read([&](const engine::SharedModel& model) {
    const auto* state = engine::find_connection_state(model.connections, connection);
    if (!state) return std::vector<ReadRange>{};
    for (const auto& device : state->devices) {
      if (device.unit == unit && device.map_file == d->map_file) return device.read_plan;
    }
    return std::vector<ReadRange>{};
  });
  auto block = first_block(m->second.map, p->max_per_read, polled);
  return block ? mbpoll_command(*p, unit, *block) : std::nullopt;
}

}  // namespace

std::optional<std::string> mbpoll_command(const ConnectionProfile& profile, std::uint8_t unit, const ReadSpan& block) {
  const auto& t = profile.transport;
  std::string transport;
  std::string target;
  if (t.kind == Kind::Rtu) {
    if (has_control(t.path)) return std::nullopt;
    const char* parity = t.line.parity == engine::Parity::Even  ? "even"
                         : t.line.parity == engine::Parity::Odd ? "odd"
                                                                : "none";
    transport = fmt::format("-m rtu -b {} -P {} -s {} ", t.line.baud, parity, t.line.stop_bits == 2 ? 2 : 1);
    target = shell_word(t.path);
  } else if (t.kind == Kind::Tcp && !t.ssh) {
    if (has_control(t.host)) return std::nullopt;
    transport = fmt::format("-m tcp -p {} ", t.port);
    target = shell_word(t.host);
  } else {
    return std::nullopt;
  }
  static constexpr std::string_view types[] = {"0", "1", "3:hex", "4:hex"};
  return fmt::format("mbpoll {}-a {} -t {} -0 -r {} -c {} -1 {}", transport, unit, types[block.table & 3], block.start,
                     block.count, target);
}

void run(OpsContext& c, OpRequests& requests, op::CopyMbpollCommand& o) {
  const std::optional<std::string> command = device_command(c, o.connection, o.unit);
  if (!command) {
    requests.push_back(ops_notice("No mbpoll command", "The device's map has no register to read", MB_GLYPH("info")));
    return;
  }
  if (c.clipboard) c.clipboard(*command);
  else if (c.gui_attached) ImGui::SetClipboardText(command->c_str());
  requests.push_back(ops_notice("mbpoll command copied", *command, MB_GLYPH("terminal")));
}

}  // namespace mb::ui
