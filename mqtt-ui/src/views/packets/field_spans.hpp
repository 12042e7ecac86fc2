#pragma once
// The spans of the kit's linked field table and hex view, one per dissector field.
#include <vector>

#include "mqtt/types.hpp"
#include "vantry/hex_view.hpp"

namespace mqtt::ui {

// The colour index of a field class: fixed header 1, packet identifier 3, properties 4,
// topics 5, reason codes 6, everything else 0.
std::uint8_t field_class_colour(mqtt::FieldRole role);
// "Length", "Remaining Length" and every "… Property Length".
bool is_length_field(std::string_view name);
std::vector<vantry::HexField> field_spans(const mqtt::Fields& fields);
// Each of `byte_count` bytes' colour index from the spans of `fields`: made once with a
// decoding and handed to the hex view, which would otherwise paint the whole packet's map in
// every frame.
std::vector<std::uint8_t> field_colour_map(const mqtt::Fields& fields, std::size_t byte_count);

}  // namespace mqtt::ui
