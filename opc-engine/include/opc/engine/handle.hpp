#pragma once
// OpcEngineHandle: the front end's handle on the running OPC UA engine: posting commands with
// fresh ids, and on release the engine's stop with recordings finished first.
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <string>

#include "korv/engine/command_queue.hpp"
#include "korv/exit_wait.hpp"
#include "opc/engine/commands.hpp"
#include "opc/engine/ids.hpp"

namespace opc {

struct EngineShared;
struct PkiStore;
struct EngineTasks;

// Shared by everything that posts to one engine; each new id is the counter plus one.
struct EngineIdCounters {
  std::atomic<std::uint64_t> next_request{0};
  std::atomic<std::uint32_t> next_conn{0};
  std::atomic<std::uint32_t> next_sub{0};
  std::atomic<std::uint32_t> next_item{0};

  RequestId new_request() { return {next_request.fetch_add(1) + 1}; }
  ConnId new_conn() { return {next_conn.fetch_add(1) + 1}; }
  SubId new_sub() { return {next_sub.fetch_add(1) + 1}; }
  ItemHandle new_item() { return {next_item.fetch_add(1) + 1}; }
  // The first of `count` handles in a row, all of them taken at once.
  ItemHandle new_items(std::uint32_t count) { return {next_item.fetch_add(count) + 1}; }
};

// The engine's done signal: one message when run_engine has returned.
class EngineDone {
 public:
  void signal();
  // True when the signal came within the limit.
  bool wait_for(std::chrono::milliseconds limit);

 private:
  std::mutex mutex_;
  std::condition_variable cv_;
  bool done_ = false;
};

struct EngineStart {
  std::shared_ptr<EngineShared> shared;
  std::shared_ptr<PkiStore> pki;
  std::function<void()> repaint;
  std::shared_ptr<const EngineTasks> tasks;
};

class OpcEngineHandle {
 public:
  // Starts the "opc-engine" thread; "The engine did not start: {}" when the system refuses it.
  static std::expected<std::unique_ptr<OpcEngineHandle>, std::string> start(EngineStart start);
  // The same, for a PKI folder made for this run only: once the engine has stopped, the folder
  // (with the own private key in it) is removed; a failed removal leaves it as it is.
  static std::expected<std::unique_ptr<OpcEngineHandle>, std::string> start(EngineStart start, bool temporary_pki);
  ~OpcEngineHandle();
  OpcEngineHandle(const OpcEngineHandle&) = delete;
  OpcEngineHandle& operator=(const OpcEngineHandle&) = delete;

  // Stops the engine as the release does; later posts are dropped, ids are still handed out.
  void stop();

  // Sends the command; once the engine has gone it is dropped (what it owns is released).
  void post(OpcEngineCommand command);

  RequestId read(ConnId conn, std::vector<NodeId> nodes, std::vector<AttributeId> attributes);
  RequestId write(ConnId conn, NodeId node, VariantValue value, std::optional<std::string> index_range,
                  bool read_back);
  RequestId condition_refresh(ConnId conn, SubId sub);
  SubId create_subscription(ConnId conn, double publishing_ms, std::vector<ItemRequest> items);
  SubId create_subscription_with_counts(ConnId conn, double publishing_ms, std::uint32_t keep_alive_count,
                                        std::uint32_t lifetime_count, std::vector<ItemRequest> items);
  void modify_items(ConnId conn, SubId sub, std::vector<ItemChange> items);
  void stop_recording(ConnId conn);

  const std::shared_ptr<EngineShared>& shared() const { return shared_; }
  const std::shared_ptr<EngineIdCounters>& ids() const { return ids_; }

 private:
  OpcEngineHandle() = default;

  std::shared_ptr<korv::CommandQueue<EngineMessage>> queue_;
  std::shared_ptr<EngineShared> shared_;
  std::shared_ptr<EngineIdCounters> ids_;
  std::shared_ptr<EngineDone> done_;
  std::filesystem::path temporary_pki_;  // empty unless the PKI folder is this run's own
  korv::ExitThread thread_;
};

// The engine thread's body: run_engine on a single-threaded io_context, then the done signal.
void engine_thread_body(std::shared_ptr<EngineShared> shared, std::function<void()> repaint,
                        std::shared_ptr<PkiStore> pki, std::shared_ptr<korv::CommandQueue<EngineMessage>> commands,
                        std::shared_ptr<const EngineTasks> tasks, std::shared_ptr<EngineDone> done);

}  // namespace opc
