#pragma once
// The lists the workbench merges from every front end: the connection entries, whether a
// connection can be browsed, the recordings list and the palette's go-to entry.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "korv/records.hpp"
#include "model/model.hpp"

namespace opc::ui {

// The workbench's status of a session state: connected (the simulator's for the bench);
// untrusted for an untrusted or rejected certificate and a refused login; connecting, failed,
// offline.
korv::ConnStatus entry_status(StateCode session_state, bool bench);
// One entry per connection of the model; a site is the project's site of the same id, else of
// the same name (ASCII case folded), else the front end's own site id.
std::vector<korv::ConnectionEntry> connection_entries(const LiveModel& model, const std::vector<korv::Site>& project_sites);
// True for a connection of the model whose session is active.
bool can_browse_connection(const LiveModel& model, std::string_view connection);
// "129,600 values · 41,220 messages", then " · 3 lost" when something was lost.
std::string recording_summary_text(std::uint64_t values, std::uint64_t messages, std::uint64_t lost);
std::vector<korv::RecordingEntry> recording_entries(const std::vector<RecordingRow>& rows);
// An entry of the "Actions" group that hands `action` back to run_action.
korv::Action action_entry(std::string glyph, std::string title, std::string detail, std::string action);
// "Go to an OPC UA NodeId…": the go-to-node dialog.
korv::Action goto_action_entry();

}  // namespace opc::ui
