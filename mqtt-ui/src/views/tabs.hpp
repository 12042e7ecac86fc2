#pragma once
// The MQTT tabs: the one a connection opens, their titles, what closing one forgets, and the
// recording tabs' names.
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "korv/gui.hpp"
#include "korv/records.hpp"
#include "store/profile.hpp"
#include "topicmap/topic_map.hpp"
#include "views/page_key.hpp"
#include "views/page_state.hpp"

namespace mqtt::ui {

// The page and key a tab shows: a connection's page by its id, a map page by its map item.
std::optional<std::pair<PageKind, std::string>> page_of_tab(const korv::TabRef& tab);
// A loaded recording's tab: its folder name as the item, no connection.
bool is_recording_tab(const korv::TabRef& tab);
// One plain component of a path: a folder directly inside the recordings folder.
bool plain_folder_name(std::string_view name);

// The session page of a saved connection, the tab a connection opens by default; none for an
// unsaved one.
std::optional<korv::TabRef> session_page_of(const std::vector<MqttProfile>& profiles, std::string_view connection);
// A tab's title and glyph; none for a page of an unknown connection or a foreign tab.
std::optional<korv::TabTitle> page_tab_title(const std::vector<MqttTopicMap>& maps, const std::vector<MqttProfile>& profiles,
                                             const korv::TabRef& tab);
// Forgets the view state of the page a closed tab showed.
void close_page_tab(PageStates& pages, const korv::TabRef& tab);

}  // namespace mqtt::ui
