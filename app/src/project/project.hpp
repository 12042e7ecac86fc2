#pragma once
// The project: sites that group connections, tags that each name one live point of one
// connection, and gateway pairs that join a source tag with the tag a gateway publishes it as.
// Lists keep file (or insertion) order; ids are unique within each list.
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <variant>
#include <vector>

namespace korvel {

struct Site {
  std::string id;
  std::string name;
  friend bool operator==(const Site&, const Site&) = default;
};

struct ModbusAddress {
  std::uint8_t unit = 0;
  std::uint16_t reg = 0;
  friend bool operator==(const ModbusAddress&, const ModbusAddress&) = default;
};

struct OpcUaAddress {
  std::string node;  // "nsu=<namespace URI>;<identifier>" or "ns=0;<identifier>"
  friend bool operator==(const OpcUaAddress&, const OpcUaAddress&) = default;
};

struct MqttAddress {
  std::string topic;
  std::optional<std::string> metric;  // a Sparkplug B metric of the payload
  std::optional<std::string> path;    // a JSON path into the payload; never both
  friend bool operator==(const MqttAddress&, const MqttAddress&) = default;
};

struct TagAddress {
  std::variant<ModbusAddress, OpcUaAddress, MqttAddress> value;

  static bool eq(const TagAddress& a, const TagAddress& b) { return a.value == b.value; }
  friend bool operator==(const TagAddress& a, const TagAddress& b) { return eq(a, b); }
};

struct Tag {
  std::string id;
  std::string label;       // the id when the file gives none
  std::string connection;  // the id of a saved connection of any protocol
  std::string eu;          // engineering unit; empty for none
  TagAddress address;
  friend bool operator==(const Tag&, const Tag&) = default;
};

struct Pair {
  std::string id;
  std::string label;      // the id when the file gives none
  std::string source;     // tag id: the value as the device holds it
  std::string published;  // tag id: the value as the gateway publishes it
  std::string via;        // the gateway path; empty for none
  std::optional<double> tolerance;  // finite, zero or more; none: the check's own default

  friend bool operator==(const Pair& a, const Pair& b);
};

struct Project {
  std::string name;
  std::vector<Site> sites;
  std::vector<Tag> tags;
  std::vector<Pair> pairs;
  friend bool operator==(const Project&, const Project&) = default;
};

// The open project as the application holds it.
struct ProjectDoc {
  Project project;
  std::string file_name;  // shown while there is no path; empty for a project read from a file
  std::optional<std::filesystem::path> path;
  bool dirty = false;
};

// The first tag with the id, or nullptr.
const Tag* find_tag_by_id(const std::vector<Tag>& tags, std::string_view id);

}  // namespace korvel
