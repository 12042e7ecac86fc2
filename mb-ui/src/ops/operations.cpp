// The operations of the explorer's menus (ModbusModule::run_op), the move of a connection to
// another site, and the mbpoll command text.
#include <algorithm>

#include <fmt/format.h>
#include <imgui.h>

#include "korv/log.hpp"
#include "mb/engine/scheduler.hpp"
#include "module/mb_module.hpp"
#include "views/shared/glyph.hpp"
#include "explorer/labels.hpp"

namespace mb::ui {
namespace {

using Kind = engine::TransportProfile::Kind;
namespace cmd = engine::cmd;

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
  return std::any_of(text.begin(), text.end(), [](char c) { return static_cast<unsigned char>(c) < 0x20 || c == 0x7F; });
}

// The first block of the first table present (holding, input, coils, discrete) in the map's
// read plan; none without a map or a register.
std::optional<ReadSpan> first_block(const std::shared_ptr<const DeviceMap>& map, std::uint16_t max_per_read) {
  if (!map) return std::nullopt;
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

}  // namespace

korv::request::Notice ops_notice(std::string title, std::string detail, std::string glyph) {
  return korv::request::Notice{std::move(title), std::move(detail), std::move(glyph), korv::ToastKind::by_glyph};
}

std::string_view device_pane_key(std::uint8_t pane) {
  static constexpr std::string_view keys[] = {"registers", "chart", "traffic", "block"};
  return pane < 4 ? keys[pane] : keys[0];
}

std::optional<std::string> mbpoll_command(const ConnectionProfile& profile, std::uint8_t unit, const ReadSpan& block) {
  const auto& t = profile.transport;
  std::string transport;
  std::string target;
  if (t.kind == Kind::Rtu) {
    if (has_control(t.path)) return std::nullopt;
    const char* parity = t.line.parity == engine::Parity::Even ? "even" : t.line.parity == engine::Parity::Odd ? "odd" : "none";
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

std::expected<void, std::string> ModbusModule::save_profile(const ConnectionProfile& profile) {
  auto saved = store_.upsert_profile(profile);
  queue(cmd::UpsertConnection{profile});
  rows_stale_ = true;
  if (!saved) {
    korv::log_warn("store", "connection not saved: " + saved.error().message());
    return std::unexpected(saved.error().message());
  }
  return {};
}

void ModbusModule::run_op(std::vector<korv::WorkbenchRequest>& requests, ModbusOp operation) {
  auto not_saved = [&](const std::string& error) {
    requests.push_back(ops_notice("Connection not saved", error, MB_GLYPH("circle-x")));
  };
  std::visit(
      [&](auto& o) {
        using T = std::decay_t<decltype(o)>;
        if constexpr (std::is_same_v<T, op::OpenTab>) {
          korv::push_open_tab(requests, o.tab);
        } else if constexpr (std::is_same_v<T, op::OpenDevicePane>) {
          const auto view = ModbusView::device(o.unit);
          korv::TabRef tab = view.tab_key(o.connection);
          tab.extra = std::string(device_pane_key(o.pane));
          korv::push_open_tab(requests, std::move(tab));
          if (auto* d = std::get_if<DeviceViewState>(&view_state(o.connection, view)))
            d->pane = static_cast<DevicePane>(std::min<std::uint8_t>(o.pane, 3));
        } else if constexpr (std::is_same_v<T, op::ScanDeviceRanges>) {
          std::size_t position = 0;
          if (const SidebarNode* node = row_of(o.connection)) {
            for (std::size_t i = 0; i < node->devices.size(); ++i)
              if (node->devices[i].unit == o.unit) {
                position = i;
                break;
              }
          }
          const auto view = ModbusView::of(ModbusView::Kind::Scan);
          korv::push_open_tab(requests, view.tab_key(o.connection));
          if (auto* s = std::get_if<ScanViewState>(&view_state(o.connection, view))) {
            s->probe_device = position;
            s->show_probe = true;
          }
        } else if constexpr (std::is_same_v<T, op::CopyMbpollCommand>) {
          std::optional<std::string> command;
          if (const ConnectionProfile* p = store_.find_profile(o.connection)) {
            auto d = std::find_if(p->devices.begin(), p->devices.end(), [&](const auto& dev) { return dev.unit == o.unit; });
            if (d != p->devices.end()) {
              auto m = store_.maps.find(d->map_file);
              if (m != store_.maps.end()) {
                if (auto block = first_block(m->second.map, p->max_per_read)) command = mbpoll_command(*p, o.unit, *block);
              }
            }
          }
          if (command) {
            if (set_clipboard_) {
              set_clipboard_(*command);
            } else {
              if (repaint_cell_->filled()) ImGui::SetClipboardText(command->c_str());
            }
            requests.push_back(ops_notice("mbpoll command copied", *command, MB_GLYPH("terminal")));
          } else {
            requests.push_back(ops_notice("No mbpoll command", "The device's map has no register to read", MB_GLYPH("info")));
          }
        } else if constexpr (std::is_same_v<T, op::SetDevicePolling>) {
          const ConnectionProfile* p = store_.find_profile(o.connection);
          if (p == nullptr) return;
          ConnectionProfile copy = *p;
          auto d = std::find_if(copy.devices.begin(), copy.devices.end(), [&](const auto& dev) { return dev.unit == o.unit; });
          if (d == copy.devices.end()) return;
          d->enabled = o.enabled;
          if (auto saved = save_profile(copy); !saved) return not_saved(saved.error());
          requests.push_back(ops_notice(fmt::format("unit {} {}", o.unit, o.enabled ? "polled again" : "skipped by the scheduler"),
                                    copy.name, MB_GLYPH("info")));
        } else if constexpr (std::is_same_v<T, op::RemoveDevice>) {
          const ConnectionProfile* p = store_.find_profile(o.connection);
          if (p == nullptr) return;
          ConnectionProfile copy = *p;
          const auto removed = std::erase_if(copy.devices, [&](const auto& dev) { return dev.unit == o.unit; });
          if (removed == 0) return;
          auto saved = save_profile(copy);
          view_states_.erase(ViewKey{o.connection, ModbusView::device(o.unit)});
          if (!saved) return not_saved(saved.error());
          requests.push_back(ops_notice(fmt::format("unit {} removed", o.unit), "The map file stays on disk", MB_GLYPH("trash-2")));
        } else if constexpr (std::is_same_v<T, op::RecordConnection>) {
          connect_if_idle(o.connection);
          requests.push_back(korv::request::ToggleRecording{o.connection});
        } else if constexpr (std::is_same_v<T, op::EditConnection>) {
          open_connection_dialog(o.connection, std::nullopt);
        } else if constexpr (std::is_same_v<T, op::DuplicateConnection>) {
          const ConnectionProfile* p = store_.find_profile(o.connection);
          if (p == nullptr) return;
          ConnectionProfile copy = *p;
          copy.name = p->name + " (copy)";
          copy.id = store_.id_from_name(copy.name);
          auto saved = store_.upsert_profile(copy);
          if (!saved) korv::log_warn("store", "connection not saved: " + saved.error().message());
          queue(cmd::LoadConnection{copy});
          rows_stale_ = true;
          if (!saved) return not_saved(saved.error().message());
          requests.push_back(ops_notice("Connection duplicated", copy.name, MB_GLYPH("copy")));
        } else if constexpr (std::is_same_v<T, op::OpenConnection>) {
          connect_if_idle(o.connection);
          requests.push_back(korv::request::RevealConnection{o.connection});
        } else if constexpr (std::is_same_v<T, op::DisconnectConnection>) {
          const SidebarNode* node = row_of(o.connection);
          if (node == nullptr) return;
          std::string detail;
          if (std::holds_alternative<SerialLink>(node->link)) {
            const ConnectionProfile* p = store_.find_profile(o.connection);
            detail = (p ? p->transport.path : std::get<SerialLink>(node->link).label) + " released for other programs";
          } else if (const auto* tcp = std::get_if<TcpLink>(&node->link)) {
            detail = fmt::format("{}:{}", tcp->host, tcp->port);
          } else {
            const ConnectionProfile* p = store_.find_profile(o.connection);
            detail = link_summary(*node, p == nullptr || p->transport.rtu);
          }
          requests.push_back(ops_notice(node->name + " disconnected", std::move(detail), MB_GLYPH("unplug")));
          queue(cmd::DisconnectConnection{o.connection});
        } else if constexpr (std::is_same_v<T, op::DeleteConnection>) {
          const ConnectionProfile* p = store_.find_profile(o.connection);
          if (p == nullptr) return;
          dialog_ = ConfirmDialog{"Delete connection",
                                 fmt::format("Delete the connection \"{}\"? Its register maps and recordings stay on "
                                             "disk. The devices themselves are not touched.",
                                             p->name),
                                 "Delete", event::DeleteConnection{o.connection}};
        } else if constexpr (std::is_same_v<T, op::OpenAddressTool>) {
          open_address_tool(requests, o.connection, o.unit_given ? std::optional(o.unit) : std::nullopt);
        }
      },
      operation);
}

std::optional<std::string> move_connection(ModbusModule& m, std::string_view connection, std::string_view site) {
  const ConnectionProfile* saved = m.store().find_profile(connection);
  if (!saved) return std::string("no saved connection has this id");
  ConnectionProfile moved = *saved;
  moved.site = std::string(site);
  if (auto written = m.store().upsert_profile(std::move(moved)); !written) return written.error().message();
  m.mark_rows_stale();
  return std::nullopt;
}

}  // namespace mb::ui
