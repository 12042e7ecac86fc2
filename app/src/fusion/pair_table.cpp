/*
 * Keeps a verdict for each project pair and spreads the cost of updating them over frames.
 * `refresh_pair_table` comes first: it checks every pair again or takes the next share, and
 * rebuilds `rows` if needed. The other functions read what it left, and `pair_table_check` also
 * writes back a fresh state. Only the refresh rebuilds `rows`, so row numbers stay put until the
 * next one, even when a pair stops resolving meanwhile.
 */
#include "fusion/pair_table.hpp"

#include <algorithm>

namespace korvel::fusion {
namespace {

// Erasing the place from both sets before adding it to one keeps a pair in at most one of them,
// and a pair that does not resolve in neither.
void set_state(PairTable& table, std::size_t place, bool resolving, korv::PairVerdict verdict) {
  PairState& state = table.states[place];
  if (state.resolves != resolving) table.rows_stale = true;
  state.resolves = resolving;
  state.verdict = std::move(verdict);
  table.disagree.erase(place);
  table.stale.erase(place);
  if (!resolving) return;
  if (state.verdict.kind == verdict_disagree) table.disagree.insert(place);
  else if (state.verdict.kind == verdict_nothing_published) table.stale.insert(place);
}

// The pair checked again without copying its ends.
void recheck(PairTable& table, const PairInputs& in, std::size_t place) {
  const Pair& pair = in.pairs[place];
  auto ends = live_pair(table.ends, in.tags, in.registry, pair, place, in.ctx);
  if (!ends) {
    set_state(table, place, false, {});
    return;
  }
  set_state(table, place, true,
            pair_outcome(pair, std::move(ends->source.value), std::move(ends->published.value), in.history,
                         in.frame_ms)
                .verdict);
}

// States that resolve as yes, no, yes give rows 0 and 2. The ascending order is what the binary
// search in `row_of_place` needs, and the selected row is forgotten because it was a position in
// the old rows.
void make_rows(PairTable& table) {
  table.rows.clear();
  for (std::size_t i = 0; i < table.states.size(); ++i)
    if (table.states[i].resolves) table.rows.push_back(i);
  table.rows_stale = false;
  table.selected.forget();
}

// With rows 0, 2, 5, place 2 gives row 1, while place 3 lands on 5 and gives none.
std::optional<std::size_t> row_of_place(const PairTable& table, std::size_t place) {
  const auto it = std::lower_bound(table.rows.begin(), table.rows.end(), place);
  if (it == table.rows.end() || *it != place) return std::nullopt;
  return static_cast<std::size_t>(it - table.rows.begin());
}

}  // namespace

void refresh_pair_table(PairTable& table, const PairInputs& in) {
  // The ends go first, since the test below reads their `makes`. Comparing that count also catches
  // a rebuild that another user of the shared ends caused.
  refresh_pair_ends(table.ends, in.tags, in.tags_revision, in.registry);
  if (!table.made || table.ends_makes != table.ends.makes || table.pairs_data != in.pairs.data() ||
      table.pairs_size != in.pairs.size()) {
    table.made = true;
    table.ends_makes = table.ends.makes;
    table.pairs_data = in.pairs.data();
    table.pairs_size = in.pairs.size();
    table.states.assign(in.pairs.size(), PairState{});
    table.disagree.clear();
    table.stale.clear();
    for (std::size_t i = 0; i < in.pairs.size(); ++i) recheck(table, in, i);
    table.next = 0;
    make_rows(table);
    return;
  }
  const std::size_t n = in.pairs.size();
  // With 150 pairs, the third such call after a rebuild checks places 128 to 149 and then 0 to 41.
  // The `min` keeps a short list from being checked twice in one call, and skips the loop when
  // there are no pairs.
  for (std::size_t k = 0; k < std::min(n, pair_rechecks_per_frame); ++k) {
    if (table.next >= n) table.next = 0;
    recheck(table, in, table.next++);
  }
  if (table.rows_stale) make_rows(table);
}

std::optional<PairCheck> pair_table_check(PairTable& table, const PairInputs& in, std::size_t row) {
  if (row >= table.rows.size()) return std::nullopt;
  const std::size_t place = table.rows[row];
  if (place >= in.pairs.size() || place >= table.states.size()) return std::nullopt;
  const Pair& pair = in.pairs[place];
  auto ends = live_pair(table.ends, in.tags, in.registry, pair, place, in.ctx);
  if (!ends) {
    set_state(table, place, false, {});
    return std::nullopt;
  }
  LiveEnd& source = ends->source;
  LiveEnd& published = ends->published;
  PairCheck check;
  // The values are passed without a move here, since `resolve_tag` takes them over below.
  check.outcome = pair_outcome(pair, source.value, published.value, in.history, in.frame_ms, &check.decodings);
  check.pair = pair;
  check.source = resolve_tag(*source.tag, *source.entry, *source.front_end, std::move(source.value));
  check.published = resolve_tag(*published.tag, *published.entry, *published.front_end, std::move(published.value));
  set_state(table, place, true, check.outcome.verdict);
  return check;
}

PairCounts pair_table_counts(const PairTable& table) {
  PairCounts c;
  c.total = table.rows.size();
  c.disagree = table.disagree.size();
  c.stale = table.stale.size();
  // A set's first element is its smallest, so this is the earliest such pair in the project. The
  // pointer leads into `table.states` and must not be kept past the next refresh.
  if (!table.disagree.empty()) c.first_disagree = &table.states[*table.disagree.begin()].verdict;
  if (!table.stale.empty()) c.first_stale = &table.states[*table.stale.begin()].verdict;
  return c;
}

std::optional<std::size_t> pair_table_row_of(PairTable& table, const std::vector<Pair>& pairs,
                                             const std::optional<std::string>& id) {
  return table.selected.find(id, table.rows.size(),
                             [&](std::size_t row) -> const std::string& { return pairs[table.rows[row]].id; });
}

std::optional<std::size_t> pair_table_inspected(PairTable& table, const std::vector<Pair>& pairs,
                                                const std::optional<std::string>& selected) {
  if (table.rows.empty()) return std::nullopt;
  if (auto row = pair_table_row_of(table, pairs, selected)) return row;
  // With rows 0, 2, 5 and only place 5 disagreeing, the result is row 2.
  if (!table.disagree.empty())
    if (auto row = row_of_place(table, *table.disagree.begin())) return row;
  return 0;
}

}  // namespace korvel::fusion
