// Opening the connections' import and export dialog.
#include "actions/transfer_actions.hpp"

#include "app.hpp"

namespace korvel {

void run(App& app, action::Transfer& a) {
  if (!app.transfer_dialog) app.transfer_dialog = TransferDialog{};
  if (a.mode == 1) app.import_connections_request();
  else if (a.mode == 2) app.open_file_dialog(FileDialogKind::export_connections);
}

}  // namespace korvel
