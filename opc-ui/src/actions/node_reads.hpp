#pragma once
// The node page's reads: the references and NodeClass (or attributes) of a node opened, the
// attribute Read for its class, and the Read node action's rule for reading again.
#include <cstdint>
#include <vector>

#include "opc/engine/ids.hpp"
#include "actions/ui_action.hpp"
#include "views/node/write_call_state.hpp"
#include "model/model.hpp"
#include "views/node/read_results.hpp"

namespace opc::ui {

// The attributes read for a node of the class (Unspecified adds nothing to the five).
std::vector<AttributeId> node_class_attributes(NodeClass node_class);

// Posts the class's attribute Read and records it with the instant of posting.
void read_node_attributes(FlowEngine& engine, ConnId conn, NodeReadState& state, const NodeId& node,
                          NodeClass node_class);

// Posts BrowseReferences, then the NodeClass Read when neither the index nor the state knows
// the class, else the attribute Read.
void load_node_page(FlowEngine& engine, ConnId conn, NodeReadState& state, const NodeId& node, const NodeIndex* index);

// The Read node action: a node not read yet is read; `again` reads a node anew unless one of
// its requests is still pending. Returns whether anything was posted.
bool read_node(NodeReads& reads, FlowEngine& engine, ConnId conn, const NodeId& node, bool again,
               const NodeIndex* index);

// The Read node action against the front end's sessions: nothing unless the engine runs and the
// action's connection has a session and a NodeId text that parses (`again` reads again).
bool read_node_action(std::vector<LiveSession>& sessions, FlowEngine& engine, const LiveConnection* connection,
                      const action::ReadNode& action);

// The values writes read back, each made its node's Value where the node page read the node
// on that session (raising the session's generation); the list is emptied.
void take_write_read_backs(std::vector<LiveSession>& sessions, std::vector<WriteReadBack>& read_backs);

// The frame's node-page step: each session's node reads applied from the engine's finished
// requests; a session whose reads changed raises its generation so the live model refreshes.
void apply_node_reads(std::vector<LiveSession>& sessions, FlowEngine& engine);

}  // namespace opc::ui
