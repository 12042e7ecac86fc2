#pragma once
// The self-contained pieces the topic inspector draws: the segmented choice of a value, the
// metric chips, the two-minute chart, the payload text block, the packets shortcut, the
// header's detail row and the "Clear retained…" button.
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include <imgui.h>

#include "vantry/buttons.hpp"
#include "vantry/choices.hpp"
#include "vantry/response.hpp"
#include "vantry/theme.hpp"
#include "views/common/view_context.hpp"

namespace mqtt::ui {

// A kit button with an icon, its label and kind; `small` for the inspector's buttons.
vantry::KitButton icon_button_of(std::string_view glyph, std::string label, vantry::ButtonKind kind, bool small);

// The kit's segmented control over a byte or a choice of ours; true when a click changed it.
template <class T>
bool segmented_choice(T& value, std::span<const vantry::SegItem<std::type_identity_t<T>>> options) {
  return vantry::SegControl<T>::show(value, options);
}
// The same under its own id, so that two controls drawn in one panel (the payload views and the
// publish box's QoS) never share the ids of their segments.
template <class T>
bool segmented_choice(std::string_view id, T& value, std::span<const vantry::SegItem<std::type_identity_t<T>>> options) {
  ImGui::PushID(id.data(), id.data() + id.size());
  const bool changed = segmented_choice(value, options);
  ImGui::PopID();
  return changed;
}

// Which candidates the chips show for their widths (each measured as a segment), the width
// available and the chosen index: the first ones that fit (at most 4, at least 1), the last
// shown replaced by the chosen one when it would be hidden.
std::vector<std::size_t> metric_chip_indices(std::span<const float> widths, float available, std::size_t chosen);
// The chips over the candidate names; leaves the chosen candidate's name in `chosen`.
void metric_chips(std::span<const std::string> candidates, std::string& chosen);

void topic_chart(std::string_view topic, std::string_view series, std::span<const float> values, std::string_view unit,
                 vantry::Color colour);
void payload_text_block(std::string_view text, const vantry::Palette& palette);
void packets_on_topic_button(MqttViewContext& ctx, std::string_view topic);
void topic_detail_row(std::string_view content_line, const vantry::Palette& palette, bool retained);
// The "Clear retained…" button a retained-command notice carries; none on a read-only connection.
std::optional<vantry::KitButton> clear_retained_button(bool read_only);

}  // namespace mqtt::ui
