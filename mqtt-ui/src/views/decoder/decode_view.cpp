/*
 * Draws a decoded frame: the summary line, the error banner and info notes, then a byte panel and
 * a field list that share one selection. Both widgets work from the same spans and carry the same
 * id. Their clicks are gathered while they draw and applied once at the end, so both show the same
 * selection within a frame and a change appears in the next. The decoding itself is kept in the
 * kit's memory between frames.
 */
#include "views/decoder/decode_view.hpp"

#include <algorithm>
#include <any>
#include <vector>

#include <fmt/format.h>
#include <imgui.h>

#include "views/decoder/decode_model.hpp"
#include "vantry/field_list.hpp"
#include "vantry/hex_view.hpp"
#include "vantry/detail_panel.hpp"
#include "vantry/kit_fonts.hpp"
#include "vantry/memory.hpp"
#include "vantry/rows.hpp"
#include "views/common/draw.hpp"
#include "views/packets/field_spans.hpp"

namespace mqtt::ui {
namespace {

// The decoding of the frame on show with its spans and each byte's colour, kept while the
// format and the bytes stay the same: a pasted packet of megabytes is decoded and coloured
// once, not in every frame. The bytes are kept to compare with, which costs one pass of
// memcmp a frame instead of a decode, a hash or a colour map.
struct KeptDecoding {
  std::string format;
  std::vector<std::uint8_t> bytes;
  DecodedFrame frame;
  // The caller's selection is an index into this list.
  std::vector<vantry::HexField> spans;
  std::vector<std::uint8_t> colours;
};

// Keeps one decoding per ImGui id, which depends on the id stack, so views drawn under different
// id scopes do not replace each other's entry. The reference points into the memory slot and is
// meant for use within the current draw.
const KeptDecoding& decoded(std::string_view format, std::span<const std::uint8_t> bytes) {
  const ImGuiID id = ImGui::GetID("mq-decoder-frame");
  // The pointer form of any_cast gives null, not an exception, when the slot holds another type;
  // that case decodes afresh.
  if (std::any* slot = vantry::detail::memory_slot(id))
    if (const auto* kept = std::any_cast<KeptDecoding>(slot);
        kept != nullptr && kept->format == format && std::ranges::equal(kept->bytes, bytes))
      return *kept;
  KeptDecoding fresh{std::string(format), {bytes.begin(), bytes.end()}, decode_frame(format, bytes), {}, {}};
  // The order is fixed: the spans are made from the decoded fields, and the colours from the
  // spans.
  fresh.spans = field_spans(fresh.frame.fields);
  fresh.colours = vantry::hexview_field_map(bytes.size(), vantry::HexFieldList(fresh.spans));
  vantry::kit_memory_set(id, std::move(fresh));
  // `fresh` has been moved from, so the result is looked up again in the slot, where the kept
  // object lives.
  return *std::any_cast<KeptDecoding>(vantry::detail::memory_slot(id));
}

}  // namespace

void mqtt_decode_view(std::string_view format, std::span<const std::uint8_t> bytes, std::optional<std::size_t>& selection) {
  static constexpr auto info = vantry::icon_glyph("info");
  const vantry::Palette pal = vantry::kit_theme();
  const KeptDecoding& kept = decoded(format, bytes);
  const DecodedFrame& frame = kept.frame;

  // Paired with the PopStyleVar at the end; a return added in between would leave ImGui's style
  // stack unbalanced.
  ImGui::PushStyleVar(ImGuiStyleVar_ItemSpacing, {0, 0});
  vantry::TextJob summary;
  summary.add(frame.summary, vantry::kit_font_medium(12),
              frame.ok ? pal[vantry::Role::success] : pal[vantry::Role::danger]);
  const auto dot = [&] { summary.add("  \u00b7  ", vantry::proportional(12), pal[vantry::Role::text_faint]); };
  for (const auto& note : frame.notes) {
    dot();
    summary.add(note.text, vantry::proportional(12),
                note.plain ? pal[vantry::Role::text_muted] : pal[vantry::Role::warning]);
  }
  dot();
  summary.add(fmt::format("{} bytes", bytes.size()), vantry::proportional(12), pal[vantry::Role::text_faint]);
  wrapped_job(std::move(summary));
  if (frame.error)
    status_banner(korv::Severity::error, pal[vantry::Role::danger], frame.error->sentence + ".",
                  fmt::format("Everything up to byte {} is decoded below.", frame.error->offset), true);
  for (const auto& text : frame.info) {
    vantry::TextJob job;
    job.add(text, vantry::proportional(12), pal[vantry::Role::text_muted]);
    mqtt_icon_note(info.view(), std::move(job), false);
  }

  const std::vector<vantry::HexField>& spans = kept.spans;
  // The selection outlives the frame it was made on. With field 12 selected and a new frame of 8
  // spans, it is cleared here, before spans[*selection] below could read past the end.
  if (selection && *selection >= spans.size()) selection.reset();
  // Both widgets take a pointer to this list, so it must live until the second has drawn.
  const vantry::HexFieldList list(spans);
  const ImGuiID link = ImGui::GetID("mq-decoder");
  // Collects a click from either widget; the field list is asked last, so its click wins if both
  // report one.
  std::optional<std::size_t> clicked;

  vantry::InspectorHeader header;
  header.title = "Bytes";
  header.second = fmt::format("{}", bytes.size());
  vantry::InspectorPanel::show(
      "mq-decoder-bytes", header,
      [&] {
        vantry::HexView hex;
        hex.id = link;
        hex.data = bytes;
        hex.fields = &list;
        hex.colour_map = std::span<const std::uint8_t>(kept.colours);
        hex.linked = true;
        hex.selected_field = selection;
        // A field without a byte range selects no bytes, and its offset row below reads "0–0".
        if (selection && spans[*selection].range) {
          const auto r = *spans[*selection].range;
          // Both ends are clamped to the data: in 10 bytes, a range of 8 to 14 becomes 8 to 10.
          hex.selection = vantry::ByteRange{std::min<std::uint64_t>(r.start, bytes.size()),
                                            std::min<std::uint64_t>(r.end, bytes.size())};
        }
        vantry::HexViewResponse hr;
        vantry::hexview_show(hr, hex);
        if (hr.clicked_field) clicked = hr.clicked_field;
        if (selection) {
          const vantry::HexField& f = spans[*selection];
          vantry::kit_section_bar(f.name, std::nullopt, false);
          const auto mono = [&](std::string text) {
            vantry::TextJob job;
            job.add(text, vantry::monospace(12), pal[vantry::Role::text]);
            return job;
          };
          const std::size_t start = f.range ? f.range->start : 0, end = f.range ? f.range->end : 0;
          field_row("Offset", mono(offset_text(start, end)));
          field_row("Type", mono(f.type));
          field_row("Value", mono(f.value));
        } else {
          vantry::TextJob job;
          job.add("Click a field to see its bytes.", vantry::proportional(12), pal[vantry::Role::text_muted]);
          mqtt_icon_note(info.view(), std::move(job), false);
        }
      },
      [&] {
        painted_text(format == "spb" ? "sparkplug_b.proto \u00b7 Payload" : "MQTT 5.0 / 3.1.1 \u00b7 OASIS",
                     vantry::proportional(11), pal[vantry::Role::text_faint]);
      });

  vantry::FieldList fl;
  fl.id = link;
  fl.data = bytes;
  fl.fields = &list;
  fl.linked = true;
  fl.selected = selection;
  vantry::FieldListResponse fr;
  vantry::hexview_linked_selection(fr, fl);
  if (fr.clicked) clicked = fr.clicked;
  // Applied once per frame, because decoder_click toggles: a second call with the same index would
  // undo the first.
  if (clicked) decoder_click(selection, *clicked);
  ImGui::PopStyleVar();
}

}  // namespace mqtt::ui
