#pragma once
// The certificates of PEM data described one by one, and a Sparkplug B metric's value as the
// protobuf field that carries it.
#include <string>
#include <vector>

#include "mqtt/engine/records.hpp"
#include "mqtt/sparkplug/model.hpp"

namespace mqtt::engine {

// One description per CERTIFICATE block, in file order; other blocks and unreadable ones are
// skipped. A block whose DER does not parse keeps its fingerprint with an empty subject.
std::vector<CertificateInfo> describe_pem_certificates(ByteView pem);

// "int_value 7", "float_value 00 00 20 41" (the wire's little-endian bytes), "string_value \"on\"",
// "{n} bytes" for bytes, DataSets, Templates and extensions.
std::string metric_wire_value_text(const sparkplug::MetricValue& value);

}  // namespace mqtt::engine
