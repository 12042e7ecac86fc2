#pragma once
// The connection and site actions of the OPC UA front end: connect, disconnect, edit, duplicate
// and delete saved connections, expand a connection's explorer rows, and delete a site; each is
// carried out or refused with a notice.
#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "dialogs/opc_dialog.hpp"
#include "actions/action_hooks.hpp"
#include "actions/session_drive.hpp"
#include "actions/ui_action.hpp"
#include "korv/records.hpp"
#include "model/connect.hpp"
#include "model/model.hpp"
#include "store/profile.hpp"

namespace opc::ui {

struct LiveLink;

// What the connection actions work on: the front end's link (store, sessions, pending
// connects), its engine, its explorer rows and request queues, and the hooks into the rest.
struct ConnectionScope {
  LiveLink& link;
  ConnectionEngine engine;
  bool fixture = false;
  std::map<std::uint32_t, SessionDrive>& drives;
  BenchLogin bench;
  std::set<std::string>& expanded;                          // the explorer rows open ("s:" site, "c:" connection)
  std::vector<korv::WorkbenchRequest>& requests;            // for the workbench, in order
  std::vector<OpcUiAction>& next;                           // run at the next dispatch
  std::vector<std::string> reserved_ids;                    // new ids avoid them
  ConnectionHooks& hooks;
  std::optional<OpcDialog>& dialog;                         // the one modal dialog
};

// Carries out a connection or site action.
void carry_out_connection_action(ConnectionScope& scope, const ConnectionAction& action);

// The editor of a saved profile in the dialog slot, or the notice why not: "Connections are not
// saved in a fixture run" or "That connection is not saved" (the bench). Secrets not checked in
// this run yet are asked of the secrets worker, the form showing them as not saved meanwhile.
void open_connection_editor(ConnectionScope& scope, std::string_view id, EditorSection section, std::string message);

}  // namespace opc::ui
