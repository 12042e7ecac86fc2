/*
 * Builds the simulator page's row for one simulated variable from its plant tag and its current
 * value. bench_row is the way in: it copies names and flags, turns the node id into the front
 * end's own type, and has bench_value_text and bench_generator_text write the two longer texts.
 * Nothing is kept between calls, but the value is read through a plain pointer, so the caller must
 * keep the address space locked until the row is returned, as simulator_rows does.
 */
#include "model/bench_rows.hpp"

#include <fmt/format.h>

#include "opc/recording/number_text.hpp"
#include "model/texts.hpp"

namespace opc::ui {
namespace {

std::string t(double x) { return float_text_trimmed(x); }

// The in_place_index numbers must match the order of Identifier's alternatives: 0 numeric, 1
// string, 2 GUID, 3 bytes. An identifier of no kind tested here leaves the default one in place.
NodeId plain_node(const ua::NodeId& node) {
  NodeId out;
  out.namespace_index = node.namespace_index;
  if (const auto* n = std::get_if<std::uint32_t>(&node.identifier)) {
    out.identifier = Identifier(std::in_place_index<0>, *n);
  } else if (const auto* s = std::get_if<ua::String>(&node.identifier)) {
    out.identifier = Identifier(std::in_place_index<1>, std::string(s->view()));
  } else if (const auto* g = std::get_if<ua::Guid>(&node.identifier)) {
    Guid guid;
    // The first three GUID fields are little-endian: bytes 78 56 34 12 give 0x12345678. Each byte
    // is widened before its shift, since a byte of 0x80 or more shifted by 24 would not fit an
    // int.
    guid.data1 = static_cast<std::uint32_t>(g->bytes[0]) | static_cast<std::uint32_t>(g->bytes[1]) << 8 |
                 static_cast<std::uint32_t>(g->bytes[2]) << 16 | static_cast<std::uint32_t>(g->bytes[3]) << 24;
    guid.data2 = static_cast<std::uint16_t>(g->bytes[4] | g->bytes[5] << 8);
    guid.data3 = static_cast<std::uint16_t>(g->bytes[6] | g->bytes[7] << 8);
    for (int i = 0; i < 8; ++i) guid.data4[static_cast<std::size_t>(i)] = g->bytes[8 + i];
    out.identifier = Identifier(std::in_place_index<2>, guid);
  } else if (const auto* b = std::get_if<ua::ByteString>(&node.identifier)) {
    ByteString bytes;
    bytes = b->bytes();
    out.identifier = Identifier(std::in_place_index<3>, std::move(bytes));
  }
  return out;
}

std::string_view data_type_name(sim::TagValueType type) {
  switch (type) {
    case sim::TagValueType::Double: return "Double";
    case sim::TagValueType::Float: return "Float";
    case sim::TagValueType::Boolean: return "Boolean";
    case sim::TagValueType::UInt16: return "UInt16";
    case sim::TagValueType::UInt32: return "UInt32";
  }
  return "Double";
}

}  // namespace

std::string bench_generator_text(const sim::TagGenerator& generator) {
  struct Text {
    std::string operator()(const sim::Wave& w) const {
      std::string out = fmt::format("sine {} \u00b1{} / {} s", t(w.base), t(w.amplitude), t(w.period_s));
      // Noise of zero adds nothing to the text.
      if (w.noise > 0) out += " + noise " + t(w.noise);
      return out;
    }
    std::string operator()(const sim::PumpWave& w) const {
      return fmt::format("sine {} \u00b1{} / {} s while running", t(w.base), t(w.amplitude), t(w.period_s));
    }
    std::string operator()(const sim::PumpFlag&) const { return "Start and Stop"; }
    std::string operator()(const sim::BackwashFlag&) const { return "StartBackwash"; }
    std::string operator()(const sim::HourCounter& h) const { return t(h.base_hours) + " h + hours since start"; }
    std::string operator()(const sim::Constant&) const { return "static"; }
    std::string operator()(const sim::Setpoint&) const { return "written value"; }
  };
  return std::visit(Text{}, generator);
}

std::string bench_value_text(const ua::Variant* value) {
  // This test comes before the array test and front(), so an empty array also shows "-" and
  // front() always has an element. An array of one shows "[1 values]".
  if (value == nullptr || value->type == ua::BuiltinType::Null || value->values.empty()) return "-";
  if (value->is_array) return fmt::format("[{} values]", value->values.size());
  const ua::Scalar& s = value->values.front();
  if (const auto* b = std::get_if<bool>(&s)) return *b ? "true" : "false";
  if (const auto* u16 = std::get_if<std::uint16_t>(&s)) return std::to_string(*u16);
  if (const auto* u32 = std::get_if<std::uint32_t>(&s)) return std::to_string(*u32);
  if (const auto* f = std::get_if<float>(&s)) return fmt::format("{:.2f}", static_cast<double>(*f));
  if (const auto* d = std::get_if<double>(&s)) return fmt::format("{:.2f}", *d);
  // to_string takes the 8-bit types as integers, so 65 is shown as "65" and not as a letter.
  if (const auto* i8 = std::get_if<std::int8_t>(&s)) return std::to_string(*i8);
  if (const auto* u8 = std::get_if<std::uint8_t>(&s)) return std::to_string(*u8);
  if (const auto* i16 = std::get_if<std::int16_t>(&s)) return std::to_string(*i16);
  if (const auto* i32 = std::get_if<std::int32_t>(&s)) return std::to_string(*i32);
  if (const auto* i64 = std::get_if<std::int64_t>(&s)) return std::to_string(*i64);
  if (const auto* u64 = std::get_if<std::uint64_t>(&s)) return std::to_string(*u64);
  if (const auto* text = std::get_if<ua::String>(&s)) return std::string(text->view());
  return fmt::format("(built-in type {})", static_cast<int>(value->type));
}

BenchRow bench_row(const sim::PlantTag& tag, const ua::DataValue* value) {
  BenchRow row;
  row.name = std::string(tag.browse_name);
  // The node's place: its dotted name up to the last dot ("Intake.P101" of "Intake.P101.Speed").
  const auto dot = tag.name.rfind('.');
  // For "Intake.P101.Speed" the last dot is at 11, which leaves "Intake.P101". A name without a
  // dot needs its own case, because substr up to npos would return the whole name as the area.
  row.area = dot == std::string::npos ? std::string() : tag.name.substr(0, dot);
  row.node_id = node_index_text(plain_node(tag.node_id));
  row.data_type = std::string(data_type_name(tag.value_type));
  row.unit = tag.unit ? std::string(tag.unit->symbol) : std::string();
  // A missing node and a node whose data value holds no variant both become a null pointer here,
  // and so "-".
  row.value = bench_value_text(value != nullptr && value->value ? &*value->value : nullptr);
  row.generator = bench_generator_text(tag.generator);
  // OPC UA takes an absent status as Good, which is 0. A row without any data value gets 0 as
  // well.
  row.status = value != nullptr && value->status ? static_cast<std::uint32_t>(*value->status) : 0;
  row.writable = tag.writable;
  return row;
}

}  // namespace opc::ui
