#include "project/writer.hpp"

#include <fmt/format.h>

#include "korv/yaml/number.hpp"

namespace korvel {

void write_yaml_field(std::string& out, std::string_view key, std::string_view value, bool first) {
  out.append(first ? "  - " : "    ");
  out.append(key);
  out.append(": ");
  write_yaml_scalar(out, value);
  out.push_back('\n');
}

std::string write_project_text(const Project& project) {
  std::string out;
  out.reserve(256 + project.tags.size() * 128 + project.pairs.size() * 160 + project.sites.size() * 48);
  out.append("# Korvel project\nversion: 1\nname: ");
  write_yaml_scalar(out, project.name);
  out.push_back('\n');

  if (!project.sites.empty()) {
    out.append("sites:\n");
    for (const auto& s : project.sites) {
      out.append("  - { id: ");
      write_yaml_scalar(out, s.id, true);
      out.append(", name: ");
      write_yaml_scalar(out, s.name, true);
      out.append(" }\n");
    }
  }

  if (!project.tags.empty()) {
    out.append("tags:\n");
    for (const auto& t : project.tags) {
      write_yaml_field(out, "id", t.id, true);
      if (t.label != t.id) write_yaml_field(out, "label", t.label, false);
      write_yaml_field(out, "connection", t.connection, false);
      if (const auto* mb = std::get_if<ModbusAddress>(&t.address.value)) {
        out.append(fmt::format("    unit: {}\n    reg: {}\n", mb->unit, mb->reg));
      } else if (const auto* ua = std::get_if<OpcUaAddress>(&t.address.value)) {
        write_yaml_field(out, "node", ua->node, false);
      } else if (const auto* mq = std::get_if<MqttAddress>(&t.address.value)) {
        write_yaml_field(out, "topic", mq->topic, false);
        if (const auto* metric = mq->metric()) write_yaml_field(out, "metric", *metric, false);
        if (const auto* path = mq->path()) write_yaml_field(out, "path", *path, false);
      }
      if (!t.eu.empty()) write_yaml_field(out, "eu", t.eu, false);
    }
  }

  if (!project.pairs.empty()) {
    out.append("pairs:\n");
    for (const auto& p : project.pairs) {
      write_yaml_field(out, "id", p.id, true);
      if (p.label != p.id) write_yaml_field(out, "label", p.label, false);
      write_yaml_field(out, "source", p.source, false);
      write_yaml_field(out, "published", p.published, false);
      if (!p.via.empty()) write_yaml_field(out, "via", p.via, false);
      if (p.tolerance) out.append(fmt::format("    tolerance: {}\n", korv::yaml::float_text(*p.tolerance)));
    }
  }
  return out;
}

}  // namespace korvel
