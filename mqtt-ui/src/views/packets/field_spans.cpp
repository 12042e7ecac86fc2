/*
 * Turns the fields of a decoded packet into the spans that the linked field table and the hex view
 * share. The spans keep the order of the fields, so an index into one list is valid in the other.
 */
#include "views/packets/field_spans.hpp"

namespace mqtt::ui {

std::uint8_t field_class_colour(mqtt::FieldRole role) {
  switch (role) {
    case mqtt::FieldRole::FixedHeader: return 1;
    case mqtt::FieldRole::PacketId: return 3;
    case mqtt::FieldRole::Property: return 4;
    case mqtt::FieldRole::Topic: return 5;
    case mqtt::FieldRole::ReasonCode: return 6;
    case mqtt::FieldRole::Ordinary:
    case mqtt::FieldRole::Payload: break;
  }
  return 0;
}

bool is_length_field(std::string_view name) {
  return name == "Length" || name == "Remaining Length" || name.ends_with("Property Length");
}

std::vector<vantry::HexField> field_spans(const mqtt::Fields& fields) {
  std::vector<vantry::HexField> out;
  out.reserve(fields.size());
  for (const auto& f : fields) {
    vantry::HexField span;
    // A field of no width gets no range, so selecting it highlights no bytes. A section keeps its
    // range even when empty, for instance 5 to 5.
    if (f.start != f.end || f.section) span.range = vantry::ByteRange{f.start, f.end};
    span.name = f.name;
    span.type = f.data_type;
    span.value = f.value;
    span.depth = f.depth;
    span.group = f.section;
    span.marked = is_length_field(f.name);
    span.mark = vantry::HexMark::none;
    span.colour = field_class_colour(f.role);
    out.push_back(std::move(span));
  }
  return out;
}

std::vector<std::uint8_t> field_colour_map(const mqtt::Fields& fields, std::size_t byte_count) {
  return vantry::hexview_field_map(byte_count, vantry::HexFieldList(field_spans(fields)));
}

}  // namespace mqtt::ui
