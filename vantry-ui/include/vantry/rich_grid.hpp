#pragma once
// The virtualised table: a 30-pt header of column titles over a scrolling body of 24-pt rows,
// of which only the rows and cells in view are laid out and painted; and the cell painters
// every table uses to put text into a cell the same way.
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <imgui.h>
#include <imgui_internal.h>

#include "vantry/paint.hpp"
#include "vantry/text.hpp"

namespace vantry {

inline constexpr float kGridRowHeight = 24;
inline constexpr float kGridHeaderHeight = 30;

struct GridColumn {
  std::optional<std::string> suffix;
  std::string title;
  float width = 100;
  bool right_align = false;
  bool grow = false;
};

// A cell under the pointer whose text the grid cut: where it is and the whole text.
struct GridCutCell {
  ImRect rect;
  std::string text;
};

struct GridCellCtx {
  Painter painter{nullptr};
  ImGuiID id = 0;
  ImRect rect;
  std::uint64_t row = 0;
  std::uint64_t column = 0;
  bool right_align = false;
  // Where the text painters note a text they cut under the pointer, for the grid's tooltip.
  std::optional<GridCutCell>* cut_under_pointer = nullptr;
};

struct RichGridResponse {
  std::optional<std::uint64_t> clicked;
  std::optional<std::pair<std::uint64_t, std::uint64_t>> double_clicked;
  std::optional<std::uint64_t> context_clicked;
  std::optional<std::uint64_t> hovered;
};

enum class RunStyle : std::uint8_t { plain = 0, faint = 1, emphasis = 2, warning = 3 };

struct TextRun {
  std::string text;
  RunStyle style = RunStyle::plain;
  bool operator==(const TextRun&) const = default;
};

// The face a styled cell's text and suffix are drawn in.
enum class CellFace : std::uint8_t {
  monospace = 0,     // monospace 12.5
  mono_medium = 1,   // "mono-medium" 12.5
  proportional = 2,  // proportional 13
};

// A tagged fill: only the solid variant paints.
struct CellFill {
  Color color;
};

struct CellStyle {
  std::string text;
  std::string suffix;
  std::optional<CellFill> fill;
  std::uint64_t row = 0, column = 0;
  std::optional<std::pair<std::string, Color>> lead_glyph;
  std::optional<std::pair<std::string, Color>> trail_glyph;
  Color text_colour;
  Color suffix_colour;
  bool underline = false;
  CellFace face = CellFace::monospace;
};

// ---- arithmetic ----
// Final column widths: the growing columns share the width left over by the base widths.
std::vector<float> grid_column_widths(std::span<const GridColumn> columns, float available);
float grid_table_width(std::span<const float> widths);

// The rows a viewport (content coordinates) touches: first .. last - 1.
struct GridRowRange {
  std::uint64_t first = 0, last = 0;
  std::uint64_t count() const { return last - first; }
  bool operator==(const GridRowRange&) const = default;
};
GridRowRange grid_visible_rows(double view_min_y, double view_max_y, std::uint64_t row_count,
                               float row_height = kGridRowHeight);

// A coordinate on the pixel centre for a pixels-per-point ratio.
float grid_pixel_centre(float v, float pixels_per_point);

// The id of a body cell: the grid id combined with ("cell", row, column).
ImGuiID grid_cell_id(ImGuiID grid, std::uint64_t row, std::uint64_t column);
ImGuiID grid_row_id(ImGuiID grid, std::uint64_t row);
// The body's scroll area id: the grid id combined with "scroll".
ImGuiID grid_scroll_id(ImGuiID grid);
// The body's child window of a grid in the current window, if it exists.
ImGuiWindow* grid_body_window(ImGuiID grid);

// ---- cell painters ----
void grid_paint_cell(const Painter& painter, const ImRect& rect, const GridColumn& column, Palette theme);
float grid_cell_text_job(const GridCellCtx& cell, TextJob job);
float grid_cell_text(const GridCellCtx& cell, std::string_view text, FontId font, Color colour);
// As grid_cell_text, with a 1-pt line in the text's colour through the middle of what it shows.
float grid_cell_text_struck(const GridCellCtx& cell, std::string_view text, FontId font, Color colour);
float grid_cell_text_pair(const GridCellCtx& cell, std::string_view first, Color first_colour,
                          std::string_view second, Color second_colour, FontId font);
void grid_cell_status(const GridCellCtx& cell, std::string_view glyph, Color glyph_colour, std::string_view text,
                      Color text_colour);
void grid_paint_cell_styled(const Painter& painter, const ImRect& rect, const CellStyle& style, bool right_align);

struct RunFormat {
  FontId font;
  Color colour;
};
RunFormat run_format(RunStyle style, Palette theme);
TextRun text_run(std::string_view text, RunStyle style);
// The runs as one text job, one section per run.
TextJob text_runs_job(std::span<const TextRun> runs, Palette theme);

// ---- the grid ----
struct RichGrid {
  ImGuiID id = 0;
  std::span<const GridColumn> columns;
  std::uint64_t row_count = 0;
  std::function<void(const GridCellCtx&)> cell_painter;
  Palette theme = palette_dark();
  std::optional<std::uint64_t> selected_row;
  std::optional<std::uint64_t> scroll_to_row;
  std::function<std::optional<Color>(std::uint64_t)> row_colour;
  // False: the rows sense no pointer (no hover fill, no click), so widgets the cell painter
  // draws (a text field in a cell) get it.
  bool rows_sense_pointer = true;

  // Fills the available rectangle of the current window.
  RichGridResponse show() const;
};

}  // namespace vantry
