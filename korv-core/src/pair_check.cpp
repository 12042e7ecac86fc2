#include <cmath>

#include "korv/records.hpp"

namespace korv {

PairCheck check_pair_values(std::optional<double> tolerance, const std::optional<TagValue>& source,
                            const std::optional<TagValue>& published, const std::vector<TagSample>& history) {
  PairCheck out;
  if (published && published->source_time_ms) out.lag_ms = published->time_ms - *published->source_time_ms;
  if (!published) {
    out.verdict = {2, std::nullopt};
    return out;
  }
  if (published->status == ValueStatus::no_value || published->stale) {
    out.verdict = {2, published->message};
    return out;
  }
  if (!source) {
    out.verdict = {3, std::nullopt};
    return out;
  }
  if (source->status == ValueStatus::no_value) {
    out.verdict = {3, source->message};
    return out;
  }
  const std::optional<double> p = published->number();
  const std::optional<double> s = source->number();
  if (!p || !s) {
    out.verdict = {4, std::nullopt};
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
  candidates.push_back({*s, &source->decodings});

  // A NaN on either side makes every comparison false.
  for (const auto& c : candidates) {
    if (std::fabs(*p - c.number) <= t) {
      out.verdict = {0, std::nullopt};
      return out;
    }
  }
  double w = std::max(t, std::fabs(*p) * 1e-4);
  if (std::isnan(w)) w = t;
  for (const auto& c : candidates) {
    for (const auto& d : *c.decodings) {
      if (std::fabs(d.value - *p) <= w) {
        out.verdict = {1, d.name};
        return out;
      }
    }
  }
  out.verdict = {1, std::nullopt};
  return out;
}

}  // namespace korv
