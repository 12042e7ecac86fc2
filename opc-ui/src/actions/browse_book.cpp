/*
 * Turns the engine's answers and its node cache into the session's browse state, and posts the
 * requests that follow from them. A request's id is filed in the drive as it is posted, and later
 * frames look that id up among the engine's results. request_browse fills the map that
 * browse_outcomes_step drains, and new_node_names_step files the Reads that name_reads_step
 * collects. start_node_search only seeds a walk; search_step moves it on and publish_search copies
 * its figures to the session.
 */
#include "actions/browse_book.hpp"

#include "actions/engine_results.hpp"
#include "actions/walk.hpp"
#include "model/time_budget.hpp"

namespace opc::ui {

void request_browse(SessionDrive& drive, EnginePort& engine, ConnId conn, const NodeId& node) {
  // The insert is test and mark in one. A node that was browsed successfully stays in the set, so
  // only a failure, which takes it out, lets it be asked for again.
  if (!drive.requested_browses.insert(node).second) return;
  const RequestId request = engine.new_request();
  drive.pending_browses.emplace(request.value, node);
  engine.post(cmd::Browse{conn, request, node});
}

bool start_node_search(SessionDrive& drive, const ConnectionRecord& record) {
  if (record.state != state_connected) return false;
  if (drive.search && drive.search->state == SearchState::Running) return false;
  NodeSearch search;
  search.walk.queue.emplace_back(objects_folder(), 0);
  // The start node counts as seen at once, so a search shows 1 visited before its first answer.
  search.walk.seen.insert(objects_folder());
  drive.search = std::move(search);
  return true;
}

void browse_outcomes_step(SessionDrive& drive, const EngineModel& engine) {
  // Oldest first: the engine answers in about the order it was asked, so past a run of
  // unanswered ones the rest wait for a later frame (thousands may be pending at once).
  constexpr std::size_t unanswered_run = 256;
  // Counts unanswered entries in a row: after 255 of them an answered one sets it back to 0, while
  // a 256th ends the loop for this frame.
  std::size_t unanswered = 0;
  for (auto it = drive.pending_browses.begin(); it != drive.pending_browses.end() && unanswered < unanswered_run;) {
    const ResultEntry* result = result_of(engine, RequestId{it->first});
    if (result == nullptr) {
      ++unanswered;
      ++it;
      continue;
    }
    unanswered = 0;
    if (is_failure(*result)) {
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
    // A failed Read is dropped here and not repeated, since its nodes stay in names_requested.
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
  // One rise for the whole call, however many names were stored.
  if (stored) ++session.generation;
  return stored;
}

void new_node_names_step(SessionDrive& drive, EnginePort& engine, const ConnectionRecord& record) {
  const auto& nodes = record.nodes.nodes;
  if (!drive.name_scan) {
    const std::uint64_t stamp = record.nodes.change_counter;
    drive.names_due.reset();
    if (drive.cache_stamp && *drive.cache_stamp == stamp) return;
    const auto now = std::chrono::steady_clock::now();
    // Only a large cache that has been passed before is held back; names_due then tells when the
    // next pass may start.
    if (drive.cache_stamp && nodes.size() >= SessionDrive::names_timed_from &&
        now - drive.name_pass_started < SessionDrive::large_names_every) {
      drive.names_due = drive.name_pass_started + SessionDrive::large_names_every;
      return;
    }
    drive.name_pass_started = now;
    // The stamp is the one read before the scan. One read at its end would already cover nodes
    // added behind the scan, and they would stay unnamed until some later change.
    drive.cache_stamp = stamp;
    ++drive.name_passes;
    drive.name_scan.emplace();
  }
  // A large cache is passed over several frames; nodes it gains in buckets already passed wait
  // for the next pass, which its changed stamp starts.
  SessionDrive::NameScan& scan = *drive.name_scan;
  // A rehash spreads the nodes over other buckets, so the old position means nothing and the scan
  // starts over. Nodes already gathered stay in fresh, and names_requested keeps them from being
  // added twice.
  if (scan.bucket_count != nodes.bucket_count()) {
    scan.bucket = 0;
    scan.bucket_count = nodes.bucket_count();
  }
  TimeBudget budget = TimeBudget::of(nodes.size() >= SessionDrive::names_timed_from, drive.name_scan_time);
  for (; scan.bucket < scan.bucket_count; ++scan.bucket) {
    // Leaving here keeps name_scan, so the next call goes on at this bucket. The check comes
    // between buckets, so one is never left half read.
    if (budget.spent(16)) return;
    for (auto it = nodes.begin(scan.bucket); it != nodes.end(scan.bucket); ++it) {
      if (drive.names_requested.insert(it->first).second) scan.fresh.push_back(it->first);
    }
  }
  // One Read for the pass, so that its answer changes the names once.
  std::vector<NodeId> fresh = std::move(scan.fresh);
  drive.name_scan.reset();
  if (fresh.empty()) return;
  const RequestId request = engine.new_request();
  drive.pending_names.push_back(request);
  // Attribute 4 is the DisplayName in OPC UA.
  engine.post(cmd::Read{record.conn, request, std::move(fresh), {4}});
}

bool search_step(SessionDrive& drive, EnginePort& engine, const ConnectionRecord& record, const EngineModel& results) {
  if (!drive.search || drive.search->state != SearchState::Running) return false;
  NodeSearch& search = *drive.search;
  AddressWalk& walk = search.walk;
  if (record.state != state_connected) {
    search.state = SearchState::Disconnected;
    // Dropping the in-flight entries means late answers are no longer looked up. The seen set and
    // the depth stay, so the views can still show how far the search came.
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
    // Taken out before the erase, which destroys the entry, because the nodes are still needed for
    // the expansion below. A failed answer also counts as an answer here and frees its slot.
    const auto browsed = std::move(it->second);
    it = search.in_flight.erase(it);
    for (const auto& [node, depth] : browsed) walk_expand(walk, node, depth, record.nodes);
  }
  // The queue's nodes in order: a cached one is expanded at once, the others are gathered into
  // requests. A node the table does not hold yet is browsed on its own, its record read first.
  std::vector<std::pair<NodeId, std::uint64_t>> batch;
  // Does nothing on an empty batch, so it can be called without a check. Each call that posts
  // takes one in-flight slot.
  const auto send = [&] {
    if (batch.empty()) return;
    const RequestId request = engine.new_request();
    if (batch.size() == 1 && record.nodes.find(batch.front().first) == nullptr) {
      engine.post(cmd::Browse{record.conn, request, batch.front().first});
    } else {
      std::vector<NodeId> nodes;
      nodes.reserve(batch.size());
      for (const auto& entry : batch) nodes.push_back(entry.first);
      engine.post(cmd::BrowseNodes{record.conn, request, std::move(nodes)});
    }
    search.in_flight.emplace(request.value, std::move(batch));
    batch.clear();
  };
  while (search.in_flight.size() < NodeSearch::requests_in_flight && !walk.queue.empty()) {
    auto [node, depth] = std::move(walk.queue.front());
    walk.queue.pop_front();
    const AddressNode* known = record.nodes.find(node);
    if (known != nullptr && known->browsed) {
      walk_expand(walk, node, depth, record.nodes);
      continue;
    }
    const bool alone = known == nullptr;
    // What was gathered so far goes out first, so that the unknown node gets a request to itself.
    if (alone) send();
    // That send may have taken the last slot: with a limit of four and three in flight, it makes
    // four, and the node returns to the front to keep its turn.
    if (search.in_flight.size() >= NodeSearch::requests_in_flight) {
      walk.queue.emplace_front(std::move(node), depth);
      break;
    }
    batch.emplace_back(std::move(node), depth);
    if (alone || batch.size() >= NodeSearch::nodes_per_request) send();
  }
  // A batch is left over only when the queue ran dry; the other ways out of the loop follow a send
  // that emptied it. So a slot is still free here.
  send();
  // An empty queue alone is not the end, as answers in flight may still add nodes.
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
