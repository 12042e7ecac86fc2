/*
 * Goes through the gateway pair checks and writes a note for each side of a disagreeing pair that
 * is read from an MQTT address. One check can therefore leave two notes, one or none. Both sides
 * are looked up in the tag list by id, and the notes are filtered by connection at the end.
 */
#include "problems/pair_results.hpp"

#include <fmt/format.h>

namespace mqtt::ui {

std::vector<PairResult> pair_results_of(const std::vector<korv::PairCheckEntry>& checks,
                                        const std::vector<korv::Tag>& tags, const std::set<std::string>& saved) {
  std::vector<PairResult> out;
  // The most specific name wins: the metric, then the path, then the whole topic.
  auto label_of = [](const korv::MqttAddress& a) { return a.metric() ? *a.metric() : a.path() ? *a.path() : a.topic; };
  auto metric_of = [](const korv::MqttAddress& a) {
    return a.metric() ? std::optional<std::string>(*a.metric()) : std::nullopt;
  };
  for (const auto& c : checks) {
    if (c.check.verdict.kind != korv::PairVerdictKind::disagree) continue;
    const korv::Tag* source = korv::find_tag_by_id(tags, c.source);
    const korv::Tag* published = korv::find_tag_by_id(tags, c.published);
    // A tag that is no longer in the list is named by its id, so the other side's note can still
    // say what it disagrees with.
    const std::string source_label = source ? source->label : c.source;
    const std::string published_label = published ? published->label : c.published;
    if (published) {
      if (const auto* a = std::get_if<korv::MqttAddress>(&published->address.value)) {
        // A published value that is the source read in another word order names that order, and
        // sends the user to the gateway rather than the device.
        if (const auto& decoding = c.check.verdict.text) {
          out.push_back({published->connection, a->topic,
                         fmt::format("{} is published with the wrong word order.", label_of(*a)),
                         fmt::format(" It is {} decoded as {}: fix the gateway's tag configuration, not the device ({}).",
                                     source_label, *decoding, c.pair),
                         metric_of(*a)});
        } else {
          out.push_back({published->connection, a->topic,
                         fmt::format("{} disagrees with {}.", label_of(*a), source_label),
                         fmt::format(" The gateway check of {} says mismatch.", c.pair), metric_of(*a)});
        }
      }
    }
    // Not an else branch: the source gets its own note besides the published one, and its text is
    // the same whether or not a word order was found.
    if (source) {
      if (const auto* a = std::get_if<korv::MqttAddress>(&source->address.value)) {
        out.push_back({source->connection, a->topic, fmt::format("{} disagrees with {}.", label_of(*a), published_label),
                       fmt::format(" The gateway check of {} says mismatch.", c.pair), metric_of(*a)});
      }
    }
  }
  // Each note is tested by its own connection, so one side of a pair can stay while the other is
  // dropped.
  std::erase_if(out, [&](const PairResult& r) { return !saved.contains(r.connection); });
  return out;
}

}  // namespace mqtt::ui
