#pragma once
// What the shell asks of an MQTT connection outside its pages: its entry and browse offer, the
// row notes, the problems, the status cells, the breadcrumbs, moving it to a site, and its tag addresses.
#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "explorer/connections_context.hpp"
#include "korv/gui.hpp"
#include "korv/records.hpp"
#include "store/profile.hpp"
#include "topicmap/maps_folder.hpp"
#include "views/page_state.hpp"

namespace mqtt::ui {

// The saved connections as the explorer lists them, each with its status.
std::vector<korv::ConnectionEntry> connection_entries(const ConnectionsContext& c);
// True for a saved connection whose session is connected or has seen topics.
bool can_browse_connection(const ConnectionsContext& c, const korv::ConnectionEntry& entry);
// The notes under a saved connection's row: its phase, problems, transport and safety.
std::vector<korv::RowNote> connection_row_notes(const ConnectionsContext& c, const korv::ConnectionEntry& entry);
// The start-up notices and the map files left out, then each saved connection's health warnings.
std::vector<korv::Problem> module_problems(const ConnectionsContext& c, std::span<const korv::Problem> startup,
                                          std::span<const RefusedTopicMap> refused_maps);
// The crumbs of a page: a topic map's file, or a connection's broker, the page and the topic
// selected on the topics page.
std::vector<korv::Crumb> page_breadcrumbs(const std::vector<MqttProfile>& profiles, const PageStates& pages, const korv::TabRef& tab);
// The status bar's cells for a saved connection: protocol level and security, and while connected
// the message rate and keep-alive, then the broker's URL.
korv::StatusCells connection_status_cells(const ConnectionsContext& c, const korv::ConnectionEntry* connection);
// Files the saved connection under `site` and saves the list through `save`; fails with "no
// saved connection has this id" or the save's error (the move stays in memory).
std::optional<std::string> move_saved_connection(std::vector<MqttProfile>& profiles, const ProfilesSaver& save,
                                                 std::string_view connection, std::string_view site);
// The tag addresses the session of a saved connection has seen; none without a session.
std::vector<korv::TagDraft> connection_tag_choices(const ConnectionsContext& c, std::string_view connection);
// A typed "topic · metric" or "topic · $.path" as a tag address, or the reader's sentence.
std::expected<korv::TagAddress, std::string> parse_typed_address(std::string_view, std::string_view text);

}  // namespace mqtt::ui
