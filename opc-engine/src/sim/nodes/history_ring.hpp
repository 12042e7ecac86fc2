#pragma once
// What the raw and the processed history reads share: finding a node's ring and keeping only
// the timestamps a request asks for.
#include "opc/engine/sim/model.hpp"
#include "ua/types/generated.hpp"

namespace opc::sim {

// The ring of a historizing tag; null for anything else.
inline const std::deque<ua::DataValue>* ring_of(const PlantModel& model, const ua::NodeId& id) {
  auto it = model.tag_index.find(id);
  if (it == model.tag_index.end()) return nullptr;
  auto ring = model.history.find(it->second);
  return ring == model.history.end() ? nullptr : &ring->second;
}

inline void keep_timestamps(ua::DataValue& v, ua::TimestampsToReturn which) {
  if (which == ua::TimestampsToReturn::Source || which == ua::TimestampsToReturn::Neither) {
    v.server_timestamp.reset();
    v.server_picoseconds.reset();
  }
  if (which == ua::TimestampsToReturn::Server || which == ua::TimestampsToReturn::Neither) {
    v.source_timestamp.reset();
    v.source_picoseconds.reset();
  }
}

inline void put_history(ua::HistoryReadResult& result, std::vector<ua::DataValue> values) {
  ua::HistoryData data;
  data.data_values = ua::Array<ua::DataValue>(std::move(values));
  result.history_data = ua::ExtensionObject::from(std::move(data));
}

}  // namespace opc::sim
