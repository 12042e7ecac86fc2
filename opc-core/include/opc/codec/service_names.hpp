#pragma once
// The names of every service message of the standard (request and response by their binary
// encoding ids, and ServiceFault) and of the four transport messages, for the trace and the
// dissector where no field table decodes a message's body.
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

namespace opc {

struct ServiceName {
  std::uint32_t encoding_id = 0;
  std::string_view name;  // "TransferSubscriptionsRequest"
};

// Every service request and response of the standard's service table, and ServiceFault.
std::span<const ServiceName> service_name_table();
// The name of the message with that binary encoding id (namespace 0), if it is a service's.
std::optional<std::string_view> service_name_of(std::uint32_t encoding_id);
// "Hello", "Acknowledge", "Error", "ReverseHello" for HEL, ACK, ERR, RHE; none for the others.
std::optional<std::string_view> transport_message_name(std::string_view message_type);

}  // namespace opc
