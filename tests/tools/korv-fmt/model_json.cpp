/*
 * Converts a Project to JSON and back. A tag's address carries no kind field: the writer emits the
 * keys of the variant's current alternative, and the reader picks the alternative from the keys it
 * finds, so the two key sets have to change together. Reading reports problems as a message in the
 * returned expected, whether they come from the JSON library or from the check made here.
 */
#include "model_json.hpp"

#include <cmath>

namespace korv_fmt {

using korv::ModbusAddress;
using korv::MqttAddress;
using korv::OpcUaAddress;
using nlohmann::json;
using namespace korvel;

json project_to_json(const Project& p) {
  json out = json::object();
  out["version"] = 1;
  out["name"] = p.name;
  out["sites"] = json::array();
  for (const auto& s : p.sites) out["sites"].push_back({{"id", s.id}, {"name", s.name}});
  out["tags"] = json::array();
  for (const auto& t : p.tags) {
    json j = {{"id", t.id}, {"label", t.label}, {"connection", t.connection}, {"eu", t.eu}};
    if (const auto* mb = std::get_if<ModbusAddress>(&t.address.value)) {
      j["unit"] = mb->unit;
      j["reg"] = mb->reg;
    } else if (const auto* ua = std::get_if<OpcUaAddress>(&t.address.value)) {
      j["node"] = ua->node;
    } else if (const auto* mq = std::get_if<MqttAddress>(&t.address.value)) {
      j["topic"] = mq->topic;
      // metric() and path() give null when the address has no such part, so a plain topic is
      // written with `topic` alone.
      if (const auto* metric = mq->metric()) j["metric"] = *metric;
      if (const auto* path = mq->path()) j["path"] = *path;
    }
    out["tags"].push_back(std::move(j));
  }
  out["pairs"] = json::array();
  for (const auto& pr : p.pairs) {
    json j = {{"id", pr.id},   {"label", pr.label}, {"source", pr.source}, {"published", pr.published},
              {"via", pr.via}, {"tolerance", nullptr}};
    // Replaces the null set above; the key is thus present in either case.
    if (pr.tolerance) j["tolerance"] = *pr.tolerance;
    out["pairs"].push_back(std::move(j));
  }
  return out;
}

std::expected<Project, std::string> project_from_json(const json& j) {
  // at() throws on a missing key and get() on a wrong type; the catch below turns both into the
  // error result, and the half-built project is dropped.
  try {
    Project p;
    p.name = j.at("name").get<std::string>();
    // A missing list counts as empty, here and for tags and pairs.
    for (const auto& s : j.value("sites", json::array())) {
      p.sites.push_back(Site{s.at("id").get<std::string>(), s.at("name").get<std::string>()});
    }
    for (const auto& t : j.value("tags", json::array())) {
      Tag tag;
      tag.id = t.at("id").get<std::string>();
      // Falls back to the id, which therefore has to be read first: a tag with id "t1" and no
      // label is labelled "t1".
      tag.label = t.value("label", tag.id);
      tag.connection = t.at("connection").get<std::string>();
      tag.eu = t.value("eu", std::string());
      // The order decides: `unit` wins over `node`, and a tag with neither must have `topic`, or
      // at() throws.
      if (t.contains("unit")) {
        tag.address.value = ModbusAddress{t.at("unit").get<std::uint8_t>(), t.at("reg").get<std::uint16_t>()};
      } else if (t.contains("node")) {
        tag.address.value = OpcUaAddress{t.at("node").get<std::string>()};
      } else {
        auto topic = t.at("topic").get<std::string>();
        // Tested before the branches below, which would otherwise take the metric and silently
        // ignore the path.
        if (t.contains("metric") && t.contains("path")) {
          return std::unexpected(std::string("a tag has a Sparkplug `metric` or a JSON `path`, not both"));
        }
        if (t.contains("metric")) {
          tag.address.value = MqttAddress::sparkplug_metric(std::move(topic), t.at("metric").get<std::string>());
        } else if (t.contains("path")) {
          tag.address.value = MqttAddress::json_path(std::move(topic), t.at("path").get<std::string>());
        } else {
          tag.address.value = MqttAddress(std::move(topic));
        }
      }
      p.tags.edit().push_back(std::move(tag));
    }
    for (const auto& pr : j.value("pairs", json::array())) {
      Pair pair;
      pair.id = pr.at("id").get<std::string>();
      pair.label = pr.value("label", pair.id);
      pair.source = pr.at("source").get<std::string>();
      pair.published = pr.at("published").get<std::string>();
      pair.via = pr.value("via", std::string());
      // An absent key and an explicit null both leave the tolerance empty, so the null that
      // project_to_json writes reads back unchanged; get<double>() would throw on it.
      if (pr.contains("tolerance") && !pr.at("tolerance").is_null()) pair.tolerance = pr.at("tolerance").get<double>();
      p.pairs.push_back(std::move(pair));
    }
    return p;
  } catch (const json::exception& e) {
    return std::unexpected(std::string(e.what()));
  }
}

}  // namespace korv_fmt
