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
  rows.reserve(listed_tags.size());
  for (const ListedTag& listed : listed_tags)
    if (auto row = make_tag_row(*listed.tag, registry, ctx)) rows.push_back(std::move(*row));
  return rows;
}

std::vector<TagRow> collect_tag_rows(App& app) {
  korv::ShellCtx ctx = app.shell_ctx();
  return collect_tag_rows(app.project.project, app.registry, ctx);
}

CheckOutcome pair_outcome(const Pair& pair, const korv::TagLiveValue& source, const korv::TagLiveValue& published,
                          const SourceHistory& history, std::int64_t frame_ms, std::vector<korv::Decoding>* decodings) {
  static const std::vector<korv::TagSample> no_samples;
  std::optional<korv::TagValue> source_value = tag_value_copy(source, frame_ms);
  const std::optional<korv::TagValue> published_value = tag_value_copy(published, frame_ms);
  auto it = history.find(pair.source);
  const auto& samples = it == history.end() ? no_samples : it->second;
  CheckOutcome outcome = korv::check_pair_values(pair.tolerance, source_value, published_value, samples);
  if (decodings != nullptr && source_value) *decodings = std::move(source_value->decodings);
  return outcome;
}

std::vector<PairCheck> collect_pair_checks(const Project& project, const Registry& registry,
                                           const SourceHistory& history, const korv::ShellCtx& ctx,
                                           std::int64_t frame_ms) {
  std::vector<PairCheck> out;
  out.reserve(project.pairs.size());
  const korv::TagIndex tags(project.tags);
  for (const Pair& pair : project.pairs) {
    auto source = resolve_tag(registry, tags.find(pair.source), ctx);
    if (!source) continue;
    auto published = resolve_tag(registry, tags.find(pair.published), ctx);
    if (!published) continue;
    PairCheck check;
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
