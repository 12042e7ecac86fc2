#pragma once
// One row of a tree: expander, icon, pill, label with the filter emphasised, secondary text,
// trail items, a link and a "more" button. Callers walk their own hierarchy and call
// tree_show once per visible node, top to bottom.
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>
#include <utility>
#include <vector>

#include "vantry/paint.hpp"
#include "vantry/response.hpp"

namespace vantry {

inline constexpr float kTreeRowHeight = 24;

// What a row shows before its label.
enum class TreeIcon : std::uint8_t { glyph = 0, badge = 1, status_dot = 2 };
// The chevron of a row with children, or none for a leaf.
enum class Expander : std::uint8_t { collapsed = 0, expanded = 1, leaf = 2 };

// What a trail item at a row's end shows.
enum class TrailKind : std::uint8_t {
  faint_text,           // `text`, 11 pt in the faint colour
  mono_text,            // `text`, monospace 12 pt in the faint colour
  danger_glyph_label,   // the glyph `text` and the label `text2` in the danger colour
  warning_glyph_label,  // the same in the warning colour
  warning_text,         // `text`, 11 pt medium in the warning colour
  glyph,                // the glyph `text` alone in `colour`
  status_dot,           // a status dot in `colour`
  swatch_text,          // faint `text` with a square of `colour` at its left
};

struct TreeTrailItem {
  TrailKind kind = TrailKind::faint_text;
  Color colour;
  std::string_view text;
  std::string_view text2;
};

struct TreeRow {
  TreeIcon icon_kind = TreeIcon::glyph;
  Color icon_colour;
  std::string_view icon;
  std::string_view label;
  std::span<const TreeTrailItem> trail;
  std::string_view filter;  // lower-case; matched against the label lower-cased in ASCII
  std::uint64_t depth = 0;
  std::optional<std::string_view> pill;
  std::optional<std::string_view> secondary;
  std::optional<std::string_view> link;
  bool medium = false;
  bool mono = false;
  bool selected = false;
  bool more = false;
  bool guides = false;
  // The label keeps its whole width; the trail's texts are cut first when the row is short.
  bool label_first = false;
  Expander expander = Expander::leaf;
};

struct TreeRowResponse {
  Response row;
  std::optional<Response> more;
  std::optional<Response> link;
};

// The byte range of the filter's first match in the ASCII-lower-cased label, when both ends
// lie on character boundaries of the label.
std::optional<std::pair<std::size_t, std::size_t>> tree_filter_match(std::string_view label, std::string_view filter);
// x of the indent (relative to the row's left) and of the content for a depth and icon kind.
float tree_indent_x(std::uint64_t depth);
float tree_content_x(std::uint64_t depth, TreeIcon icon_kind);

void tree_status_dot(const Painter& painter, float cx, float cy, Color colour);
TreeRowResponse tree_show(ImGuiID id, const TreeRow& row);
// A leaf row at depth 0: the glyph, the label and, at the right, a faint text after a small
// square of `chip_colour` (a certificate and its state, say).
TreeRowResponse tree_chip_row(ImGuiID id, std::string_view glyph, std::string_view label, std::string_view chip,
                              Color chip_colour);

}  // namespace vantry
