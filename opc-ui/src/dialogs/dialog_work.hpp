#pragma once
// The working parts the dialog host keeps beside the dialog slot while the connection editor,
// the import/export or the certificate export is open: made when such a dialog appears in the
// slot, dropped when it leaves it (a dropped editor ends its running test).
#include <optional>
#include <variant>

#include "dialogs/export_cert/export_cert.hpp"
#include "dialogs/new_conn/driver.hpp"
#include "dialogs/opc_dialog.hpp"
#include "dialogs/transfer/transfer.hpp"

namespace opc::ui {

struct DialogWork {
  // The editor's form tells one editor from the next one put in the slot.
  const void* owner = nullptr;
  std::variant<std::monostate, EditorWork, TransferRun, ExportCertificateRun> run;
};

// Makes `work` fit the dialog in the slot: kept for the same dialog, made new for another one
// of the three kinds, dropped for any other dialog or none.
void fit_dialog_work(DialogWork& work, const std::optional<OpcDialog>& dialog);

}  // namespace opc::ui
