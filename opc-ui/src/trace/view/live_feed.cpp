/*
 * Brings a connection's trace store up to date with the engine's model and then draws the trace
 * view from it. The store remembers in views.consumed how many chunks it has taken, so each feed
 * passes only newer ones to build_trace_records. The store outlives the session: with no session
 * or engine, the tab shows what was gathered before.
 */
#include "trace/view/live_feed.hpp"

#include "opc/engine/shared.hpp"
#include "model/model.hpp"
#include "trace/view/view.hpp"
#include "vantry/kit_fonts.hpp"
#include "vantry/popups.hpp"
#include "views/common/empty_state.hpp"

namespace opc::ui {
namespace {

// next_number is left running, so a number held from before the reset, such as the selection,
// cannot come to mean a new record.
void reset_store(TraceStore& store) {
  store.views.consumed = 0;
  store.pending.clear();
  store.records.clear();
  store.bytes = 0;
  store.open_requests.clear();
  store.digests.clear();
  store.views.dissection = RecordDissection{};
  ++store.generation;
}

}  // namespace

void feed_trace_store(TraceStore& store, const ConnectionRecord& record) {
  store.security_mode = static_cast<std::uint8_t>(record.mode);
  store.security_policy = static_cast<std::uint8_t>(record.policy);
  std::vector<SubscriptionTraceInfo> infos;
  infos.reserve(record.subscriptions.size());
  for (const SubscriptionRecord& s : record.subscriptions) infos.push_back({s.server_id, s.revised_keep_alive, s.sub.value});
  // The list is rebuilt on each feed, but generation moves only when it differs.
  if (infos != store.views.subscriptions) {
    store.views.subscriptions = std::move(infos);
    ++store.generation;
  }
  const std::uint64_t total = record.chunks_seen;
  if (total < store.views.consumed) reset_store(store);
  const std::uint64_t held = record.trace.size();
  // The number of the oldest chunk still held. With 1000 seen and 300 held it is 700; a store that
  // had consumed 650 has missed 50, goes on from 700 and reads that chunk at index 0.
  const std::uint64_t first = total >= held ? total - held : 0;
  if (store.views.consumed < first) {
    store.views.consumed = first;
    store.pending.clear();
  }
  for (std::uint64_t n = store.views.consumed; n < total; ++n) {
    build_trace_records(store, record.trace[static_cast<std::size_t>(n - first)]);
  }
  store.views.consumed = total;
}

bool erase_trace_store(std::map<std::string, TraceStore>& stores, std::string_view connection) {
  const auto it = stores.find(std::string(connection));
  if (it == stores.end()) return false;
  stores.erase(it);
  return true;
}

void subscription_trace_tab(TraceTabCtx& ctx, const std::string& connection, std::optional<std::uint32_t> filter) {
  if (ctx.fixture) {
    empty_state(vantry::icon_glyph("arrow-left-right").view(), "No wire traffic",
                            "This is the fixture: no session sends or receives messages. Run without "
                            "OPC_UI_FIXTURE to see the bench simulator's trace.");
    return;
  }
  auto [it, fresh] = ctx.stores.try_emplace(connection, new_trace_store());
  TraceStore& store = it->second;
  const LiveSession* session = nullptr;
  if (ctx.sessions != nullptr) {
    for (const LiveSession& s : *ctx.sessions) {
      // The search runs on after a match, so the last session with this profile id is used.
      if (s.profile_id == connection) session = &s;
    }
  }
  if (session != nullptr && ctx.engine) {
    const ConnId conn = session->conn;
    // The record belongs to the model, so it is used only inside the callback; the drawing
    // afterwards needs just the store.
    ctx.engine->read([&](const EngineModel& model) {
      if (const ConnectionRecord* record = model.find(conn)) feed_trace_store(store, *record);
    });
  }
  trace_view(ctx.actions, connection, store, filter);
}

}  // namespace opc::ui
