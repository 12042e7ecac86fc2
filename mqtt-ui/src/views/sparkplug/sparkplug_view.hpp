#pragma once
// The Sparkplug page of a connection: the group header with Rebirth and Packets, the notices,
// the grid "mq-sp" of primary hosts, edge nodes and devices, and the inspector of the selected
// row; and the notice line the topic inspector shares.
#include <string_view>
#include <vector>

#include "views/page_state.hpp"
#include "vantry/buttons.hpp"
#include "vantry/theme.hpp"
#include "views/common/view_context.hpp"
#include "views/sparkplug/sparkplug_model.hpp"

namespace mqtt::ui {

struct PairResult;

// Draws the page; the read lock of the shared state is held by the caller for the call.
void sparkplug_view(MqttViewContext& ctx, SparkplugPageState& state, const std::vector<PairResult>& findings);

// The notice's glyph at 14 pt in `colour`, then the title ("inter-medium", text colour) and the
// body (muted), wrapped.
void notice_line(korv::Severity severity, vantry::Color colour, std::string_view title, std::string_view body,
                 const vantry::Palette& palette);
// The colour of a severity: link, warning or danger.
vantry::Color notice_colour(korv::Severity severity, const vantry::Palette& palette);
// A notice's small secondary button; true when clicked this frame.
vantry::KitButton notice_button_of(std::string_view label);
bool notice_button(std::string_view label);

}  // namespace mqtt::ui
