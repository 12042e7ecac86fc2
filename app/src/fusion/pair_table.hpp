#pragma once
// The gateway check as the Tags view keeps it between frames: which project pairs resolve and
// the verdict of each, so that a frame checks in full only the rows in view and the inspected
// pair, and checks the others again a share at a time.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "fusion/gateway.hpp"
#include "fusion/pair_ends.hpp"
#include "fusion/selected_row.hpp"
#include "korv/records.hpp"
#include "project/project.hpp"
#include "registry/registry.hpp"

namespace korvel::fusion {

// How many pairs out of view a frame checks again: a verdict that changes reaches the banner
// within the frames it takes to go round them all, and at once while there are no more.
inline constexpr std::size_t pair_rechecks_per_frame = 64;

struct PairState {
  bool resolves = false;
  korv::PairVerdict verdict;
};

struct PairTable {
  std::vector<std::size_t> rows;          // the resolving pairs' places in the project, in order
  std::vector<PairState> states;          // one per project pair
  std::set<std::size_t> disagree, stale;  // the project places of resolving pairs with those verdicts
  std::size_t next = 0;                   // the next pair to check again
  bool rows_stale = false;                // a pair began or ceased to resolve

  // What the table was made from: the pairs and the ends as `ends` found them when it was
  // made that many times. The shell's own check of every pair shares `ends`.
  bool made = false;
  const Pair* pairs_data = nullptr;
  std::size_t pairs_size = 0;
  std::uint64_t ends_makes = 0;
  PairEndsIndex ends;

  SelectedRow selected;  // the row of the selected pair
};

// What a frame of the view needs of the pairs and their tags.
struct PairInputs {
  const std::vector<korv::Tag>& tags;
  const std::vector<Pair>& pairs;
  std::uint64_t tags_revision;
  const Registry& registry;
  const SourceHistory& history;
  const korv::ShellCtx& ctx;
  std::int64_t frame_ms;
};

// Brings the table up to date: made again in full when the pairs, the tags or the registry's
// connections changed, else `pair_rechecks_per_frame` pairs checked again. `tags_revision` is
// the tags' own, which the shell's check of every pair gives the same kept ends.
void refresh_pair_table(PairTable& table, const PairInputs& in);

// The full check of the pair at `row`, which also brings that pair's state up to date; none
// when it no longer resolves.
std::optional<PairCheck> pair_table_check(PairTable& table, const PairInputs& in, std::size_t row);

// The banner over the table, from the kept verdicts.
struct PairCounts {
  std::size_t total = 0, disagree = 0, stale = 0;
  const korv::PairVerdict* first_disagree = nullptr;
  const korv::PairVerdict* first_stale = nullptr;
};
PairCounts pair_table_counts(const PairTable& table);

// The row the inspector shows: the selected pair's, else the first that disagrees, else the
// first; none without rows.
std::optional<std::size_t> pair_table_inspected(PairTable& table, const std::vector<Pair>& pairs,
                                                const std::optional<std::string>& selected);
// The row of the selected pair, if it has one.
std::optional<std::size_t> pair_table_row_of(PairTable& table, const std::vector<Pair>& pairs,
                                             const std::optional<std::string>& id);

}  // namespace korvel::fusion
