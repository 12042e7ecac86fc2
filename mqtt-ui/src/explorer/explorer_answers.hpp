#pragma once
// What the shell asks of an MQTT connection outside its pages: its entry and browse offer, the
// row notes, the problems, the status cells, the breadcrumbs, moving it to a site, and its tag addresses.
#include <expected>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>
#include "korv/gui.hpp"
#include "korv/records.hpp"

namespace mqtt::ui {

class MqttModule;

std::vector<korv::ConnectionEntry> connection_entries(const MqttModule& mod);
bool can_browse_connection(const MqttModule& mod, const korv::ConnectionEntry& entry);
std::vector<korv::RowNote> connection_row_notes(const MqttModule& mod, const korv::ConnectionEntry& entry);
std::vector<korv::Problem> module_problems(const MqttModule& mod);
std::vector<korv::Crumb> page_breadcrumbs(const MqttModule& mod, const korv::TabRef& tab, const korv::ShellCtx&);
korv::StatusCells connection_status_cells(const MqttModule& mod, const korv::ConnectionEntry* connection, const korv::TabRef&);
std::optional<std::string> move_saved_connection(MqttModule& mod, korv::ShellCtx&, std::string_view connection, std::string_view site);
std::vector<korv::TagDraft> connection_tag_choices(const MqttModule& mod, std::string_view connection);
std::expected<korv::TagAddress, std::string> parse_typed_address(std::string_view, std::string_view text);

}  // namespace mqtt::ui
