#pragma once
// The session driver, run once per frame for each live session: the browse bookkeeping and the
// search, then the phase machine that restores the session's subscriptions and the alarms event
// subscription once the engine reports the connection connected, and then finds each monitored
// node's Description, UserAccessLevel, EngineeringUnits and EURange.
#include <optional>
#include <string>
#include <utility>

#include "opc/codec/values.hpp"
#include "opc/engine/shared.hpp"
#include "actions/session_drive.hpp"
#include "model/model.hpp"

namespace opc::ui {

// Moves the session forward without waiting; true when something the views show changed.
// The caller holds the engine's shared state for reading.
bool sync_live_session(LiveSession& session, SessionDrive& drive, EnginePort& engine, const EngineModel& model);

// Whether the drive has work a next frame goes on with without anything else changing: a large
// cache's names pass or a large list's listing, each made over several frames.
bool drive_unfinished(const SessionDrive& drive);

// The phase machine alone, on the session's engine record.
bool details_phase_step(LiveSession& session, SessionDrive& drive, EnginePort& engine, const ConnectionRecord& record,
                        const EngineModel& model);

// A subscription was added to the session: a finished details pass starts again, a running one
// runs once more; the generation rises.
void refresh_item_details(LiveSession& session, SessionDrive& drive);

// Low and high of an EURange value: a binary ExtensionObject body of 16 bytes or more holding
// two finite little-endian doubles; none otherwise.
std::optional<std::pair<double, double>> decode_eu_range(const VariantValue& value);

// The DisplayName text of an EUInformation value; empty when the value cannot be read as one.
std::string eu_information_display_name(const VariantValue& value);

// The alarms event subscription's filter: every event field, and the alarm and refresh types.
EventFilter alarms_event_filter();

}  // namespace opc::ui
