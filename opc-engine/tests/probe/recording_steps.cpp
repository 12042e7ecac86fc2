// The probe's recording steps and their JSON.
#include "recording_steps.hpp"

#include <charconv>
#include <thread>

#include "opc/engine/commands.hpp"
#include "opc/recording/library.hpp"
#include "opc/recording/recorder.hpp"

using nlohmann::json;
using namespace opc;

namespace opc_probe {

namespace {

template <class T>
json optional_json(const std::optional<T>& v) {
  return v ? json(*v) : json(nullptr);
}

std::optional<ConnId> conn_of(std::string_view text) {
  std::uint32_t n = 0;
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), n);
  if (ec != std::errc() || end != text.data() + text.size() || n == 0) return std::nullopt;
  return ConnId{n};
}

bool wait_for(const std::function<bool()>& done, std::chrono::milliseconds limit) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  while (!done()) {
    if (std::chrono::steady_clock::now() >= deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return true;
}

std::shared_ptr<RecordingStatus> status_of(EngineShared& shared, ConnId conn) {
  std::lock_guard lock(shared.recordings_mutex);
  auto it = shared.recordings.find(conn);
  return it == shared.recordings.end() ? nullptr : it->second.status;
}

std::size_t event_count(const EngineShared& shared) {
  return shared.read([](const EngineModel& m) { return m.events.size(); });
}

json status_json(const RecordingStatusSnapshot& s) {
  return {{"name", s.name},
          {"folder", s.folder ? json(s.folder->string()) : json(nullptr)},
          {"started_ms", s.started_ms},
          {"values", s.values},
          {"chunks", s.chunks},
          {"messages", s.messages},
          {"bytes", s.bytes},
          {"dropped_values", s.dropped_values},
          {"dropped_chunks", s.dropped_chunks},
          {"state", s.state},
          {"error", optional_json(s.error)}};
}

json info_json(const RecordingInfo& info) {
  const Manifest& m = info.manifest;
  return {{"folder", info.folder.string()}, {"size", info.size},       {"name", m.name},
          {"started_ms", m.started_ms},     {"state", recording_state_name(m.state)},
          {"chunks", m.chunks},             {"values", m.values}};
}

json opened_json(const OpenedRecording& r) {
  json series = json::array();
  for (const auto& s : r.series)
    series.push_back({{"node", s.node},
                      {"name", s.name},
                      {"unit", s.unit},
                      {"data_type", optional_json(s.data_type)},
                      {"points", s.points.size()},
                      {"rows", s.rows},
                      {"last_value", s.last_value},
                      {"last_status", s.last_status},
                      {"numeric", s.numeric}});
  json redacted = json::array();
  json sizes = json::array();
  for (std::size_t i = 0; i < r.chunks.size(); ++i) {
    if (r.chunks[i].redacted) redacted.push_back(i);
    sizes.push_back(r.chunks[i].bytes.size());
  }
  return {{"info", info_json(r.info)}, {"series", series},           {"chunks", r.chunks.size()},
          {"chunk_sizes", sizes},      {"redacted", redacted},      {"problems", r.problems.texts}, {"problem_count", r.problems.count},
          {"rows", r.rows}};
}

// The comma-separated parts of a step's value, each with its key and what follows the first '='.
struct StepPart {
  std::string_view part, key, value;
};
std::vector<StepPart> step_parts(std::string_view value) {
  std::vector<StepPart> out;
  while (!value.empty()) {
    const auto comma = value.find(',');
    const std::string_view part = value.substr(0, comma);
    value = comma == std::string_view::npos ? std::string_view() : value.substr(comma + 1);
    const auto eq = part.find('=');
    out.push_back({part, part.substr(0, eq), eq == std::string_view::npos ? "" : part.substr(eq + 1)});
  }
  return out;
}

std::expected<void, std::string> record(std::string_view value, OpcEngineHandle& handle, EngineShared& shared) {
  cmd::StartRecording c{ConnId{0}, {}, {}, {}, {}};
  bool first = true;
  for (const auto& [part, key, v] : step_parts(value)) {
    if (first) {
      auto conn = conn_of(part);
      if (!conn) return std::unexpected(std::string("record takes a connection number first"));
      c.conn = *conn;
      first = false;
    } else if (key == "root") c.root = std::string(v);
    else if (key == "name") c.name = std::string(v);
    else if (key == "server") c.server = std::string(v);
    else if (key == "unit") {
      const auto colon = v.rfind(':');
      auto node = colon == std::string_view::npos ? std::nullopt : std::optional(node_id_from_text(v.substr(0, colon)));
      if (!node || !*node) return std::unexpected("unit takes NODE:TEXT, not " + std::string(v));
      c.units.emplace_back(**node, std::string(v.substr(colon + 1)));
    } else return std::unexpected("record does not take " + std::string(part));
  }
  if (first || c.root.empty()) return std::unexpected(std::string("record takes N,root=DIR,name=NAME"));
  if (c.server.empty()) c.server = "probe " + conn_text(c.conn);
  const auto before = status_of(shared, c.conn);
  const std::size_t events = event_count(shared);
  const ConnId conn = c.conn;
  handle.post(std::move(c));
  // Until the new recorder has its files (or refused them), or the engine reported an error.
  wait_for(
      [&] {
        auto now = status_of(shared, conn);
        return event_count(shared) > events || (now && now != before && now->state.load() != recording_starting);
      },
      std::chrono::seconds(10));
  return {};
}

// subscribe-live=N,ms=MS,node=NODE[,node=NODE...]: a data subscription of those items, sampled at
// the publishing interval; waits until every item holds a value (at most 10 s).
std::expected<void, std::string> subscribe(std::string_view value, OpcEngineHandle& handle, EngineShared& shared) {
  std::optional<ConnId> conn;
  double ms = 1000;
  std::vector<ItemRequest> items;
  bool first = true;
  for (const auto& [part, key, v] : step_parts(value)) {
    if (first) {
      conn = conn_of(part);
      first = false;
    } else if (key == "ms") {
      auto [end, ec] = std::from_chars(v.data(), v.data() + v.size(), ms);
      if (ec != std::errc() || end != v.data() + v.size()) return std::unexpected("ms takes a number, not " + std::string(v));
    } else if (key == "node") {
      auto node = node_id_from_text(v);
      if (!node) return std::unexpected("node takes a NodeId, not " + std::string(v));
      ItemRequest item;
      item.handle = handle.ids()->new_item();
      item.node = *node;
      item.sampling_ms = ms;
      items.push_back(std::move(item));
    } else return std::unexpected("subscribe-live does not take " + std::string(part));
  }
  if (!conn || items.empty()) return std::unexpected(std::string("subscribe-live takes N,ms=MS,node=NODE..."));
  const std::size_t count = items.size();
  const SubId sub = handle.create_subscription(*conn, ms, std::move(items));
  wait_for(
      [&] {
        return shared.read([&](const EngineModel& m) {
          const ConnectionRecord* r = m.find(*conn);
          const SubscriptionRecord* s = r ? r->find_subscription(sub) : nullptr;
          if (!s || s->items.size() < count) return false;
          for (const auto& item : s->items)
            if (item.updates == 0) return false;
          return true;
        });
      },
      std::chrono::seconds(10));
  return {};
}

}  // namespace

std::optional<std::expected<void, std::string>> recording_step(std::string_view name, std::string_view value,
                                                                OpcEngineHandle& handle, EngineShared& shared,
                                                                json& library) {
  if (name == "record") return record(value, handle, shared);
  if (name == "subscribe-live") return subscribe(value, handle, shared);
  if (name == "stop-record") {
    auto conn = conn_of(value);
    if (!conn) return std::unexpected(std::string("stop-record takes a connection number"));
    const auto status = status_of(shared, *conn);
    handle.post(cmd::StopRecording{*conn});
    if (status) wait_for([&] { return status->state.load() >= recording_complete; }, std::chrono::seconds(10));
    return std::expected<void, std::string>{};
  }
  if (name == "list-recordings") {
    json listed = json::array();
    for (const auto& info : list_opc_recordings(std::string(value))) listed.push_back(info_json(info));
    library.push_back({{"list", std::string(value)}, {"recordings", listed}});
    return std::expected<void, std::string>{};
  }
  if (name == "open-recording") {
    auto opened = open_opc_recording(std::string(value));
    library.push_back(opened ? json{{"open", std::string(value)}, {"recording", opened_json(*opened)}}
                             : json{{"open", std::string(value)}, {"error", recording_error_text(opened.error())}});
    return std::expected<void, std::string>{};
  }
  return std::nullopt;
}

json recordings_json(EngineShared& shared) {
  json out = json::object();
  std::lock_guard lock(shared.recordings_mutex);
  for (const auto& [conn, entry] : shared.recordings)
    if (entry.status) out[conn_text(conn)] = status_json(recording_status_snapshot(*entry.status));
  return out;
}

}  // namespace opc_probe
