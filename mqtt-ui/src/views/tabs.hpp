#pragma once
// The MQTT tabs: the one a connection opens, their titles, the view each tab draws, what closing
// one forgets, and the shell's action ids.
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "korv/gui.hpp"
#include "korv/records.hpp"
#include "views/page_key.hpp"

namespace mqtt::ui {

class MqttModule;

// The page and key a tab shows: a connection's page by its id, a map page by its map item.
std::optional<std::pair<PageKind, std::string>> page_of_tab(const korv::TabRef& tab);
// A loaded recording's tab: its folder name as the item, no connection.
bool is_recording_tab(const korv::TabRef& tab);
// One plain component of a path: a folder directly inside the recordings folder.
bool plain_folder_name(std::string_view name);

// The session page of a saved connection, the tab a connection opens by default; none for an
// unsaved one.
std::optional<korv::TabRef> session_page_of(const MqttModule& mod, std::string_view connection);
// A tab's title and glyph; none for a page of an unknown connection or a foreign tab.
std::optional<korv::TabTitle> page_tab_title(const MqttModule& mod, const korv::TabRef& tab);
// Draws the page a tab shows and carries out the requests it made.
void draw_tab_body(MqttModule& mod, korv::DrawArea, const korv::TabRef& tab, korv::ShellCtx& ctx);
// Forgets the view state of the page a closed tab showed.
void close_page_tab(MqttModule& mod, const korv::TabRef& tab);
// Carries out the action an id names; an id that names none does nothing.
void run_shell_action(MqttModule& mod, korv::ShellCtx& ctx, std::string_view id);

}  // namespace mqtt::ui
