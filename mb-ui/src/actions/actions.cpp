// Carrying out the front end's action ids: the id is read once into its action, and one visit
// hands it to its handler over the records the module lends.
#include <algorithm>

#include <fmt/format.h>

#include "explorer/labels.hpp"
#include "korv/log.hpp"
#include "korv/overloaded.hpp"
#include "actions/ops_context.hpp"
#include "actions/action.hpp"
#include "actions/actions_list.hpp"
#include "store/maps_read.hpp"
#include "store/settings.hpp"
#include "views/common/glyph.hpp"

namespace mb::ui {
namespace {

using Kind = engine::TransportProfile::Kind;
namespace cmd = engine::cmd;

// Carries out the actions that ids stand for. run_action parses an id and visits the result, doing
// short actions in place and handing longer ones to the helpers above it. Effects leave by several
// routes: requests appended for the shell, commands queued for the engine, events posted, and
// direct changes to the store, the view state or the open dialog. Nothing is returned, so a failed
// save is told to the user as a notice among the requests.
bool is_simulator(const ConnectionProfile& p) { return p.transport.kind == Kind::Simulator; }

// Opening the tab is only a request to the shell, so the target register is written straight into
// the view's state, under the same connection and view as the tab key. The index is not checked
// against the map here.
void focus_register(OpsContext& c, korv::ShellCtx& ctx, const action::FocusRegister& a) {
  const auto view = ModbusView::device(a.unit);
  korv::push_open_tab(ctx.requests, view.tab_key(a.connection));
  if (auto* device = std::get_if<DeviceViewState>(&c.view_state(a.connection, view))) {
    device->focus_register = a.index;
    // The tab may have been left on another section, so the registers pane is chosen along with
    // the register.
    device->pane = DevicePane::Registers;
  }
}

void open_address_tool(OpsContext& c, korv::ShellCtx& ctx, const action::OpenAddressTool& a) {
  // The id may name no connection; the choice then falls to the active tab or the saved profiles,
  // and the notice appears only when those give nothing either.
  const auto target = resolve_address_connection(a.connection, c.store.profiles, ctx.active_tab);
  if (!target) {
    ctx.requests.push_back(ops_notice("No Modbus connection", "Add one first: the address tool reads through a connection",
                                      MB_GLYPH("alert-circle")));
    return;
  }
  c.open_address_tool(ctx.requests, *target, a.unit);
}

// The recordings view belongs to no connection, so both the tab key and the state lookup use
// nullopt; they must agree for the name to reach the tab that opens.
void open_recording(OpsContext& c, korv::ShellCtx& ctx, const action::OpenRecording& a) {
  const auto view = ModbusView::of(ModbusView::Kind::Recordings);
  korv::push_open_tab(ctx.requests, view.tab_key(std::nullopt));
  if (auto* rec = std::get_if<RecordingsViewState>(&c.view_state(std::nullopt, view))) rec->select_name = a.name;
}

// Does nothing, without a notice, unless the active tab is a device page of some connection. The
// unit to read is recovered from the tab's key.
void read_now(OpsContext& c, const korv::ShellCtx& ctx) {
  if (!ctx.active_tab || !ctx.active_tab->connection) return;
  const auto view = ModbusView::from_tab_key(*ctx.active_tab);
  if (view && view->kind == ModbusView::Kind::Device) c.queue(cmd::ReadUnitNow{*ctx.active_tab->connection, view->unit});
}

// Prefers the first saved simulator and falls back to the first sample connection. sim_id stays
// empty only when there is neither, and then nothing is queued or opened.
void start_sample_simulator(OpsContext& c, korv::ShellCtx& ctx) {
  auto& profiles = c.store.profiles;
  auto it = std::find_if(profiles.begin(), profiles.end(), is_simulator);
  std::optional<std::string> sim_id;
  if (it != profiles.end()) {
    sim_id = it->id;
  } else if (auto samples = sample_connections(); !samples.empty()) {
    ConnectionProfile sample = samples.front();
    // The id is copied now because sample is moved into the command further down.
    sim_id = sample.id;
    // A failed save is logged and shown but does not stop the start: the sample is still loaded
    // into the engine and connected.
    if (auto saved = c.store.upsert_profile(sample); !saved) {
      korv::log_warn("store", "simulator not saved: " + saved.error().message());
      ctx.requests.push_back(ops_notice("Connection not saved", saved.error().message(), MB_GLYPH("circle-x")));
    }
    // Has to be queued before the connect command below, which names the connection by id alone.
    c.queue(cmd::LoadConnection{std::move(sample)});
    c.mark_rows_stale();
  }
  if (!sim_id) return;
  c.queue(cmd::ConnectConnection{*sim_id});
  korv::push_open_tab(ctx.requests, ModbusView::of(ModbusView::Kind::Sim).tab_key(*sim_id));
  ctx.requests.push_back(korv::request::RevealConnection{*sim_id});
}

void new_connection(OpsContext& c, const action::NewConnection& a) {
  c.open_connection_dialog(std::nullopt, std::nullopt);
  // Relies on open_connection_dialog having just put a ConnectionDialogState into c.dialog;
  // std::get throws if the dialog holds another kind.
  auto& opened = std::get<ConnectionDialogState>(*c.dialog);
  opened.list_ports_on_open = a.list_ports;
  // Serial ports belong to the RTU transport, so the form is switched to it and opened on that
  // section, with the focus kept off the name field.
  if (a.list_ports) {
    opened.form->transport = TransportKind::Rtu;
    opened.section = FormSection::Transport;
    opened.focus_name = false;
  }
}

void new_map(OpsContext& c, korv::ShellCtx& ctx) {
  std::string file;
  for (std::uint64_t n = 1;; ++n) {
    file = fmt::format("new-map-{}.mbmap.json", n);
    // A name is taken if the store has a map under it or maps_read, which may be null, reports it.
    // With 1 and 2 taken the loop stops at new-map-3.
    if (!c.store.maps.contains(file) && !(c.store.maps_read && c.store.maps_read->reads(file))) break;
  }
  DeviceMap map;
  map.schema = 1;
  map.title = "New map";
  map.address_base = 0;
  map.max_per_read = 64;
  // The map is saved before its tab is requested, so a failed save leaves only a notice and no tab
  // for a file that was not written.
  if (auto saved = save_device_map(c.store, file, map); saved) {
    c.mark_rows_stale();
    korv::push_open_tab(ctx.requests, ModbusView::map(file).tab_key(std::nullopt));
  } else {
    ctx.requests.push_back(ops_notice("Map not created", saved.error(), MB_GLYPH("alert-circle")));
  }
}

}  // namespace

// Tries three sources in order: the explicit id, the active tab's connection, the first saved
// connection that is not a simulator. With the active tab on a simulator and profiles sim and plc,
// the result is plc.
std::optional<std::string> resolve_address_connection(std::optional<std::string_view> explicit_id,
                                                      const std::vector<ConnectionProfile>& profiles,
                                                      const std::optional<korv::TabRef>& active_tab) {
  // Returned as given, without a look at the profiles, so an explicit id may name a simulator or
  // no saved connection.
  if (explicit_id) return std::string(*explicit_id);
  if (active_tab && active_tab->connection) {
    // The tab's id is looked up rather than returned at once, so a tab whose connection has no
    // profile falls through to the next choice.
    auto it = std::find_if(profiles.begin(), profiles.end(),
                           [&](const ConnectionProfile& p) { return p.id == *active_tab->connection; });
    if (it != profiles.end() && !is_simulator(*it)) return it->id;
  }
  auto it = std::find_if(profiles.begin(), profiles.end(), [](const ConnectionProfile& p) { return !is_simulator(p); });
  if (it != profiles.end()) return it->id;
  return std::nullopt;
}

// The engine commands are only queued here, so an action such as "retry:plc" returns before its
// outcome is known.
void run_action(OpsContext& c, korv::ShellCtx& ctx, std::string_view id) {
  auto& requests = ctx.requests;
  std::visit(
      korv::overloaded{
          [&](const action::OpenBus& a) {
            korv::push_open_tab(requests, ModbusView::of(ModbusView::Kind::Bus).tab_key(a.connection));
          },
          [&](const action::OpenTab& a) { korv::push_open_tab(requests, a.tab); },
          [&](const action::FocusRegister& a) { focus_register(c, ctx, a); },
          [&](const action::OpenAddressTool& a) { open_address_tool(c, ctx, a); },
          [&](const action::OpenRecording& a) { open_recording(c, ctx, a); },
          [&](const action::Connect& a) { c.queue(cmd::ConnectConnection{a.connection}); },
          [&](const action::StartSimulator& a) { c.queue(cmd::StartSimulator{a.connection}); },
          [&](const action::StopSimulator& a) { c.queue(cmd::StopSimulator{a.connection}); },
          [&](const action::ReadNow&) { read_now(c, ctx); },
          [&](const action::TogglePolling&) { c.post(event::TogglePolling{}); },
          [&](const action::StartSampleSimulator&) { start_sample_simulator(c, ctx); },
          [&](const action::NewConnection& a) { new_connection(c, a); },
          [&](const action::Transfer& a) {
            TransferDialog transfer;
            transfer.request = a.request;
            // Replaces whatever dialog was open.
            c.dialog = std::move(transfer);
          },
          [&](const action::NewMap&) { new_map(c, ctx); },
          [&](const action::SetNotation& a) { c.set_notation(a.notation); },
          [](const action::Ignored&) {},
          [](const action::Unknown& a) { korv::log_debug("modbus", fmt::format("unknown action {}", a.id)); },
      },
      parse_action(id));
}

}  // namespace mb::ui
