#pragma once
// The plant's values as a pure function of tag, time and plant flags, the write path where the
// SensorFailure and FrozenTimestamps faults act, and the 50 ms generation step.
//
// The step's contract, which the front end's live model relies on while no client is connected:
// with `force` it writes the value of every generated tag at the current 50 ms tick into its
// node, and it returns with the model's mutex, the address space's lock and the history lock
// all released. Locks are taken one at a time, never nested, never across a notification.
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "opc/engine/sim/model.hpp"
#include "ua/server/memory_node_manager.hpp"

namespace opc::sim {

using ValueList = std::vector<std::pair<ua::NodeId, ua::DataValue>>;

// The standard text form of a plant NodeId ("ns=2;s=Intake.P101.Speed"), through opc-core.
std::string node_key_text(const ua::NodeId& id);

// The tag's uniform noise in [0, 1) at the millisecond `t`: FNV-1a over the NodeId's text,
// then SplitMix64 over the seed and the time.
double tag_noise(const PlantTag& tag, std::int64_t t);
double tag_value_at(const PlantTag& tag, std::int64_t t, const PlantState& state);
// The value converted to the tag's type, its fixed status, the source timestamp trailing the
// value time by the tag's lag, and the server time.
ua::DataValue tag_data_value(const PlantTag& tag, std::int64_t value_time, std::int64_t server_time,
                             const PlantState& state);
ua::Variant tag_variant(const PlantTag& tag, double value);

// Every tag with a period, in tag order, at `t` (value and server time).
ValueList generated_values_at(const std::vector<PlantTag>& tags, std::int64_t t, const PlantState& state);

// Applies the fault effects, writes each value into its Variable node (others are skipped) and
// hands each to the notifier (may be null) after the address space's lock is released.
void apply_tag_values(const PlantModel& model, ua::server::SharedNodeStore& space,
                      ua::server::SubscriptionNotifier* notifier, ValueList values);

// One generation step at `now` (Unix ms): ends due backwashes, writes the tags due at this tick
// (every generated one with `force`) and extends the history rings to the current second,
// at most by the last hour.
void sim_generate_values(PlantModel& model, ua::server::SharedNodeStore& space,
                         ua::server::SubscriptionNotifier* notifier, std::int64_t now, bool force);

}  // namespace opc::sim
