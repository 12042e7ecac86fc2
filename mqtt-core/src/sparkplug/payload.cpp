/*
 * Decodes a Sparkplug B payload into a Payload and its metrics and can list the fields it meets as
 * display rows with byte ranges. `decode` walks the top level and gives each metric's bytes to
 * `decode_metric`, which passes DataSet and Template values on to their own decoders and may be
 * entered again from a Template. The three public functions share `decode` and differ in what they
 * ask of it: rows as well, the payload alone, or a count of metrics. An error at payload or metric
 * level ends the decode, while one inside a DataSet or Template value leaves that value as bytes.
 */
#include "mqtt/sparkplug/payload.hpp"

#include <cstring>

#include <fmt/format.h>

#include "korv/text/unicode.hpp"
#include "mqtt/sparkplug/dataset.hpp"
#include "mqtt/sparkplug/value.hpp"

namespace mqtt::sparkplug {

namespace {

void push(Fields* rows, std::string name, std::string data_type, std::string value, std::size_t start, std::size_t end,
          FieldRole role, std::uint8_t depth, bool section = false) {
  if (!rows) return;
  rows->push_back(MqttPacketField{std::move(name), std::move(data_type), std::move(value), start, end, section, role, depth});
}

std::string text_of(ByteView b) { return korv::text::sanitize_utf8(as_text(b)); }

// The key of a Payload or Metric field; field number 0 is not valid protobuf.
SpResult<PbKey> read_field_key(PbReader& r) {
  auto key = read_key(r);
  if (!key) return std::unexpected(std::move(key.error()));
  if (key->field == 0) return std::unexpected(SpError{key->at, fmt::format("field number 0 at byte {} is not valid protobuf", key->at)});
  return key;
}

std::string timestamp_text(std::uint64_t v) { return fmt::format("{} · {}", v, rfc3339_ms(v)); }

// The reader has already assembled the wire bytes into a number, so only the bit pattern is copied
// here: 0x3FC00000 gives 1.5.
float as_float(std::uint64_t bits) {
  const std::uint32_t b = static_cast<std::uint32_t>(bits);
  float f;
  std::memcpy(&f, &b, 4);
  return f;
}
double as_double(std::uint64_t bits) {
  double d;
  std::memcpy(&d, &bits, 8);
  return d;
}

}  // namespace

// Shows an unsigned wire number as its datatype reads it. With Int8, 255 is narrowed to -1 and the
// text is "255 = -1" plus the type name, 300 gives "300 = 44", and 5 stays "5". Without a known
// datatype the bare number is returned.
std::string integer_value_text(std::uint64_t v, std::optional<std::uint32_t> datatype) {
  if (!datatype || !is_known_datatype(*datatype)) return fmt::format("{}", v);
  const auto t = static_cast<SparkplugDataType>(*datatype);
  std::int64_t i = 0;
  switch (t) {
    case SparkplugDataType::Int8: i = static_cast<std::int8_t>(v); break;
    case SparkplugDataType::Int16: i = static_cast<std::int16_t>(v); break;
    case SparkplugDataType::Int32: i = static_cast<std::int32_t>(v); break;
    case SparkplugDataType::Int64: i = static_cast<std::int64_t>(v); break;
    case SparkplugDataType::DateTime: return timestamp_text(v);
    default: return fmt::format("{}", v);
  }
  // The first test catches a narrowing that changed the number. The second is needed for Int64,
  // where a negative value converts back to the same `v` and would pass the first.
  if (static_cast<std::uint64_t>(i) != v || i < 0) return fmt::format("{} = {} ({})", v, i, datatype_name(*datatype));
  return fmt::format("{}", v);
}

// The name comes first, then the alias, which can identify a metric sent without its name.
std::string metric_summary(const Metric& m) {
  std::string label = m.name ? *m.name : m.alias ? fmt::format("alias {}", *m.alias) : std::string("no name");
  std::string type = m.datatype ? datatype_name(*m.datatype) : std::string("no datatype");
  return fmt::format("{} · {}", label, type);
}

// `bytes` holds the contents of one Metric without its key and length, and `base` is their offset
// in the payload. `template_level` is the number of Templates around this metric. When a field is
// repeated, the last one wins.
SpResult<Metric> decode_metric(ByteView bytes, std::size_t base, Fields* rows, int template_level) {
  PbReader r{bytes, 0, base};
  Metric m;
  // The datatype may come after the value, so the text of integer rows cannot be settled yet.
  // Their indexes are kept and the text is replaced after the loop.
  std::vector<std::size_t> integer_rows;
  while (!r.at_end()) {
    auto key = read_field_key(r);
    if (!key) return std::unexpected(std::move(key.error()));
    const auto [key_at, f, w] = *key;
    auto wv = read_wire_value(r, w);
    if (!wv) return std::unexpected(std::move(wv.error()));
    const std::size_t end = r.offset();
    // Leaving here for unknown fields also keeps `f` within the bounds of `expected_wire` and of
    // the tables for fields 16 to 19.
    if (f >= 20) {
      if (rows)
        push(rows, fmt::format("field {}", f), default_label(f, w),
             fmt::format("{} (not in the Sparkplug B Metric, skipped)", wire_value_text(*wv)), key_at, end, FieldRole::Ordinary, 1);
      continue;
    }
    // Indexed by field number: field 12, the float, must have wire type 5. Entry 0 is not reached,
    // because `read_field_key` refuses field 0.
    static constexpr std::uint8_t expected_wire[20] = {0, 2, 0, 0, 0, 0, 0, 0, 2, 2, 0, 0, 5, 1, 0, 2, 2, 2, 2, 2};
    if (w != expected_wire[f])
      return std::unexpected(SpError{key_at, fmt::format("Metric field {} with wire type {} ({}) is not what the schema says", f, w,
                                                         wire_type_name(w))});
    const bool rec = rows != nullptr;
    switch (f) {
      case 1:
        m.name = text_of(wv->bytes);
        if (rec) push(rows, "name", "1 · string", fmt::format("\"{}\"", *m.name), key_at, end, FieldRole::Topic, 1);
        break;
      case 2:
        m.alias = wv->number;
        if (rec) push(rows, "alias", default_label(f, w), fmt::format("{}", wv->number), key_at, end, FieldRole::PacketId, 1);
        break;
      case 3:
        m.timestamp = wv->number;
        if (rec) push(rows, "timestamp", default_label(f, w), timestamp_text(wv->number), key_at, end, FieldRole::Ordinary, 1);
        break;
      case 4:
        m.datatype = static_cast<std::uint32_t>(wv->number);
        if (rec)
          push(rows, "datatype", default_label(f, w), fmt::format("{} {}", *m.datatype, datatype_name(*m.datatype)), key_at, end,
               FieldRole::Ordinary, 1);
        break;
      case 5:
      case 6:
      case 7: {
        const bool b = wv->number != 0;
        (f == 5 ? m.is_historical : f == 6 ? m.is_transient : m.is_null) = b;
        if (rec)
          push(rows, f == 5 ? "is_historical" : f == 6 ? "is_transient" : "is_null", default_label(f, w), b ? "true" : "false",
               key_at, end, FieldRole::Ordinary, 1);
        break;
      }
      case 8:
      case 9: {
        // Metadata and properties are kept undecoded, as a copy, because `wv` is just a view of
        // the input. The row is pushed before the move below, while `b` still has its size.
        Bytes b(wv->bytes.begin(), wv->bytes.end());
        if (rec)
          push(rows, f == 8 ? "metadata" : "properties", default_label(f, w), fmt::format("{} bytes", b.size()), key_at, end,
               FieldRole::Ordinary, 1);
        (f == 8 ? m.metadata : m.properties) = std::move(b);
        break;
      }
      case 10:
      case 11:
        // An int value keeps the low 32 bits of the varint, a long value all 64. The row pushed
        // next shows the full wire number until the end of the function.
        m.value = f == 10 ? MetricValue::of_int(static_cast<std::uint32_t>(wv->number)) : MetricValue::of_long(wv->number);
        if (rec) {
          integer_rows.push_back(rows->size());
          push(rows, f == 10 ? "int_value" : "long_value", default_label(f, w), fmt::format("{}", wv->number), key_at, end,
               FieldRole::Payload, 1);
        }
        break;
      case 12: {
        const float v = as_float(wv->number);
        m.value = MetricValue::of_float(v);
        if (rec) push(rows, "float_value", "12 · 32-bit float", float_text(v), key_at, end, FieldRole::Payload, 1);
        break;
      }
      case 13: {
        const double v = as_double(wv->number);
        m.value = MetricValue::of_double(v);
        if (rec) push(rows, "double_value", "13 · 64-bit double", float_text(v), key_at, end, FieldRole::Payload, 1);
        break;
      }
      case 14:
        m.value = MetricValue::of_bool(wv->number != 0);
        if (rec) push(rows, "boolean_value", default_label(f, w), wv->number != 0 ? "true" : "false", key_at, end, FieldRole::Payload, 1);
        break;
      case 15:
        m.value = MetricValue::of_string(text_of(wv->bytes));
        if (rec) push(rows, "string_value", "15 · string", fmt::format("\"{}\"", m.value->text), key_at, end, FieldRole::Payload, 1);
        break;
      default: {  // 16..19
        static constexpr MetricValue::Kind kinds[4] = {MetricValue::Kind::Bytes, MetricValue::Kind::DataSet,
                                                       MetricValue::Kind::Template, MetricValue::Kind::Extension};
        static constexpr const char* names[4] = {"bytes_value", "dataset_value", "template_value", "extension_value"};
        // The raw bytes become the value before the nested decode is tried, so a failure there
        // loses nothing.
        m.value = MetricValue::of_bytes(kinds[f - 16], Bytes(wv->bytes.begin(), wv->bytes.end()));
        // Remembers the row of this value so that its summary can be set after the nested decoder
        // has added more rows.
        const std::size_t row = rows ? rows->size() : 0;
        if (rows)
          push(rows, names[f - 16], default_label(f, w), fmt::format("{} bytes", wv->bytes.size()), key_at, end, FieldRole::Payload, 1);
        if (f == 17 || f == 18) {
          // Rows from this index on belong to the nested decoder, which counts its depth from 0.
          const std::size_t nested_from = rows ? rows->size() : 0;
          std::optional<std::string> summary;
          std::optional<SpError> error;
          if (f == 17) {
            auto d = decode_dataset(wv->bytes, wv->bytes_offset, rows);
            // The error is held here instead of returned, so the remaining fields of the metric
            // are still read.
            if (d) summary = dataset_summary(*d); else error = std::move(d.error());
          } else {
            auto t = decode_template(wv->bytes, wv->bytes_offset, rows, template_level + 1);
            if (t) summary = template_summary(*t); else error = std::move(t.error());
          }
          if (rows) {
            // The value's own row has depth 1, so a shift of 2 puts nested depth 0 right below it.
            // The shift adds up on the way out: a field of a Template inside a Template ends at 0
            // + 2 + 2 = 4. The error row is pushed after the loop and already has its final depth.
            for (std::size_t i = nested_from; i < rows->size(); ++i)
              (*rows)[i].depth = static_cast<std::uint8_t>((*rows)[i].depth + 2);
            if (summary)
              (*rows)[row].value = fmt::format("{} · {} bytes", *summary, wv->bytes.size());
            else
              push(rows, "error", "", fmt::format("{} (the value stays bytes)", error->message), error->at, error->at,
                   FieldRole::Payload, 2);
          }
        }
        break;
      }
    }
  }
  // The test is on the value that won. If that is an integer, all integer rows get its text, even
  // one whose own number was overridden; otherwise they keep the wire number.
  if (rows && m.value && (m.value->kind == MetricValue::Kind::Int || m.value->kind == MetricValue::Kind::Long)) {
    std::optional<std::uint32_t> dt;
    if (m.datatype && is_known_datatype(*m.datatype)) dt = m.datatype;
    const std::string text = integer_value_text(m.value->integer, dt);
    for (std::size_t i : integer_rows) (*rows)[i].value = text;
  }
  return m;
}

namespace {

// With `count` set the metrics are checked and counted there, not kept.
SpResult<Payload> decode(ByteView payload, Fields* rows, std::size_t* count = nullptr) {
  if (payload.empty()) return std::unexpected(SpError{0, "empty payload"});
  PbReader r{payload, 0, 0};
  Payload p;
  // Indexed by field number for fields 1 to 5. Higher numbers are unknown fields and are skipped
  // further down.
  static constexpr std::uint8_t expected_wire[6] = {0, 0, 2, 0, 2, 2};
  while (!r.at_end()) {
    auto key = read_field_key(r);
    if (!key) return std::unexpected(std::move(key.error()));
    const auto [key_at, f, w] = *key;
    if (f <= 5 && w != expected_wire[f])
      return std::unexpected(
          SpError{key_at, fmt::format("field {} with wire type {} is not what the Sparkplug B Payload says", f, w)});
    // Metrics do not go through `read_wire_value`, because the key and length get a row of their
    // own, apart from the contents.
    if (f == 2) {
      const std::size_t group = rows ? rows->size() : 0;
      // The end and summary are not known yet. The row starts out empty at `key_at` and is
      // completed by index once the metric has been decoded.
      if (rows) push(rows, fmt::format("metrics[{}]", p.metrics.size()), "", "", key_at, key_at, FieldRole::Payload, 0, true);
      auto len = read_varint(r);
      if (!len) return std::unexpected(std::move(len.error()));
      if (rows)
        push(rows, "key, length", "2 · length-delimited", fmt::format("Metric · {} bytes", *len), key_at, r.offset(),
             FieldRole::FixedHeader, 1);
      if (*len > r.left())
        return std::unexpected(SpError{r.offset(), fmt::format("{} bytes announced at byte {}, only {} left", *len, r.offset(), r.left())});
      // The check above limits the length to what is left in the buffer, so the cast cannot cut it
      // short.
      const std::size_t n = static_cast<std::size_t>(*len);
      auto m = decode_metric(r.bytes.subspan(r.pos, n), r.offset(), rows);
      if (!m) return std::unexpected(std::move(m.error()));
      // `decode_metric` works with a reader of its own and does not move this one. The step has to
      // come before the group row takes its end from `r.offset()`.
      r.pos += n;
      if (rows) {
        (*rows)[group].end = r.offset();
        (*rows)[group].value = metric_summary(*m);
      }
      if (count)
        ++*count;
      else
        p.metrics.push_back(std::move(*m));
      continue;
    }
    auto wv = read_wire_value(r, w);
    if (!wv) return std::unexpected(std::move(wv.error()));
    const std::size_t end = r.offset();
    switch (f) {
      case 1:
        p.timestamp = wv->number;
        if (rows) push(rows, "timestamp", "1 · varint", fmt::format("{} · {}", wv->number, rfc3339_ms(wv->number)), key_at, end, FieldRole::Ordinary, 0);
        break;
      case 3:
        p.seq = wv->number;
        // A seq above 255 is kept as sent and does not fail the decode; the row alone carries the
        // remark.
        if (rows)
          push(rows, "seq", "3 · varint",
               wv->number < 256 ? fmt::format("{}", wv->number) : fmt::format("{} (Sparkplug seq is 0\u2013255)", wv->number), key_at,
               end, FieldRole::PacketId, 0);
        break;
      case 4:
        p.uuid = text_of(wv->bytes);
        if (rows) push(rows, "uuid", "4 · string", fmt::format("\"{}\"", *p.uuid), key_at, end, FieldRole::Ordinary, 0);
        break;
      case 5:
        p.body = Bytes(wv->bytes.begin(), wv->bytes.end());
        if (rows) push(rows, "body", "5 · bytes", fmt::format("{} bytes", p.body->size()), key_at, end, FieldRole::Payload, 0);
        break;
      default:
        if (rows)
          push(rows, fmt::format("field {}", f), default_label(f, w),
               fmt::format("{} (not in the Sparkplug B Payload, skipped)", wire_value_text(*wv)), key_at, end, FieldRole::Ordinary, 0);
        break;
    }
  }
  return p;
}

}  // namespace

// The rows are written straight into `out.rows`, so after a failure the caller still gets those
// read before the error. The initial error is a placeholder that `decode` replaces.
SparkplugDecode decode_sparkplug_payload(ByteView payload) {
  SparkplugDecode out{std::unexpected(SpError{}), {}};
  out.result = decode(payload, &out.rows);
  return out;
}

SpResult<Payload> read_sparkplug_payload(ByteView payload) { return decode(payload, nullptr); }

// On failure the partial count is dropped with `out`, and the caller sees just the error.
SpResult<PayloadOutline> read_sparkplug_outline(ByteView payload) {
  PayloadOutline out;
  auto p = decode(payload, nullptr, &out.metrics);
  if (!p) return std::unexpected(std::move(p.error()));
  out.seq = p->seq;
  return out;
}

}  // namespace mqtt::sparkplug
