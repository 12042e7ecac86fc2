#pragma once
// The address space of the node-opcua test server, as an in-memory node manager of this stack:
// namespace "urn:korvel:test:plant" with its pump, folder, bench variables, array, method,
// read-only value and the historized level with a small historian.
#include <chrono>
#include <memory>

#include "ua/server/memory_node_manager.hpp"

namespace ua_test {

struct PlantOptions {
  int children = 2500;
  int vars = 100;
  int history = 0;  // prefilled values of Hist.Level, one a second, ending now
  bool odd_text = false;  // OddText: a String variable whose value and names are not UTF-8
};

class PlantManager : public ua::server::MemoryNodeManager {
 public:
  PlantManager(const ua::server::ServerContext& context, const PlantOptions& options);

  // Advances the pump's speed (every 100 ms) and appends a history value (every second).
  void tick_speed();
  void tick_history();
  // Moves every bench variable VarI on by 0.01 (from I * 0.5) and hands the values to the
  // server's notifier, as the simulator's generator does.
  void tick_vars();
  ua::DateTime history_first() const { return history_first_; }
  ua::DateTime history_last() const { return history_last_; }

  asio::awaitable<void> history_read_raw_modified(const ua::server::RequestContext& ctx,
                                                  const ua::ReadRawModifiedDetails& details,
                                                  const ua::server::HistoryRequest& request,
                                                  std::span<ua::server::HistoryItem> items) override;
  asio::awaitable<void> history_read_processed(const ua::server::RequestContext& ctx,
                                               const ua::ReadProcessedDetails& details,
                                               const ua::server::HistoryRequest& request,
                                               std::span<ua::server::HistoryItem> items) override;

  std::uint16_t ns() const { return ns_; }

 private:
  std::uint16_t ns_ = 2;
  double speed_ = 0;
  int vars_ = 0;
  long var_ticks_ = 0;
  std::vector<ua::DataValue> history_;  // oldest first
  ua::DateTime history_first_ = 0, history_last_ = 0;
};

}  // namespace ua_test
