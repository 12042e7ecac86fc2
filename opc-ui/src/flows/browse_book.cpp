/*
 * Keeps the books on browse and name requests sent to the engine and drives the search through the
 * address space. Requests are posted with a fresh id that is stored in the drive, and later steps
 * look the ids up in the engine's results, so no step waits. The steps are meant to be called
 * repeatedly: each takes what has arrived and leaves the rest pending. The node cache in the
 * connection record supplies the children and new nodes, and publish_search copies the search's
 * progress to the session.
 */
#include "flows/browse_book.hpp"

#include "flows/engine_results.hpp"
#include "flows/walk.hpp"

namespace opc::ui {

void request_browse(SessionDrive& drive, EnginePort& engine, ConnId conn, const NodeId& node) {
  // The set doubles as the guard against repeats: a node is posted once, until a failed browse
  // takes it out again.
  if (!drive.requested_browses.insert(node).second) return;
  const RequestId request = engine.new_request();
  drive.pending_browses.emplace(request.value, node);
  engine.post(cmd::Browse{conn, request, node});
}

bool start_node_search(SessionDrive& drive, const ConnectionRecord& record) {
  if (record.state != state_connected) return false;
  if (drive.search && drive.search->state == SearchState::Running) return false;
  NodeSearch search;
  // The root is put in both the queue and the seen set, so the visited count starts at 1.
  search.walk.queue.emplace_back(objects_folder(), 0);
  search.walk.seen.insert(objects_folder());
  drive.search = std::move(search);
  return true;
}

void browse_outcomes_step(SessionDrive& drive, const EngineModel& engine) {
  for (auto it = drive.pending_browses.begin(); it != drive.pending_browses.end();) {
    const ResultEntry* result = result_of(engine, RequestId{it->first});
    if (result == nullptr) {
      ++it;
      continue;
    }
    if (is_failure(*result)) {
      // Removing the node lets a later request_browse post it again; the failure itself is
      // remembered apart.
      drive.requested_browses.erase(it->second);
      drive.failed_browses.insert(it->second);
    }
    it = drive.pending_browses.erase(it);
  }
}

bool name_reads_step(LiveSession& session, SessionDrive& drive, const EngineModel& engine) {
  bool stored = false;
  std::vector<RequestId> still;
  for (const RequestId request : drive.pending_names) {
    const ResultEntry* result = result_of(engine, request);
    if (result == nullptr) {
      still.push_back(request);
      continue;
    }
    const auto* read = payload_of<ReadValues>(*result);
    // An answer without read values ends the request too, since only those without any result are
    // carried over.
    if (read == nullptr) continue;
    for (const AttributeValue& v : read->values) {
      if (!v.value.value) continue;
      if (auto text = scalar_text(*v.value.value)) {
        session.display_names.insert_or_assign(v.node, std::move(*text));
        stored = true;
      }
    }
  }
  drive.pending_names = std::move(still);
  // The generation rises once per pass, however many names were stored.
  if (stored) ++session.generation;
  return stored;
}

void new_node_names_step(SessionDrive& drive, EnginePort& engine, const ConnectionRecord& record) {
  const std::uint64_t stamp = record.nodes.change_counter;
  // An unchanged counter means no new nodes, which spares the scan of the whole cache.
  if (drive.cache_stamp && *drive.cache_stamp == stamp) return;
  drive.cache_stamp = stamp;
  ++drive.name_passes;
  std::vector<NodeId> fresh;
  for (const auto& [node, entry] : record.nodes.nodes) {
    if (!drive.names_requested.contains(node)) fresh.push_back(node);
  }
  if (fresh.empty()) return;
  // The nodes are marked before the list is moved into the command, which leaves it unusable here.
  for (const NodeId& node : fresh) drive.names_requested.insert(node);
  const RequestId request = engine.new_request();
  drive.pending_names.push_back(request);
  engine.post(cmd::Read{record.conn, request, std::move(fresh), {4}});
}

// Returns true when the state, the visited count or the depth changed. Arrived answers are handled
// first, because they free places for new requests and add nodes to the queue.
bool search_step(SessionDrive& drive, EnginePort& engine, const ConnectionRecord& record, const EngineModel& results) {
  if (!drive.search || drive.search->state != SearchState::Running) return false;
  NodeSearch& search = *drive.search;
  AddressWalk& walk = search.walk;
  if (record.state != state_connected) {
    // Pending work is dropped, but the seen set stays, so the counts reached so far can still be
    // shown.
    search.state = SearchState::Disconnected;
    walk.queue.clear();
    search.in_flight.clear();
    return true;
  }
  const std::size_t visited_before = walk.seen.size();
  const std::uint64_t deepest_before = walk.deepest;
  for (auto it = search.in_flight.begin(); it != search.in_flight.end();) {
    if (result_of(results, RequestId{it->first}) == nullptr) {
      ++it;
      continue;
    }
    // The node and depth are copied out because erasing the entry would destroy them.
    const auto [node, depth] = it->second;
    it = search.in_flight.erase(it);
    walk_expand(walk, node, depth, record.nodes);
  }
  // A new request is admitted while three or fewer are out, so at most four run at once.
  while (search.in_flight.size() <= 3 && !walk.queue.empty()) {
    auto [node, depth] = std::move(walk.queue.front());
    walk.queue.pop_front();
    // A node the cache has already browsed is expanded on the spot and takes none of the four
    // places.
    if (const AddressNode* known = record.nodes.find(node); known != nullptr && known->browsed) {
      walk_expand(walk, node, depth, record.nodes);
      continue;
    }
    const RequestId request = engine.new_request();
    engine.post(cmd::Browse{record.conn, request, node});
    search.in_flight.emplace(request.value, std::pair{std::move(node), depth});
  }
  // Both must be empty: a request still out may bring children that refill the queue.
  if (walk.queue.empty() && search.in_flight.empty()) {
    search.state = walk.truncated ? SearchState::Truncated : SearchState::Complete;
    return true;
  }
  return walk.seen.size() != visited_before || walk.deepest != deepest_before;
}

void publish_search(LiveSession& session, const SessionDrive& drive) {
  if (!drive.search) {
    session.search.reset();
    return;
  }
  AddressSearch shown;
  shown.visited = drive.search->walk.seen.size();
  shown.deepest = drive.search->walk.deepest;
  shown.state = drive.search->state;
  session.search = shown;
}

}  // namespace opc::ui
