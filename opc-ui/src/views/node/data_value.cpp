// The DataValue panel: one value as OPC UA delivers it, with its Variant bytes, the skew mark
// of a device clock that disagrees with the server's and the notes of a status or a clock.
#include <algorithm>
#include <cstdlib>
#include <span>

#include <fmt/format.h>
#include <imgui.h>

#include "opc/codec/encoder.hpp"
#include "korv/text/durations.hpp"
#include "opc/codec/status_codes.hpp"
#include "opc/codec/value_text.hpp"
#include "model/texts.hpp"
#include "model/text/scalar_text.hpp"
#include "model/text/value_status.hpp"
#include "views/common/detail_rows.hpp"
#include "views/items/items_model.hpp"
#include "views/node/call_preview.hpp"
#include "views/node/panes.hpp"
#include "vantry/paint.hpp"
#include "vantry/response.hpp"
#include "vantry/rows.hpp"

namespace opc::ui {
namespace {

using vantry::Role;

std::string seconds_text(std::int64_t ms) { return fmt::format("{:.1f}", static_cast<double>(std::llabs(ms)) / 1000.0); }

}  // namespace

std::optional<SkewMark> skew_mark(std::int64_t source_ms, std::int64_t server_ms) {
  const std::int64_t skew = source_ms - server_ms;
  if (std::llabs(skew) <= 500) return std::nullopt;
  return SkewMark{fmt::format(" {}{} s", skew > 0 ? "+" : "-", seconds_text(skew)), std::llabs(skew) > 2000};
}

std::optional<std::string> source_clock_note(std::int64_t source_ms, std::int64_t server_ms) {
  const std::int64_t skew = source_ms - server_ms;
  if (std::llabs(skew) <= 2000) return std::nullopt;
  return "The device clock is " + seconds_text(skew) + " s " + (skew > 0 ? "ahead of" : "behind") +
         " the server. Values are fresh (ServerTimestamp is current); trend and sort by ServerTimestamp until the "
         "device time is set.";
}

std::string status_name_text(std::uint32_t status) { return status_code_text(status); }

std::optional<std::string> status_note_text(std::uint32_t status) {
  if ((status >> 30) == 0) return std::nullopt;
  return status_name_text(status) + ": " + std::string(status_code_description(status).value_or(""));
}

std::optional<VariantBlock> variant_block(const VariantValue& value) {
  Writer w;
  w.limits = DecodeLimits{1'000'000, 16'777'216, 32};
  if (!encode_value(w, value) || w.out.empty()) return std::nullopt;
  VariantBlock b;
  // The encoding byte and at most variant_line_bytes after it, as the Write section shows them:
  // a long value's bytes end in "… (n bytes)" instead of running past the pane.
  b.bytes_text = fmt::format("Variant {:02X}", w.out[0]);
  if (w.out.size() > 1) b.bytes_text += " " + hex_preview_text(std::span(w.out).subspan(1), variant_line_bytes);
  b.bytes_text += " =";
  b.type_text = views::value_type_name(value) + " ";
  // Kinds past String have no text of their own in variant_text, only their type's name, which
  // the line already starts with.
  if (const WireValue* s = value.as_scalar()) {
    if (s->tag() <= WireValue::String) b.type_text += variant_text(*s);
    // A kind without a text of its own (an ExtensionObject, a DataValue) is named by the decoded
    // text: the structure's type name, or its TypeId.
    else b.type_text += scalar_value_text(*s).value_or(plain_value_text(*s));
  }
  return b;
}

void data_value_panel(const LiveItem& item, vantry::Palette theme, std::string_view value_text) {
  vantry::kit_section_bar("DataValue", std::nullopt, true);
  const auto mono = vantry::monospace(12.5f);
  {
    const auto [text, colour] = value_text_and_colour(item, theme);
    vantry::TextJob job;
    job.add(value_text.empty() ? text : std::string(value_text), mono, colour);
    if (item.value_label) job.add(" " + *item.value_label, mono, theme[Role::text_faint]);
    if (!item.unit.empty()) job.add(" " + item.unit, mono, theme[Role::text_faint]);
    views::inspector_key("Value", std::move(job), theme);
  }
  const std::uint32_t severity = item.status >> 30;
  const vantry::Color severity_colour =
      severity == 0 ? theme[Role::success] : severity == 1 ? theme[Role::warning] : theme[Role::danger];
  {
    vantry::TextJob job;
    job.add(status_name_text(item.status), mono, severity_colour);
    job.add(fmt::format(" 0x{:08X}", item.status), mono, theme[Role::text_faint]);
    views::inspector_key("StatusCode", std::move(job), theme);
  }
  {
    vantry::TextJob job;
    job.add(views::utc_clock_ms_text(item.source_ms), mono, theme[Role::text]);
    if (auto mark = skew_mark(item.source_ms, item.server_ms))
      job.add(mark->text, mono, mark->warning ? theme[Role::warning] : theme[Role::text_faint]);
    views::inspector_key("SourceTimestamp", std::move(job), theme);
  }
  {
    vantry::TextJob job;
    job.add(views::utc_clock_ms_text(item.server_ms), mono, theme[Role::text]);
    views::inspector_key("ServerTimestamp", std::move(job), theme);
  }
  const VariantValue value = item.value ? *item.value : VariantValue::null();
  if (auto block = variant_block(value)) {
    // The encoding byte in "mono-medium", the further bytes monospace, then the type and text.
    vantry::TextJob first;
    first.add("Variant", mono, theme[Role::text_faint]);
    const std::string bytes = block->bytes_text.substr(7, block->bytes_text.size() - 7 - 2);
    first.add(bytes.substr(0, 3), vantry::kit_font_mono_medium(12.5f), theme[Role::value4]);
    if (bytes.size() > 3) first.add(bytes.substr(3), mono, theme[Role::value4]);
    first.add(" =", mono, theme[Role::text_faint]);
    vantry::TextJob second;
    second.add(block->type_text, mono, theme[Role::text]);
    const float w = std::max(1.0f, ImGui::GetContentRegionAvail().x - 24);
    // The bytes wrap at the pane's width rather than leave it.
    first.wrap_width = w;
    const vantry::Galley a = vantry::kit_layout(std::move(first));
    const vantry::Galley b = vantry::kit_layout(std::move(second));
    const bool beside = w >= a.size.x + b.size.x + 7;
    const float height = beside ? a.size.y : a.size.y + 2 + b.size.y;
    ImGui::Dummy({0, 8});
    ImGui::SetCursorPosX(ImGui::GetCursorPosX() + 12);
    const vantry::Response r = vantry::kit_allocate({w, height}, ImGui::GetID("variant-block"), vantry::Sense::hover);
    const vantry::Painter painter = vantry::Painter::window();
    vantry::paint_galley(painter, r.rect.Min, a);
    vantry::paint_galley(painter, beside ? ImVec2{r.rect.Min.x + a.size.x + 7, r.rect.Min.y}
                                         : ImVec2{r.rect.Min.x, r.rect.Min.y + a.size.y + 2},
                         b);
    ImGui::Dummy({0, 6});
  }
  if (severity != 0) {
    std::vector<views::NoteSection> sections{{status_name_text(item.status), true},
                                             {": ", false},
                                             {std::string(status_code_description(item.status).value_or("")), false}};
    if (item.gateway_last_change_ms) {
      sections.push_back({" Last change " + korv::age_text(*item.gateway_last_change_ms) +
                              " ago; the value is the last one the gateway had.",
                          false});
    }
    views::icon_note(node_glyph(severity == 1 ? "alert-triangle" : "circle-x"), sections, true, theme);
  }
  if (!item.gateway_last_change_ms && item.clock_skew_ms &&
      source_clock_note(item.server_ms + *item.clock_skew_ms, item.server_ms)) {
    const std::int64_t skew = *item.clock_skew_ms;
    views::icon_note(node_glyph("clock-4"),
                     {{"The device clock is ", false},
                      {seconds_text(skew) + " s " + (skew > 0 ? "ahead of" : "behind"), true},
                      {" the server. Values are fresh (ServerTimestamp is current); trend and sort by ServerTimestamp "
                       "until the device time is set.",
                       false}},
                     false, theme);
  }
}

}  // namespace opc::ui
