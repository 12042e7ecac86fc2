#pragma once
// The pieces the Tags view is built from: the cells and row menus of the tag and pair tables,
// the pair inspector's body, the tag picker of the tag dialog and the read-only YAML view,
// each with the pure texts and colours it draws so that they can be checked without a frame.
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "fusion/gateway.hpp"
#include "korv/records.hpp"
#include "project/project_text.hpp"
#include "actions/app_action.hpp"
#include "vantry/rich_grid.hpp"
#include "vantry/theme.hpp"

namespace korvel {

// ---- tag table ----

// What a value cell shows. A plain text (offline, no value yet, an idle note) is 12-pt
// proportional and readable whole on hover; a value is 12.5 monospace, italic and struck
// through while stale.
struct ValueCell {
  std::string text;
  vantry::Role role = vantry::Role::text_faint;
  bool plain = true;
  bool stale = false;
  friend bool operator==(const ValueCell&, const ValueCell&) = default;
};
ValueCell tag_value_cell(const korv::TagLiveValue& value);

struct GlyphLook {
  std::string_view glyph;  // an icon-font glyph
  vantry::Role role = vantry::Role::text_faint;
  friend bool operator==(const GlyphLook&, const GlyphLook&) = default;
};
GlyphLook tag_status_glyph(const korv::TagLiveValue& value);

// The age of a reading that is not idle, or is stale; empty otherwise.
std::string tag_updated_text(const korv::TagLiveValue& value, std::int64_t now_ms);

// The keys of the row menus: "t:{id}" and "p:{id}".
std::string tag_menu_key(std::string_view id);
std::string pair_menu_key(std::string_view id);

// A value cell's text; a plain one shows itself whole on hover.
void paint_value_cell(const vantry::GridCellCtx& cell, const ValueCell& value, vantry::Palette pal);
// A row's "More actions" chip and its popup; `menu` draws the content and says whether an
// entry was chosen. The popup opens without a click when `menu_key` equals `key`.
void row_actions_cell(const vantry::GridCellCtx& cell, std::string_view key, std::string_view menu_key,
                      const std::function<bool()>& menu);

// Paints one cell of a tag row; the last column carries the "More actions" chip and menu,
// opened without a click when `menu_key` is the row's key. Chosen entries go to `out`.
void paint_tag_cell(const vantry::GridCellCtx& cell, const fusion::TagRow& row, vantry::Palette pal,
                    std::int64_t now_ms, std::string_view menu_key, std::vector<AppAction>& out);
// The popup's content; true when an entry was chosen.
bool tag_row_menu(const fusion::TagRow& row, std::vector<AppAction>& out);

// ---- pair table ----

struct VerdictLook {
  std::string_view word;
  std::string_view glyph;
  vantry::Role glyph_role = vantry::Role::text_faint;
  vantry::Role word_role = vantry::Role::text_faint;
};
VerdictLook verdict_look(korv::PairVerdictKind verdict);

// The Δ cell: sign ("−" below zero, else "+"), two decimals under 100, else the whole number
// in grouped digits; "NaN", "+inf", "−inf"; empty without a difference.
std::string pair_delta_text(std::optional<double> difference);

// An end cell: tag_value_text in every state.
ValueCell pair_end_cell(const korv::TagLiveValue& value);

void paint_pair_cell(const vantry::GridCellCtx& cell, const fusion::PairCheck& check, vantry::Palette pal,
                     std::string_view menu_key, std::vector<AppAction>& out);
bool pair_row_menu(const fusion::PairCheck& check, std::vector<AppAction>& out);

// ---- pair inspector ----

// A decoding's value: scientific with four decimals from 10,000,000 up and below 0.001 (not
// 0), else one decimal through tag_float_text with ".0" made sure.
std::string decoding_value_text(double v);

// The advice under the other decodings, or none when the verdict names no word order.
std::optional<std::string> pair_advice_text(const fusion::PairCheck& check);

// The inspector's body for one check.
void pair_inspector(const fusion::PairCheck& check, std::int64_t now_ms);
// The panel around it: the pair's label as title, its verdict word as a monospace subtitle,
// no Copy button.
void pair_inspector_panel(const fusion::PairCheck& check, std::int64_t now_ms);

// ---- tag picker ----

// The next choice at or after `from` that passes the filter (its label, else its detail,
// case-folded, containing the query, which is folded already: `korv::fold_case`); the
// list's size when none is left.
std::size_t tag_choice_filter_next(std::span<const korv::TagDraft> choices, std::size_t from, bool filter,
                                   std::string_view query);

// The picker rows; a click replaces `slot` with a copy of its choice. True on a click.
bool tag_picker_list(std::span<const korv::TagDraft* const> choices, const korv::TagAddress* current, bool scroll,
                     std::optional<korv::TagDraft>& slot);

// ---- YAML view ----

enum class YamlRole : std::uint8_t { text = 0, key, string, number, punctuation, comment };
struct YamlSpan {
  std::string_view text;
  YamlRole role = YamlRole::text;
  friend bool operator==(const YamlSpan&, const YamlSpan&) = default;
};
// One line's coloured pieces.
std::vector<YamlSpan> yaml_line_spans(std::string_view line);
vantry::Role yaml_role_colour(YamlRole role);
// Draws the text read-only, laying out only the lines in view.
void yaml_view(const TextLines& lines);

}  // namespace korvel
