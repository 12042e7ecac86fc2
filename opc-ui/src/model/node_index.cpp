#include "model/node_index.hpp"

#include <algorithm>

#include "model/texts.hpp"

namespace opc::ui {
namespace {

const NodeId objects_folder = NodeId::numeric(0, 85);
const NodeId folder_type = NodeId::numeric(0, 61);

bool is_folder_type(const NodeId& type) { return type == folder_type; }

struct Work {
  NodeId node;
  BrowsePath path;
  std::optional<std::string> caption;
};

}  // namespace

std::string node_caption(const AddressNode& node) {
  if (node.display_name.text) return *node.display_name.text;
  if (node.browse_name.name) return *node.browse_name.name;
  return node_index_text(node.node_id);
}

std::shared_ptr<const NodeIndex> empty_node_index() { return std::make_shared<const NodeIndex>(); }

void build_node_index(LiveCaches& caches, const LiveSession& session, const ConnectionRecord& record) {
  const NodeTable& table = record.nodes;
  const IndexStamp stamp{table.change_counter, table.nodes.size(), session.generation};
  auto [entry, inserted] = caches.indexes.try_emplace(record.conn.value);
  if (!inserted && entry->second.stamp == stamp && entry->second.nodes) return;
  // While a server search runs the table grows every frame, and a rebuild per frame would make
  // the frames, and so the search they drive, slower with every node found: the index follows
  // at most ten times a second then, and at once when the search ends.
  const auto now = std::chrono::steady_clock::now();
  if (!inserted && entry->second.nodes && session.search && session.search->state == SearchState::Running &&
      now - entry->second.built_at < std::chrono::milliseconds(100))
    return;
  entry->second.stamp = stamp;
  entry->second.built_at = now;

  // Depth first from the Objects folder; the first path found to a node is its path.
  auto paths = std::make_shared<BrowsePathIndex>();
  std::vector<Work> stack;
  stack.push_back({objects_folder, {}, std::nullopt});
  while (!stack.empty()) {
    Work work = std::move(stack.back());
    stack.pop_back();
    const AddressNode* node = table.find(work.node);
    if (node == nullptr) continue;
    const bool gives_caption =
        node->node_class == NodeClass::Object && node->type_definition && !is_folder_type(*node->type_definition);
    for (const NodeId& child_id : node->children) {
      const AddressNode* child = table.find(child_id);
      if (child == nullptr || paths->contains(child_id) || work.path.size() >= max_browse_depth) continue;
      BrowsePath path = work.path;
      path.push_back(child->browse_name);
      std::optional<std::string> caption = gives_caption ? std::optional<std::string>(node_caption(*node)) : work.caption;
      paths->emplace(child_id, PathEntry{path, caption});
      stack.push_back({child_id, std::move(path), std::move(caption)});
    }
  }

  auto index = std::make_shared<NodeIndex>();
  index->nodes.reserve(table.nodes.size());
  for (const auto& [id, node] : table.nodes) {
    IndexedNode summary;
    summary.label = node_caption(node);
    summary.browse_name = node.browse_name.name.value_or(std::string());
    summary.children = node.children;
    // The Objects folder is the target of no browse here, so nothing gives its type definition;
    // OPC UA makes it a FolderType on every server.
    const std::optional<NodeId> type_definition =
        node.type_definition || id != objects_folder ? node.type_definition : std::optional<NodeId>(folder_type);
    if (type_definition) {
      if (auto name = session.display_names.find(*type_definition); name != session.display_names.end()) {
        summary.type_name = name->second;
      } else if (const AddressNode* type = table.find(*type_definition)) {
        summary.type_name = node_caption(*type);
      } else if (auto standard = standard_type_name(*type_definition)) {
        summary.type_name = std::string(*standard);
      }
    }
    if (id == objects_folder) summary.path = BrowsePath{};
    else if (auto found = paths->find(id); found != paths->end()) summary.path = found->second.path;
    summary.browsed = node.browsed;
    summary.node_class = node.node_class;
    index->nodes.emplace(id, std::move(summary));
  }
  index->build = caches.index_builds + 1;
  ++caches.index_builds;
  entry->second.nodes = std::move(index);
  entry->second.paths = std::move(paths);
}

}  // namespace opc::ui
