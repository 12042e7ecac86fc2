#include "model/node_index.hpp"

#include <algorithm>

#include "model/texts.hpp"
#include "model/time_budget.hpp"

namespace opc::ui {
namespace {

const NodeId objects_folder = NodeId::numeric(0, 85);
const NodeId folder_type = NodeId::numeric(0, 61);

bool is_folder_type(const NodeId& type) { return type == folder_type; }

using Clock = std::chrono::steady_clock;

// Depth first from the Objects folder; the first path found to a node is its path. False when
// the time ran out first.
bool walk_paths(IndexBuild& build, const NodeTable& table, TimeBudget& budget) {
  BrowsePathIndex& paths = *build.paths;
  while (!build.walk.empty()) {
    if (budget.spent(64)) return false;
    IndexBuild::Step work = std::move(build.walk.back());
    build.walk.pop_back();
    const AddressNode* node = table.find(work.node);
    if (node == nullptr) continue;
    const bool gives_caption =
        node->node_class == NodeClass::Object && node->type_definition && !is_folder_type(*node->type_definition);
    // The children share their caption; each path is made once, for the index and the walk.
    const OptionalText caption = gives_caption ? OptionalText(node_caption(*node)) : work.caption;
    for (const NodeId& child_id : node->children) {
      const AddressNode* child = table.find(child_id);
      if (child == nullptr || paths.contains(child_id) || work.path.size() >= max_browse_depth) continue;
      BrowsePath names = work.path.names();
      names.push_back(child->browse_name);
      SharedPath path(std::move(names));
      paths.emplace(child_id, PathEntry{path, caption});
      build.walk.push_back({child_id, std::move(path), caption});
    }
  }
  return true;
}

IndexedNode summary_of(const NodeId& id, const AddressNode& node, const NodeTable& table, const LiveSession& session,
                       const BrowsePathIndex& paths) {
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
  else if (auto found = paths.find(id); found != paths.end()) summary.path = found->second.path.names();
  summary.browsed = node.browsed;
  summary.node_class = node.node_class;
  return summary;
}

// The summaries of the table's nodes, bucket by bucket; a table that grew past a rehash since the
// last bucket starts them again. False when the time ran out first.
bool summarise_nodes(IndexBuild& build, const NodeTable& table, const LiveSession& session, TimeBudget& budget) {
  if (build.bucket_count != table.nodes.bucket_count()) {
    build.bucket_count = table.nodes.bucket_count();
    build.bucket = 0;
    build.nodes->nodes.clear();
    build.nodes->nodes.reserve(table.nodes.size());
  }
  for (; build.bucket < build.bucket_count; ++build.bucket) {
    if (budget.spent(16)) return false;
    for (auto it = table.nodes.begin(build.bucket); it != table.nodes.end(build.bucket); ++it)
      build.nodes->nodes.emplace(it->first, summary_of(it->first, it->second, table, session, *build.paths));
  }
  return true;
}

}  // namespace

std::string node_caption(const AddressNode& node) {
  if (node.display_name.text) return *node.display_name.text;
  if (node.browse_name.name) return *node.browse_name.name;
  return node_index_text(node.node_id);
}

void build_node_index(LiveCaches& caches, const LiveSession& session, const ConnectionRecord& record) {
  const NodeTable& table = record.nodes;
  const IndexStamp stamp{table.change_counter, table.nodes.size(), session.generation};
  auto [entry, inserted] = caches.indexes.try_emplace(record.conn.value);
  IndexCache& cache = entry->second;
  const auto now = Clock::now();
  if (!cache.building) {
    if (!inserted && cache.stamp == stamp && cache.nodes) return;
    // While a server search runs the table grows every frame, and a rebuild per frame would make
    // the frames, and so the search they drive, slower with every node found: the index follows
    // at most ten times a second then, and at once when the search ends.
    if (!inserted && cache.nodes && session.search && session.search->state == SearchState::Running &&
        now - cache.built_at < std::chrono::milliseconds(100))
      return;
    if (!inserted && cache.nodes && table.nodes.size() >= LiveCaches::index_timed_from && caches.row_deadline &&
        now - cache.built_at < LiveCaches::large_index_every) {
      const auto due = cache.built_at + LiveCaches::large_index_every;
      caches.index_due = caches.index_due ? std::min(*caches.index_due, due) : due;
      return;
    }
    cache.building.emplace();
    cache.building->stamp = stamp;
    cache.building->walk.push_back({objects_folder, {}, std::nullopt});
  }
  // A timed build (a frame's) makes the index over as many frames as its size takes, the last
  // one shown until then; an untimed one makes it whole.
  TimeBudget budget =
      TimeBudget::of(caches.row_deadline && table.nodes.size() >= LiveCaches::index_timed_from, caches.index_build_time);
  // Nor past the frame's time for its work.
  if (budget.until && *caches.row_deadline < *budget.until) budget.until = caches.row_deadline;
  IndexBuild& build = *cache.building;
  if (!walk_paths(build, table, budget) || !summarise_nodes(build, table, session, budget)) {
    caches.rows_pending = true;
    return;
  }
  build.nodes->build = caches.index_builds + 1;
  ++caches.index_builds;
  if (cache.nodes && cache.nodes->nodes.size() >= LiveCaches::index_timed_from) {
    caches.let_go.push_back(std::move(cache.nodes));
    caches.let_go.push_back(std::move(cache.paths));
  }
  cache.stamp = build.stamp;
  cache.built_at = now;
  cache.nodes = std::move(build.nodes);
  cache.paths = std::move(build.paths);
  cache.building.reset();
}

std::shared_ptr<const NodeIndex> empty_node_index() { return std::make_shared<const NodeIndex>(); }

}  // namespace opc::ui
