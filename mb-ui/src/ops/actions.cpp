// The action ids the Modbus front end hands out (status cells, notes, the palette, the welcome
// page), carried out by run_action.
#include <algorithm>

#include <fmt/format.h>

#include "korv/log.hpp"
#include "ops/actions_list.hpp"
#include "module/mb_module.hpp"
#include "explorer/labels.hpp"
#include "store/settings.hpp"
#include "views/shared/glyph.hpp"

namespace mb::ui {
namespace {

using Kind = engine::TransportProfile::Kind;
namespace cmd = engine::cmd;

// Splits at the first colon only, so "bus:plc:1" gives "bus" and "plc:1". Text without a colon
// comes back whole, with an empty second part.
std::pair<std::string_view, std::string_view> split_first(std::string_view text) {
  const auto colon = text.find(':');
  if (colon == std::string_view::npos) return {text, {}};
  return {text.substr(0, colon), text.substr(colon + 1)};
}

bool is_simulator(const ConnectionProfile& p) { return p.transport.kind == Kind::Simulator; }

}  // namespace

// Tries three sources in order: the explicit id, taken as it is without looking it up; the active
// tab's connection, if it is saved and no simulator; then the first saved connection that is no
// simulator. With none of these the result is empty.
std::optional<std::string> resolve_address_connection(std::optional<std::string_view> explicit_id,
                                                      const std::vector<ConnectionProfile>& profiles,
                                                      const std::optional<korv::TabRef>& active_tab) {
  if (explicit_id) return std::string(*explicit_id);
  if (active_tab && active_tab->connection) {
    auto it = std::find_if(profiles.begin(), profiles.end(),
                           [&](const ConnectionProfile& p) { return p.id == *active_tab->connection; });
    if (it != profiles.end() && !is_simulator(*it)) return it->id;
  }
  auto it = std::find_if(profiles.begin(), profiles.end(), [](const ConnectionProfile& p) { return !is_simulator(p); });
  if (it != profiles.end()) return it->id;
  return std::nullopt;
}

// The text before the first colon chooses the branch and the rest is its argument. Branches add
// requests, queue engine commands, post events or set the dialog, and none returns early, so the
// two calls at the end run for every action.
void run_action(ModbusModule& m, korv::ShellCtx& ctx, std::string_view action) {
  auto& requests = ctx.requests;
  const auto [verb, arg] = split_first(action);
  const std::string id(arg);
  auto unknown = [&] { korv::log_debug("modbus", fmt::format("unknown action {}", action)); };

  // The verbs below have from three ("bus") to nine ("simulator") characters. A new verb outside
  // that range needs these bounds changed too, or it is logged as unknown.
  if (verb.size() < 3 || verb.size() > 9) {
    unknown();
  } else if (verb == "bus") {
    korv::push_open_tab(requests, ModbusView::of(ModbusView::Kind::Bus).tab_key(id));
  } else if (verb == "tab") {
    if (auto tab = tab_of_action(arg)) korv::push_open_tab(requests, std::move(*tab));
  } else if (verb == "reg") {
    // connection id ":" unit ":" the register's index in the unit's map; the id may hold ':',
    // so the two numbers are read from the end.
    const auto last = arg.rfind(':');
    // For "plc:1:17:4" the last colon is at 8 and the middle one at 5, giving the id "plc:1", unit
    // 17 and index 4. A last colon at 0 is ruled out first, as last - 1 would wrap around and
    // search the whole text again.
    const auto middle = last == std::string_view::npos || last == 0 ? std::string_view::npos : arg.rfind(':', last - 1);
    if (middle != std::string_view::npos) {
      const auto unit = strict_unsigned(arg.substr(middle + 1, last - middle - 1), 255);
      const auto index = strict_unsigned(arg.substr(last + 1), UINT64_MAX);
      if (unit && index) {
        const std::string conn(arg.substr(0, middle));
        const auto view = ModbusView::device(static_cast<std::uint8_t>(*unit));
        korv::push_open_tab(requests, view.tab_key(conn));
        // The state is looked up with the same connection and view as the tab, so the tab shows
        // the register list at this register when it is drawn.
        if (auto* device = std::get_if<DeviceViewState>(&m.view_state(conn, view))) {
          device->focus_register = *index;
          device->pane = DevicePane::Registers;
        }
      }
    }
  } else if (verb == "retry") {
    m.queue(cmd::ConnectConnection{id});
  } else if (verb == "ports" || verb == "newconn") {
    m.open_connection_dialog(std::nullopt, std::nullopt);
    // Relies on the call above having left a connection dialog in place: std::get throws if the
    // dialog holds another kind.
    auto& opened = std::get<ConnectionDialogState>(*m.dialog());
    opened.list_ports_on_open = verb == "ports";
    if (opened.list_ports_on_open) {
      opened.form->transport = 0;
      opened.section = FormSection::Transport;
      opened.focus_name = false;
    }
  } else if (verb == "import" || verb == "export") {
    TransferDialog transfer;
    transfer.request = verb == "import" ? TransferRequest::import_file : TransferRequest::export_file;
    m.dialog() = std::move(transfer);
  } else if (verb == "newmap") {
    std::string file;
    // Takes the lowest free number: with new-map-1 and new-map-3 in the store the new file is
    // new-map-2.
    for (std::uint64_t n = 1;; ++n) {
      file = fmt::format("new-map-{}.mbmap.json", n);
      if (!m.store().maps.contains(file)) break;
    }
    DeviceMap map;
    map.schema = 1;
    map.title = "New map";
    map.address_base = 0;
    map.max_per_read = 64;
    // The tab is opened only once the map is saved; a failed save leaves just the notice.
    if (auto saved = save_device_map(m.store(), file, map); saved) {
      m.mark_rows_stale();
      korv::push_open_tab(requests, ModbusView::map(file).tab_key(std::nullopt));
    } else {
      requests.push_back(ops_notice("Map not created", saved.error(), MB_GLYPH("alert-circle")));
    }
  } else if (verb == "polling") {
    m.post(event::TogglePolling{});
  } else if (verb == "readnow") {
    if (ctx.active_tab && ctx.active_tab->connection) {
      const auto view = ModbusView::from_tab_key(*ctx.active_tab);
      // Only a device tab names a unit to read, so on other tabs the action does nothing.
      if (view && view->kind == ModbusView::Kind::Device)
        m.queue(cmd::ReadUnitNow{*ctx.active_tab->connection, view->unit});
    }
  } else if (verb == "address") {
    // "address:plc:17" names both the connection and the unit, while "address::17" leaves the
    // connection to resolve_address_connection. A unit that does not parse is passed on as none.
    const auto [conn, unit_text] = split_first(arg);
    const auto unit = strict_unsigned(unit_text, 255);
    const auto target = resolve_address_connection(conn.empty() ? std::nullopt : std::optional(conn), m.store().profiles,
                                                   ctx.active_tab);
    if (!target) {
      requests.push_back(ops_notice("No Modbus connection", "Add one first: the address tool reads through a connection",
                                MB_GLYPH("alert-circle")));
    } else {
      m.open_address_tool(requests, *target, unit ? std::optional(static_cast<std::uint8_t>(*unit)) : std::nullopt);
    }
  } else if (verb == "sim-stop") {
    m.queue(cmd::StopSimulator{id});
  } else if (verb == "notation") {
    // Other lengths are ignored, and set_notation in turn ignores a key it does not know.
    if (arg.size() == 1) m.set_notation(arg);
  } else if (verb == "sim-start") {
    m.queue(cmd::StartSimulator{id});
  } else if (verb == "simulator") {
    // A saved simulator is reused, so repeating the action adds no second one; only without one is
    // the first sample connection saved and loaded.
    auto it = std::find_if(m.store().profiles.begin(), m.store().profiles.end(), is_simulator);
    std::optional<std::string> sim_id;
    if (it != m.store().profiles.end()) {
      sim_id = it->id;
    } else if (auto samples = sample_connections(); !samples.empty()) {
      ConnectionProfile sample = samples.front();
      // The id is copied here because the sample is moved into the load command below.
      sim_id = sample.id;
      // A failed save gives a notice but does not stop the action: the sample is still loaded,
      // connected and shown.
      if (auto saved = m.store().upsert_profile(sample); !saved) {
        korv::log_warn("store", "simulator not saved: " + saved.error().message());
        requests.push_back(ops_notice("Connection not saved", saved.error().message(), MB_GLYPH("circle-x")));
      }
      m.queue(cmd::LoadConnection{std::move(sample)});
      m.mark_rows_stale();
    }
    if (sim_id) {
      // Queued after any LoadConnection above, so the connection is handed over before the command
      // that connects it.
      m.queue(cmd::ConnectConnection{*sim_id});
      korv::push_open_tab(requests, ModbusView::of(ModbusView::Kind::Sim).tab_key(*sim_id));
      requests.push_back(korv::request::RevealConnection{*sim_id});
    }
  } else if (verb == "recording") {
    const auto view = ModbusView::of(ModbusView::Kind::Recordings);
    korv::push_open_tab(requests, view.tab_key(std::nullopt));
    if (auto* rec = std::get_if<RecordingsViewState>(&m.view_state(std::nullopt, view))) rec->select_name = id;
  } else {
    unknown();
  }
  // Handles what the branch left behind, such as the posted polling toggle, and sends the queued
  // commands before returning.
  m.apply_ui_events(requests);
  m.flush_engine_commands();
}

}  // namespace mb::ui
