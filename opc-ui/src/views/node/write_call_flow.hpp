#pragma once
// The write and call flow, once per frame: open and resolve write and method targets, post the
// confirmed write and judge its answer, post queued calls and take their results.
#include <cstdint>

#include "model/flow_engine.hpp"
#include "views/node/write_call_state.hpp"

namespace opc::ui {

// `now_ms` is the wall clock in Unix milliseconds for the history entries.
void write_call_flow(WriteCallState& state, FlowEngine& engine, std::chrono::steady_clock::time_point now,
                     std::uint64_t now_ms);

// The steps one by one, in the flow's order.
void open_write_targets(WriteCallState& state, FlowEngine& engine);
void open_method_targets(WriteCallState& state, FlowEngine& engine);
void advance_write_targets(WriteCallState& state, FlowEngine& engine);
void advance_method_targets(WriteCallState& state, FlowEngine& engine);
void post_write(WriteCallState& state, FlowEngine& engine, std::chrono::steady_clock::time_point now);
void take_write_answer(WriteCallState& state, FlowEngine& engine, std::chrono::steady_clock::time_point now,
                       std::uint64_t now_ms);
void post_calls(WriteCallState& state, FlowEngine& engine, std::chrono::steady_clock::time_point now);
void take_call_answers(WriteCallState& state, FlowEngine& engine, std::chrono::steady_clock::time_point now);
// A connection whose live session has a new number forgets its targets, so views ask again.
void forget_stale_targets(WriteCallState& state, const FlowEngine& engine);

// The attributes a Read answers for a write: DataType, ValueRank, AccessLevel, UserAccessLevel.
WriteAttributes write_attributes_of(const ReadValues& answer);
// An EURange Value: a binary ExtensionObject of at least 16 bytes, two finite doubles.
std::optional<std::pair<double, double>> eu_range_from_value(const VariantValue& value);
// The input's text before the user types: "false", "0", or "".
std::string default_input_text(const ArgumentEntry& entry);

}  // namespace opc::ui
