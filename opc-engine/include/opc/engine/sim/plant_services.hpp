#pragma once
// The plant's answers to Call, Write and HistoryRead, run by its node manager for the items the
// server routes to it. Every outcome is a status of its item; nothing is logged.
#include <span>

#include "ua/server/node_manager.hpp"

namespace opc::sim {

class PlantNodeManager;
struct PlantModel;

// Start, Stop and StartBackwash, for calls that passed the server's validation. The values the
// calls changed are published once at the end through the fault-aware write path.
void call_plant_methods(PlantNodeManager& manager, const ua::server::RequestContext& ctx,
                        std::span<ua::server::CallItem> items);

// Only the Value of the three setpoints; DosingSetpoint clamped to 0.2 … 2.0 with Good_Clamped;
// NaN refused; no conversion of the written type.
void write_plant_values(PlantNodeManager& manager, const ua::server::RequestContext& ctx,
                        std::span<ua::server::WriteItem> items);

// What a raw read hands out as its continuation point: the source timestamp of the last value
// returned.
struct HistoryCursor final : ua::server::HistoryCursor {
  explicit HistoryCursor(ua::DateTime t) : time(t) {}
  ua::DateTime time;
};

void read_raw_history(const PlantModel& model, const ua::ReadRawModifiedDetails& details,
                      ua::TimestampsToReturn timestamps, std::span<ua::server::HistoryItem> items);
// Interpolative, Average, TimeAverage, Minimum, Maximum and Count over fixed intervals.
void read_processed_history(const PlantModel& model, const ua::ReadProcessedDetails& details,
                            ua::TimestampsToReturn timestamps, std::span<ua::server::HistoryItem> items);

}  // namespace opc::sim
