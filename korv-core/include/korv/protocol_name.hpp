#pragma once
// The names of the protocols, by kind, from the build's list of protocols: what the shell's
// texts read.
#include <string_view>

#include "korv/records.hpp"

namespace korv {

// "Modbus", "OPC UA", "MQTT"; "" for any other kind.
std::string_view protocol_name(ProtocolKind kind);
// "MB", "UA", "MQ"; "" for any other kind.
std::string_view protocol_short_name(ProtocolKind kind);
// The protocol's folder under the configuration directory: "modbus", "opcua", "mqtt"; "" for
// any other kind.
std::string_view protocol_folder_name(ProtocolKind kind);
// The library of its front end: "mb-ui", "opc-ui", "mqtt-ui"; "" for any other kind.
std::string_view protocol_front_end_name(ProtocolKind kind);

}  // namespace korv
