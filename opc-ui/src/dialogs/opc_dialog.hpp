#pragma once
// The front end's one general modal dialog: one of nine kinds, in the order of their tags.
#include <cstdint>
#include <type_traits>
#include <variant>

#include "dialogs/add_items/add_items.hpp"
#include "dialogs/alarm_prompt/alarm_prompt.hpp"
#include "dialogs/confirm/confirm_dialog.hpp"
#include "dialogs/new_conn/connection_editor.hpp"
#include "dialogs/export_cert/export_certificate.hpp"
#include "dialogs/go_to_node/go_to_node.hpp"
#include "dialogs/site_prompt/site_prompt.hpp"
#include "dialogs/subscription/subscription_dialog.hpp"
#include "dialogs/transfer/transfer_dialog.hpp"

namespace opc::ui {

enum class OpcDialogTag : std::uint8_t {
  NewConnection = 0,
  SitePrompt = 1,
  Confirm = 2,
  ConnectionsTransfer = 3,
  AlarmPrompt = 4,
  ExportCertificate = 5,
  AddItems = 6,
  GoToNode = 7,
  SubscriptionDialog = 8,
};

// The alternatives stand in tag order, so a dialog's index is its tag.
using OpcDialog = std::variant<ConnectionEditor, SitePrompt, ConfirmDialog, TransferDialog, AlarmPrompt,
                               ExportCertificateState, AddItemsDialog, GoToNode, SubscriptionDialog>;

inline OpcDialogTag dialog_tag(const OpcDialog& dialog) { return static_cast<OpcDialogTag>(dialog.index()); }

static_assert(std::variant_size_v<OpcDialog> == 9);
static_assert(std::is_same_v<std::variant_alternative_t<8, OpcDialog>, SubscriptionDialog>);

}  // namespace opc::ui
