#pragma once
// The project's Tags view: the live tag table, the gateway check of the pairs with its banner
// and inspector, and the project file as saving would write it. The view changes only its
// mode, selections, menu request and the tables it keeps in the App; everything else goes on
// the action queue.
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include <imgui.h>
#include <imgui_internal.h>

#include "fusion/gateway.hpp"
#include "fusion/pair_table.hpp"

namespace korvel {

class App;

// The banner over the pair table: present when a pair disagrees or nothing was published.
struct TagsBanner {
  std::string summary;  // "1 of 5 pairs disagree." / "1 of 4 pairs are stale."
  std::string detail;
  bool danger = false;  // else a warning
  friend bool operator==(const TagsBanner&, const TagsBanner&) = default;
};
std::optional<TagsBanner> tags_banner(std::span<const fusion::PairCheck> checks);
std::optional<TagsBanner> tags_banner(const fusion::PairCounts& counts);

// "tags across {n} protocol{s} ·" over the distinct protocols of the rows.
std::string tags_protocols_text(std::span<const fusion::TagRow> rows);
std::string tags_protocols_text(std::size_t protocols);

// The check the inspector shows: the selected pair, else the first that disagrees, else the
// first; none without checks.
std::optional<std::size_t> inspected_check(std::span<const fusion::PairCheck> checks,
                                           const std::optional<std::string>& selected);

// The empty state of the Tags mode: the title and text, or none when there are rows.
struct EmptyState {
  std::string_view title, text;
};
std::optional<EmptyState> tags_empty_state(std::size_t project_tags, std::size_t rows);

// Seconds to the next whole second of a wall clock in milliseconds.
double next_whole_second(std::int64_t now_ms);

// The strip under the mode bar: strong, muted and suffix texts at the left, a note at the right.
void view_header(std::string_view strong, std::string_view muted, std::string_view suffix, std::string_view note);

// The view for one frame in the area.
void tags_view(App& app, ImRect area);

}  // namespace korvel
