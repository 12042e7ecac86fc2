// The steps the operations share over the records they are lent: the view states made on first
// use, the connect of an idle connection, the address tool, the connection dialog, and the
// writes of a profile, the settings and the notation.
#include "actions/ops_context.hpp"

#include <fmt/format.h>

#include "dialogs/new_conn/connection_form.hpp"
#include "korv/log.hpp"
#include "korv/write_file.hpp"
#include "store/maps_folder.hpp"
#include "store/settings.hpp"

namespace mb::ui {

const SidebarNode* OpsContext::row_of(std::string_view id) const { return row_in(rows, id); }

// A hit returns at once with no side effect, so the connect and the fixture read happen once per
// connection and view. The returned reference outlives later insertions, as std::map doesn't move
// its nodes.
ViewState& OpsContext::view_state(const std::optional<std::string>& connection, const ModbusView& view) {
  ViewKey key{connection, view};
  if (auto it = view_states.find(key); it != view_states.end()) return it->second;
  if (connection) connect_if_idle(*connection);
  const DeviceFixtures fixtures = view.kind == ModbusView::Kind::Device ? read_device_fixtures(env) : DeviceFixtures{};
  auto state = new_view_state(key, fixtures);
  return view_states.emplace(std::move(key), std::move(state)).first->second;
}

void OpsContext::connect_if_idle(std::string_view id) {
  if (!store.find_profile(id)) return;
  // The lambda returns a plain bool, so no pointer into the shared model outlives the read. A
  // saved connection without a state in the engine counts as idle.
  const bool idle = engine.read([&](const engine::SharedModel& m) {
    const auto* state = engine::find_connection_state(m.connections, id);
    if (!state) return true;
    const auto kind = state->status.kind;
    return kind == engine::ConnectionStatus::Kind::Disconnected || kind == engine::ConnectionStatus::Kind::Failed;
  });
  if (idle) queue(engine::cmd::ConnectConnection{std::string(id)});
}

void OpsContext::open_address_tool(std::vector<korv::WorkbenchRequest>& requests, const std::string& id,
                                   std::optional<std::uint8_t> unit) {
  const ModbusView view = ModbusView::of(ModbusView::Kind::Address);
  // Asked before view_state below makes the entry; afterwards the key would exist in either case
  // and a new tool would never get its default unit.
  const bool existed = view_states.contains(ViewKey{id, view});
  std::uint8_t default_unit = 1;
  if (const auto* p = store.find_profile(id); p && !p->devices.empty()) default_unit = p->devices.front().unit;
  korv::push_open_tab(requests, view.tab_key(id));
  // std::get throws unless new_view_state gives an AddressViewState for the Address kind.
  auto& state = std::get<AddressViewState>(view_state(id, view));
  // A given unit overwrites the text even in an open tool. Without one, an existing tool keeps its
  // text, while a new one shows the first device's unit, or 1 when the profile has no devices.
  if (unit) {
    state.unit_text = fmt::format("{}", *unit);
  } else if (!existed) {
    state.unit_text = fmt::format("{}", default_unit);
  }
}

void OpsContext::open_connection_dialog(std::optional<std::string_view> id, std::optional<std::string_view> site) {
  // The profile holds a site id and the form shows a name; an id missing from the list is shown as
  // it is.
  auto site_name = [&](std::string_view text) {
    for (const auto& s : sites)
      if (s.id == text) return s.name;
    return std::string(text);
  };
  // A map copied into the folder since the last look is offered too.
  if (add_new_maps(store)) rows_stale = true;
  ConnectionDialogState state;
  // An id that is not saved falls through to the site branch, giving a new connection's form.
  if (const engine::ConnectionProfile* p = id ? store.find_profile(*id) : nullptr) {
    state = ConnectionDialogState::from_profile(*p);
    state.form->site = site_name(p->site);
  } else if (site) {
    state.form->site = site_name(*site);
  }
  dialog = std::move(state);
}

std::expected<void, std::string> OpsContext::save_profile(const engine::ConnectionProfile& profile) {
  auto saved = store.upsert_profile(profile);
  // Queued whether or not the write succeeded, so the engine gets the edit even when the caller
  // receives an error.
  queue(engine::cmd::UpsertConnection{profile});
  rows_stale = true;
  if (!saved) {
    korv::log_warn("store", "connection not saved: " + saved.error().message());
    return std::unexpected(saved.error().message());
  }
  return {};
}

void OpsContext::save_settings() {
  if (auto written = korv::write_text_file(store.settings_path(), settings_json_text(store.settings)); !written) {
    korv::log_warn("store", "Modbus settings not saved: " + written.error().message());
  }
}

void OpsContext::set_notation(AddressNotation chosen) {
  notation = chosen;
  store.settings.notation = chosen;
  save_settings();
}

}  // namespace mb::ui
