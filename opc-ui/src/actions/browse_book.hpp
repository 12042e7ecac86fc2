#pragma once
// The browse bookkeeping of a live session, run first on every frame: answered Browses are
// forgotten and failed nodes marked, DisplayNames taken and asked for every node new in the
// engine's browse cache, and a running address-space search advanced with at most four Browses
// in flight. All run under the caller's hold of the engine's shared state and never wait.
#include "opc/engine/shared.hpp"
#include "actions/session_drive.hpp"
#include "model/model.hpp"

namespace opc::ui {

// Posts a Browse of the node unless this session asked for it before.
void request_browse(SessionDrive& drive, EnginePort& engine, ConnId conn, const NodeId& node);

// Starts a search from the Objects folder while the connection is connected and no search of
// the session runs; false when it did not start.
bool start_node_search(SessionDrive& drive, const ConnectionRecord& record);

// Answered Browses leave the pending map; a failed node leaves the requested set for the failed one.
void browse_outcomes_step(SessionDrive& drive, const EngineModel& engine);

// Stores the DisplayNames that have arrived; true when one was stored (the generation rises).
bool name_reads_step(LiveSession& session, SessionDrive& drive, const EngineModel& engine);

// One DisplayName Read for the nodes new in the browse cache since its last change; a large
// cache is passed over several frames, at most once a second while it keeps changing, and
// asked for at the pass's end.
void new_node_names_step(SessionDrive& drive, EnginePort& engine, const ConnectionRecord& record);

// Advances a running search; true when what the views show of it changed.
bool search_step(SessionDrive& drive, EnginePort& engine, const ConnectionRecord& record, const EngineModel& results);

// What the live model shows of the search.
void publish_search(LiveSession& session, const SessionDrive& drive);

}  // namespace opc::ui
