/*
 * Turns a Payload into protobuf bytes; one with nothing set gives no bytes, which do not read
 * back.
 */
#pragma once
// Writing Sparkplug B payloads.
#include <cstdint>

#include "mqtt/sparkplug/model.hpp"

namespace mqtt::sparkplug {

Bytes encode_sparkplug_payload(const Payload& payload);
void write_varint_field(Bytes& out, std::uint32_t field, std::uint64_t value);
void write_bytes_field(Bytes& out, std::uint32_t field, ByteView bytes);

}  // namespace mqtt::sparkplug
