#pragma once
// The live wire trace: one store per connection, fed each frame with the chunks the engine has
// tapped since the last frame, and drawn for a connection's Trace page or a subscription's tab.
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "actions/ui_action.hpp"
#include "trace/trace_records.hpp"

namespace opc {
struct EngineShared;
}

namespace opc::ui {

struct LiveSession;

// Takes what the engine added to the connection's trace since the store last looked: copies the
// channel's security and subscriptions, starts again when the engine's count fell, steps over
// a gap without joining across it. Work is proportional to the new chunks.
void feed_trace_store(TraceStore& store, const ConnectionRecord& record);

// Drops the store of a deleted connection: its messages go with it, and a connection saved
// later under the same id starts an empty trace. True when there was a store.
bool erase_trace_store(std::map<std::string, TraceStore>& stores, std::string_view connection);

struct TraceTabCtx {
  std::vector<OpcUiAction>& actions;
  std::map<std::string, TraceStore>& stores;  // by connection id, for the life of the process
  bool fixture = false;
  const std::vector<LiveSession>* sessions = nullptr;
  std::shared_ptr<EngineShared> engine;  // none until an engine runs
};

// Feeds the connection's store (creating it) and draws the trace view over it.
void subscription_trace_tab(TraceTabCtx& ctx, const std::string& connection, std::optional<std::uint32_t> filter);

}  // namespace opc::ui
