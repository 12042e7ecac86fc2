/*
 * Pairs up a project's source and published tags, compares their live values and reports a verdict
 * for each pair. There are two routes: collect_pair_checks resolves tags afresh and returns full
 * copies of both ends, while check_entries finds the ends through a kept index and returns just
 * ids and outcomes. Both end in outcome_of, which consults the source's recent samples when the
 * current values disagree. The history is filled by sample_and_check_pairs alone; the other
 * functions read it.
 */
#include "fusion/gateway.hpp"

#include <fmt/format.h>

#include "app.hpp"
#include "fusion/tag_table.hpp"
#include "frame/queries.hpp"
#include "frame/transfer/connections_file.hpp"
#include "korv/protocol_name.hpp"
#include "korv/tag_index.hpp"
#include "project/tag_value.hpp"

namespace korvel::fusion {

std::vector<TagRow> collect_tag_rows(const Project& project, const Registry& registry, const korv::ShellCtx& ctx) {
  std::vector<TagRow> rows;
  const std::vector<ListedTag> listed_tags = project_tags_connection_check(project, registry);
  // Room for every listed tag, though a tag for which make_tag_row gives nothing adds no row.
  rows.reserve(listed_tags.size());
  for (const ListedTag& listed : listed_tags)
    if (auto row = make_tag_row(*listed.tag, registry, ctx)) rows.push_back(std::move(*row));
  return rows;
}

std::vector<TagRow> collect_tag_rows(App& app) {
  korv::ShellCtx ctx = app.shell_ctx();
  return collect_tag_rows(app.project.project, app.registry, ctx);
}

namespace {

// Moves the value out when the live state holds one, which leaves `live` with a moved-from value;
// the other states go through tag_value_copy, as they do for callers that keep their values.
std::optional<korv::TagValue> value_taken(korv::TagLiveValue&& live, std::int64_t now_ms) {
  if (auto* value = std::get_if<korv::TagValue>(&live.state)) return std::move(*value);
  return tag_value_copy(live, now_ms);
}

CheckOutcome outcome_of(const Pair& pair, std::optional<korv::TagValue> source,
                        const std::optional<korv::TagValue>& published, const SourceHistory& history,
                        std::vector<korv::Decoding>* decodings) {
  static const std::vector<korv::TagSample> no_samples;
  // Values that agree now agree whatever the source held before: its history is looked up
  // only for the others.
  CheckOutcome outcome = korv::check_pair_values(pair.tolerance, source, published, no_samples);
  if (outcome.verdict.kind == verdict_disagree)
    if (auto it = history.find(pair.source); it != history.end() && !it->second.empty())
      outcome = korv::check_pair_values(pair.tolerance, source, published, it->second);
  // Moved out last because both comparisons read the source. Without a source value the caller's
  // vector is left as it was.
  if (decodings != nullptr && source) *decodings = std::move(source->decodings);
  return outcome;
}

}  // namespace

CheckOutcome pair_outcome(const Pair& pair, const korv::TagLiveValue& source, const korv::TagLiveValue& published,
                          const SourceHistory& history, std::int64_t frame_ms, std::vector<korv::Decoding>* decodings) {
  return outcome_of(pair, tag_value_copy(source, frame_ms), tag_value_copy(published, frame_ms), history, decodings);
}

CheckOutcome pair_outcome(const Pair& pair, korv::TagLiveValue&& source, korv::TagLiveValue&& published,
                          const SourceHistory& history, std::int64_t frame_ms, std::vector<korv::Decoding>* decodings) {
  return outcome_of(pair, value_taken(std::move(source), frame_ms), value_taken(std::move(published), frame_ms),
                    history, decodings);
}

std::vector<PairCheck> collect_pair_checks(const Project& project, const Registry& registry,
                                           const SourceHistory& history, const korv::ShellCtx& ctx,
                                           std::int64_t frame_ms) {
  std::vector<PairCheck> out;
  out.reserve(project.pairs.size());
  // Built once before the loop, so both lookups of each pair share it.
  const korv::TagIndex tags(project.tags);
  for (const Pair& pair : project.pairs) {
    auto source = resolve_tag(registry, tags.find(pair.source), ctx);
    // A pair with an end that does not resolve is left out, so the result can be shorter than the
    // project's pairs and positions in the two need not match.
    if (!source) continue;
    auto published = resolve_tag(registry, tags.find(pair.published), ctx);
    if (!published) continue;
    PairCheck check;
    // The ends are passed as lvalues, which picks the copying overload: their values must survive
    // the comparison because the whole ends are moved into the check just below.
    check.outcome = pair_outcome(pair, source->value, published->value, history, frame_ms, &check.decodings);
    check.pair = pair;
    check.source = std::move(*source);
    check.published = std::move(*published);
    out.push_back(std::move(check));
  }
  return out;
}

std::vector<PairCheck> collect_pair_checks(App& app) {
  korv::ShellCtx ctx = app.shell_ctx();
  return collect_pair_checks(app.project.project, app.registry, app.source_history, ctx, app.frame_ms);
}

namespace {

// A source's number that differs from the last one its samples keep joins them; samples 4 s old
// or older leave.
void sample(const korv::TagLiveValue& live, SourceHistory::Samples& history, std::int64_t frame_ms) {
  const auto* value = std::get_if<korv::TagValue>(&live.state);
  if (value == nullptr || value->status == korv::ValueStatus::no_value) return;
  if (auto number = value->number()) {
    // Compared with the newest sample only, so readings 5, 5, 6, 5 are kept as 5, 6, 5. A repeated
    // number does not renew the time of the sample already there.
    const bool differs = history.empty() || !(history.back().value == *number);
    if (differs) history.push_back({value->decodings, frame_ms, *number});
  }
  while (!history.empty() && frame_ms - history.front().time_ms >= 4001) history.erase(history.begin());
}

// The checks, each source read once and, given `sampled` (the inputs' history), sampled into it
// before its pair is checked.
std::vector<korv::PairCheckEntry> check_entries(PairEndsIndex& index, const PairCheckInputs& in,
                                                SourceHistory* sampled) {
  // Has to come before the live_end calls below, which look the ends up in this index by the
  // pair's place.
  refresh_pair_ends(index, in.tags, in.tags_revision, in.registry);
  std::vector<korv::PairCheckEntry> out;
  out.reserve(in.pairs.size());
  for (std::size_t place = 0; place < in.pairs.size(); ++place) {
    const Pair& pair = in.pairs[place];
    auto source = live_end(index, in.tags, in.registry, pair, place, PairSide::source, in.ctx);
    if (!source) continue;
    // Sampling comes before the published end is looked up, so a source gathers history even while
    // its partner does not resolve. It must also precede the comparison, which moves the value
    // out.
    if (sampled != nullptr) sample(source->value, source_samples(index, *sampled, pair, place), in.frame_ms);
    auto published = live_end(index, in.tags, in.registry, pair, place, PairSide::published, in.ctx);
    if (!published) continue;
    // The ids are read through the ends' tag and entry pointers, and only the live values are
    // given up to the moving overload.
    out.push_back(korv::PairCheckEntry{
        pair.id, source->tag->id, published->tag->id, source->entry->id, published->entry->id,
        pair_outcome(pair, std::move(source->value), std::move(published->value), in.history, in.frame_ms)});
  }
  return out;
}

}  // namespace

std::vector<korv::PairCheckEntry> collect_pair_check_entries(PairEndsIndex& index, const PairCheckInputs& in) {
  // With no history to sample into, this is a pure read: in.history is consulted but gains and
  // loses nothing.
  return check_entries(index, in, nullptr);
}

std::vector<korv::PairCheckEntry> sample_and_check_pairs(PairEndsIndex& index, const PairCheckInputs& in,
                                                         SourceHistory& history) {
  // The inputs are rebuilt with `history` in place of in.history, since a reference member cannot
  // be pointed elsewhere. The checks thus see the sample taken a moment before in the same pass.
  return check_entries(index, {in.tags, in.tags_revision, in.pairs, in.registry, history, in.ctx, in.frame_ms},
                       &history);
}

std::vector<korv::PairCheckEntry> sample_and_check_pairs(App& app) {
  const korv::ShellCtx ctx = app.shell_ctx();
  const Project& project = app.project.project;
  refresh_pair_ends(app.pairs_table.ends, project.tags, app.registry);
  return sample_and_check_pairs(app.pairs_table.ends, {project.tags, project.tags.revision(), project.pairs,
                                                       app.registry, app.source_history, ctx, app.frame_ms},
                                app.source_history);
}

// Reads the application's history without adding to it, so calling this more than once in a frame
// does not alter the samples.
std::vector<korv::PairCheckEntry> collect_pair_check_entries(App& app) {
  const korv::ShellCtx ctx = app.shell_ctx();
  const Project& project = app.project.project;
  refresh_pair_ends(app.pairs_table.ends, project.tags, app.registry);
  return collect_pair_check_entries(app.pairs_table.ends, {project.tags, project.tags.revision(), project.pairs,
                                                           app.registry, app.source_history, ctx, app.frame_ms});
}

// Agreement and non-numeric values give no sentence. A missing source value gives the verdict's
// own text, which may itself be absent, whereas a missing published value falls back to a fixed
// sentence.
std::optional<std::string> pair_verdict(const korv::PairVerdict& verdict) {
  switch (verdict.kind) {
    case verdict_disagree:
      if (verdict.text)
        return fmt::format("The published value is the source decoded as {}: the gateway's word order is wrong",
                           *verdict.text);
      return std::string("The two ends disagree");
    case verdict_nothing_published: return verdict.text.value_or("Nothing published lately");
    case verdict_no_source: return verdict.text;
    default: return std::nullopt;
  }
}

// Takes the checks by value and moves their strings out, so a caller that is done with its vector
// can move it in and avoid the copies. The decodings and live values are dropped.
std::vector<korv::PairCheckEntry> pair_check_entries(std::vector<PairCheck> checks) {
  std::vector<korv::PairCheckEntry> out;
  out.reserve(checks.size());
  for (auto& c : checks) {
    out.push_back(korv::PairCheckEntry{std::move(c.pair.id), std::move(c.source.tag.id), std::move(c.published.tag.id),
                                       std::move(c.source.connection), std::move(c.published.connection),
                                       std::move(c.outcome)});
  }
  return out;
}

}  // namespace korvel::fusion
