#pragma once
// The notes the shell's gateway pair checks leave on MQTT topics when they disagree.
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "korv/records.hpp"

namespace mqtt::ui {

// A note a failed gateway pair check leaves on an MQTT topic.
struct PairResult {
  std::string connection;
  std::string topic;
  std::string title;
  std::string detail;
  std::optional<std::string> metric;
  friend bool operator==(const PairResult&, const PairResult&) = default;
};
// The notes of the checks that disagree, for the connections in `saved`.
std::vector<PairResult> pair_results_of(const std::vector<korv::PairCheckEntry>& checks,
                                        const std::vector<korv::Tag>& tags, const std::set<std::string>& saved);

}  // namespace mqtt::ui
