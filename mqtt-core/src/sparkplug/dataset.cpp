/*
 * Turns the wire bytes of a DataSet or a Template into structs and, when the caller passes a row
 * list, adds display rows with byte ranges along the way. Both decoders loop over `read_field`,
 * which hands back key, value and end offset together once the wire type has been checked. A
 * DataSet takes two passes: its Row messages are set aside first and decoded at the end. Template
 * metrics go to `decode_metric`, which can call back into `decode_template`, so the nesting level
 * travels with the calls. An error ends the decode, but rows already pushed stay in the caller's
 * list.
 */
#include "mqtt/sparkplug/dataset.hpp"

#include <cstring>

#include <fmt/format.h>

#include "korv/text/unicode.hpp"
#include "mqtt/sparkplug/payload.hpp"
#include "mqtt/sparkplug/value.hpp"

namespace mqtt::sparkplug {

namespace {

// A null `rows` makes this a no-op, but the arguments are built before the call. That is why
// callers test `rows` themselves where a name or value has to be formatted.
void push(Fields* rows, std::string name, std::string data_type, std::string value, std::size_t start, std::size_t end,
          std::uint8_t depth, bool section = false) {
  if (!rows) return;
  rows->push_back(MqttPacketField{std::move(name), std::move(data_type), std::move(value), start, end, section, FieldRole::Payload, depth});
}

// The structs hold the text as `sanitize_utf8` returns it, not the raw wire bytes.
std::string text_of(ByteView b) { return korv::text::sanitize_utf8(as_text(b)); }

// `bytes` is a view into the input, so the input must outlive the second pass. `offset` is where
// those bytes start in the whole payload.
struct KeptRow {
  ByteView bytes;
  std::size_t offset;
};

// One field of a DataSet or Template, read whole: its key, its wire value and where it ends.
struct FieldRead {
  PbKey key;
  WireValue value;
  std::size_t end = 0;
};

// Field number 0 and a wire type `fits` refuses for the field stop the reading; `message`
// names the message in the error.
SpResult<FieldRead> read_field(PbReader& r, std::string_view message, bool (*fits)(std::uint64_t field, std::uint32_t wire)) {
  auto key = read_key(r);
  if (!key) return std::unexpected(std::move(key.error()));
  if (key->field == 0) return std::unexpected(SpError{r.offset(), fmt::format("field number 0 in a {}", message)});
  auto value = read_wire_value(r, key->wire);
  if (!value) return std::unexpected(std::move(value.error()));
  // The check comes after the value is read, so a truncated value is reported as such before a
  // wrong wire type is. Once it passes, the decoders use `number` or `bytes` for the fields they
  // know without looking at the value's kind.
  if (!fits(key->field, key->wire))
    return std::unexpected(SpError{key->at, fmt::format("{} field {} with wire type {} ({}) is not what the schema says", message,
                                                        key->field, key->wire, wire_type_name(key->wire))});
  return FieldRead{*key, *value, r.offset()};
}

// Field 3 is a repeated integer, which protobuf allows either one per key (wire type 0) or packed
// into one block (wire type 2). Fields from 5 up pass with whatever wire type they have, so that
// unknown fields can be skipped.
bool dataset_wire_fits(std::uint64_t f, std::uint32_t w) {
  return (f == 1 && w == 0) || (f == 2 && w == 2) || (f == 3 && (w == 0 || w == 2)) || (f == 4 && w == 2) || f >= 5;
}

bool template_wire_fits(std::uint64_t f, std::uint32_t w) { return (f >= 1 && f <= 4 && w == 2) || (f == 5 && w == 0) || f >= 6; }

// An unknown datatype code is treated like a missing one, so callers have a single fallback.
std::optional<std::uint32_t> known(std::optional<std::uint32_t> t) {
  if (t && is_known_datatype(*t)) return t;
  return std::nullopt;
}

}  // namespace

// `index` counts the value alternatives from 0, and callers subtract their own first field number.
// Float is field 3 in a DataSetValue (3 - 1 = 2) and field 5 in a Parameter (5 - 3 = 2). A wire
// kind that does not match the alternative gives nullopt, not an error.
std::optional<MetricValue> value_field(int index, const WireValue& v) {
  using K = WireValue::Kind;
  switch (index) {
    case 0:
      // Only the low 32 bits are kept: a varint of 2^64 - 1 becomes 4294967295.
      if (v.kind == K::Varint) return MetricValue::of_int(static_cast<std::uint32_t>(v.number));
      break;
    case 1:
      if (v.kind == K::Varint) return MetricValue::of_long(v.number);
      break;
    case 2:
      if (v.kind == K::Fixed32) {
        const std::uint32_t b = static_cast<std::uint32_t>(v.number);
        float f;
        // Copies the bit pattern instead of converting the number, so 0x3F800000 becomes 1.0 and
        // not 1065353216.0.
        std::memcpy(&f, &b, 4);
        return MetricValue::of_float(f);
      }
      break;
    case 3:
      if (v.kind == K::Fixed64) {
        double d;
        std::memcpy(&d, &v.number, 8);
        return MetricValue::of_double(d);
      }
      break;
    case 4:
      if (v.kind == K::Varint) return MetricValue::of_bool(v.number != 0);
      break;
    case 5:
      if (v.kind == K::Bytes) return MetricValue::of_string(text_of(v.bytes));
      break;
    case 6:
      if (v.kind == K::Bytes) return MetricValue::of_bytes(MetricValue::Kind::Extension, Bytes(v.bytes.begin(), v.bytes.end()));
      break;
    default: break;
  }
  return std::nullopt;
}

// `base` is the position of `bytes` in the whole payload, which makes the offsets in rows and
// errors absolute. `rows` may be null when just the struct is wanted.
SpResult<DataSet> decode_dataset(ByteView bytes, std::size_t base, Fields* rows) {
  PbReader r{bytes, 0, base};
  DataSet d;
  std::vector<KeptRow> kept;
  while (!r.at_end()) {
    auto field = read_field(r, "DataSet", dataset_wire_fits);
    if (!field) return std::unexpected(std::move(field.error()));
    const auto& [key, wv, end] = *field;
    const std::uint64_t f = key.field;
    const std::uint32_t w = key.wire;
    if (f == 1) {
      d.num_of_columns = wv.number;
      push(rows, "num_of_columns", "1 · varint", fmt::format("{}", wv.number), key.at, end, 0);
    } else if (f == 2) {
      d.columns.push_back(text_of(wv.bytes));
      if (rows) push(rows, fmt::format("columns[{}]", d.columns.size() - 1), "2 · string", fmt::format("\"{}\"", d.columns.back()), key.at, end, 0);
    } else if (f == 3 && w == 0) {
      d.types.push_back(static_cast<std::uint32_t>(wv.number));
      if (rows)
        push(rows, fmt::format("types[{}]", d.types.size() - 1), "3 · varint",
             fmt::format("{} {}", d.types.back(), datatype_name(d.types.back())), key.at, end, 0);
    } else if (f == 3) {
      // The packed block is varints back to back with no keys between them, so the bytes 03 0A add
      // the types 3 and 10. They are appended to the same list as the single form, and a message
      // may mix both.
      PbReader packed{wv.bytes, 0, wv.bytes_offset};
      std::string names;
      while (!packed.at_end()) {
        auto code = read_varint(packed);
        if (!code) return std::unexpected(std::move(code.error()));
        d.types.push_back(static_cast<std::uint32_t>(*code));
        if (rows) {
          if (!names.empty()) names += ", ";
          names += datatype_name(d.types.back());
        }
      }
      push(rows, "types", "3 · packed varint", std::move(names), key.at, end, 0);
    } else if (f == 4) {
      kept.push_back(KeptRow{wv.bytes, wv.bytes_offset});
    } else if (rows) {
      push(rows, fmt::format("field {}", f), default_label(f, w), fmt::format("{} (not in the DataSet, skipped)", wire_value_text(wv)),
           key.at, end, 0);
    }
  }
  // Cells need the column types and names, and protobuf does not fix the order of fields, so a Row
  // may arrive ahead of them. Decoding the rows here gives them the complete lists.
  for (std::size_t k = 0; k < kept.size(); ++k) {
    // An index, not a pointer or reference, because pushing the cell rows below can reallocate the
    // vector.
    const std::size_t group = rows ? rows->size() : 0;
    push(rows, fmt::format("rows[{}]", k), "4 · Row", "", kept[k].offset, kept[k].offset + kept[k].bytes.size(), 0);
    Row row;
    PbReader rr{kept[k].bytes, 0, kept[k].offset};
    while (!rr.at_end()) {
      auto key = read_key(rr);
      if (!key) return std::unexpected(std::move(key.error()));
      if (key->field == 1 && key->wire != 2) return std::unexpected(SpError{key->at, "a Row element that is not a DataSetValue"});
      auto wv = read_wire_value(rr, key->wire);
      if (!wv) return std::unexpected(std::move(wv.error()));
      // Other fields of a Row are skipped, but only after their value has been read, which moves
      // the reader to the next key.
      if (key->field != 1) continue;
      std::optional<MetricValue> raw;
      PbReader er{wv->bytes, 0, wv->bytes_offset};
      while (!er.at_end()) {
        auto ek = read_key(er);
        if (!ek) return std::unexpected(std::move(ek.error()));
        auto ev = read_wire_value(er, ek->wire);
        if (!ev) return std::unexpected(std::move(ev.error()));
        // The last value field wins. One with the wrong wire type resets `raw` to nullopt, even
        // after a good one.
        if (ek->field >= 1 && ek->field <= 7) raw = value_field(static_cast<int>(ek->field - 1), *ev);
      }
      const std::size_t c = row.cells.size();
      std::optional<std::uint32_t> type;
      // Cells are matched to columns by position. A cell beyond the end of `types`, or one whose
      // code is unknown, is interpreted with datatype 0.
      if (c < d.types.size()) type = known(d.types[c]);
      std::optional<SparkplugValue> cell;
      if (raw) cell = interpret_metric_value(*raw, type.value_or(0));
      if (rows)
        push(rows, c < d.columns.size() ? d.columns[c] : fmt::format("column {}", c), type ? datatype_name(*type) : std::string("no type"),
             cell ? dataset_value_text(*cell) : std::string("no value"), key->at, rr.offset(), 1);
      // A cell without a value is still added, as nullopt, so the cells after it keep their
      // column.
      row.cells.push_back(std::move(cell));
    }
    if (rows) {
      (*rows)[group].section = true;
      (*rows)[group].value = fmt::format("{} cells", row.cells.size());
    }
    d.rows.push_back(std::move(row));
  }
  return d;
}

// `template_level` bounds the recursion through `decode_metric`, and with it the stack depth that
// nested input can cause. Metrics get the same level, and `decode_metric` adds one when it enters
// a Template value. It also catches the error returned here, so a Template nested too deep stays
// bytes in its metric.
SpResult<Template> decode_template(ByteView bytes, std::size_t base, Fields* rows, int template_level) {
  if (template_level > max_template_nesting) return std::unexpected(SpError{base, "Templates nested deeper than 32 levels"});
  PbReader r{bytes, 0, base};
  Template t;
  while (!r.at_end()) {
    auto field = read_field(r, "Template", template_wire_fits);
    if (!field) return std::unexpected(std::move(field.error()));
    const auto& [key, wv, end] = *field;
    const std::uint64_t f = key.field;
    const std::uint32_t w = key.wire;
    switch (f) {
      case 1:
        t.version = text_of(wv.bytes);
        push(rows, "version", "1 · string", rows ? fmt::format("\"{}\"", *t.version) : std::string(), key.at, end, 0);
        break;
      case 2: {
        // The heading goes in before the metric is decoded so that it precedes the metric's own
        // rows. Its text needs the decoded metric and is filled in afterwards by index.
        const std::size_t group = rows ? rows->size() : 0;
        push(rows, fmt::format("metrics[{}]", t.metrics.size()), "2 · Metric", "", key.at, end, 0);
        auto m = decode_metric(wv.bytes, wv.bytes_offset, rows, template_level);
        if (!m) return std::unexpected(std::move(m.error()));
        if (rows) {
          (*rows)[group].value = metric_summary(*m);
          (*rows)[group].section = true;
        }
        t.metrics.push_back(std::move(*m));
        break;
      }
      case 3: {
        Parameter p;
        // The value is held back until the whole Parameter is read, since its type may follow it
        // on the wire.
        std::optional<MetricValue> raw;
        PbReader pr{wv.bytes, 0, wv.bytes_offset};
        while (!pr.at_end()) {
          auto pk = read_key(pr);
          if (!pk) return std::unexpected(std::move(pk.error()));
          auto pv = read_wire_value(pr, pk->wire);
          if (!pv) return std::unexpected(std::move(pv.error()));
          // A name or type with another wire type is passed over here and leaves the member unset,
          // while the Template's own fields fail the decode in that case.
          if (pk->field == 1 && pk->wire == 2)
            p.name = text_of(pv->bytes);
          else if (pk->field == 2 && pk->wire == 0)
            p.type = static_cast<std::uint32_t>(pv->number);
          else if (pk->field >= 3 && pk->field <= 9)
            raw = value_field(static_cast<int>(pk->field - 3), *pv);
        }
        if (raw) p.value = interpret_metric_value(*raw, known(p.type).value_or(0));
        if (rows)
          push(rows, fmt::format("parameters[{}]", t.parameters.size()), "3 · Parameter",
               fmt::format("{} · {} · {}", p.name ? *p.name : std::string("no name"), p.type ? datatype_name(*p.type) : std::string("no type"),
                           p.value ? dataset_value_text(*p.value) : std::string("no value")),
               key.at, end, 0);
        t.parameters.push_back(std::move(p));
        break;
      }
      case 4:
        t.template_ref = text_of(wv.bytes);
        push(rows, "template_ref", "4 · string", rows ? fmt::format("\"{}\"", *t.template_ref) : std::string(), key.at, end, 0);
        break;
      case 5:
        t.is_definition = wv.number != 0;
        push(rows, "is_definition", "5 · varint", t.is_definition ? "true" : "false", key.at, end, 0);
        break;
      default:
        if (rows)
          push(rows, fmt::format("field {}", f), default_label(f, w),
               fmt::format("{} (not in the Template, skipped)", wire_value_text(wv)), key.at, end, 0);
        break;
    }
  }
  return t;
}

}  // namespace mqtt::sparkplug
