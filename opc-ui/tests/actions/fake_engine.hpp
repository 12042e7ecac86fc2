/*
 * Stands in for the engine behind a flow: it records what the flow posts and never answers by
 * itself. A test fills sessions and model, lets the flow run, then calls answer or fail with the
 * request's id, so that the flow's next read finds the outcome in the result table. Setting
 * is_running to false makes session and read act as if nothing were there, while the stored data
 * stays.
 */
#pragma once
// An engine for the flows' tests: sessions by connection id, a result table and engine model
// the test fills, and the list of posted commands.
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "opc/engine/outcomes.hpp"
#include "model/flow_engine.hpp"

namespace opc::ui::testing {

class FakeEngine final : public FlowEngine {
 public:
  bool is_running = true;
  std::map<std::string, ConnId> sessions;
  EngineModel model;
  std::vector<OpcEngineCommand> posted;
  std::map<std::uint32_t, RecordingStatusCopy> recordings;
  std::uint64_t next_request = 0;
  std::uint32_t next_sub = 0, next_item = 0;

  bool running() const override { return is_running; }
  std::optional<ConnId> session(std::string_view connection) const override {
    if (!is_running) return std::nullopt;
    auto it = sessions.find(std::string(connection));
    if (it == sessions.end()) return std::nullopt;
    return it->second;
  }
  // Counts up before returning, so the first id is 1 and 0 is never handed out. Requests,
  // subscriptions and items each have their own counter.
  RequestId new_request() override { return {++next_request}; }
  SubId new_subscription() override { return {++next_sub}; }
  ItemHandle new_item() override { return {++next_item}; }
  void post(OpcEngineCommand command) override { posted.push_back(std::move(command)); }
  // When stopped, the reader is not called at all, so whatever it would have filled in keeps its
  // earlier value.
  void read(const std::function<void(const EngineModel&)>& reader) const override {
    if (is_running) reader(model);
  }
  std::optional<RecordingStatusCopy> recording_status(ConnId conn) const override {
    auto it = recordings.find(conn.value);
    if (it == recordings.end()) return std::nullopt;
    return it->second;
  }

  // Answers a request with a payload, or with an engine error.
  template <class P>
  void answer(RequestId request, P payload, ConnId conn = {1}) {
    // A second answer to the same request replaces the first. The table has no limit here, and
    // result_order is not touched.
    model.results[request] = ResultEntry{std::shared_ptr<const RequestPayload>(std::make_shared<P>(std::move(payload))),
                                         conn, stamp_now()};
  }
  void fail(RequestId request, std::string message, std::optional<std::uint32_t> status = std::nullopt) {
    model.results[request] = ResultEntry{OutcomeFailed{EngineError{std::move(message), status}}, ConnId{1}, stamp_now()};
  }
  // Finds the record by id or adds one that is already connected, so asking twice for the same id
  // gives the same record.
  ConnectionRecord& connection(std::uint32_t conn) {
    for (auto& c : model.connections) {
      if (c.conn.value == conn) return c;
    }
    ConnectionRecord record;
    record.conn = {conn};
    record.state = state_connected;
    model.connections.push_back(std::move(record));
    return model.connections.back();
  }

  template <class C>
  std::vector<C> posted_of() const {
    // Copies the matching commands in posting order and leaves posted as it is, so a later call
    // returns the earlier ones again.
    std::vector<C> out;
    for (const auto& c : posted) {
      if (const auto* x = std::get_if<C>(&c)) out.push_back(*x);
    }
    return out;
  }
};

inline VariantValue scalar(WireValue v) { return VariantValue::scalar(std::move(v)); }
template <std::size_t I, class T>
VariantValue scalar_of(T value) {
  return VariantValue::scalar(WireValue::make<I>(value));
}
inline DataValue data_value(VariantValue v, std::optional<std::uint32_t> status = std::nullopt) {
  DataValue d;
  d.value = std::move(v);
  d.status = status;
  return d;
}

}  // namespace opc::ui::testing
