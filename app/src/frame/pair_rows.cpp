// The pair table's cells and its row menu.
#include <cmath>
#include <limits>

#include "fmt/value_text.hpp"
#include "frame/queries.hpp"
#include "frame/tags_parts.hpp"
#include "project/tag_value.hpp"
#include "vantry/rows.hpp"
#include "vantry/text.hpp"
#include "korv/text/durations.hpp"

namespace korvel {
namespace {
// Kept at namespace scope because verdict_look returns views of these glyphs, which must stay
// valid after it returns.
constexpr vantry::IconText k_check_circle_2 = vantry::icon_glyph("check-circle-2");
constexpr vantry::IconText k_equal_not = vantry::icon_glyph("equal-not");
constexpr vantry::IconText k_hourglass = vantry::icon_glyph("hourglass");
constexpr vantry::IconText k_circle = vantry::icon_glyph("circle");
constexpr vantry::IconText k_sliders_horizontal = vantry::icon_glyph("sliders-horizontal");
constexpr vantry::IconText k_trash_2 = vantry::icon_glyph("trash-2");
constexpr vantry::IconText k_arrow_right = vantry::icon_glyph("arrow-right");
}  // namespace

// The single source for how a verdict looks, in the table as well as in the inspector's header.
// Glyph and word share a colour except for a match, where the glyph is green by role and the word
// stays faint. A kind not listed shows a dash.
VerdictLook verdict_look(korv::PairVerdictKind verdict) {
  using vantry::icon_glyph;
  using vantry::Role;
  switch (verdict) {
    case fusion::verdict_agree: return {"match", k_check_circle_2.view(), Role::success, Role::text_faint};
    case fusion::verdict_disagree: return {"mismatch", k_equal_not.view(), Role::danger, Role::danger};
    case fusion::verdict_nothing_published:
      return {"stale", k_hourglass.view(), Role::warning, Role::warning};
    case fusion::verdict_no_source: return {"no source", k_circle.view(), Role::text_faint, Role::text_faint};
    default: return {"\xE2\x80\x94", k_circle.view(), Role::text_faint, Role::text_faint};
  }
}

// Writes the difference with an explicit sign: 12.3456 gives "+12.35", -0.5 gives "−0.50" and zero
// gives "+0.00". From 100 upwards the decimals are dropped and the digits grouped. No difference
// gives an empty text.
std::string pair_delta_text(std::optional<double> difference) {
  if (!difference) return {};
  const double d = *difference;
  // Tested first, because NaN fails each comparison below and would end up in the integer
  // conversion with a plus sign.
  if (std::isnan(d)) return "NaN";
  const std::string sign = d < 0 ? "\xE2\x88\x92" : "+";
  const double a = std::fabs(d);
  if (std::isinf(a)) return sign + "inf";
  if (a < 100) {
    // Two decimals of the exact value; a magnitude that rounds up to 100.00 keeps its decimals.
    char buf[32];
    std::snprintf(buf, sizeof buf, "%.2f", a);
    return sign + buf;
  }
  const double whole = std::round(a);
  // 2^64 and above do not fit the counter: tag_float_text writes their whole number grouped.
  if (whole >= 18446744073709551616.0) return sign + tag_float_text(whole);
  // The conversion is defined only because the branch above took everything from 2^64 on, and the
  // sign was split off before.
  return sign + korv::group_digits(static_cast<std::uint64_t>(whole));
}

// Picks text and colour for one end of a pair. The stale flag is set together with the warning
// colour and makes paint_end_cell strike the text through.
ValueCell pair_end_cell(const korv::TagLiveValue& value) {
  ValueCell cell;
  cell.text = tag_value_text(value);
  cell.plain = false;
  const auto* r = std::get_if<korv::TagValue>(&value.state);
  // The order matters: a state that is not a TagValue has to be caught before r is read, and a
  // stale value counts as stale even if its status is no_value.
  if (r == nullptr) cell.role = vantry::Role::text_faint;
  else if (r->stale) cell.role = vantry::Role::warning, cell.stale = true;
  else if (r->status == korv::ValueStatus::no_value) cell.role = vantry::Role::text_faint;
  else cell.role = vantry::Role::value2;
  return cell;
}

// Queues the chosen action with the pair's id and changes nothing itself; deleting goes through a
// confirmation request. The result is true only in the frame an entry was clicked.
bool pair_row_menu(const fusion::PairCheck& check, std::vector<AppAction>& out) {
  using vantry::icon_glyph;
  constexpr auto command = vantry::MenuItemKind::command;
  vantry::kit_menu_heading(check.pair.label);
  bool chosen = false;
  if (vantry::kit_menu_item(k_sliders_horizontal.view(), "Edit\xE2\x80\xA6", std::nullopt, false, true,
                            command)
          .clicked) {
    out.push_back(action::EditPair{check.pair.id});
    chosen = true;
  }
  vantry::kit_separator();
  if (vantry::kit_menu_item(k_trash_2.view(), "Delete\xE2\x80\xA6", std::nullopt, true, true, command)
          .clicked) {
    out.push_back(action::ConfirmDeletePair{check.pair.id});
    chosen = true;
  }
  return chosen;
}

namespace {

void paint_end_cell(const vantry::GridCellCtx& cell, const fusion::ResolvedTag& end, vantry::Palette pal) {
  const float cy = (cell.rect.Min.y + cell.rect.Max.y) / 2;
  const float x = cell.rect.Min.x + 10;
  // An 8 by 8 swatch centred on the row in the tag's own colour, so both ends can be told apart
  // even when their values are equal.
  cell.painter.fill_rect({x, cy - 4}, {x + 8, cy + 4}, 2, parse_hex_color(end.color));
  const ValueCell value = pair_end_cell(end.value);
  if (value.stale)
    vantry::grid_cell_text_struck(cell, value.text, vantry::monospace_italic(12.5f), pal[value.role]);
  else
    vantry::grid_cell_text(cell, value.text, vantry::monospace(12.5f), pal[value.role]);
}

}  // namespace

void paint_pair_cell(const vantry::GridCellCtx& cell, const fusion::PairCheck& check, vantry::Palette pal,
                     std::string_view menu_key, std::vector<AppAction>& out) {
  const float cy = (cell.rect.Min.y + cell.rect.Max.y) / 2;
  const VerdictLook look = verdict_look(check.outcome.verdict.kind);
  // The case numbers are the table's column positions, so moving a column means renumbering them
  // here. The verdict's look is resolved once above, for the glyph in column 0 and the word in
  // column 7.
  switch (cell.column) {
    case 0: vantry::kit_paint_glyph(cell.painter, {cell.rect.Min.x + 16, cy}, look.glyph, 12, pal[look.glyph_role]); break;
    case 1: vantry::grid_cell_text(cell, check.pair.label, vantry::proportional(13), pal[vantry::Role::text]); break;
    case 2: paint_end_cell(cell, check.source, pal); break;
    case 3:
      vantry::kit_paint_glyph(cell.painter, {cell.rect.Min.x + 13, cy}, k_arrow_right.view(), 12,
                              pal[vantry::Role::text_faint]);
      break;
    case 4: paint_end_cell(cell, check.published, pal); break;
    case 5: {
      const bool disagree = check.outcome.verdict.kind == fusion::verdict_disagree;
      // A difference is red only when the verdict is a disagreement; with another verdict even a
      // large one keeps the normal text colour.
      vantry::grid_cell_text(cell, pair_delta_text(check.outcome.difference), vantry::monospace(12.5f),
                             pal[disagree ? vantry::Role::danger : vantry::Role::text]);
      break;
    }
    case 6:
      // An unknown lag leaves the cell empty, which keeps it distinct from a measured lag of zero.
      vantry::grid_cell_text(cell, check.outcome.lag_ms ? duration_ms_text(*check.outcome.lag_ms) : std::string(),
                             vantry::monospace(12.5f), pal[vantry::Role::text]);
      break;
    case 7: vantry::grid_cell_text(cell, look.word, vantry::monospace(12.5f), pal[look.word_role]); break;
    case 8:
      // The menu is built from a callback that refers to check and out, so a chosen entry lands in
      // the same list the caller passed in.
      row_actions_cell(cell, pair_menu_key(check.pair.id), menu_key, [&] { return pair_row_menu(check, out); });
      break;
    default: break;
  }
}

}  // namespace korvel
