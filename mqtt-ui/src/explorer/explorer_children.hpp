#pragma once
// The explorer children of an MQTT connection drawn with the kit's tree, their search, and the
// payload notation the explorer offers.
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

void draw_explorer_children(MqttModule& mod, korv::DrawArea, const korv::ConnectionEntry& entry, std::string_view search,
                                            korv::ShellCtx& ctx);
bool rows_match_search(const MqttModule& mod, const korv::ConnectionEntry& entry, std::string_view search);
std::optional<korv::NotationChoice> payload_notation_choice(const MqttModule& mod);
void choose_payload_notation(MqttModule& mod, std::string_view value);

}  // namespace mqtt::ui
