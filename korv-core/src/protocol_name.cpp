#include "korv/protocol_name.hpp"

#include <array>

namespace korv {
namespace {

struct Names {
  std::string_view name, short_name, folder;
};
// By kind: Modbus, OPC UA, MQTT.
constexpr std::array<Names, 3> names{{{"Modbus", "MB", "modbus"}, {"OPC UA", "UA", "opcua"}, {"MQTT", "MQ", "mqtt"}}};

const Names* names_of(ProtocolKind kind) {
  const auto i = static_cast<std::size_t>(kind);
  return i < names.size() ? &names[i] : nullptr;
}

}  // namespace

std::string_view protocol_name(ProtocolKind kind) {
  const Names* n = names_of(kind);
  return n ? n->name : std::string_view();
}

std::string_view protocol_short_name(ProtocolKind kind) {
  const Names* n = names_of(kind);
  return n ? n->short_name : std::string_view();
}

std::string_view protocol_folder_name(ProtocolKind kind) {
  const Names* n = names_of(kind);
  return n ? n->folder : std::string_view();
}

}  // namespace korv
