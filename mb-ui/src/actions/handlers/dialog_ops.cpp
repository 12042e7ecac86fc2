// The operations on the module's open-dialog slot: the connection editor, the confirmation
// before a connection is deleted, a device's map choice, and closing the dialog.
#include <fmt/format.h>

#include <algorithm>

#include "actions/ops_context.hpp"
#include "actions/handlers.hpp"
#include "store/maps_folder.hpp"

namespace mb::ui {

void run(OpsContext& c, OpRequests&, op::EditConnection& o) { c.open_connection_dialog(o.connection, std::nullopt); }

void run(OpsContext& c, OpRequests&, op::DeleteConnection& o) {
  const ConnectionProfile* p = c.store.find_profile(o.connection);
  if (p == nullptr) return;
  c.dialog = ConfirmDialog{"Delete connection",
                             fmt::format("Delete the connection \"{}\"? Its register maps and recordings stay on "
                                         "disk. The devices themselves are not touched.",
                                         p->name),
                             "Delete", event::DeleteConnection{o.connection}};
}

void run(OpsContext& c, OpRequests&, op::ChangeDeviceMap& o) {
  const ConnectionProfile* p = c.store.find_profile(o.connection);
  if (p == nullptr) return;
  const auto d = std::find_if(p->devices.begin(), p->devices.end(), [&](const auto& dev) { return dev.unit == o.unit; });
  if (d == p->devices.end()) return;
  // A map copied into the folder since the last look is offered too.
  if (add_new_maps(c.store)) c.mark_rows_stale();
  c.dialog = MapChoiceDialog{o.connection, o.unit, d->name, d->map_file, d->map_file};
}

void run(OpsContext& c, OpRequests&, event::CloseDialog&) { c.dialog.reset(); }

}  // namespace mb::ui
