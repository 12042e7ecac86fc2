#pragma once
// The answers of the front end's slots that are plain data: what an action id queues, the
// explorer sections' header buttons and the subscription search match.
#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

#include "korv/records.hpp"
#include "actions/ui_action.hpp"
#include "model/model.hpp"

namespace opc::ui {

inline constexpr std::string_view bench_connection = "uasim";

// The actions an action id queues, in order; empty for an id that does not resolve.
// `bench_connected`: "uasim" is connected.
std::vector<OpcUiAction> actions_of_id(std::string_view id, bool bench_connected);

// The header buttons of a side panel section: Browse (with its connection), Project and
// Certificates (both without one); nothing for any other pairing.
std::vector<korv::PanelButton> section_buttons(korv::SideView section, const std::optional<std::string>& connection,
                                               bool variable_properties);

// Whether a subscription of the connection has a name holding the text (names lower-cased in
// ASCII); false for an empty text or a connection the model lacks.
bool subscription_name_match(const LiveModel& model, std::string_view connection, std::string_view search);

const LiveConnection* find_connection(const LiveModel& model, std::string_view id);

}  // namespace opc::ui
