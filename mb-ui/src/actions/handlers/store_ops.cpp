// The changes of the saved connections: saving a profile, a device's polling switch, its map and
// its removal, duplicating a connection, deleting one with its SSH secrets, and the move to a site.
#include <algorithm>

#include <fmt/format.h>

#include "korv/log.hpp"
#include "actions/ops_context.hpp"
#include "actions/handlers.hpp"
#include "views/common/glyph.hpp"

namespace mb::ui {
namespace {

namespace cmd = engine::cmd;

// Shared failure notice of the handlers below; it returns nothing, which lets them leave with
// "return not_saved(...)".
void not_saved(OpRequests& requests, const std::string& error) {
  requests.push_back(ops_notice("Connection not saved", error, MB_GLYPH("circle-x")));
}

// Removes both SSH secrets of the connection, each on its own; a missing one counts as removed.
void delete_ssh_secrets(SshSecretSource* source, const std::string& id) {
  // Having no source and having a source whose store is not open yet both end as null here, and
  // both are only logged: the connection is already deleted by then.
  korv::SecretBackend* store = source ? source->try_get() : nullptr;
  if (store == nullptr) {
    korv::log_warn("secrets", fmt::format("SSH secrets of {} not removed: the secret store is not open yet", id));
    return;
  }
  for (const char* which : {"ssh-password", "ssh-key-passphrase"}) {
    // A failure is logged and the loop goes on, so a passphrase is still removed when the password
    // could not be.
    if (auto removed = store->delete_(fmt::format("modbus/{}/{}", id, which)); !removed)
      korv::log_warn("secrets", fmt::format("SSH secrets of {} not removed: {}", id, removed.error()));
  }
}

}  // namespace

// Returns the error text, or nothing on success. The change is made on a copy, and only the site
// differs from the saved profile.
std::optional<std::string> move_connection(OpsContext c, std::string_view connection, std::string_view site) {
  const ConnectionProfile* saved = c.store.find_profile(connection);
  if (!saved) return std::string("no saved connection has this id");
  ConnectionProfile moved = *saved;
  moved.site = std::string(site);
  if (auto written = c.store.upsert_profile(std::move(moved)); !written) return written.error().message();
  c.mark_rows_stale();
  return std::nullopt;
}

// Edits a copy of the profile and hands it to save_profile, the pattern the device handlers here
// share. A connection or unit that no longer exists ends the call without a notice.
void run(OpsContext& c, OpRequests& requests, op::SetDevicePolling& o) {
  const ConnectionProfile* p = c.store.find_profile(o.connection);
  if (p == nullptr) return;
  ConnectionProfile copy = *p;
  auto d = std::find_if(copy.devices.begin(), copy.devices.end(), [&](const auto& dev) { return dev.unit == o.unit; });
  if (d == copy.devices.end()) return;
  d->enabled = o.enabled;
  if (auto saved = c.save_profile(copy); !saved) return not_saved(requests, saved.error());
  requests.push_back(
      ops_notice(fmt::format("unit {} {}", o.unit, o.enabled ? "polled again" : "skipped by the scheduler"), copy.name,
                 MB_GLYPH("info")));
}

void run(OpsContext& c, OpRequests& requests, event::SetDeviceMap& e) {
  const ConnectionProfile* p = c.store.find_profile(e.connection);
  if (p == nullptr) return;
  ConnectionProfile copy = *p;
  auto d = std::find_if(copy.devices.begin(), copy.devices.end(), [&](const auto& dev) { return dev.unit == e.unit; });
  // Choosing the map the device already has counts as no change: nothing is saved and no notice
  // appears.
  if (d == copy.devices.end() || d->map_file == e.map_file) return;
  d->map_file = e.map_file;
  if (auto saved = c.save_profile(copy); !saved) return not_saved(requests, saved.error());
  requests.push_back(ops_notice(fmt::format("unit {} reads {}", e.unit, e.map_file), copy.name, MB_GLYPH("file-braces")));
}

void run(OpsContext& c, OpRequests& requests, op::RemoveDevice& o) {
  const ConnectionProfile* p = c.store.find_profile(o.connection);
  if (p == nullptr) return;
  ConnectionProfile copy = *p;
  // Removes every device with this unit, and the count tells whether there was one; at zero the
  // profile is not saved again.
  const auto removed = std::erase_if(copy.devices, [&](const auto& dev) { return dev.unit == o.unit; });
  if (removed == 0) return;
  auto saved = c.save_profile(copy);
  // The view state is keyed by connection and unit, so a device later added under the same unit
  // would otherwise find the removed one's state.
  c.view_states.erase(ViewKey{o.connection, ModbusView::device(o.unit)});
  if (!saved) return not_saved(requests, saved.error());
  requests.push_back(
      ops_notice(fmt::format("unit {} removed", o.unit), "The map file stays on disk", MB_GLYPH("trash-2")));
}

void run(OpsContext& c, OpRequests& requests, op::DuplicateConnection& o) {
  const ConnectionProfile* p = c.store.find_profile(o.connection);
  if (p == nullptr) return;
  ConnectionProfile copy = *p;
  copy.name = p->name + " (copy)";
  // The id is derived from the new name, so the name has to be set first: "Boiler" becomes "Boiler
  // (copy)", and the id comes from that.
  copy.id = c.store.id_from_name(copy.name);
  auto saved = c.store.upsert_profile(copy);
  if (!saved) korv::log_warn("store", "connection not saved: " + saved.error().message());
  c.queue(cmd::LoadConnection{copy});
  c.mark_rows_stale();
  if (!saved) return not_saved(requests, saved.error().message());
  requests.push_back(ops_notice("Connection duplicated", copy.name, MB_GLYPH("copy")));
}

// Runs once the confirmation dialog has been accepted. The profile list is saved first; secrets,
// view states and the engine's connection are touched only after that succeeds, so a failed save
// leaves them as they were.
void run(OpsContext& c, OpRequests& requests, event::DeleteConnection& e) {
  ModbusStore& store = c.store;
  auto it = std::find_if(store.profiles.begin(), store.profiles.end(),
                         [&](const ConnectionProfile& p) { return p.id == e.connection; });
  if (it == store.profiles.end()) return;
  // The position and a full copy are taken before the erase, which invalidates the iterator. They
  // allow the rollback below, and the copy supplies the id and name for the later steps.
  const auto index = it - store.profiles.begin();
  const ConnectionProfile removed = *it;
  store.profiles.erase(it);
  if (auto saved = store.save_profiles(); !saved) {
    // Puts the profile back in its old place, so the order of the list does not change: the second
    // of three becomes the second again.
    store.profiles.insert(store.profiles.begin() + index, removed);
    korv::log_warn("store", "connection not deleted: " + saved.error().message());
    requests.push_back(ops_notice("Connection not deleted", saved.error().message(), MB_GLYPH("circle-x")));
    return;
  }
  if (removed.transport.ssh) delete_ssh_secrets(store.secrets.get(), removed.id);
  // Drops the state of every view of this connection, its device tabs included, since the key's
  // connection is all that is compared.
  std::erase_if(c.view_states, [&](const auto& kv) { return kv.first.connection == removed.id; });
  c.queue(cmd::RemoveConnection{removed.id});
  c.mark_rows_stale();
  requests.push_back(korv::request::ConnectionRemoved{removed.id});
  requests.push_back(ops_notice(removed.name + " deleted", "Maps and recordings stay on disk", MB_GLYPH("trash-2")));
}

// Silent on success; only a failed save produces a notice.
void run(OpsContext& c, OpRequests& requests, event::SaveProfile& e) {
  if (auto saved = c.save_profile(e.profile); !saved) not_saved(requests, saved.error());
}

}  // namespace mb::ui
