/*
 * Draws the decoder page from a cached model, in an order that matters within each frame. The
 * selections are first derived from the App's format, text and sample; the header widgets may then
 * change those fields; the refresh decodes again if format or text differ from the last decode;
 * the paste box, caption and result are drawn last. DecoderPageState holds references to the App's
 * fields, so a header change reaches the refresh in the same frame. Typing in the paste box comes
 * after the refresh and is decoded on the next frame.
 */
#include "frame/decoder_page.hpp"

#include <algorithm>

#include <fmt/format.h>
#include <imgui_stdlib.h>

#include "app.hpp"
#include "frame/explorer/explorer_rows.hpp"
#include "fmt/value_text.hpp"
#include "korv/protocol_name.hpp"
#include "vantry/choices.hpp"
#include "vantry/kit_fonts.hpp"
#include "vantry/want_glyphs.hpp"
#include "vantry/paint.hpp"
#include "vantry/popups.hpp"
#include "vantry/text.hpp"
#include "vantry/theme.hpp"

namespace korvel {
namespace {

constexpr const char* paste_hint = "Paste hex: a Modbus frame, an OPC UA chunk or an MQTT packet";

}  // namespace

std::vector<DecoderPageSample> decoder_page_samples(const std::vector<std::unique_ptr<korv::FrontEnd>>& front_ends) {
  std::vector<DecoderPageSample> out;
  // The sample's name becomes the id by which the page remembers the selection. Braced
  // initialisers run left to right, so the name is already moved from when the label is formatted;
  // the label must not read it.
  for (const auto& fe : front_ends)
    for (auto& s : fe->decoder_samples())
      out.push_back({std::move(s.name), fmt::format("{}: {}", korv::protocol_name(fe->kind()), s.description),
                     std::move(s.bytes)});
  return out;
}

std::string decoder_protocol_names(const std::vector<std::unique_ptr<korv::FrontEnd>>& front_ends) {
  if (front_ends.empty()) return "the protocols of this build";
  std::string out;
  // The last name is joined with "or", the earlier ones with commas: of three, index 1 gets ", "
  // and index 2 gets " or ". A single name gets no joiner.
  for (std::size_t i = 0; i < front_ends.size(); ++i) {
    if (i > 0) out += i + 1 == front_ends.size() ? " or " : ", ";
    out += korv::protocol_name(front_ends[i]->kind());
  }
  return out;
}

void decoder_page_build(DecoderPageCache& cache, const std::vector<std::unique_ptr<korv::FrontEnd>>& front_ends) {
  DecoderPageModel& m = cache.model;
  m.choices = decoder_choices(front_ends);
  m.samples = decoder_page_samples(front_ends);
  cache.segments.clear();
  // A segment's value is its index in choices, which lets decoder_page use the control's result to
  // index the model directly. Choices past kMaxSegments get no segment but stay in the model, so a
  // format set elsewhere can still match them.
  for (std::size_t i = 0; i < m.choices.size() && i < vantry::kMaxSegments; ++i) {
    vantry::SegItem<std::size_t> it;
    it.label = m.choices[i].label;
    it.value = i;
    cache.segments.push_back(std::move(it));
  }
  cache.sample_options.clear();
  for (const auto& s : m.samples) cache.sample_options.push_back(s.label);
  cache.sample_options.push_back("pasted");
  cache.built = true;
}

void decoder_page_select(DecoderPageModel& m, DecoderPageState& state) {
  // The flag is set even when there is text already or no sample exists. Seeding is therefore
  // tried once, and a user who later empties the box does not get the sample back.
  if (!state.seeded) {
    state.seeded = true;
    if (state.text.empty() && !m.samples.empty()) {
      state.text = hex_bytes_text(m.samples.front().bytes);
      state.sample = m.samples.front().id;
    }
  }
  // Index 0 is the "auto" entry that decoder_choices puts first. A format id that matches nothing
  // stays on it, and decoder_page then writes "auto" back to the App unless the user picks another
  // segment.
  m.choice = 0;
  for (std::size_t i = 0; i < m.choices.size(); ++i)
    if (m.choices[i].id == state.format) {
      m.choice = i;
      break;
    }
  // One past the last sample is the index of "pasted" in sample_options. It remains when no sample
  // is remembered or its id is not found.
  m.sample = m.samples.size();
  if (state.sample)
    for (std::size_t i = 0; i < m.samples.size(); ++i)
      if (m.samples[i].id == *state.sample) {
        m.sample = i;
        break;
      }
}

void decoder_page_resolve(DecoderPageModel& m, const std::vector<std::unique_ptr<korv::FrontEnd>>& front_ends,
                          const DecoderPageState& state) {
  m.bytes = parse_hex_bytes(state.text);
  m.resolved.reset();
  const bool automatic = state.format == "auto";
  if (automatic) {
    // Front ends are asked in registry order and the first to recognise the bytes wins, so the
    // order decides between two that would both accept a frame. Without bytes none is asked.
    if (!m.bytes.empty())
      for (std::size_t i = 0; i < front_ends.size(); ++i)
        if (auto found = front_ends[i]->detect_frame(m.bytes)) {
          m.resolved = DecoderResolved{i, found->format};
          break;
        }
  } else {
    // A chosen format resolves without a look at the bytes, so its front end also receives frames
    // it may reject, and even an empty list. The front_end test keeps out the entry that has no
    // owner.
    for (const auto& c : m.choices)
      if (c.id == state.format && c.front_end) {
        m.resolved = DecoderResolved{*c.front_end, c.id};
        break;
      }
  }
  // Eight bytes that nothing recognises give "8 bytes · detected nothing"; with a chosen format
  // the caption stops after the count. It is composed before the checks below, which may still
  // clear the resolved decode.
  m.caption = fmt::format("{} bytes", m.bytes.size());
  if (automatic) {
    std::string label = "nothing";
    if (m.resolved)
      for (const auto& c : m.choices)
        if (c.id == m.resolved->format) {
          label = c.label;
          break;
        }
    m.caption += " \xC2\xB7 detected " + label;
  }
  // A Modbus frame is read in whole bytes: a digit left alone at the end is reported instead
  // of being dropped.
  if (m.resolved && m.resolved->front_end < front_ends.size() &&
      front_ends[m.resolved->front_end]->kind() == korv::kind_modbus)
    if (auto lone = hex_trailing_digit_text(state.text)) {
      // Clearing resolved makes the page show the empty state instead of a decode. The return
      // keeps the code at the end from overwriting this text.
      m.resolved.reset();
      m.empty_text = std::move(*lone);
      return;
    }
  // Nothing recognised what Auto-detect read: a character it skipped or a digit it dropped says
  // why, as a chosen Modbus reading would.
  if (automatic && !m.resolved)
    if (auto fault = hex_fault_text(state.text)) {
      m.empty_text = std::move(*fault);
      return;
    }
  // Only the empty state shows this text: a resolved decode, the usual case, formats nothing.
  if (m.resolved && m.resolved->front_end < front_ends.size()) m.empty_text.clear();
  else if (m.bytes.empty()) m.empty_text = "Paste hex above.";
  else
    m.empty_text = fmt::format("None of {} recognises these bytes. Pick a mode above to see where they fail.",
                               decoder_protocol_names(front_ends));
}

bool decoder_page_refresh(DecoderPageCache& cache, const std::vector<std::unique_ptr<korv::FrontEnd>>& front_ends,
                          const DecoderPageState& state) {
  // The comparison covers format and text alone. Any further input that decoder_page_resolve comes
  // to depend on must join this key, or the page would keep showing the old decode.
  if (cache.resolved_for && cache.resolved_for->first == state.format && cache.resolved_for->second == state.text)
    return false;
  decoder_page_resolve(cache.model, front_ends, state);
  cache.resolved_for.emplace(state.format, state.text);
  return true;
}

void decoder_page(App& app, ImRect area) {
  const auto& front_ends = app.registry.front_ends;
  DecoderPageState state{app.decoder_format, app.decoder_text, app.decoder_sample, app.decoder_seeded};
  DecoderPageCache& cache = app.decoder_cache;
  if (!cache.built) decoder_page_build(cache, front_ends);
  DecoderPageModel& m = cache.model;
  decoder_page_select(m, state);
  const vantry::Palette pal = vantry::kit_theme();
  vantry::Painter p = vantry::Painter::window();

  // Header bar: the decodings and the sample select.
  const float header = 44;
  ImGui::SetCursorScreenPos({area.Min.x + 12, area.Min.y});
  ImGui::BeginGroup();
  {
    const float row_h = 28;
    // One point of the 44 belongs to the separator, so the 28-point controls start (44 - 1 - 28) /
    // 2 = 7.5 points below the top.
    ImGui::SetCursorScreenPos({area.Min.x + 12, area.Min.y + (header - 1 - row_h) / 2});
    ImGui::PushID("decoder-modes");
    vantry::SegControl<std::size_t>::show(m.choice, cache.segments);
    ImGui::PopID();
    ImGui::SameLine(0, 12);
    std::size_t current = m.sample;
    ImGui::PushID("decoder-sample");
    // The select works on a copy of the index. Picking "pasted" gives current == samples.size(),
    // which fails the bound and leaves the text as it is. Otherwise text and sample id are set
    // together, so the next frame's selection names the sample shown.
    if (vantry::kit_select("sample", cache.sample_options, current, 320) && current < m.samples.size()) {
      app.decoder_text = hex_bytes_text(m.samples[current].bytes);
      app.decoder_sample = m.samples[current].id;
    }
    ImGui::PopID();
  }
  ImGui::EndGroup();
  if (m.choice < m.choices.size()) app.decoder_format = m.choices[m.choice].id;
  // Flooring and stepping back half a point centres the line in a whole one-point row: a top of
  // 10.3 gives floor(54.3) - 0.5 = 53.5.
  p.hline(area.Min.x, area.Max.x, std::floor(area.Min.y + header) - 0.5f, pal[vantry::Role::separator]);

  decoder_page_refresh(cache, front_ends, state);

  // The paste box and its caption.
  const float box_top = area.Min.y + header + 8;
  const float inner_w = std::max(area.GetWidth() - 24, 40.0f);
  ImGui::SetCursorScreenPos({area.Min.x + 12, box_top});
  ImGui::PushFont(vantry::kit_im_font(vantry::monospace(12.5f)));
  ImGui::PushStyleColor(ImGuiCol_Text, vantry::to_straight(pal[vantry::Role::text]));
  ImGui::PushStyleColor(ImGuiCol_FrameBg, vantry::to_straight(pal[vantry::Role::input]));
  const ImVec2 box_size{inner_w, 96};
  const ImVec2 box_min = ImGui::GetCursorScreenPos();
  // An edited text is no longer the sample's, so the id is dropped and the select shows "pasted"
  // from the next frame on.
  if (ImGui::InputTextMultiline("##decoder-paste", &app.decoder_text, box_size)) app.decoder_sample.reset();
  vantry::kit_want_glyphs(app.decoder_text);
  ImGui::PopStyleColor(2);
  ImGui::PopFont();
  if (app.decoder_text.empty()) {
    vantry::Galley hint = vantry::kit_layout_plain(paste_hint, vantry::monospace(12.5f), pal[vantry::Role::text_faint]);
    vantry::paint_galley(p, {box_min.x + 6, box_min.y + 4}, hint);
  }
  ImGui::SetCursorScreenPos({area.Min.x + 12, box_min.y + box_size.y + 4});
  vantry::Galley caption = vantry::kit_layout_plain(m.caption, vantry::proportional(11), pal[vantry::Role::text_faint]);
  const ImVec2 cap_at = ImGui::GetCursorScreenPos();
  vantry::paint_galley(p, cap_at, caption);
  const float paste_bottom = cap_at.y + caption.size.y + 8;
  p.hline(area.Min.x, area.Max.x, paste_bottom - 0.5f, pal[vantry::Role::band]);

  // The result.
  const ImRect result({area.Min.x, paste_bottom}, area.Max);
  ImGui::SetCursorScreenPos(result.Min);
  // ImGui takes a child size of 0 as "the space left" and a negative one as an offset from it,
  // hence the floor of 1. EndChild is due whatever BeginChild returns.
  if (ImGui::BeginChild("decoder-result", {std::max(result.GetWidth(), 1.0f), std::max(result.GetHeight(), 1.0f)}, false,
                        ImGuiWindowFlags_NoBackground)) {
    if (m.resolved && m.resolved->front_end < front_ends.size()) {
      korv::ShellCtx ctx = app.shell_ctx();
      const ImVec2 at = ImGui::GetCursorScreenPos();
      front_ends[m.resolved->front_end]->decode_view(
          korv::DrawArea{at.x, at.y, result.GetWidth(), result.GetHeight()}, m.resolved->format, m.bytes, ctx);
    } else {
      vantry::kit_empty_state(vantry::icon_glyph("binary").view(), "Nothing to decode", m.empty_text);
    }
  }
  ImGui::EndChild();
}

}  // namespace korvel
