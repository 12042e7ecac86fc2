#pragma once
// The pure parts of the kit's views: palette matching and ranking, status-bar fitting, the
// welcome layout, toast timing, inspector widths and the record chip's label.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "vantry/theme.hpp"

namespace vantry {

// ---- command palette ----
// One entry of the command palette; the owner builds the list each time it changes.
struct PaletteItem {
  std::string label, detail;
  std::string search_text;  // case-folded label, one space, case-folded detail (korv::fold_case)
  std::optional<std::pair<Color, std::string>> badge;  // a connection's colour and initials
  std::optional<Color> status;                         // a status dot before a right-aligned detail
  std::string group;                                   // the heading the entry is listed under
  std::string glyph;                                   // one icon character
  std::optional<std::string> shortcut;
  std::size_t label_len = 0;  // bytes of the folded label at the start of search_text
  bool monospace = false;
  bool search_only = false;
};
PaletteItem palette_item(std::string group, std::string glyph, std::string label, std::string detail,
                         std::optional<std::string> shortcut = std::nullopt);
// Lets a query find the entry by another name as well (the page it opens is called so), which
// the palette does not show: it ranks as a match outside the label.
void palette_also_found_by(PaletteItem& item, std::string_view name);

// Entries of one group that the owner offers without building them: `count` entries listed
// before the built entry at `position` (so they take the indices position .. position + count - 1
// and the built ones from `position` on move up by count). `search` writes entry i's search text
// (as PaletteItem::search_text: its folded label, one space, its folded detail) and gives its
// folded label's length, or nothing when the entry is gone; `item` builds entry i, only for the
// rows shown. Their matching goes over them a step at a time (palette_source_step).
struct PaletteSource {
  std::string group;
  std::size_t count = 0;
  std::size_t position = 0;
  std::function<std::optional<std::size_t>(std::size_t entry, std::string& search_text)> search;
  std::function<PaletteItem(std::size_t entry)> item;
};

inline constexpr const char* kPaletteNoMatchDefault = "Nothing matches \xE2\x80\x9C{}\xE2\x80\x9D.";

// The palette's state, owned by its owner. `norm_query`, `matches` and `groups` are rebuilt
// by palette_match every frame in their own storage, so once grown nothing is allocated again.
struct PaletteState {
  std::string placeholder = "Search actions and items";
  std::vector<std::string> empty_query_groups{"Actions", "Connections"};
  std::vector<std::string> inline_detail_groups{"Actions"};
  std::string no_match_text = kPaletteNoMatchDefault;
  std::size_t max_per_group = 6;
  std::string query;
  std::string norm_query;  // query trimmed of White_Space, case-folded
  std::vector<std::pair<std::size_t, std::uint8_t>> matches;  // (entry index, rank 1 to 3), in display order
  // (group name, best rank); the names view the entries of the last palette_match.
  std::vector<std::pair<std::string_view, std::uint8_t>> groups;
  std::size_t selected = 0;
  bool open = false;
  bool focus_request = false;
  // Working storage of palette_match: the words of norm_query and the sort keys.
  std::vector<std::pair<std::size_t, std::size_t>> words;
  std::vector<std::uint64_t> order;
  // A source's matches: those of the last query gone over whole (entry, rank; at most
  // max_per_group of the best, in entry order by rank), which stand until the walk for the
  // query now ends, and the walk's state; the shown source entries, built.
  struct SourceWalk {
    std::optional<std::string> shown_query;
    std::vector<std::pair<std::size_t, std::uint8_t>> shown;
    std::optional<std::string> query;  // the walk under way
    std::size_t next = 0;
    std::vector<std::pair<std::size_t, std::uint8_t>> best[3];  // by rank 1 to 3
    std::string text;
    std::vector<std::pair<std::size_t, PaletteItem>> items;
  } source;

  // Opening, owner side: open with the focus request, the query emptied (or prepared).
  void open_with(std::string prepared_query = {}) {
    open = true;
    focus_request = true;
    query = std::move(prepared_query);
    selected = 0;
    source = {};
  }
};
// Matches and orders the entries (and the source's, when there is one) for the query: the
// source's as its last whole walk found them (palette_source_step goes on with the walk).
void palette_match(PaletteState& m, std::string_view query, const std::vector<PaletteItem>& entries,
                   const PaletteSource* source = nullptr);
// Goes on over at most `max_entries` of the source's entries for the query of the last
// palette_match; answers whether the source's matches are that query's (a walk ending here
// makes them so: palette_match then takes them).
bool palette_source_step(PaletteState& m, const PaletteSource& source, std::size_t max_entries);
// Whether the source's matches are still those of an earlier query.
bool palette_source_walking(const PaletteState& m);
// The entry at an index of the matches: a built one, or the source's as built for its row.
const PaletteItem& palette_entry(const PaletteState& m, const std::vector<PaletteItem>& entries,
                                 const PaletteSource* source, std::size_t index);
struct PaletteKeys {
  bool down = false, up = false, home = false, end = false, enter = false;
};
// Applies the keys; returns the chosen entry index on Enter.
std::optional<std::size_t> palette_keys(PaletteState& m, const PaletteKeys& keys);
std::string palette_no_match_text(std::string_view pattern, std::string_view query);
// Whether the label is highlighted for the query (same byte length after case folding).
bool palette_highlightable(std::string_view label, std::string_view norm_query);
// Where the highlight starts in the label (std::string::npos when it is not highlighted).
std::size_t palette_highlight_at(std::string_view label, std::string_view norm_query);
// The palette's content width W for a content rectangle width.
float palette_width(float content_width);

// ---- status bar ----
struct FitItem {
  float natural = 0;
  bool spacer = false;
  std::optional<std::pair<float, std::uint8_t>> shrink;
};
// Working widths for the shown items given the strip's left and right.
std::vector<float> status_fit(const std::vector<FitItem>& items, float left, float right);

// ---- welcome ----
struct WelcomeLayout {
  float content_width, gap, column_width, lists_height, total_height;
  bool two_columns;
};
WelcomeLayout kit_welcome_layout(float available_width, float window_width, std::size_t start_count,
                                 std::size_t connect_count, float tips_height);

// ---- toasts ----
inline constexpr double kToastVisible = 4.0, kToastEnter = 0.4, kToastExit = 0.2;
float toast_height(std::optional<float> detail_height);
double css_ease(double t);
enum class ToastPhase { entering, shown, leaving, ended };
struct ToastFrame {
  ToastPhase phase;
  double progress;
};
ToastFrame toast_progress(double elapsed);

// ---- inspector ----
inline constexpr float kInspectorDefault = 380, kInspectorMin = 280, kInspectorMax = 640;
float inspector_clamp_width(float width);

// ---- record chip ----
std::string record_chip_label(std::uint64_t elapsed_seconds);

}  // namespace vantry
