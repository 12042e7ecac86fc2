// The pair inspector's body: the gateway path, the verdict, both ends and the other decodings
// of the source with the advice on where to fix a wrong word order.
#include <imgui.h>
#include <imgui_internal.h>

#include <cmath>
#include <cstdio>

#include <fmt/format.h>

#include "fmt/value_text.hpp"
#include "frame/tags_parts.hpp"
#include "fusion/pair_check_view.hpp"
#include "vantry/detail_panel.hpp"
#include "vantry/paint.hpp"
#include "vantry/rows.hpp"
#include "vantry/text.hpp"

namespace korvel {

// Keeps the decodings short and comparable. Very large and very small magnitudes get four decimals
// and a compact exponent, so 12345000 reads "1.2345e7"; values in between are rounded to one
// decimal, so 21.46 becomes 21.5, and a whole number gains ".0". NaN and infinities are left to
// tag_float_text.
std::string decoding_value_text(double v) {
  if (!std::isfinite(v)) return tag_float_text(v);
  const double a = std::fabs(v);
  // Zero is excluded from the small range, since it would otherwise be written with an exponent.
  if (a >= 10'000'000.0 || (v != 0 && a < 0.001)) {
    char buf[40];
    std::snprintf(buf, sizeof buf, "%.4e", v);
    std::string s(buf);
    const auto e = s.find('e');
    if (e == std::string::npos) return s;
    std::string exponent = s.substr(e + 1);
    std::string out = s.substr(0, e + 1);
    std::size_t i = 0;
    // printf writes a sign and at least two exponent digits. The plus is dropped, the minus kept,
    // and leading zeros are skipped up to the last digit: "e+07" becomes "e7" and "e-04" becomes
    // "e-4".
    if (!exponent.empty() && (exponent[0] == '+' || exponent[0] == '-')) {
      if (exponent[0] == '-') out.push_back('-');
      i = 1;
    }
    while (i + 1 < exponent.size() && exponent[i] == '0') ++i;
    return out + exponent.substr(i);
  }
  std::string text = tag_float_text(std::round(v * 10) / 10);
  if (text.find('.') == std::string::npos) text += ".0";
  return text;
}

// Gives advice only for a disagreement whose verdict carries a text, which is the name of the
// decoding that matches the published value. The longer form also names the decoding that equals
// the source, so the reader sees the change as from and to.
std::optional<std::string> pair_advice_text(const fusion::PairCheck& check) {
  const korv::PairVerdict& verdict = check.outcome.verdict;
  if (verdict.kind != fusion::verdict_disagree || !verdict.text) return std::nullopt;
  if (const auto* r = std::get_if<korv::TagValue>(&check.source.value.state)) {
    if (const auto c = r->number()) {
      // The tolerance is a millionth of the source value, but never less than 0.000001: a source
      // of 5000000 accepts a difference of 5, a source of 0.2 one of 0.000001. The first decoding
      // within it is used.
      const double floor = std::max(std::fabs(*c), 1.0) * 0.000001;
      for (const korv::Decoding& d : check.decodings)
        if (std::fabs(d.value - *c) <= floor)
          return fmt::format(
              "Fix it in the gateway's tag configuration (word order {} \xE2\x86\x92 {}), not here: the device answers "
              "correctly.",
              *verdict.text, d.name);
    }
  }
  // Reached when the source holds no number or none of the decodings equals it; only the published
  // word order can be named then.
  return fmt::format("Fix it in the gateway's tag configuration (word order {}), not here: the device answers correctly.",
                     *verdict.text);
}

namespace {

void gateway_strip(std::string_view via, vantry::Palette pal) {
  const ImVec2 start = ImGui::GetCursorScreenPos();
  const float width = ImGui::GetContentRegionAvail().x;
  const ImRect strip(start, {start.x + width, start.y + 34});
  // Reserves the strip in the layout; everything after it is painted at absolute positions and
  // does not move the cursor.
  ImGui::Dummy({width, 34});
  const vantry::Painter p = vantry::Painter::window();
  p.hline(strip.Min.x, strip.Max.x, strip.Max.y - 1, pal[vantry::Role::band]);
  // Leaves out the bottom point, which belongs to the border line: a strip from 100 to 134 is
  // centred on 116.5.
  const float cy = (strip.Min.y + strip.Max.y - 1) / 2;
  const vantry::Color muted = pal[vantry::Role::text_muted];
  vantry::kit_paint_glyph(p, {strip.Min.x + 12 + 6, cy}, vantry::icon_glyph("git-fork").view(), 12, muted);
  vantry::TextJob job;
  job.add(via, vantry::proportional(12), muted);
  // The text gives up 12 at either side and 18 for the glyph, so a strip of 300 leaves 258 on its
  // one line.
  const vantry::Galley g = vantry::kit_layout(vantry::kit_one_line(std::move(job), width - 24 - 18));
  vantry::paint_galley(p, {strip.Min.x + 12 + 18, std::round(cy - g.size.y / 2)}, g);
}

void verdict_box(const korv::PairVerdict& verdict, std::string_view sentence, vantry::Palette pal) {
  const bool danger = verdict.kind == fusion::verdict_disagree;
  const vantry::Color colour = pal[danger ? vantry::Role::danger : vantry::Role::warning];
  ImDrawList* list = ImGui::GetWindowDrawList();
  const ImVec2 start = ImGui::GetCursorScreenPos();
  const float width = ImGui::GetContentRegionAvail().x;
  // The background has to lie under the text, yet its height is known only once the text has been
  // laid out. The text is therefore drawn first into channel 1 and the fill afterwards into
  // channel 0; merging puts them in the right order.
  list->ChannelsSplit(2);
  list->ChannelsSetCurrent(1);
  ImGui::SetCursorScreenPos({start.x + 12, start.y + 4});
  ImGui::BeginGroup();
  ImGui::PushTextWrapPos(start.x + width - 8);
  const std::string text = std::string(sentence) + ".";
  vantry::kit_notice(danger ? korv::Severity::error : korv::Severity::warning, colour, std::nullopt, text);
  ImGui::PopTextWrapPos();
  ImGui::EndGroup();
  // The box ends 4 below the text but is at least 28 high. From a start at 100, text ending at 120
  // gives 128 by the minimum, and text ending at 144 gives 148.
  const float bottom = std::max(ImGui::GetItemRectMax().y + 4, start.y + 28);
  list->ChannelsSetCurrent(0);
  const vantry::Painter p = vantry::Painter::window();
  p.fill_rect(start, {start.x + width, bottom}, 0, vantry::kit_color_mix(colour, 0.09f, pal[vantry::Role::window]));
  p.hline(start.x, start.x + width, bottom - 1, pal[vantry::Role::separator]);
  list->ChannelsMerge();
  // The empty item makes the window count the new cursor position as used content, so whatever
  // follows starts below the box.
  ImGui::SetCursorScreenPos({start.x, bottom});
  ImGui::Dummy({width, 0});
}

}  // namespace

void pair_inspector(const fusion::PairCheck& check, std::int64_t now_ms) {
  const vantry::Palette pal = vantry::kit_theme();
  // With item spacing at zero, the gaps come from the explicit Dummy calls. The matching pop is at
  // the end, so an early return in between would leave the style stack unbalanced.
  ImGui::PushStyleVar(ImGuiStyleVar_ItemSpacing, {0, 0});
  ImGui::Dummy({0, 4});
  if (!check.pair.via.empty()) gateway_strip(check.pair.via, pal);
  const korv::PairVerdict& verdict = check.outcome.verdict;
  // Verdicts without a sentence get no box at all.
  if (auto sentence = fusion::pair_verdict(verdict)) verdict_box(verdict, *sentence, pal);
  fusion::pair_check_view("Source", check.source, now_ms);
  fusion::pair_check_view("Published", check.published, now_ms);
  if (verdict.kind == fusion::verdict_disagree && verdict.text && !check.decodings.empty()) {
    vantry::kit_section_bar("Other decodings of the source", std::nullopt, false);
    for (const korv::Decoding& d : check.decodings) {
      // Matched by name and not by value, so a decoding that happens to give the same number under
      // another name is not marked.
      const bool published = d.name == *verdict.text;
      vantry::kit_param_row(0, d.name, decoding_value_text(d.value),
                            pal[published ? vantry::Role::danger : vantry::Role::text],
                            published ? std::optional<std::string_view>("= published") : std::nullopt);
    }
    if (auto advice = pair_advice_text(check)) {
      const ImVec2 at = ImGui::GetCursorScreenPos();
      const float width = ImGui::GetContentRegionAvail().x;
      ImGui::SetCursorScreenPos({at.x + 12, at.y + 8});
      ImGui::BeginGroup();
      ImGui::PushTextWrapPos(at.x + width - 12);
      vantry::kit_paragraph(*advice, vantry::proportional(12), pal[vantry::Role::text_faint]);
      ImGui::PopTextWrapPos();
      ImGui::EndGroup();
      ImGui::Dummy({0, 8});
    }
  }
  ImGui::Dummy({0, 16});
  ImGui::PopStyleVar();
}

// The second header line uses the same word as the table's verdict column, because both take it
// from verdict_look.
void pair_inspector_panel(const fusion::PairCheck& check, std::int64_t now_ms) {
  vantry::InspectorHeader header;
  header.title = check.pair.label;
  header.second = std::string(verdict_look(check.outcome.verdict.kind).word);
  header.second_mono = true;
  vantry::InspectorPanel::show("##pair-inspector", header, [&] { pair_inspector(check, now_ms); });
}

}  // namespace korvel
