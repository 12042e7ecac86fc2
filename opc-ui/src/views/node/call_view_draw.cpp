// The method call view's draw: the heading, the Call card (inputs grid, request preview, check
// list, result line), the Outputs card and the call bar.
#include <algorithm>
#include <array>
#include <cmath>
#include <functional>

#include <fmt/format.h>
#include <imgui.h>
#include <imgui_internal.h>

#include "views/node/call_preview.hpp"
#include "views/node/call_view.hpp"
#include "views/node/notices.hpp"
#include "views/node/summary.hpp"
#include "vantry/buttons.hpp"
#include "vantry/inputs.hpp"
#include "vantry/kit_fonts.hpp"
#include "vantry/paint.hpp"

namespace opc::ui {
namespace {

using vantry::Role;

// The argument editors' fields: 130 by 24 points, their text 8 points in, their focus
// halo at 28 % whether the input is valid or not.
constexpr vantry::TextFieldSize kArgumentFieldSize{24, 8, false, 0.28f};

// One run of text in a single font and colour, drawn at the cursor with no wrap width passed on.
// Texts that mix fonts or must wrap build their own TextJob and call job_label directly.
void label(std::string_view text, vantry::FontId font, vantry::Color colour) { job_label(text_job(text, font, colour)); }

// A card: its content in channel 1, its fill and stroke under it once its height is known.
class Card {
 public:
  // Opens the card at the cursor, and the destructor closes it, so the content is whatever is
  // drawn while the object lives. Styles pushed after construction must be popped before the scope
  // ends.
  explicit Card(vantry::Color stroke) : stroke_(stroke) {
    list_ = ImGui::GetWindowDrawList();
    // The card has a splitter of its own because band and body split the same draw list again
    // while the card is open. The draw list's built-in channels cannot be nested like that.
    splitter_.Split(list_, 2);
    splitter_.SetCurrentChannel(list_, 1);
    // Corner and width are taken before the group opens, since the cursor moves with the content
    // and the destructor needs the starting values.
    top_ = ImGui::GetCursorScreenPos();
    width_ = ImGui::GetContentRegionAvail().x;
    ImGui::BeginGroup();
  }
  // The order matters: ending the group makes the whole content the last item, whose lower edge
  // gives the card's height. The fill then goes into channel 0, and the merge puts it under the
  // content.
  ~Card() {
    ImGui::EndGroup();
    const float bottom = ImGui::GetItemRectMax().y;
    splitter_.SetCurrentChannel(list_, 0);
    const vantry::Palette theme = vantry::kit_theme();
    const vantry::Painter painter(list_);
    painter.fill_rect(top_, {top_.x + width_, bottom}, 6, theme[Role::window]);
    splitter_.Merge(list_);
    // Drawn after the merge, so the border lies over the fills of band and body, which run to the
    // card's edges and would otherwise cover it.
    painter.stroke_rect_inside(top_, {top_.x + width_, bottom}, 6, 1, stroke_);
  }
  // A copy would end the group and merge the channels a second time, so copying is ruled out.
  Card(const Card&) = delete;
  Card& operator=(const Card&) = delete;
  float width() const { return width_; }

 private:
  vantry::Color stroke_;
  ImDrawList* list_ = nullptr;
  ImDrawListSplitter splitter_;
  ImVec2 top_;
  float width_ = 0;
};

// A card's header strip, filled in the panel colour with its top corners rounded by 6 like the
// card's own. Both callers set the vertical item spacing to 0 first, so the height is the content
// plus two margins of 7: content 15 points high gives a band of 29.
void band(const std::function<void()>& content) {
  const vantry::Palette theme = vantry::kit_theme();
  const ImVec2 top = ImGui::GetCursorScreenPos();
  const float width = ImGui::GetContentRegionAvail().x;
  ImDrawList* list = ImGui::GetWindowDrawList();
  ImDrawListSplitter splitter;
  splitter.Split(list, 2);
  splitter.SetCurrentChannel(list, 1);
  ImGui::Dummy({0, 7});
  ImGui::SetCursorPosX(ImGui::GetCursorPosX() + 12);
  // The group starts at the indented cursor, so further lines of the content begin at the same
  // margin of 12 instead of falling back to the card's edge.
  ImGui::BeginGroup();
  content();
  ImGui::EndGroup();
  ImGui::Dummy({0, 7});
  // The lower Dummy is the last item here, so its bottom edge is the band's bottom, margin
  // included.
  const float bottom = ImGui::GetItemRectMax().y;
  splitter.SetCurrentChannel(list, 0);
  vantry::Painter(list).fill_rect(top, {top.x + width, bottom}, 6, theme[Role::panel], ImDrawFlags_RoundCornersTop);
  splitter.Merge(list);
}

// A header band's labels in one row, 8 points apart, each moved to a line of its own, 2 points
// under the one before, when it does not fit in the band's width less its right margin of 10.
void wrapping_row(const std::vector<vantry::TextJob>& labels) {
  // The limit is fixed as a screen position before the first label moves the cursor.
  const float right = ImGui::GetCursorScreenPos().x + ImGui::GetContentRegionAvail().x - 10;
  ImGui::PushStyleVar(ImGuiStyleVar_ItemSpacing, {8, 2});
  for (std::size_t i = 0; i < labels.size(); ++i) {
    const vantry::Galley g = vantry::kit_layout(labels[i]);
    // The last item's right edge tells where the current line ends. With the limit at 400 and a
    // line ending at 250, a label 150 wide would reach 408 and so starts a new line. The first
    // label is placed without this test, even if it is too wide.
    if (i > 0 && ImGui::GetItemRectMax().x + 8 + g.size.x <= right) ImGui::SameLine(0, 8);
    job_label(labels[i]);
  }
  ImGui::PopStyleVar();
}

// Painting does not move the cursor, so the Dummy reserves the rule's one point of height and the
// next section starts below it.
void card_rule() {
  const vantry::Palette theme = vantry::kit_theme();
  const ImVec2 at = ImGui::GetCursorScreenPos();
  vantry::Painter::window().hline(at.x, at.x + ImGui::GetContentRegionAvail().x, at.y, theme[Role::band]);
  ImGui::Dummy({0, 1});
}

// A section body: margins of 12 at the sides and 6 above and below, filled when a colour is given.
void body(const std::function<void()>& content, std::optional<vantry::Color> fill = std::nullopt) {
  const ImVec2 top = ImGui::GetCursorScreenPos();
  const float width = ImGui::GetContentRegionAvail().x;
  ImDrawList* list = ImGui::GetWindowDrawList();
  ImDrawListSplitter splitter;
  // Without a fill the section shows the card's own background, and the draw list is not split at
  // all.
  if (fill) {
    splitter.Split(list, 2);
    splitter.SetCurrentChannel(list, 1);
  }
  ImGui::Dummy({0, 6});
  ImGui::SetCursorPosX(ImGui::GetCursorPosX() + 12);
  ImGui::BeginGroup();
  content();
  ImGui::EndGroup();
  ImGui::Dummy({0, 6});
  if (fill) {
    const float bottom = ImGui::GetItemRectMax().y;
    splitter.SetCurrentChannel(list, 0);
    vantry::Painter(list).fill_rect(top, {top.x + width, bottom}, 0, *fill);
    splitter.Merge(list);
  }
}

// Writes one wrapped paragraph. The description gets no punctuation added, so its own full stop
// has to separate it from the sentence that follows. A missing or empty description ends the
// method's name with a full stop instead, which is also the form shown while the arguments are not
// yet read.
void heading(const std::string& object, const std::string& method, const std::optional<std::string>& description,
             vantry::Palette theme) {
  vantry::TextJob job;
  job.add(object + "." + method, vantry::kit_font(12), theme[Role::text]);
  if (description && !description->empty())
    job.add(": " + *description + " Arguments come from the method's ", vantry::proportional(12), theme[Role::text_muted]);
  else
    job.add(". Arguments come from the method's ", vantry::proportional(12), theme[Role::text_muted]);
  job.add("InputArguments", vantry::monospace(12), theme[Role::text_muted]);
  job.add(" and ", vantry::proportional(12), theme[Role::text_muted]);
  job.add("OutputArguments", vantry::monospace(12), theme[Role::text_muted]);
  job.add(" properties.", vantry::proportional(12), theme[Role::text_muted]);
  job_label(std::move(job), std::max(1.0f, ImGui::GetContentRegionAvail().x));
}

// One cell of an argument grid: its size, and what draws it at the cursor.
struct GridCell {
  // The grid places cells by this size before anything is drawn, so it must match what draw puts
  // on screen.
  ImVec2 size{0, 0};
  std::function<void()> draw;
};

// The text is laid out once here for its size. The job then moves into the closure and out again
// when drawn, so a text cell is good for a single draw.
GridCell text_cell(std::string text, vantry::FontId font, vantry::Color colour) {
  vantry::TextJob job = text_job(text, font, colour);
  const ImVec2 size = vantry::kit_layout(job).size;
  return {size, [job = std::move(job)]() mutable { job_label(std::move(job)); }};
}

// An argument grid of four columns laid out as a plain grid: each column as wide as its widest
// cell, 14 points between columns and 6 between rows, the header's labels at 11 points in the
// faint colour; each cell starts at its column's left, centred in its row's height.
void argument_grid(const std::string& id, const std::array<std::string_view, 4>& headers, std::size_t rows,
                   const std::function<GridCell(std::size_t, std::size_t)>& cell, vantry::Palette theme) {
  constexpr float column_gap = 14, row_gap = 6;
  // All cells are built before the first is drawn, because a column's width depends on its widest
  // cell in any row, the header included.
  std::vector<std::array<GridCell, 4>> grid;
  grid.reserve(rows + 1);
  std::array<GridCell, 4> head;
  for (std::size_t c = 0; c < 4; ++c) head[c] = text_cell(std::string(headers[c]), vantry::proportional(11), theme[Role::text_faint]);
  grid.push_back(std::move(head));
  for (std::size_t r = 0; r < rows; ++r) {
    std::array<GridCell, 4> row;
    // The callback gets the index of the data row, counted from 0 without the header.
    for (std::size_t c = 0; c < 4; ++c) row[c] = cell(r, c);
    grid.push_back(std::move(row));
  }
  std::array<float, 4> widths{};
  std::vector<float> heights;
  for (const auto& row : grid) {
    float h = 0;
    for (std::size_t c = 0; c < 4; ++c) {
      widths[c] = std::max(widths[c], row[c].size.x);
      h = std::max(h, row[c].size.y);
    }
    heights.push_back(h);
  }
  // Inputs and outputs grids number their cells alike, so the grid's own id keeps their widgets
  // apart.
  ImGui::PushID(id.c_str());
  const ImVec2 origin = ImGui::GetCursorScreenPos();
  float y = origin.y;
  for (std::size_t r = 0; r < grid.size(); ++r) {
    float x = origin.x;
    for (std::size_t c = 0; c < 4; ++c) {
      // Rounding down keeps the centring offset at whole points: text 15 high in a row of 24 is
      // moved down by 4, not 4.5.
      ImGui::SetCursorScreenPos({x, y + std::floor((heights[r] - grid[r][c].size.y) / 2)});
      // Row and column give a number unique within the grid. The header takes 0 to 3, so the value
      // cell of the first data row is 1 * 4 + 2 = 6.
      ImGui::PushID(static_cast<int>(r * 4 + c));
      if (grid[r][c].draw) grid[r][c].draw();
      ImGui::PopID();
      x += widths[c] + column_gap;
    }
    // The last row adds no gap: heights of 13, 24 and 24 give 13 + 6 + 24 + 6 + 24 = 91 points in
    // all.
    y += heights[r] + (r + 1 < grid.size() ? row_gap : 0);
  }
  const float width = widths[0] + widths[1] + widths[2] + widths[3] + 3 * column_gap;
  // The cells were placed by absolute position, so the cursor goes back to the start and one Dummy
  // claims the full area. The enclosing group then measures the whole grid, and what follows
  // starts below it.
  ImGui::SetCursorScreenPos(origin);
  ImGui::Dummy({width, y - origin.y});
  ImGui::PopID();
}

// The inputs grid; the index and text of the one field edited in this frame.
std::optional<std::pair<std::size_t, std::string>> input_rows(const CallViewArgs& args, const MethodTargetReady& m,
                                                              const std::vector<std::string>& texts,
                                                              const ParsedInputs& parsed, vantry::Palette theme) {
  // The edit is handed back instead of stored, since the texts are read-only here and the rest of
  // the card still has to match them.
  std::optional<std::pair<std::size_t, std::string>> edit;
  // Connection and method are part of the widget ids, so the fields of two methods do not share
  // editing state.
  const std::string key = args.connection + node_id_index_text(args.method);
  // The shorter of the two lists sets the row count, so neither is read past its end.
  const std::size_t n = std::min(m.inputs.size(), texts.size());
  argument_grid("call-inputs" + key, {"input", "DataType", "value", "description"}, n,
                [&](std::size_t i, std::size_t column) -> GridCell {
    const ArgumentEntry& input = m.inputs[i];
    switch (column) {
      case 0: return text_cell(input.argument.name, vantry::monospace(12), theme[Role::text]);
      case 1: return text_cell(argument_type_text(input), vantry::monospace(12), theme[Role::text_faint]);
      case 2:
        // The grid runs this closure after the cell callback has returned, so the index is
        // captured by value. The reference to the input stays good because it points into the
        // method's own list.
        return {{130, kArgumentFieldSize.height}, [&, i] {
                  std::string text = texts[i];
                  // An input without a parse result is not marked as an error; a mark needs a
                  // result that holds one.
                  const bool error = i < parsed.results.size() && !parsed.results[i];
                  ImGui::PushID(key.c_str());
                  ImGui::PushID(static_cast<int>(i));
                  // An input whose type is not edited keeps its field, in the not-edited look;
                  // the check list says why it blocks the call.
                  vantry::TextFieldSize size = kArgumentFieldSize;
                  size.not_edited = !input.kind.has_value();
                  vantry::kit_text_field(text, input.argument.name, true, 130, false, error, size);
                  ImGui::PopID();
                  ImGui::PopID();
                  // The field works on a copy, and comparing it with the stored text detects the
                  // edit. If several fields differed in one frame, the first would be kept.
                  if (text != texts[i] && !edit) edit = std::pair{i, std::move(text)};
                }};
      default: return text_cell(input.argument.description, vantry::proportional(12), theme[Role::text_faint]);
    }
  }, theme);
  return edit;
}

// One line per input: name and type when its text parsed, name and the parser's error when not.
// Results are matched to inputs by position, so both lists must keep the same order.
void input_checklist(const MethodTargetReady& m, const ParsedInputs& parsed, vantry::Palette theme) {
  const std::size_t n = std::min(m.inputs.size(), parsed.results.size());
  // The card sets vertical spacing to 0, so the list brings its own 4 points between lines.
  ImGui::PushStyleVar(ImGuiStyleVar_ItemSpacing, {14, 4});
  for (std::size_t i = 0; i < n; ++i) {
    const bool ok = parsed.results[i].has_value();
    const vantry::Color colour = ok ? theme[Role::success] : theme[Role::danger];
    label(node_glyph(ok ? "check" : "circle-x"), vantry::kit_font_icons(12), colour);
    ImGui::SameLine(0, 4);
    label(ok ? m.inputs[i].argument.name + " " + argument_type_text(m.inputs[i])
             : m.inputs[i].argument.name + ": " + parsed.results[i].error(),
          vantry::proportional(11), colour);
  }
  ImGui::PopStyleVar();
}

// Shows the call's status, the results per input argument if there are any, and the elapsed time.
// A good status keeps the normal text colour and leaves the green to its icon; otherwise both turn
// red.
void result_line(const CallResult& r, vantry::Palette theme) {
  const CallResultText t = call_result_text(r);
  const vantry::Color status = t.good ? theme[Role::success] : theme[Role::danger];
  label(node_glyph(t.good ? "check-circle-2" : "circle-x"), vantry::kit_font_icons(14), status);
  ImGui::SameLine(0, 8);
  vantry::TextJob job;
  job.add(t.status, vantry::monospace(12), t.good ? theme[Role::text] : status);
  if (!t.input_results.empty()) {
    job.add(" \u00b7 InputArgumentResults [", vantry::monospace(12), theme[Role::text]);
    for (std::size_t i = 0; i < t.input_results.size(); ++i) {
      if (i > 0) job.add(", ", vantry::monospace(12), theme[Role::text]);
      // The text and the numeric code are two lists matched by position. The top two bits of an
      // OPC UA status code hold its severity, so values below 0x40000000 are Good. Uncertain codes
      // (from 0x40000000) and Bad ones (from 0x80000000) both appear in the danger colour.
      job.add(t.input_results[i], vantry::monospace(12),
              r.input_results[i] < 0x40000000u ? theme[Role::success] : theme[Role::danger]);
    }
    job.add("]", vantry::monospace(12), theme[Role::text]);
  }
  // The status wraps 60 points short of the edge, which leaves room for the elapsed time beside
  // it.
  job_label(std::move(job), std::max(1.0f, ImGui::GetContentRegionAvail().x - 60));
  ImGui::SameLine(0, 8);
  label(fmt::format("{} ms", r.elapsed_ms), vantry::proportional(12), theme[Role::text_faint]);
}

void output_rows(const CallViewArgs& args, const MethodTargetReady& m, const std::optional<CallResult>& result,
                 vantry::Palette theme) {
  const std::string id = "call-outputs" + args.connection + node_id_index_text(args.method);
  argument_grid(id, {"output", "DataType", "value", "description"}, m.outputs.size(),
                [&](std::size_t i, std::size_t column) -> GridCell {
    switch (column) {
      case 0: return text_cell(m.outputs[i].name, vantry::monospace(12), theme[Role::text]);
      case 1: return text_cell(argument_type_text(m.outputs[i]), vantry::monospace(12), theme[Role::text_faint]);
      case 2:
        // A server may return fewer values than the method declares, so the index is checked
        // against the result. Rows without a value show a dash, as do all rows before the first
        // result.
        if (result && i < result->outputs.size())
          return text_cell(output_value_text(result->outputs[i]), vantry::monospace(12), theme[Role::value2]);
        return text_cell("\u2014", vantry::monospace(12), theme[Role::text_faint]);
      default: return text_cell(m.outputs[i].description, vantry::proportional(12), theme[Role::text_faint]);
    }
  }, theme);
}

// Works through the target's states in order: still reading, failed, read-only connection, then
// the full form. The first three show a line or notice under the heading and return, so what
// follows can rely on ready being set.
void call_view_body(WriteCallState& state, const LiveConnection& c, const CallViewArgs& args,
                    const std::string& object_name, const std::string& method_name) {
  const vantry::Palette theme = vantry::kit_theme();
  const TargetKey key{args.connection, args.method};
  const MethodTarget* target = method_arguments_lookup(state, key);
  const auto* ready = target != nullptr ? std::get_if<MethodTargetReady>(target) : nullptr;
  heading(object_name, method_name, ready ? std::optional<std::string>(ready->described.description) : std::nullopt, theme);
  if (target == nullptr || std::holds_alternative<MethodTargetPending>(*target)) {
    label("Reading the method's arguments\u2026", vantry::proportional(12), theme[Role::text_faint]);
    return;
  }
  if (const auto* failed = std::get_if<TargetFailed>(target)) {
    view_notice({"alert-circle", {{SegmentKind::Strong, "Cannot read the method."}, {SegmentKind::Plain, " " + failed->message}}});
    return;
  }
  // Tested before the form is fetched, so a read-only connection gets neither fields nor a call
  // button.
  if (c.write_guard == WriteGuard::ReadOnly) {
    view_notice({"eye",
                 {{SegmentKind::Strong, c.name + " is read-only."},
                  {SegmentKind::Plain,
                   " Writes and method calls are hidden for this connection. Change it under Edit connection \u203a Safety."}}});
    return;
  }
  CallForm& form = method_call_state(state, key);
  // Texts are replaced by defaults when their number differs from the inputs, as when three inputs
  // meet an empty list. With equal numbers the typed texts stay, even if the inputs themselves
  // have changed.
  if (form.input_texts.size() != ready->inputs.size()) form.input_texts = default_input_texts(ready->inputs);
  // Parsing runs anew on each draw, and its outcome drives the border, request preview, check list
  // and button alike.
  const ParsedInputs parsed = parse_call_inputs(ready->inputs, form.input_texts);
  const bool calling = form.calling;
  const std::optional<CallResult> result = form.last_result;
  const bool callable = method_callable(ready->described);
  const bool live_plant = c.write_guard == WriteGuard::LivePlant;

  std::optional<std::pair<std::size_t, std::string>> edit;
  {
    const vantry::Color stroke = parsed.valid ? theme[Role::separator]
                                              : vantry::kit_color_mix(theme[Role::danger], 0.55f, theme[Role::separator]);
    // This block's end destroys the card and paints its background, which must happen before the
    // Outputs card opens.
    Card card(stroke);
    // With vertical spacing at 0 the sections and rules meet without gaps; band and body bring
    // their own margins.
    ImGui::PushStyleVar(ImGuiStyleVar_ItemSpacing, {8, 0});
    band([&] {
      wrapping_row({text_job("Call", vantry::kit_font(12), theme[Role::text]),
                    text_job("ObjectId " + node_id_index_text(args.object) + " \u00b7 MethodId " +
                                 node_id_index_text(args.method),
                             vantry::monospace(11), theme[Role::text_faint]),
                    text_job(fmt::format("Executable {} \u00b7 UserExecutable {}", ready->described.executable,
                                         ready->described.user_executable),
                             vantry::proportional(11), theme[Role::text_faint])});
    });
    card_rule();
    body([&] {
      if (!ready->inputs.empty()) edit = input_rows(args, *ready, form.input_texts, parsed, theme);
      else label("This method takes no inputs.", vantry::proportional(12), theme[Role::text_faint]);
    });
    // The preview is built from the parsed values, so it is left out until all inputs are valid.
    if (parsed.valid) {
      card_rule();
      body([&] {
        vantry::TextJob preview = text_job(hex_preview_text(call_request_preview(args.object, args.method, parsed.values), 160),
                                           vantry::monospace(11.5f), theme[Role::text_muted]);
        // Lets a long run of bytes break at any character and so wrap inside the card.
        preview.break_anywhere = true;
        job_label(std::move(preview), std::max(1.0f, ImGui::GetContentRegionAvail().x - 12));
      });
    }
    card_rule();
    body([&] { input_checklist(*ready, parsed, theme); });
    // A stored result takes precedence over the "Calling…" line, which appears only while the form
    // holds none.
    if (result) {
      card_rule();
      // A good result's section is tinted with the success colour.
      const bool good = call_result_text(*result).good;
      body([&] { result_line(*result, theme); },
           good ? std::optional(vantry::kit_color_mix(theme[Role::success], 0.07f, theme[Role::window])) : std::nullopt);
    } else if (calling) {
      card_rule();
      body([&] { label("Calling\u2026", vantry::proportional(12), theme[Role::link]); });
    }
    ImGui::PopStyleVar();
  }
  // Applied after the card is drawn, so the whole card shows one state. The new text is parsed on
  // the next draw; the button below still works with the values parsed before it.
  if (edit && edit->first < form.input_texts.size()) form.input_texts[edit->first] = std::move(edit->second);
  {
    Card card(theme[Role::separator]);
    ImGui::PushStyleVar(ImGuiStyleVar_ItemSpacing, {8, 0});
    band([&] {
      label("Outputs", vantry::kit_font(12), theme[Role::text]);
      ImGui::SameLine(0, 8);
      label("OutputArguments", vantry::proportional(12), theme[Role::text_faint]);
    });
    card_rule();
    body([&] {
      if (!ready->outputs.empty()) output_rows(args, *ready, result, theme);
      else label("No outputs", vantry::proportional(12), theme[Role::text_faint]);
    });
    ImGui::PopStyleVar();
  }
  const std::string note = call_bar_note(ready->described, c);
  if (!note.empty()) {
    label(note, vantry::proportional(11), theme[Role::text_faint]);
    ImGui::SameLine(0, 10);
  }
  vantry::KitButton b;
  b.glyph = node_glyph("play");
  b.label = "Call " + method_name;
  // On a live plant the button takes the danger look as a reminder that the call acts on real
  // equipment.
  b.kind = live_plant ? vantry::ButtonKind::danger : vantry::ButtonKind::primary;
  b.enabled = parsed.valid && callable && !calling;
  // The enabled state is tested again here, so a request does not depend on how the button reports
  // clicks while disabled.
  if (vantry::kit_button(b).clicked && b.enabled) request_method_call(state, c, args, *ready, parsed, method_name);
}

}  // namespace

// Draws nothing when the connection is no longer in the model. Otherwise it asks for the method's
// arguments before the body looks them up, so the first draw can already show that they are being
// read.
void method_call_view(WriteCallState& state, const LiveModel& model, const CallViewArgs& args) {
  const LiveConnection* c = nullptr;
  for (const LiveConnection& x : model.connections) {
    if (x.id == args.connection) c = &x;
  }
  if (c == nullptr) return;
  request_method_arguments(state, {args.connection, args.method});
  const std::string object_name = node_display_name(*c, args.object, args.object_name);
  const std::string method_name = node_display_name(*c, args.method, args.method_name);
  const std::string id = "call-view" + args.connection + node_id_index_text(args.method);
  // The body is at most 760 points wide, inside margins of 14 on every side.
  const ImVec2 avail = ImGui::GetContentRegionAvail();
  // A child window without a border ignores its padding unless AlwaysUseWindowPadding is set. The
  // padding is read when the child begins, so it is popped right after and does not reach windows
  // opened inside.
  ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, {14, 14});
  // The two margins add 28 to the limit: with 1000 points available the child is 788 wide and its
  // body 760, with 500 the body is 472.
  const bool open = ImGui::BeginChild(id.c_str(), {std::min(avail.x, 760.0f + 28), avail.y}, false,
                                      ImGuiWindowFlags_AlwaysUseWindowPadding);
  ImGui::PopStyleVar();
  if (open) {
    ImGui::PushStyleVar(ImGuiStyleVar_ItemSpacing, {8, 14});
    call_view_body(state, *c, args, object_name, method_name);
    ImGui::PopStyleVar();
  }
  // ImGui requires EndChild after BeginChild whatever that returned, so it stands outside the
  // test.
  ImGui::EndChild();
}

}  // namespace opc::ui
