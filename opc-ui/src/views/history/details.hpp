#pragma once
// The History page's inspector: the selected sample or gap with its StatusCode and notes, the
// HistoryRead request of the last read with its outcome, and the foot.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "views/history/history_state.hpp"
#include "views/common/detail_rows.hpp"
#include "views/history/table.hpp"

namespace opc::ui::views {

struct DetailRow {
  std::string key;
  std::string value;
  TextRole tone = TextRole::Text;
  std::string second;  // faint, after the value; may be empty
  friend bool operator==(const DetailRow&, const DetailRow&) = default;
};
struct DetailNote {
  bool alert = false;  // the circle-x glyph in danger; else the info glyph, plain
  std::vector<NoteSection> sections;
};

// Appends ", " when something was written, the name (strong) and " (explanation)".
void push_bit_note(bool& written, std::string_view name, std::string_view explanation,
                   std::vector<NoteSection>& sections);

struct SelectedBlock {
  std::vector<DetailRow> rows;
  std::vector<DetailNote> notes;
};
// The Selected block for a row of the read (none: "nothing read yet").
SelectedBlock selected_block(const HistoryResult* result, const std::optional<HistoryRow>& selected,
                             std::string_view unit);
// The Request block of the last read.
std::vector<DetailRow> request_rows(const HistoryResult& result);

void history_inspector_body(const HistoryState& state, const std::optional<HistoryRow>& selected,
                            std::string_view unit, vantry::Palette theme);
// "Times in UTC, the server's clock" and the node at the right.
void history_inspector_foot(vantry::Palette theme, std::string_view node_text);

}  // namespace opc::ui::views
