/*
 * Writes Payload and Metric structs as protobuf wire bytes by appending to a byte buffer. The
 * helpers each write a key followed by its value, and `encode_sparkplug_payload` and
 * `encode_metric` call them in ascending field order. Optional members that are not set leave no
 * bytes behind. A metric is encoded into a buffer of its own first, because its length has to be
 * written ahead of its contents.
 */
#include "mqtt/sparkplug/encode.hpp"

#include <cstring>

namespace mqtt::sparkplug {

namespace {

// Writes seven bits at a time, lowest first, with the top bit set on all bytes but the last. For
// 300 the first byte is 0xAC and the rest, 300 >> 7 = 2, ends the number: AC 02. Zero still takes
// one byte.
void put_varint(Bytes& out, std::uint64_t v) {
  while (v >= 0x80) {
    out.push_back(static_cast<std::uint8_t>(v | 0x80));
    v >>= 7;
  }
  out.push_back(static_cast<std::uint8_t>(v));
}

// The low three bits hold the wire type. Field 16 with wire type 2 gives 16 * 8 + 2 = 130, written
// as 82 01.
void put_key(Bytes& out, std::uint32_t field, std::uint32_t wire) { put_varint(out, (static_cast<std::uint64_t>(field) << 3) | wire); }

void put_text(Bytes& out, std::uint32_t field, const std::string& s) { write_bytes_field(out, field, as_bytes(s)); }

void put_fixed(Bytes& out, std::uint32_t field, std::uint32_t wire, const void* p, std::size_t n) {
  put_key(out, field, wire);
  const auto* b = static_cast<const std::uint8_t*>(p);
  out.insert(out.end(), b, b + n);
}

void encode_metric(Bytes& out, const Metric& m) {
  if (m.name) put_text(out, 1, *m.name);
  if (m.alias) write_varint_field(out, 2, *m.alias);
  if (m.timestamp) write_varint_field(out, 3, *m.timestamp);
  if (m.datatype) write_varint_field(out, 4, *m.datatype);
  // A false flag is left out rather than written as 0, as with the two below.
  if (m.is_historical) write_varint_field(out, 5, 1);
  if (m.is_transient) write_varint_field(out, 6, 1);
  if (m.is_null) write_varint_field(out, 7, 1);
  if (m.metadata) write_bytes_field(out, 8, *m.metadata);
  if (m.properties) write_bytes_field(out, 9, *m.properties);
  if (!m.value) return;
  const MetricValue& v = *m.value;
  using K = MetricValue::Kind;
  switch (v.kind) {
    case K::Int: write_varint_field(out, 10, static_cast<std::uint32_t>(v.integer)); break;
    case K::Long: write_varint_field(out, 11, v.integer); break;
    case K::Float: {
      std::uint32_t bits;
      std::memcpy(&bits, &v.f, 4);
      // Taking the bytes out by shifts gives the little-endian order protobuf asks for, whatever
      // the byte order of the host: 1.0 becomes 00 00 80 3F.
      std::uint8_t le[4] = {static_cast<std::uint8_t>(bits), static_cast<std::uint8_t>(bits >> 8), static_cast<std::uint8_t>(bits >> 16),
                            static_cast<std::uint8_t>(bits >> 24)};
      put_fixed(out, 12, 5, le, 4);
      break;
    }
    case K::Double: {
      std::uint64_t bits;
      std::memcpy(&bits, &v.d, 8);
      std::uint8_t le[8];
      for (int i = 0; i < 8; ++i) le[i] = static_cast<std::uint8_t>(bits >> (8 * i));
      put_fixed(out, 13, 1, le, 8);
      break;
    }
    case K::Boolean: write_varint_field(out, 14, v.integer != 0 ? 1 : 0); break;
    case K::String: put_text(out, 15, v.text); break;
    case K::Bytes: write_bytes_field(out, 16, v.bytes); break;
    // DataSet, Template and Extension values are written from the bytes the metric carries, not
    // built again from decoded structs.
    case K::DataSet: write_bytes_field(out, 17, v.bytes); break;
    case K::Template: write_bytes_field(out, 18, v.bytes); break;
    case K::Extension: write_bytes_field(out, 19, v.bytes); break;
  }
}

}  // namespace

void write_varint_field(Bytes& out, std::uint32_t field, std::uint64_t value) {
  put_key(out, field, 0);
  put_varint(out, value);
}

// `bytes` must not point into `out`, since appending the key and length may reallocate it.
void write_bytes_field(Bytes& out, std::uint32_t field, ByteView bytes) {
  put_key(out, field, 2);
  put_varint(out, bytes.size());
  out.insert(out.end(), bytes.begin(), bytes.end());
}

Bytes encode_sparkplug_payload(const Payload& p) {
  Bytes out;
  if (p.timestamp) write_varint_field(out, 1, *p.timestamp);
  // One scratch buffer serves all metrics, so it must be cleared before each one or the previous
  // metric would be written again.
  Bytes metric;
  for (const Metric& m : p.metrics) {
    metric.clear();
    encode_metric(metric, m);
    write_bytes_field(out, 2, metric);
  }
  if (p.seq) write_varint_field(out, 3, *p.seq);
  if (p.uuid) put_text(out, 4, *p.uuid);
  if (p.body) write_bytes_field(out, 5, *p.body);
  return out;
}

}  // namespace mqtt::sparkplug
