// The rows of the write and call confirmations, the notes box and the three-run title.
#include "dialogs/write_confirm/rows.hpp"

#include <imgui.h>

#include <algorithm>

#include <fmt/format.h>

#include "korv/text/unicode.hpp"
#include "dialogs/dialog_frame.hpp"
#include "dialogs/fields.hpp"
#include "views/node/call_preview.hpp"
#include "model/text/value_status.hpp"
#include "vantry/kit_fonts.hpp"
#include "vantry/paint.hpp"
#include "vantry/response.hpp"
#include "vantry/rows.hpp"

namespace opc::ui {

// A range is quoted and a missing one is a bare null: "1:3" gives `IndexRange "1:3"`. The trailing
// blank separates the "value only" run that draw_write_rows appends in another font.
std::string write_value_text(const std::optional<std::string>& index_range) {
  return fmt::format("AttributeId 13 \xC2\xB7 IndexRange {} \xC2\xB7 DataValue 0x01 ",
                     index_range ? "\"" + *index_range + "\"" : std::string("null"));
}

// An input "speed" with value "12" gives "speed = 12 "; the blank at the end parts it from the
// type, which is a run of its own.
std::string call_input_text(const CallInput& input) { return input.name + " = " + input.value + " "; }

// draw_confirm_notes compares these glyph names as text, so a name changed here must be changed
// there too, or the note falls back to the check mark.
NoteStyle note_style(ConfirmNoteKind kind) {
  switch (kind) {
    case ConfirmNoteKind::InProgress: return {"refresh-cw", vantry::Role::link};
    case ConfirmNoteKind::Done: return {"check-circle-2", vantry::Role::success};
    case ConfirmNoteKind::Warning: return {"alert-triangle", vantry::Role::warning};
    case ConfirmNoteKind::Failed: return {"circle-x", vantry::Role::danger};
  }
  // Reached only by a value outside the enum.
  return {"check-circle-2", vantry::Role::success};
}

// The warning comes first, then the report's paragraphs in order. The tone picks the kind: warning
// and danger map directly, neutral depends on the write's state, and any other tone counts as
// Done.
std::vector<ConfirmNote> write_notes(const WriteRecord& record, const std::optional<std::string>& warning) {
  std::vector<ConfirmNote> out;
  if (warning) out.push_back({*warning, ConfirmNoteKind::Warning});
  for (const ReportParagraph& p : record.report) {
    ConfirmNoteKind kind = ConfirmNoteKind::Done;
    // The same neutral paragraph shows as InProgress during the write and as Done once the record
    // is Finished.
    if (p.tone == korv::Tone::neutral)
      kind = record.state == WriteState::Finished ? ConfirmNoteKind::Done : ConfirmNoteKind::InProgress;
    else if (p.tone == korv::Tone::warning) kind = ConfirmNoteKind::Warning;
    else if (p.tone == korv::Tone::danger) kind = ConfirmNoteKind::Failed;
    // Carries both the joined text and the runs; drawing uses the text only if the paragraph had
    // no spans.
    ConfirmNote note{paragraph_text(p), kind, {}};
    for (const ReportSpan& span : p.spans) note.runs.push_back({span.text, span.kind == SpanKind::Code, false});
    out.push_back(std::move(note));
  }
  return out;
}

// The middle part, the name being acted on, is set in the monospace font at 14 points against 15
// for the words around it.
vantry::TextJob confirm_title_job(std::string_view lead, std::string_view middle, std::string_view tail,
                                  vantry::Color color) {
  vantry::TextJob job;
  job.add(lead, vantry::kit_font(15), color);
  job.add(middle, vantry::kit_font_mono_medium(14), color);
  job.add(tail, vantry::kit_font(15), color);
  return job;
}

namespace {

// Lays the text out, reserves an item of at least 1 by 20 and paints into it. The id must be
// unique within the current id scope, which `row` provides through its caption.
void label_job(vantry::TextJob job, const char* id, bool wrap = false) {
  // A wrapped line breaks at the cell's right edge instead of running past the dialog.
  if (wrap) job.wrap_width = std::max(1.0f, ImGui::GetContentRegionAvail().x);
  // Layout comes first because the item's size is taken from the finished text.
  const vantry::Galley g = vantry::kit_layout(std::move(job));
  const vantry::Response r = vantry::kit_allocate({std::max(g.size.x, 1.0f), std::max(g.size.y, 20.0f)}, ImGui::GetID(id),
                                                  vantry::Sense::hover);
  // Centres a line lower than 20: at a height of 14 it moves down by 3. Taller text, such as a
  // wrapped block, starts at the top.
  vantry::paint_galley(vantry::Painter::window(), {r.rect.Min.x, r.rect.Min.y + std::max(20 - g.size.y, 0.0f) / 2}, g);
}

void mono_line(std::string_view text, vantry::Color color, const char* id) {
  vantry::TextJob job;
  job.add(text, vantry::monospace(12), color);
  label_job(std::move(job), id);
}

// The badge cell is 20 high, the least height label_job reserves, so badge and name line up.
void server_badge_row(const ConfirmParty& party, std::string_view detail) {
  const vantry::Palette pal = vantry::kit_theme();
  const vantry::Response badge = vantry::kit_allocate({14, 20}, ImGui::GetID("##badge"), vantry::Sense::hover);
  // A 14 high badge in a 20 high cell leaves 6, so 3 above centres it.
  const ImVec2 at{badge.rect.Min.x, badge.rect.Min.y + 3};
  vantry::kit_badge(vantry::Painter::window(), ImRect(at, {at.x + 14, at.y + 14}), party.color, party.initials, 1);
  ImGui::SameLine(0, 6);
  vantry::TextJob job;
  job.add(party.name, vantry::proportional(12), pal[vantry::Role::text]);
  // An empty detail adds no separator either, which is how the call rows show just the name.
  if (!detail.empty()) job.add(std::string(" \xC2\xB7 ") + std::string(detail), vantry::proportional(12), pal[vantry::Role::text_muted]);
  label_job(std::move(job), "##server");
}

// One row: the caption cell, then the value cell the callback draws.
template <class F>
void row(std::string_view caption, F&& value) {
  // The caption scopes the ids drawn inside, so captions must differ within one window while cells
  // may use fixed ids.
  ImGui::PushID(std::string(caption).c_str());
  ImGui::BeginGroup();
  detail_row_caption(caption);
  // The inner group makes further lines of a value start at the value's left edge rather than
  // under the caption.
  ImGui::BeginGroup();
  value();
  ImGui::EndGroup();
  ImGui::EndGroup();
  ImGui::PopID();
}

}  // namespace

// Most rows appear in every phase; Variant needs a parsed value, and the read-back row needs
// record.read_back.
void draw_write_rows(const WriteRecord& record, const WriteConfirmView& view) {
  const vantry::Palette pal = vantry::kit_theme();
  row("Server", [&] { server_badge_row(view.party, view.party.endpoint); });
  row("Node", [&] {
    vantry::TextJob job;
    job.add(record.display_name, vantry::proportional(12), pal[vantry::Role::text]);
    label_job(std::move(job), "##node");
  });
  row("NodeId", [&] {
    mono_line(node_id_text(record.node), pal[vantry::Role::text], "##nodeid");
    // Falls back to the plain node id, so the cell has two lines whether or not a URI text is
    // known.
    mono_line(view.node_uri_text.empty() ? node_id_text(record.node) : view.node_uri_text, pal[vantry::Role::text_faint],
              "##nodeid-uri");
  });
  row("Value", [&] {
    vantry::TextJob job;
    job.add(record.value_before, vantry::monospace(12), pal[vantry::Role::text_muted]);
    job.add(" \xE2\x86\x92 ", vantry::monospace(12), pal[vantry::Role::text_faint]);
    // This is the typed text without outer blanks; the Variant row below shows the bytes it was
    // encoded to.
    job.add(korv::text::trim_white_space(record.typed_value), vantry::kit_font_mono_medium(12), pal[vantry::Role::value2]);
    if (!record.unit.empty()) job.add(" " + record.unit, vantry::kit_font_mono_medium(12), pal[vantry::Role::text_muted]);
    label_job(std::move(job), "##value");
  });
  if (record.value)
    row("Variant", [&] { label_job(variant_text_block(view.variant.bytes, view.variant.type_text, pal, variant_line_bytes), "##variant", true); });
  row("WriteValue", [&] {
    vantry::TextJob job;
    job.add(write_value_text(record.index_range), vantry::monospace(12), pal[vantry::Role::text]);
    job.add("value only", vantry::monospace(11), pal[vantry::Role::text_faint]);
    label_job(std::move(job), "##writevalue");
  });
  if (record.read_back)
    row("Then", [&] {
      vantry::TextJob job;
      job.add("Read Value back with MaxAge 0 and compare", vantry::proportional(12), pal[vantry::Role::text]);
      label_job(std::move(job), "##then");
    });
}

// The inputs come from the CallConfirm, not from the form, so the rows show what was taken when
// the confirmation was made.
void draw_call_rows(const CallConfirm& call) {
  const vantry::Palette pal = vantry::kit_theme();
  row("Server", [&] { server_badge_row(call.party, ""); });
  row("ObjectId", [&] { mono_line(node_id_text(call.object), pal[vantry::Role::text], "##object"); });
  row("MethodId", [&] { mono_line(node_id_text(call.method), pal[vantry::Role::text], "##method"); });
  row("Inputs", [&] {
    // A method without inputs says so, instead of leaving the caption with an empty cell.
    if (call.shown_inputs.empty()) {
      vantry::TextJob job;
      job.add("none", vantry::proportional(12), pal[vantry::Role::text_faint]);
      label_job(std::move(job), "##none");
      return;
    }
    for (std::size_t i = 0; i < call.shown_inputs.size(); ++i) {
      vantry::TextJob job;
      job.add(call_input_text(call.shown_inputs[i]), vantry::monospace(12), pal[vantry::Role::text]);
      job.add(call.shown_inputs[i].type, vantry::proportional(11), pal[vantry::Role::text_faint]);
      // All inputs share the id "##input", so the index keeps them apart, even when two have the
      // same name.
      ImGui::PushID(static_cast<int>(i));
      label_job(std::move(job), "##input");
      ImGui::PopID();
    }
  });
}

// Returns before the panel is opened, so no empty frame is drawn when there is nothing to say.
void draw_confirm_notes(const std::vector<ConfirmNote>& notes) {
  if (notes.empty()) return;
  const vantry::Palette pal = vantry::kit_theme();
  framed_panel(
      [&](float width) {
        for (std::size_t i = 0; i < notes.size(); ++i) {
          const NoteStyle style = note_style(notes[i].kind);
          // Plain runs at 12 points in the text colour, inline code at 11.5 in the faint one.
          vantry::TextJob job;
          // Whole text or runs, not both: a note without runs, such as the warning from
          // write_notes, would otherwise be blank.
          if (notes[i].runs.empty()) job.add(notes[i].text, vantry::proportional(12), pal[vantry::Role::text]);
          for (const MarkupSection& run : notes[i].runs) {
            if (run.code) job.add(run.text, vantry::monospace(11.5f), pal[vantry::Role::text_faint]);
            else job.add(run.text, vantry::proportional(12), pal[vantry::Role::text]);
          }
          // The first 22 units belong to the glyph, so a panel width of 300 leaves 278 for text.
          // The text is painted at the same offset of 22; change both together.
          job.wrap_width = std::max(width - 22, 1.0f);
          const vantry::Galley g = vantry::kit_layout(std::move(job));
          ImGui::PushID(static_cast<int>(i));
          // The row grows with wrapped text but is at least 18 high, which leaves room for the 14
          // high glyph beside a single line.
          const vantry::Response r =
              vantry::kit_allocate({width, std::max(g.size.y, 18.0f)}, ImGui::GetID("##note"), vantry::Sense::hover);
          ImGui::PopID();
          const vantry::Painter p = vantry::Painter::window();
          // `glyph` is only a view, so the texts it may point to are kept in statics that outlive
          // the choice below.
          static constexpr vantry::IconText done = vantry::icon_glyph("check-circle-2");
          static constexpr vantry::IconText running = vantry::icon_glyph("refresh-cw");
          static constexpr vantry::IconText warning = vantry::icon_glyph("alert-triangle");
          static constexpr vantry::IconText failed = vantry::icon_glyph("circle-x");
          // The check mark is the default and covers any style whose name is not compared below.
          std::string_view glyph = done.view();
          if (style.glyph == "refresh-cw") glyph = running.view();
          else if (style.glyph == "alert-triangle") glyph = warning.view();
          else if (style.glyph == "circle-x") glyph = failed.view();
          // The offsets 7 and 9 are half the glyph's size and half the least row height, so the
          // glyph stays by the first line when the text wraps.
          vantry::kit_paint_glyph(p, {r.rect.Min.x + 7, r.rect.Min.y + 9}, glyph, 14, pal[style.role]);
          vantry::paint_galley(p, {r.rect.Min.x + 22, r.rect.Min.y}, g);
        }
      },
      10, 10, pal[vantry::Role::panel]);
}

}  // namespace opc::ui
