// The node page's reads: what is posted when a node opens or is read again.
#include "actions/node_reads.hpp"

#include <algorithm>
#include <chrono>

#include "model/flow_engine.hpp"
#include "actions/node_texts.hpp"

namespace opc::ui {

// Begins with the five attributes read for every class and appends the class's own, so a Variable
// gives 13 ids and a Method 7.
std::vector<AttributeId> node_class_attributes(NodeClass node_class) {
  std::vector<AttributeId> out{1, 2, 3, 4, 5};
  auto add = [&out](std::initializer_list<AttributeId> ids) { out.insert(out.end(), ids); };
  switch (node_class) {
    case NodeClass::Unspecified: break;
    case NodeClass::Object: add({12}); break;
    case NodeClass::Variable: add({13, 14, 15, 16, 17, 18, 19, 20}); break;
    case NodeClass::Method: add({21, 22}); break;
    case NodeClass::VariableType: add({13, 14, 15, 16, 8}); break;
    case NodeClass::ReferenceType: add({8, 9, 10}); break;
    case NodeClass::View: add({11, 12}); break;
    // Classes not named above, ObjectType and DataType among them, add only attribute 8,
    // IsAbstract.
    default: add({8}); break;
  }
  return out;
}

void read_node_attributes(FlowEngine& engine, ConnId conn, NodeReadState& state, const NodeId& node,
                          NodeClass node_class) {
  NodeReadRequest request{engine.new_request(), NodeReadKind::Attributes, std::chrono::steady_clock::now(), {}};
  engine.post(cmd::Read{conn, request.request, {node}, node_class_attributes(node_class)});
  // The command and the pending entry carry the same request id, by which a result can be matched
  // to its request. The move comes last because the post still reads that id.
  state.pending.push_back(std::move(request));
}

// The attribute Read depends on the class, so with an unknown class only the NodeClass is asked
// for, beside the references.
void load_node_page(FlowEngine& engine, ConnId conn, NodeReadState& state, const NodeId& node, const NodeIndex* index) {
  NodeReadRequest browse{engine.new_request(), NodeReadKind::References, {}, {}};
  engine.post(cmd::BrowseReferences{conn, browse.request, node});
  state.pending.push_back(std::move(browse));
  // A class already in the state wins over the index, which is consulted only when the state has
  // none.
  NodeClass known = state.node_class.value_or(NodeClass::Unspecified);
  if (known == NodeClass::Unspecified && index != nullptr) {
    if (auto it = index->nodes.find(node); it != index->nodes.end()) known = it->second.node_class;
  }
  if (known != NodeClass::Unspecified) {
    read_node_attributes(engine, conn, state, node, known);
    return;
  }
  NodeReadRequest klass{engine.new_request(), NodeReadKind::NodeClass, {}, {}};
  // Attribute 2 is the NodeClass.
  engine.post(cmd::Read{conn, klass.request, {node}, {2}});
  state.pending.push_back(std::move(klass));
}

bool read_node(NodeReads& reads, FlowEngine& engine, ConnId conn, const NodeId& node, bool again,
               const NodeIndex* index) {
  // The entries are replaced by a new empty map, not cleared: the map is const and shared, so a
  // holder of the old one keeps it unchanged.
  if (adopt_session(reads, conn)) reads.entries = std::make_shared<const NodeEntryMap>();
  auto it = reads.states.find(node);
  if (it == reads.states.end()) {
    it = reads.states.emplace(node, NodeReadState{}).first;
  } else if (!again || !it->second.pending.empty()) {
    return false;
  } else {
    // These three are taken out before the state is reset and put back after it. The class spares
    // load_node_page a separate NodeClass Read, and the timestamps of the earlier value remain
    // available beside the new one.
    const std::optional<NodeClass> known = it->second.node_class;
    const std::optional<std::int64_t> source = value_source_timestamp(it->second);
    const std::optional<std::int64_t> server = value_server_timestamp(it->second);
    it->second = NodeReadState{};
    it->second.node_class = known;
    it->second.earlier_value_source = source;
    it->second.earlier_value_server = server;
  }
  load_node_page(engine, conn, it->second, node, index);
  return true;
}

bool read_node_action(std::vector<LiveSession>& sessions, FlowEngine& engine, const LiveConnection* connection,
                      const action::ReadNode& action) {
  if (!engine.running() || connection == nullptr) return false;
  auto session = std::find_if(sessions.begin(), sessions.end(),
                              [&](const LiveSession& s) { return s.profile_id == action.connection; });
  if (session == sessions.end() || !engine.session(action.connection)) return false;
  // Used when the connection has no namespace array, so that index-form texts, which need none,
  // can still be parsed.
  static const std::vector<std::string> no_namespaces;
  auto node = resolve_node_id_text(action.node_text, connection->namespaces ? *connection->namespaces : no_namespaces);
  if (!node) return false;
  // Made at the session's first node read; until then it stays null, which is how apply_node_reads
  // and take_write_read_backs tell a session they can skip.
  if (!session->node_reads) session->node_reads = std::make_shared<NodeReads>();
  return read_node(*session->node_reads, engine, session->conn, *node, action.again,
                   connection->node_index.get());
}

void apply_node_reads(std::vector<LiveSession>& sessions, FlowEngine& engine) {
  // Looked up first so that a frame without node reads never enters engine.read.
  bool any = false;
  for (const LiveSession& s : sessions) any = any || s.node_reads != nullptr;
  if (!any) return;
  engine.read([&](const EngineModel& model) {
    for (LiveSession& s : sessions) {
      if (s.node_reads && apply_read_results(*s.node_reads, engine, s.conn, model)) ++s.generation;
    }
  });
}

void take_write_read_backs(std::vector<LiveSession>& sessions, std::vector<WriteReadBack>& read_backs) {
  for (const WriteReadBack& r : read_backs) {
    for (LiveSession& s : sessions) {
      if (s.profile_id == r.connection && s.node_reads && take_read_back(*s.node_reads, r.conn, r.node, r.value))
        ++s.generation;
    }
  }
  // Empties the list even of values no session took, so a read-back is offered once and not again
  // on the next call.
  read_backs.clear();
}

}  // namespace opc::ui
