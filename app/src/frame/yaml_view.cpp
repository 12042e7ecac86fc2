// The read-only view of a YAML text with its keys, strings, numbers and comments coloured.
#include <imgui.h>

#include <cmath>

#include "frame/tags_parts.hpp"
#include "korv/yaml/number.hpp"
#include "vantry/paint.hpp"
#include "vantry/text.hpp"

namespace korvel {

// Splits one line into coloured spans, looking at that line alone. The spans follow each other
// without gaps and cover the whole line, so drawing them in order gives back its text. They point
// into `line`, which must outlive them. For "  - port: 502" they are the indent, "- ", "port", ":
// " and "502".
std::vector<YamlSpan> yaml_line_spans(std::string_view line) {
  std::vector<YamlSpan> spans;
  std::size_t lead = 0;
  while (lead < line.size() && (line[lead] == ' ' || line[lead] == '\t')) ++lead;
  if (lead > 0) spans.push_back({line.substr(0, lead), YamlRole::text});
  std::string_view rest = line.substr(lead);
  if (rest.starts_with("#")) {
    spans.push_back({rest, YamlRole::comment});
    return spans;
  }
  if (rest.starts_with("- ")) {
    spans.push_back({rest.substr(0, 2), YamlRole::punctuation});
    rest.remove_prefix(2);
  }
  const std::size_t colon = rest.find(": ");
  // A brace or quote before the colon means it may sit inside a flow map or a quoted text, so "{a:
  // 1}" stays one plain span.
  if (colon != std::string_view::npos && rest.substr(0, colon).find_first_of("{\"") == std::string_view::npos) {
    spans.push_back({rest.substr(0, colon), YamlRole::key});
    spans.push_back({rest.substr(colon, 2), YamlRole::punctuation});
    const std::string_view value = rest.substr(colon + 2);
    YamlRole role = YamlRole::text;
    // Tested before the number, so a quoted "502" is coloured as a string.
    if (value.starts_with("\"")) role = YamlRole::string;
    else if (korv::yaml::parse_float_text(value)) role = YamlRole::number;
    if (!value.empty()) spans.push_back({value, role});
    return spans;
  }
  // Catches a key with nothing after its colon, such as "tags:", which the search for ": " misses.
  if (rest.ends_with(":")) {
    spans.push_back({rest.substr(0, rest.size() - 1), YamlRole::key});
    spans.push_back({rest.substr(rest.size() - 1), YamlRole::punctuation});
    return spans;
  }
  if (!rest.empty()) spans.push_back({rest, YamlRole::text});
  return spans;
}

vantry::Role yaml_role_colour(YamlRole role) {
  switch (role) {
    case YamlRole::key: return vantry::Role::purple;
    case YamlRole::string: return vantry::Role::value1;
    case YamlRole::number: return vantry::Role::value2;
    case YamlRole::punctuation: return vantry::Role::grey1;
    case YamlRole::comment: return vantry::Role::grey2;
    default: return vantry::Role::text;
  }
}

// Lays out only the lines the clipper asks for. That relies on every line being exactly
// `line_height` high, which is why the item spacing is set to zero and newlines may not start a
// new row.
void yaml_view(const TextLines& lines) {
  constexpr float line_height = 20, left = 16, top = 12;
  const vantry::Palette pal = vantry::kit_theme();
  const ImVec2 origin = ImGui::GetCursorScreenPos();
  const vantry::Painter p = vantry::Painter::window();
  const vantry::FontId font = vantry::monospace(12.5f);
  const float font_height = vantry::kit_font_row_height(font);
  float widest = 0;
  ImGui::PushStyleVar(ImGuiStyleVar_ItemSpacing, {0, 0});
  ImGuiListClipper clipper;
  ImGui::SetCursorScreenPos({origin.x, origin.y + top});
  clipper.Begin(static_cast<int>(lines.size()), line_height);
  while (clipper.Step()) {
    for (int i = clipper.DisplayStart; i < clipper.DisplayEnd; ++i) {
      const ImVec2 at = ImGui::GetCursorScreenPos();
      vantry::TextJob job;
      for (const YamlSpan& span : yaml_line_spans(lines.line(static_cast<std::size_t>(i))))
        job.add(span.text, font, pal[yaml_role_colour(span.role)]);
      job.newlines_start_rows = false;
      const vantry::Galley g = vantry::kit_layout(std::move(job));
      vantry::paint_galley(p, {at.x + left, std::round(at.y + (line_height - font_height) / 2)}, g);
      // Covers only the lines laid out in this call, so the width reserved at the end can differ
      // as other lines come into view.
      widest = std::max(widest, g.size.x);
      ImGui::Dummy({left * 2 + g.size.x, line_height});
    }
  }
  clipper.End();
  // Adds the bottom margin, as high as the top one, and reserves the widest line with its side
  // margins.
  ImGui::Dummy({widest + left * 2, top});
  ImGui::PopStyleVar();
}

}  // namespace korvel
