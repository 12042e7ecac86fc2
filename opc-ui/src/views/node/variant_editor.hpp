#pragma once
// The write panel's Variant editor: what the user typed for a node turned into the Variant to
// write, its exact OPC UA Binary bytes, its type text, and an error or a warning.
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "opc/codec/values.hpp"
#include "views/node/arg_editors.hpp"

namespace opc::ui {

struct VariantEditInput {
  std::optional<std::pair<double, double>> eu_range;
  std::string value_text;
  std::string index_range_text;
  std::string unit;
  bool array = false;
  ScalarKind type = ScalarKind::Double;
};

struct VariantEdit {
  std::vector<std::uint8_t> bytes;  // the Variant's encoding; empty without a value
  std::string type_text;
  std::optional<std::string> error;
  std::optional<std::string> warning;
  std::optional<std::string> index_range;
  std::optional<VariantValue> value;  // exactly one of error and value
};

// Pure: keeps nothing and draws nothing.
VariantEdit variant_editor_eval(const VariantEditInput& input);
// "n" or "n:m" with n lower than m, trimmed, digits only, each fitting 64 bits.
std::optional<std::pair<std::uint64_t, std::uint64_t>> parse_index_range_dimension(std::string_view text);
// "Variant 0B 00 00 00 00 00 00 F0 3F Double": the encoding byte, at most `max_bytes` of the
// bytes after it in hex ("… (n bytes)" after them when there are more) and the type text.
std::string variant_bytes_text(std::span<const std::uint8_t> bytes, std::string_view type_text, std::size_t max_bytes = 24);

}  // namespace opc::ui
