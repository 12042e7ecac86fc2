/*
 * Compares a published value with its source and reports a verdict, the difference and the lag.
 * Missing, stale or non-numeric values settle the verdict early; otherwise the published number is
 * tried against the history and the current source value, then against their decodings to name one
 * that would explain a mismatch.
 */
#include <cmath>

#include "korv/records.hpp"

namespace korv {

PairCheck check_pair_values(std::optional<double> tolerance, const std::optional<TagValue>& source,
                            const std::optional<TagValue>& published, const std::vector<TagSample>& history) {
  PairCheck out;
  // Set before the early returns, so even a stale value reports its lag.
  if (published && published->source_time_ms) out.lag_ms = published->time_ms - *published->source_time_ms;
  if (!published) {
    out.verdict = {PairVerdictKind::nothing_published, std::nullopt};
    return out;
  }
  if (published->status == ValueStatus::no_value || published->stale) {
    out.verdict = {PairVerdictKind::nothing_published, published->message};
    return out;
  }
  if (!source) {
    out.verdict = {PairVerdictKind::no_source_value, std::nullopt};
    return out;
  }
  if (source->status == ValueStatus::no_value) {
    out.verdict = {PairVerdictKind::no_source_value, source->message};
    return out;
  }
  const std::optional<double> p = published->number();
  const std::optional<double> s = source->number();
  if (!p || !s) {
    out.verdict = {PairVerdictKind::not_numeric, std::nullopt};
    return out;
  }
  const double t = tolerance.value_or(0.05) + 1e-9;
  out.difference = *p - *s;

  struct Candidate {
    double number;
    const std::vector<Decoding>* decodings;
  };
  std::vector<Candidate> candidates;
  candidates.reserve(history.size() + 1);
  for (const auto& sample : history) candidates.push_back({sample.value, &sample.decodings});
  // The current value goes last, so when several decodings fit, one from the history is named
  // first.
  candidates.push_back({*s, &source->decodings});

  // A NaN on either side makes every comparison false.
  for (const auto& c : candidates) {
    if (std::fabs(*p - c.number) <= t) {
      out.verdict = {PairVerdictKind::agree, std::nullopt};
      return out;
    }
  }
  // The margin grows with the number: for 10000 it is 1.0, where the default tolerance alone gives
  // about 0.05.
  double w = std::max(t, std::fabs(*p) * 1e-4);
  if (std::isnan(w)) w = t;
  for (const auto& c : candidates) {
    for (const auto& d : *c.decodings) {
      if (std::fabs(d.value - *p) <= w) {
        out.verdict = {PairVerdictKind::disagree, d.name};
        return out;
      }
    }
  }
  out.verdict = {PairVerdictKind::disagree, std::nullopt};
  return out;
}

}  // namespace korv
