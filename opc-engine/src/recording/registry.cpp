// Starting and stopping a connection's recording on the engine's recordings table.
#include "opc/recording/registry.hpp"

#include "korv/exit_wait.hpp"
#include "opc/recording/recorder.hpp"

namespace opc {

namespace {

// Starts and stops the recording of a connection, with one table entry per connection under
// recordings_mutex. A start copies what it needs from the engine model, refuses unknown, closed or
// already recorded connections, then hands a RecorderStart to a new thread and stores its status,
// sink and thread. A stop takes the sink out of the entry but leaves the status and thread there.
// Refusals go to report and are not returned to the caller.
struct ConnectionFacts {
  std::vector<RecordedValue> snapshot;
  std::vector<std::string> namespaces;
  std::string server_name, endpoint_url, policy, mode;
  std::uint32_t state = 0;
};

void report(EngineShared& shared, ConnId conn, std::string text) {
  report_engine_error(shared, conn, {std::move(text), std::nullopt});
}

}  // namespace

void start_recording(const std::shared_ptr<EngineShared>& engine_shared, cmd::StartRecording& c) {
  EngineShared& shared = *engine_shared;
  auto facts = shared.read([&](const EngineModel& m) -> std::optional<ConnectionFacts> {
    const ConnectionRecord* r = m.find(c.conn);
    if (!r) return std::nullopt;
    ConnectionFacts f;
    // The snapshot: each item of each subscription that holds a value, in the engine's order.
    for (const auto& sub : r->subscriptions)
      for (const auto& item : sub.items) {
        // An item that was never updated has no value yet, so it is left out of the snapshot.
        if (item.updates == 0) continue;
        RecordedValue v;
        v.node = item.node;
        v.name = item.label;
        v.value.value = item.value.value;
        v.value.status = item.value.status;
        v.value.source_timestamp = item.value.source_timestamp;
        v.value.server_timestamp = item.value.server_timestamp;
        f.snapshot.push_back(std::move(v));
      }
    f.namespaces = r->namespaces;
    f.server_name = r->name;
    f.endpoint_url = r->endpoint_url;
    f.policy = security_policy_name(r->policy);
    f.mode = security_mode_name(r->mode);
    f.state = r->state;
    return f;
  });
  if (!facts) return report(shared, c.conn, "unknown connection: " + conn_text(c.conn));
  std::unordered_map<NodeId, std::string> units;
  // If a node is listed twice, its last unit wins.
  for (auto& [node, unit] : c.units) units.insert_or_assign(node, unit);
  if (facts->state == state_failed || facts->state == state_closed)
    return report(shared, c.conn, "the connection is closed: " + conn_text(c.conn));

  // Held to the end of the function, so the check for a running recording and the new entry are
  // one step: two starts for the same connection can't both pass.
  std::lock_guard lock(shared.recordings_mutex);
  auto existing = shared.recordings.find(c.conn);
  // After a stop the sink is null, so a new start is accepted even while the old recorder is still
  // saving.
  if (existing != shared.recordings.end() && existing->second.sink &&
      existing->second.status->state.load() <= recording_saving)
    return report(shared, c.conn, conn_text(c.conn) + " is being recorded already");

  auto status = std::make_shared<RecordingStatus>();
  status->name = c.name;
  status->started = stamp_now().time;
  auto channel = std::make_shared<RecorderChannel>();
  auto sink = std::make_shared<RecordingSink>(channel, status, facts->namespaces);
  // Queued before the thread runs and before the sink enters the table, so the initial values are
  // first in the channel.
  if (!facts->snapshot.empty()) (void)channel->try_send(RecordedInitial{std::move(facts->snapshot)});

  RecorderStart start;
  start.manifest.name = c.name;
  start.manifest.server = c.server;
  start.manifest.server_name = facts->server_name;
  start.manifest.endpoint_url = facts->endpoint_url;
  start.manifest.policy = facts->policy;
  start.manifest.mode = facts->mode;
  start.manifest.started_ms = started_ms_of(status->started);
  // The namespaces are moved here, which is why the sink is built from them earlier.
  start.manifest.namespaces = std::move(facts->namespaces);
  start.channel = channel;
  start.root = c.root;
  start.units = std::move(units);
  start.status = status;
  start.shared = engine_shared;
  auto thread = korv::ExitThread::spawn("opc-recorder", [start = std::move(start)]() mutable {
    recorder_thread_entry(std::move(start));
  });
  // Returning here leaves an earlier entry untouched, as it is replaced further down.
  if (!thread) return report(shared, c.conn, "the recorder thread did not start: " + thread.error().message());
  if (existing != shared.recordings.end()) {
    // The previous recorder may still be saving; it is not waited for here.
    korv::ExitThread& previous = existing->second.thread;
    if (previous.finished()) previous.join();
    else previous.let_go();
  }
  shared.recordings.insert_or_assign(c.conn, RecordingEntry{status, sink, std::move(*thread)});
}

void stop_recording(EngineShared& shared, ConnId conn) {
  std::shared_ptr<RecordingSink> sink;
  {
    std::lock_guard lock(shared.recordings_mutex);
    // The sink is moved to the outer variable, so this reference to it is dropped after the lock
    // is released. A second stop finds a null sink and gets the report below.
    if (auto it = shared.recordings.find(conn); it != shared.recordings.end()) sink = std::move(it->second.sink);
  }
  if (!sink) report(shared, conn, conn_text(conn) + " is not being recorded");
}

}  // namespace opc
