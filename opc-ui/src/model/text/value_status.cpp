/*
 * Turns wire values, status codes, flag bytes, type declarations and sizes into short display
 * texts. variant_text is the base form; scalar_text and shown_variant_text change it for strings
 * and for the kinds after String, and value_text applies scalar_text to a whole variant.
 * value_cell takes text and kind from value_cell_text, then picks a palette role in which a bad or
 * uncertain status outweighs the kind. Nothing here keeps state, so calls need no order.
 */
#include "model/text/value_status.hpp"

#include <bit>

#include <fmt/format.h>

#include "korv/text/durations.hpp"
#include "opc/codec/status_codes.hpp"
#include "opc/codec/value_csv.hpp"
#include "opc/codec/value_number.hpp"
#include "opc/codec/value_text.hpp"
#include "model/text/value_text.hpp"
#include "model/text/scalar_text.hpp"

namespace opc::ui {
namespace {

// The top two bits are the severity; 2 and 3 both read Bad. The low 16 bits are cleared because
// they qualify a status rather than identify it: 0x80FF0001 gives Bad_0x80FF0000.
std::string class_fallback(std::uint32_t code) {
  const char* word = (code >> 30) == 0 ? "Good" : (code >> 30) == 1 ? "Uncertain" : "Bad";
  return fmt::format("{}_0x{:08X}", word, code & 0xFFFF0000u);
}

}  // namespace

std::optional<double> numeric_value(const WireValue& value) { return wire_number(value); }

std::string variant_text(const WireValue& value) {
  switch (value.tag()) {
    case WireValue::Boolean: return std::get<WireValue::Boolean>(value.v) ? "true" : "false";
    case WireValue::Float: return ua_float_text(std::get<WireValue::Float>(value.v));
    case WireValue::Double: return ua_double_text(std::get<WireValue::Double>(value.v));
    case WireValue::String: {
      const UaString& text = std::get<WireValue::String>(value.v);
      // A null string has no quotes, which tells it from a string whose text is the word null.
      return text ? "\"" + *text + "\"" : std::string("null");
    }
    default: break;
  }
  std::string integer = integer_text(value);
  // An empty integer text is taken to mean that the kind is no integer, and the type's name stands
  // in for the value.
  if (!integer.empty()) return integer;
  return std::string(variant_type_name(value));
}

std::string shown_variant_text(const WireValue& value) {
  // Compares the order of the tags. Int64 and UInt64 come before String and so keep variant_text's
  // form, although scalar_value_text would accept them and group their digits.
  if (value.tag() > WireValue::String)
    if (auto own = scalar_value_text(value)) return std::move(*own);
  return variant_text(value);
}

std::string scalar_text(const WireValue& value) {
  if (const UaString* text = value.get_if<WireValue::String>()) return text->value_or(std::string());
  return variant_text(value);
}

std::string value_text(const VariantValue& value) {
  if (const WireValue* scalar = value.as_scalar()) return scalar_text(*scalar);
  const VariantArray* array = value.as_array();
  if (array == nullptr || !array->values) return {};
  std::string out;
  for (std::size_t i = 0; i < array->values->size(); ++i) {
    if (i != 0) out += ", ";
    out += scalar_text((*array->values)[i]);
  }
  return out;
}

std::string value_text_decimals(const VariantValue& value, std::uint8_t decimals) {
  const WireValue* scalar = value.as_scalar();
  if (scalar == nullptr) return value_text(value);
  if (scalar->tag() == WireValue::Boolean) return std::get<WireValue::Boolean>(scalar->v) ? "true" : "false";
  if (auto number = value_number_text(*scalar, decimals)) return std::move(*number);
  if (const UaString* text = scalar->get_if<WireValue::String>()) return "\"" + text->value_or(std::string()) + "\"";
  return value_text(value);
}

bool value_equal(const WireValue& a, const WireValue& b) {
  if (a.tag() == b.tag()) {
    if (a.tag() == WireValue::Float) {
      if (std::bit_cast<std::uint32_t>(std::get<WireValue::Float>(a.v)) ==
          std::bit_cast<std::uint32_t>(std::get<WireValue::Float>(b.v)))
        return true;
    } else if (a.tag() == WireValue::Double) {
      if (std::bit_cast<std::uint64_t>(std::get<WireValue::Double>(a.v)) ==
          std::bit_cast<std::uint64_t>(std::get<WireValue::Double>(b.v)))
        return true;
    } else if (a == b) {
      return true;
    }
  }
  const auto i = wire_integer(a);
  const auto j = wire_integer(b);
  // Two integers are settled here without going through double, where 9007199254740992 and
  // 9007199254740993 would become the same number.
  if (i && j) return *i == *j;
  const auto x = wire_number(a);
  const auto y = wire_number(b);
  return x && y && *x == *y;
}

std::string opc_status_code_label(std::optional<std::uint32_t> status) {
  if (!status) return {};
  return fmt::format(" ({} 0x{:08X})", status_code_text(*status), *status);
}

std::string read_status_text(const std::optional<DataValue>& result) {
  if (!result || !result->status) return "the server did not answer the Read";
  if (auto name = status_code_name(*result->status)) return std::string(*name);
  return class_fallback(*result->status);
}

std::string flag_names_text(std::uint8_t byte, std::span<const FlagName> table) {
  std::string out;
  for (const auto& [bit, name] : table) {
    // The remainder keeps the shift within the byte, so an entry for bit 8 would test bit 0. With
    // access_level_flags, 0x05 gives "CurrentRead, HistoryRead".
    if ((byte >> (bit % 8)) & 1u) {
      if (!out.empty()) out += ", ";
      out += name;
    }
  }
  return out.empty() ? std::string("none") : out;
}

std::string access_level_text(std::uint8_t byte) { return flag_names_text(byte, access_level_flags); }

std::string attribute_name(std::uint32_t attribute) {
  // The opc:: is needed because the plain name would find this function itself.
  return std::string(opc::attribute_name(attribute).value_or(std::string_view()));
}

std::expected<EditKind, std::string> data_type_value_rank_text(const NodeId& data_type, std::int32_t value_rank) {
  const auto* numeric = std::get_if<std::uint32_t>(&data_type.identifier);
  // The null test must stand before the dereferences. Identifiers 1 to 12 in namespace 0 are the
  // built-in types Boolean to String.
  if (data_type.namespace_index != 0 || numeric == nullptr || *numeric < 1 || *numeric > 12)
    return std::unexpected("DataType " + node_id_text(data_type) + " is not edited here yet");
  // Type ids start at 1 and tags at 0: Int32 is i=6 and becomes tag 5.
  const auto kind = static_cast<WireValue::Tag>(*numeric - 1);
  if (value_rank == -1) return EditKind{kind, false};
  if (value_rank == 1) return EditKind{kind, true};
  return std::unexpected(fmt::format("ValueRank {} is not edited here yet", value_rank));
}

std::string elapsed_text(std::int64_t ms) { return korv::elapsed_text(ms); }

std::string size_text(std::uint64_t bytes) {
  if (bytes < 1024) return fmt::format("{} B", bytes);
  // The limits are compared before rounding, so 1048575 bytes read 1024.0 KB rather than 1.0 MB.
  if (bytes < 1048576) return fmt::format("{:.1f} KB", static_cast<double>(bytes) / 1024.0);
  if (bytes < 1073741824) return fmt::format("{:.1f} MB", static_cast<double>(bytes) / 1048576.0);
  return fmt::format("{:.1f} GB", static_cast<double>(bytes) / 1073741824.0);
}

ValueCell value_cell(const SubscriptionRow& item) {
  const CellText cell = value_cell_text(item);
  ValueCell out;
  out.text = cell.text;
  // The top bit alone covers severities 2 and 3. A status changes the colour and not the text.
  if (item.status & 0x80000000u) {
    out.role = vantry::Role::danger;
  } else if ((item.status >> 30) == 1) {
    out.role = vantry::Role::warning;
  } else {
    switch (cell.kind) {
      case CellKind::Plain: {
        // A Boolean or a labelled number; an array or another type shown plainly stays faint.
        const WireValue* scalar = item.value ? item.value->as_scalar() : nullptr;
        // A label replaces a number's text but not item.value, so numeric_value still recognises a
        // labelled number.
        const bool named = scalar != nullptr && (scalar->tag() == WireValue::Boolean || numeric_value(*scalar));
        out.role = named ? vantry::Role::value3 : vantry::Role::text_faint;
        break;
      }
      case CellKind::Number: out.role = vantry::Role::value2; break;
      case CellKind::Quoted: out.role = vantry::Role::value1; break;
      case CellKind::Placeholder: out.role = vantry::Role::text_faint; break;
    }
  }
  return out;
}

std::pair<std::string, vantry::Color> value_text_and_colour(const SubscriptionRow& item,
                                                            const vantry::Palette& palette) {
  ValueCell cell = value_cell(item);
  return {std::move(cell.text), palette[cell.role]};
}

}  // namespace opc::ui
