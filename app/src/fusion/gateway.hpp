#pragma once
// The gateway check: the project's tags as live rows, and for every pair whose two tags
// resolve, both ends with their values and the verdict of comparing them. The rows and checks
// are made anew on every call and hold owned copies only; the front ends' entries find the
// pairs' ends through a kept index.
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "fusion/pair_ends.hpp"
#include "fusion/source_history.hpp"
#include "fusion/tag_lookup.hpp"
#include "korv/records.hpp"
#include "project/project.hpp"
#include "registry/registry.hpp"
#include "vantry/theme.hpp"

namespace korvel {

class App;

namespace fusion {

// What comparing the two ends gives: the difference, the published value's lag and the verdict.
using CheckOutcome = korv::PairCheck;

inline constexpr korv::PairVerdictKind verdict_agree = korv::PairVerdictKind::agree;
inline constexpr korv::PairVerdictKind verdict_disagree = korv::PairVerdictKind::disagree;
inline constexpr korv::PairVerdictKind verdict_nothing_published = korv::PairVerdictKind::nothing_published;
inline constexpr korv::PairVerdictKind verdict_no_source = korv::PairVerdictKind::no_source_value;
inline constexpr korv::PairVerdictKind verdict_not_numeric = korv::PairVerdictKind::not_numeric;

struct TagRow {
  korv::TagLiveValue value;
  std::string id;
  std::string label;
  std::string connection_name;
  std::string address;
  std::string unit;
  std::string protocol;  // "Modbus", "OPC UA", "MQTT"
  vantry::Color color;   // the connection's colour
  bool has_view = false;  // the tag's front end can open a view of its source
};

struct PairCheck {
  Pair pair;
  CheckOutcome outcome;
  ResolvedTag source;
  ResolvedTag published;
  std::vector<korv::Decoding> decodings;  // of the source's current value
};

std::vector<TagRow> collect_tag_rows(const Project& project, const Registry& registry, const korv::ShellCtx& ctx);
std::vector<TagRow> collect_tag_rows(App& app);

// The outcome of comparing a pair's two live values against the source's recent history; the
// source value's decodings go to `decodings` when it is given.
CheckOutcome pair_outcome(const Pair& pair, const korv::TagLiveValue& source, const korv::TagLiveValue& published,
                          const SourceHistory& history, std::int64_t frame_ms,
                          std::vector<korv::Decoding>* decodings = nullptr);
// The same for values the caller no longer needs.
CheckOutcome pair_outcome(const Pair& pair, korv::TagLiveValue&& source, korv::TagLiveValue&& published,
                          const SourceHistory& history, std::int64_t frame_ms,
                          std::vector<korv::Decoding>* decodings = nullptr);

std::vector<PairCheck> collect_pair_checks(const Project& project, const Registry& registry,
                                           const SourceHistory& history, const korv::ShellCtx& ctx,
                                           std::int64_t frame_ms);
std::vector<PairCheck> collect_pair_checks(App& app);

// The checks in the form the front ends are handed them (`pair_checks`).
std::vector<korv::PairCheckEntry> pair_check_entries(std::vector<PairCheck> checks);

// What `pair_check_entries` of `collect_pair_checks` gives, with the pairs' ends found through
// `index` (brought up to date first) and neither end copied; `tags_revision` changes whenever
// the tags do.
struct PairCheckInputs {
  const std::vector<korv::Tag>& tags;
  std::uint64_t tags_revision;
  const std::vector<Pair>& pairs;
  const Registry& registry;
  const SourceHistory& history;
  const korv::ShellCtx& ctx;
  std::int64_t frame_ms;
};
std::vector<korv::PairCheckEntry> collect_pair_check_entries(PairEndsIndex& index, const PairCheckInputs& in);
// The same for the application's project, through the ends its Tags view keeps.
std::vector<korv::PairCheckEntry> collect_pair_check_entries(App& app);
// The same, each pair's source value, read once, first sampled into `history` (which the checks
// then read in place of the inputs'): a number that differs from the last one its source's
// samples keep joins them, and samples 4 s old or older leave.
std::vector<korv::PairCheckEntry> sample_and_check_pairs(PairEndsIndex& index, const PairCheckInputs& in,
                                                         SourceHistory& history);
// The same for the application's project and its history.
std::vector<korv::PairCheckEntry> sample_and_check_pairs(App& app);

// The verdict's sentence, or none.
std::optional<std::string> pair_verdict(const korv::PairVerdict& verdict);

}  // namespace fusion
}  // namespace korvel
