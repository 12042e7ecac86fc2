/*
 * Writes values as text in two families. The structural forms append to one shared string:
 * variant_form, scalar_form and payload_form call one another for nested values, while
 * optional_form and list_form supply the Some, None and bracket wrappers. The export side writes a
 * Float or Double scalar by its shortest decimal, walks a matrix row by row, and leaves the rest
 * to csv_value_text. Quoting for CSV is a separate step through csv_cell, since export_value_text
 * does not call it.
 */
#include "model/text/value_forms.hpp"

#include <charconv>
#include <cmath>
#include <span>

#include <fmt/format.h>
#include <unicode/uchar.h>

#include "korv/text/csv.hpp"
#include "korv/text/shortest_decimal.hpp"
#include "opc/codec/value_csv.hpp"
#include "korv/text/unicode.hpp"
#include "model/text/matrix_shape.hpp"

namespace opc::ui {
namespace {

// True for characters that would be invisible or ambiguous in the text. The grapheme-extend test
// is needed beside the switch because a combining mark such as U+0301 has a category not listed
// there and would otherwise attach itself to the character before it.
bool escaped_as_code(char32_t c) {
  if (u_hasBinaryProperty(static_cast<UChar32>(c), UCHAR_GRAPHEME_EXTEND)) return true;
  switch (u_charType(static_cast<UChar32>(c))) {
    case U_CONTROL_CHAR:
    case U_FORMAT_CHAR:
    case U_SURROGATE:
    case U_PRIVATE_USE_CHAR:
    case U_UNASSIGNED:
    case U_LINE_SEPARATOR:
    case U_PARAGRAPH_SEPARATOR: return true;
    case U_SPACE_SEPARATOR: return c != U' ';
    default: return false;
  }
}

// Escapes the text so that a quote or line break inside it can't end or split the literal. It
// works on decoded code points, because the Unicode property tests need whole characters rather
// than UTF-8 bytes.
void quoted(std::string& out, std::string_view text) {
  out += '"';
  for (const auto& ch : korv::text::decode_utf8(text)) {
    switch (ch.code) {
      case U'\\': out += "\\\\"; continue;
      case U'"': out += "\\\""; continue;
      case U'\t': out += "\\t"; continue;
      case U'\r': out += "\\r"; continue;
      case U'\n': out += "\\n"; continue;
      case U'\0': out += "\\0"; continue;
      default: break;
    }
    if (escaped_as_code(ch.code)) {
      out += fmt::format("\\u{{{:x}}}", static_cast<std::uint32_t>(ch.code));
    } else {
      korv::text::append_utf8(out, ch.code);
    }
  }
  out += '"';
}

// Keeps an absent value apart from an empty one: a null string gives None, an empty string
// Some(""). The form is called just for a value that is present, so it needs no null test of its
// own.
template <class T, class F>
void optional_form(std::string& out, const std::optional<T>& value, F&& form) {
  if (!value) {
    out += "None";
    return;
  }
  out += "Some(";
  form(out, *value);
  out += ')';
}

// Each element is written straight into out by the form it is given; an empty list gives [].
template <class T, class F>
void list_form(std::string& out, const std::vector<T>& values, F&& form) {
  out += '[';
  for (std::size_t i = 0; i < values.size(); ++i) {
    if (i != 0) out += ", ";
    form(out, values[i]);
  }
  out += ']';
}

void number(std::string& out, auto n) { out += fmt::format("{}", n); }
void text_form(std::string& out, const std::string& text) { quoted(out, text); }
void bytes_form(std::string& out, const ByteString& bytes) {
  // Bytes are written in decimal, so 0x01 0xFF reads [1, 255].
  list_form(out, bytes, [](std::string& o, std::uint8_t b) { number(o, static_cast<unsigned>(b)); });
}
// Writes the raw tick count with no calendar conversion, so no count is out of range.
void datetime_form(std::string& out, std::int64_t ticks) { out += fmt::format("DateTime({})", ticks); }
void status_form(std::string& out, std::uint32_t code) { out += fmt::format("StatusCode({})", code); }

void guid_form(std::string& out, const Guid& g) {
  out += fmt::format("Guid {{ data1: {}, data2: {}, data3: {}, data4: [{}] }}", g.data1, g.data2, g.data3,
                     fmt::join(g.data4, ", "));
}

// The case numbers and the std::get indexes follow the order of the alternatives in the identifier
// variant: number, string, Guid, bytes. They must change together with that order.
void node_id_form(std::string& out, const NodeId& node) {
  out += fmt::format("NodeId {{ namespace: {}, identifier: ", node.namespace_index);
  switch (node.identifier.index()) {
    case 0: out += fmt::format("Numeric({})", std::get<0>(node.identifier)); break;
    case 1:
      out += "String(";
      quoted(out, std::get<1>(node.identifier));
      out += ')';
      break;
    case 2:
      out += "Guid(";
      guid_form(out, std::get<2>(node.identifier));
      out += ')';
      break;
    default:
      out += "Opaque(";
      bytes_form(out, std::get<3>(node.identifier));
      out += ')';
      break;
  }
  out += " }";
}

// Declared ahead because the forms are mutually recursive: a structure's field is a scalar, and a
// scalar can hold a structure, a DataValue or another variant.
void variant_form(std::string& out, const VariantValue& value);
void scalar_form(std::string& out, const WireValue& value);

void structure_form(std::string& out, const Structure& s) {
  out += "Structure { type_name: ";
  quoted(out, s.type_name);
  out += ", fields: ";
  // Fields are written in their stored order, and a repeated name is written each time it occurs.
  list_form(out, s.fields, [](std::string& o, const std::pair<std::string, WireValue>& field) {
    o += '(';
    quoted(o, field.first);
    o += ", ";
    scalar_form(o, field.second);
    o += ')';
  });
  out += " }";
}

// Calls itself for the inner diagnostic info, adding one nested Some(...) per level until a level
// has none, so the recursion goes as deep as the input nests.
void diagnostic_form(std::string& out, const DiagnosticInfo& d) {
  out += "DiagnosticInfo { symbolic_id: ";
  optional_form(out, d.symbolic_id, [](std::string& o, std::int32_t n) { number(o, n); });
  out += ", namespace_uri: ";
  optional_form(out, d.namespace_uri, [](std::string& o, std::int32_t n) { number(o, n); });
  out += ", localized_text: ";
  optional_form(out, d.localized_text, [](std::string& o, std::int32_t n) { number(o, n); });
  out += ", locale: ";
  optional_form(out, d.locale, [](std::string& o, std::int32_t n) { number(o, n); });
  out += ", additional_info: ";
  optional_form(out, d.additional_info, text_form);
  out += ", inner_status_code: ";
  optional_form(out, d.inner_status_code, status_form);
  out += ", inner_diagnostic_info: ";
  if (d.inner_diagnostic_info) {
    out += "Some(";
    diagnostic_form(out, *d.inner_diagnostic_info);
    out += ')';
  } else {
    out += "None";
  }
  out += " }";
}

// A missing status reads None, while an explicit Good reads Some(StatusCode(0)); the two must stay
// distinct in this text.
void data_value_form(std::string& out, const DataValue& d) {
  auto u16 = [](std::string& o, std::uint16_t n) { number(o, n); };
  out += "DataValue { value: ";
  optional_form(out, d.value, variant_form);
  out += ", status: ";
  optional_form(out, d.status, status_form);
  out += ", source_timestamp: ";
  optional_form(out, d.source_timestamp, datetime_form);
  out += ", source_picoseconds: ";
  optional_form(out, d.source_picoseconds, u16);
  out += ", server_timestamp: ";
  optional_form(out, d.server_timestamp, datetime_form);
  out += ", server_picoseconds: ";
  optional_form(out, d.server_picoseconds, u16);
  out += " }";
}

void extension_form(std::string& out, const ExtensionObject& e) {
  out += "ExtensionObject { type_id: ";
  node_id_form(out, e.type_id);
  out += ", body: ";
  switch (e.body) {
    case ExtensionObject::Body::None: out += "None"; break;
    case ExtensionObject::Body::Decoded:
      // A body marked Decoded but holding no structure is written as None, like an absent body,
      // instead of being dereferenced.
      if (e.decoded) {
        out += "Structure(";
        structure_form(out, *e.decoded);
        out += ')';
      } else {
        out += "None";
      }
      break;
    case ExtensionObject::Body::Binary:
    case ExtensionObject::Body::Xml:
      out += e.body == ExtensionObject::Body::Binary ? "Binary(" : "Xml(";
      // The bytes stay optional inside the tag: null bytes give Binary(None), empty ones
      // Binary(Some([])).
      optional_form(out, e.bytes, bytes_form);
      out += ')';
      break;
  }
  out += " }";
}

// Writes what stands between the parentheses; scalar_form adds the kind's name around it. The tag
// enumerators double as indexes into value.v, so each case must read the alternative of its own
// tag, and std::get throws if the two disagree.
void payload_form(std::string& out, const WireValue& value) {
  switch (value.tag()) {
    case WireValue::Boolean: out += std::get<WireValue::Boolean>(value.v) ? "true" : "false"; return;
    case WireValue::SByte: number(out, static_cast<int>(std::get<WireValue::SByte>(value.v))); return;
    case WireValue::Byte: number(out, static_cast<unsigned>(std::get<WireValue::Byte>(value.v))); return;
    case WireValue::Int16: number(out, std::get<WireValue::Int16>(value.v)); return;
    case WireValue::UInt16: number(out, std::get<WireValue::UInt16>(value.v)); return;
    case WireValue::Int32: number(out, std::get<WireValue::Int32>(value.v)); return;
    case WireValue::UInt32: number(out, std::get<WireValue::UInt32>(value.v)); return;
    case WireValue::Int64: number(out, std::get<WireValue::Int64>(value.v)); return;
    case WireValue::UInt64: number(out, std::get<WireValue::UInt64>(value.v)); return;
    // A Float picks the float overload. Widened to double first, 0.1f would read
    // 0.10000000149011612 instead of 0.1.
    case WireValue::Float: out += float_debug_text(std::get<WireValue::Float>(value.v)); return;
    case WireValue::Double: out += float_debug_text(std::get<WireValue::Double>(value.v)); return;
    case WireValue::String: optional_form(out, std::get<WireValue::String>(value.v), text_form); return;
    case WireValue::DateTime: datetime_form(out, std::get<WireValue::DateTime>(value.v).ticks); return;
    case WireValue::Guid: guid_form(out, std::get<WireValue::Guid>(value.v)); return;
    case WireValue::ByteString: optional_form(out, std::get<WireValue::ByteString>(value.v), bytes_form); return;
    case WireValue::XmlElement: optional_form(out, std::get<WireValue::XmlElement>(value.v).value, text_form); return;
    case WireValue::NodeId: node_id_form(out, std::get<WireValue::NodeId>(value.v)); return;
    case WireValue::ExpandedNodeId: {
      const auto& e = std::get<WireValue::ExpandedNodeId>(value.v);
      out += "ExpandedNodeId { node_id: ";
      node_id_form(out, e->node);
      out += ", namespace_uri: ";
      optional_form(out, e->namespace_uri, text_form);
      out += fmt::format(", server_index: {} }}", e->server_index);
      return;
    }
    case WireValue::StatusCode: status_form(out, std::get<WireValue::StatusCode>(value.v).code); return;
    case WireValue::QualifiedName: {
      const auto& q = std::get<WireValue::QualifiedName>(value.v);
      out += fmt::format("QualifiedName {{ namespace: {}, name: ", q.namespace_index);
      optional_form(out, q.name, text_form);
      out += " }";
      return;
    }
    case WireValue::LocalizedText: {
      const auto& l = std::get<WireValue::LocalizedText>(value.v);
      out += "LocalizedText { locale: ";
      optional_form(out, l.locale, text_form);
      out += ", text: ";
      optional_form(out, l.text, text_form);
      out += " }";
      return;
    }
    case WireValue::ExtensionObject: extension_form(out, *std::get<WireValue::ExtensionObject>(value.v)); return;
    case WireValue::DataValue: data_value_form(out, *std::get<WireValue::DataValue>(value.v)); return;
    // Goes back into variant_form, so an Int32 inside a nested variant reads
    // Variant(Scalar(Int32(1))).
    case WireValue::Variant: variant_form(out, *std::get<WireValue::Variant>(value.v)); return;
    case WireValue::DiagnosticInfo: diagnostic_form(out, *std::get<WireValue::DiagnosticInfo>(value.v)); return;
    case WireValue::Structure: structure_form(out, *std::get<WireValue::Structure>(value.v)); return;
    case WireValue::Array:
      // Elements go through scalar_form and so carry their own kind: Array(Some([Int32(1),
      // Int32(2)])), or Array(None) without values.
      optional_form(out, std::get<WireValue::Array>(value.v)->values,
                    [](std::string& o, const std::vector<WireValue>& values) { list_form(o, values, scalar_form); });
      return;
  }
}

// Indexed by the numeric tag, so order and count must match the WireValue tags; a new kind needs
// its name at the same position.
constexpr std::string_view kind_names[] = {
    "Boolean",  "SByte",      "Byte",       "Int16",          "UInt16",     "Int32",         "UInt32",
    "Int64",    "UInt64",     "Float",      "Double",         "String",     "DateTime",      "Guid",
    "ByteString", "XmlElement", "NodeId",   "ExpandedNodeId", "StatusCode", "QualifiedName", "LocalizedText",
    "ExtensionObject", "DataValue", "Variant", "DiagnosticInfo", "Structure", "Array",
};

// The kind's name keeps equal payloads of different types apart, as in SByte(5) and Byte(5).
void scalar_form(std::string& out, const WireValue& value) {
  out += kind_names[value.tag()];
  out += '(';
  payload_form(out, value);
  out += ')';
}

// Tries the scalar, then the array; a variant that holds neither reads Null. An array without
// values is still an array and reads values: None.
void variant_form(std::string& out, const VariantValue& value) {
  if (const WireValue* scalar = value.as_scalar()) {
    out += "Scalar(";
    scalar_form(out, *scalar);
    out += ')';
    return;
  }
  const VariantArray* array = value.as_array();
  if (array == nullptr) {
    out += "Null";
    return;
  }
  const std::string_view type = builtin_type_name(array->element_type);
  out += "Array(VariantArray { element_type: ";
  // An element type without a built-in name is shown by its number, so the text still tells which
  // one it was.
  if (type.empty()) {
    number(out, static_cast<unsigned>(array->element_type));
  } else {
    out += type;
  }
  out += ", values: ";
  optional_form(out, array->values,
                [](std::string& o, const std::vector<WireValue>& values) { list_form(o, values, scalar_form); });
  out += ", dimensions: ";
  optional_form(out, array->dimensions, [](std::string& o, const std::vector<std::int32_t>& dims) {
    list_form(o, dims, [](std::string& p, std::int32_t n) { number(p, n); });
  });
  out += " })";
}

// Shortest digits and decimal exponent from to_chars' scientific form, "d.ddde±x".
template <class T>
std::string shortest_text(T value, bool positional) {
  // Without a precision, to_chars writes the fewest digits that read back as the same T. Even a
  // long case such as -2.2250738585072014e-308 takes 24 characters, so the buffer suffices.
  char buf[64];
  auto [end, ec] = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::scientific);
  std::string_view sci(buf, static_cast<std::size_t>(end - buf));
  std::string sign;
  if (!sci.empty() && sci.front() == '-') {
    sign = "-";
    sci.remove_prefix(1);
  }
  // Relies on a finite value: inf and nan have no exponent part to find, and float_form returns
  // before it gets here with them.
  const auto e_at = sci.find('e');
  std::string digits;
  for (char c : sci.substr(0, e_at)) {
    if (c != '.') digits.push_back(c);
  }
  int exponent = 0;
  std::string_view exp_text = sci.substr(e_at + 1);
  // from_chars accepts a minus sign but no plus, so with the plus left in, 1e+16 would keep the
  // exponent at 0.
  if (!exp_text.empty() && exp_text.front() == '+') exp_text.remove_prefix(1);
  std::from_chars(exp_text.data(), exp_text.data() + exp_text.size(), exponent);
  // A single digit gets no point: digits 9 with exponent -5 give 9e-5, digits 15 with exponent -7
  // give 1.5e-7.
  if (!positional) {
    std::string out = sign + digits.substr(0, 1);
    if (digits.size() > 1) out += "." + digits.substr(1);
    return out + "e" + std::to_string(exponent);
  }
  std::string out = sign;
  if (exponent >= 0) {
    // An exponent of e puts e + 1 digits before the point. 1234.5 has digits 12345 and exponent 3,
    // so the point falls after the fourth digit; 1200 has digits 12, so two zeros and .0 are
    // appended to give 1200.0.
    const auto whole = static_cast<std::size_t>(exponent) + 1;
    if (digits.size() <= whole) {
      out += digits + std::string(whole - digits.size(), '0') + ".0";
    } else {
      out += digits.substr(0, whole) + "." + digits.substr(whole);
    }
  } else {
    // 0.00025 has digits 25 and exponent -4, so three zeros go between the point and the digits.
    out += "0." + std::string(static_cast<std::size_t>(-exponent - 1), '0') + digits;
  }
  return out;
}

template <class T>
std::string float_form(T value) {
  if (std::isnan(value)) return "NaN";
  if (std::isinf(value)) return value < 0 ? "-inf" : "inf";
  // Zero lies below the positional range and would otherwise read 0e0. The comparison also matches
  // negative zero, so the sign comes from signbit.
  if (value == 0) return std::signbit(value) ? "-0.0" : "0.0";
  const T magnitude = std::fabs(value);
  // The bounds are cast to T so a Float is compared with the float nearest 0.0001. That float is
  // slightly below the double 0.0001, so without the cast 0.0001f would read 1e-4.
  return shortest_text(value, magnitude >= static_cast<T>(0.0001) && magnitude < static_cast<T>(1e16));
}

}  // namespace

std::string float_debug_text(double value) { return float_form(value); }
std::string float_debug_text(float value) { return float_form(value); }

std::string scalar_debug_text(const WireValue& value) {
  std::string out;
  scalar_form(out, value);
  return out;
}

std::string variant_debug_text(const VariantValue& value) {
  std::string out;
  variant_form(out, value);
  return out;
}

// An empty text holds none of the four characters and stays empty, without quotes.
std::string csv_cell(std::string_view text) {
  if (text.find_first_of(",\"\n\r") == std::string_view::npos) return std::string(text);
  return korv::text::csv_quoted(text);
}

std::string plain_number_text(double value) { return korv::text::shortest_decimal(value); }
std::string plain_number_text(float value) { return korv::text::shortest_decimal(value); }

namespace {

// An element as the exports write an array's elements.
std::string element_text(const WireValue& element) {
  // csv_value_text takes a pointer to a variant, so the element is wrapped in a local one. A Float
  // element therefore gets that function's form and doesn't pass through plain_number_text.
  const VariantValue one = VariantValue::scalar(element);
  return csv_value_text(&one);
}

// One level of a matrix, every element written: [[1, 2, 3], [4, 5, 6]] for 2×3.
void append_matrix(std::string& out, const std::vector<WireValue>& values, std::span<const std::int32_t> dims,
                   std::size_t& next) {
  // All levels share next, and it advances just at the innermost one, so the flat values are used
  // in stored order with the last dimension running fastest. For 2×3 the first row takes indexes 0
  // to 2, the second 3 to 5. Callers must pass at least one dimension, and a product no larger
  // than the number of values.
  out += '[';
  // A dimension of 0 writes [] and uses up no value.
  for (std::int32_t i = 0; i < dims.front(); ++i) {
    if (i > 0) out += ", ";
    if (dims.size() > 1) append_matrix(out, values, dims.subspan(1), next);
    else out += element_text(values[next++]);
  }
  out += ']';
}

}  // namespace

std::string export_value_text(const VariantValue& value) {
  if (const WireValue* scalar = value.as_scalar()) {
    if (const float* f = scalar->get_if<WireValue::Float>()) return plain_number_text(*f);
    if (const double* d = scalar->get_if<WireValue::Double>()) return plain_number_text(*d);
  }
  if (const VariantArray* array = value.as_array()) {
    // A matrix keeps its rows, as the node page shows it.
    if (auto dims = matrix_dimensions(*array)) {
      std::string out;
      std::size_t next = 0;
      // Relies on matrix_dimensions giving dimensions just for an array that has values, and
      // enough of them to fill the matrix.
      append_matrix(out, *array->values, *dims, next);
      return out;
    }
  }
  // Reached by Null, by scalars other than Float and Double, and by arrays for which
  // matrix_dimensions gave nothing.
  return csv_value_text(&value);
}

}  // namespace opc::ui
