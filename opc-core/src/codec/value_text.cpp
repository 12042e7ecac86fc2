// The plain and annotated value texts of decoded fields.
#include "opc/codec/value_text.hpp"

#include <array>

#include <fmt/format.h>

#include "korv/hex.hpp"
#include "korv/text/unicode.hpp"
#include "number_text.hpp"
#include "opc/codec/status_codes.hpp"
#include "opc/codec/value_csv.hpp"

namespace opc {
namespace {

struct Member {
  std::int64_t value;
  std::string_view name;
};

// The tables are static, so the returned span stays valid after the call. A hint without a table
// gives an empty span, and the lookup in hinted_integer_text then finds no name.
std::span<const Member> enum_members(ValueHint hint) {
  static constexpr Member timestamps[] = {{0, "Source"}, {1, "Server"}, {2, "Both"}, {3, "Neither"}, {4, "Invalid"}};
  static constexpr Member browse[] = {{0, "Forward"}, {1, "Inverse"}, {2, "Both"}, {3, "Invalid"}};
  // These values are powers of two, not consecutive positions, which is why members are found by
  // comparing values and not by indexing: 8 is ObjectType, while 3 has no name.
  static constexpr Member node_class[] = {{0, "Unspecified"}, {1, "Object"},        {2, "Variable"},
                                          {4, "Method"},      {8, "ObjectType"},    {16, "VariableType"},
                                          {32, "ReferenceType"}, {64, "DataType"}, {128, "View"}};
  static constexpr Member monitoring[] = {{0, "Disabled"}, {1, "Sampling"}, {2, "Reporting"}};
  static constexpr Member security[] = {{0, "Invalid"}, {1, "None"}, {2, "Sign"}, {3, "SignAndEncrypt"}};
  static constexpr Member application[] = {{0, "Server"}, {1, "Client"}, {2, "ClientAndServer"}, {3, "DiscoveryServer"}};
  static constexpr Member token[] = {{0, "Anonymous"}, {1, "UserName"}, {2, "Certificate"}, {3, "IssuedToken"}};
  static constexpr Member request[] = {{0, "Issue"}, {1, "Renew"}};
  static constexpr Member trigger[] = {{0, "Status"}, {1, "StatusValue"}, {2, "StatusValueTimestamp"}};
  static constexpr Member deadband[] = {{0, "None"}, {1, "Absolute"}, {2, "Percent"}};
  switch (hint) {
    case hint::TimestampsToReturn: return timestamps;
    case hint::BrowseDirection: return browse;
    case hint::NodeClass: return node_class;
    case hint::MonitoringMode: return monitoring;
    case hint::MessageSecurityMode: return security;
    case hint::ApplicationType: return application;
    case hint::UserTokenType: return token;
    case hint::SecurityTokenRequestType: return request;
    case hint::DataChangeTrigger: return trigger;
    case hint::DeadbandType: return deadband;
    default: return {};
  }
}


// "5 (Both)".
std::string named_integer_text(std::int64_t v, std::string_view name) {
  std::string out;
  append_decimal(out, v);
  out.append(" (").append(name).append(")");
  return out;
}

// The decimal digits of `v`, zero-filled to `width`.
void append_padded(std::string& out, std::uint32_t v, std::size_t width) {
  // Ten digits are enough for the largest 32-bit value, so the conversion cannot run out of room.
  char digits[12];
  char* end = std::to_chars(digits, digits + sizeof digits, v).ptr;
  const auto n = static_cast<std::size_t>(end - digits);
  // A number wider than the width is written in full, not cut: 7 at width 3 gives "007", 1234 at
  // width 3 gives "1234".
  if (n < width) out.append(width - n, '0');
  out.append(digits, n);
}

// The view borrows the string inside the optional, so that optional must outlive it. Here it is
// applied to members of the value being printed, which live through the call.
std::optional<std::string_view> opt_view(const std::optional<std::string>& s) {
  if (!s) return std::nullopt;
  return std::string_view(*s);
}

}  // namespace

// Gives the plain digits of the eight integer tags. The empty string for other tags is part of the
// contract: wire_number_text turns it into nullopt.
std::string integer_text(const WireValue& v) {
  switch (v.tag()) {
    case WireValue::SByte: return decimal_text(*v.get_if<WireValue::SByte>());
    case WireValue::Byte: return decimal_text(*v.get_if<WireValue::Byte>());
    case WireValue::Int16: return decimal_text(*v.get_if<WireValue::Int16>());
    case WireValue::UInt16: return decimal_text(*v.get_if<WireValue::UInt16>());
    case WireValue::Int32: return decimal_text(*v.get_if<WireValue::Int32>());
    case WireValue::UInt32: return decimal_text(*v.get_if<WireValue::UInt32>());
    case WireValue::Int64: return decimal_text(*v.get_if<WireValue::Int64>());
    case WireValue::UInt64: return decimal_text(*v.get_if<WireValue::UInt64>());
    default: return {};
  }
}

// Ids start at 1, hence the shift by one: id 13 reads names[12], "Value". Ids outside 1 to 27 give
// nullopt, so test the result before dereferencing it.
std::optional<std::string_view> attribute_name(std::uint32_t id) {
  static constexpr std::array<std::string_view, 27> names = {
      "NodeId", "NodeClass", "BrowseName", "DisplayName", "Description", "WriteMask", "UserWriteMask",
      "IsAbstract", "Symmetric", "InverseName", "ContainsNoLoops", "EventNotifier", "Value", "DataType",
      "ValueRank", "ArrayDimensions", "AccessLevel", "UserAccessLevel", "MinimumSamplingInterval", "Historizing",
      "Executable", "UserExecutable", "DataTypeDefinition", "RolePermissions", "UserRolePermissions",
      "AccessRestrictions", "AccessLevelEx"};
  if (id < 1 || id > 27) return std::nullopt;
  return names[id - 1];
}

// Writes an integer as its hint asks: a name in brackets, a byte unit, a "no limit" note for zero,
// or bare digits. The value 2 under TimestampsToReturn becomes "2 (Both)", and 9 becomes "9 (?)".
std::string hinted_integer_text(std::int64_t v, bool is_unsigned, ValueHint h) {
  // Hints up to 9 are treated as enumerations, so one of them without a table still prints "?". An
  // enumeration hint numbered above 9 would bypass this lookup and need its own case below.
  if (h <= 9) {
    std::string_view name = "?";
    for (const auto& m : enum_members(h))
      if (m.value == v) name = m.name;
    return named_integer_text(v, name);
  }
  switch (h) {
    case hint::AttributeId: {
      std::string_view name = "?";
      // The range test guards both the narrowing cast and the dereference, since attribute_name
      // returns nullopt outside 1 to 27. A signed value keeps the "?" even when its number is in
      // range.
      if (is_unsigned && v >= 1 && v <= 27) name = *attribute_name(static_cast<std::uint32_t>(v));
      return named_integer_text(v, name);
    }
    case hint::BufferSize: return decimal_text(v, " bytes");
    case hint::MaxMessageSize: return v == 0 ? std::string("0 (no limit)") : decimal_text(v, " bytes");
    case hint::MaxChunkCount: return v == 0 ? std::string("0 (no limit)") : decimal_text(v);
    default: return decimal_text(v);
  }
}

// Puts the text between quotes, shortened when it exceeds the 256-character limit. Quotes and
// control characters inside are copied as they are; quoted_debug in node_id.cpp is the form that
// escapes them. The caller chooses the wording for null, so null stays distinct from an empty
// text, which prints as "".
std::string quoted_string_text(const std::optional<std::string_view>& text, std::string_view null_text) {
  if (!text) return std::string(null_text);
  auto head = korv::text::first_chars(*text, 256);
  // Equal sizes mean that nothing was cut off. The comparison is in bytes, as is the size reported
  // for a shortened text, although the limit counts characters.
  if (head.size() == text->size()) {
    std::string out;
    out.reserve(text->size() + 2);
    out += '"';
    out += *text;
    out += '"';
    return out;
  }
  return fmt::format("\"{}…\" ({} bytes)", head, text->size());
}

// Same limit as quoted_string_text, but without quotes or a byte count, for names and locales set
// inside a longer text.
std::string cut_text(std::string_view text) {
  auto head = korv::text::first_chars(text, 256);
  if (head.size() == text.size()) return std::string(text);
  return std::string(head) + "…";
}

std::string bytes_hex_text(std::span<const std::uint8_t> bytes) {
  std::string out;
  // At most 32 bytes are shown, as 64 hex digits; the total size is added just when something was
  // left out.
  std::size_t n = std::min<std::size_t>(bytes.size(), 32);
  out.reserve(n * 2 + 16);
  korv::append_hex(out, bytes.first(n), "");
  if (bytes.size() > 32) out += fmt::format("… ({} bytes)", bytes.size());
  return out;
}

std::string datetime_text(std::int64_t t) {
  if (t == 0) return "null (0)";
  // Negative ticks must be caught before the cast below, which would turn -1 into a huge unsigned
  // count and report it as a date after 9999.
  if (t < 0) return fmt::format("before 1601 (ticks {})", t);
  auto f = datetime_fields(static_cast<std::uint64_t>(t));
  // With zero and negative ticks handled above, a failed split into fields is reported as a date
  // too late to print.
  if (!f) return fmt::format("after 9999 (ticks {})", t);
  std::string out;
  out.reserve(24);
  // The fixed widths keep the parts aligned and make texts of four-digit years sort by time, as in
  // "2024-01-02 03:04:05.006Z".
  append_padded(out, static_cast<std::uint32_t>(f->year), 4);
  out += '-';
  append_padded(out, static_cast<std::uint32_t>(f->month), 2);
  out += '-';
  append_padded(out, static_cast<std::uint32_t>(f->day), 2);
  out += ' ';
  append_padded(out, static_cast<std::uint32_t>(f->hour), 2);
  out += ':';
  append_padded(out, static_cast<std::uint32_t>(f->minute), 2);
  out += ':';
  append_padded(out, static_cast<std::uint32_t>(f->second), 2);
  out += '.';
  append_padded(out, static_cast<std::uint32_t>(f->millisecond), 3);
  out += 'Z';
  return out;
}

std::string qualified_name_text(std::uint16_t ns, const std::optional<std::string_view>& name) {
  // A null name shows its namespace just when that is not 0: "2:null" or "null". A present name
  // carries the index even for 0, as in "0:Server".
  if (!name) return ns != 0 ? fmt::format("{}:null", ns) : std::string("null");
  std::string out = decimal_text(ns, ":");
  out += cut_text(*name);
  return out;
}

std::string join_texts(std::span<const std::string> texts, std::string_view separator) {
  std::string out;
  for (std::size_t i = 0; i < texts.size(); ++i) {
    if (i) out += separator;
    out += texts[i];
  }
  return out;
}

// Builds the line from element texts already made by the caller. `length` is the full element
// count and may exceed texts.size(). Six Int32 elements with dimensions 2 and 3 give "Int32 [2x3]
// 1, 2, 3, 4, 5, 6".
std::string variant_array_text(std::uint8_t element_type, bool present, std::size_t length,
                               const std::optional<std::vector<std::int32_t>>& dimensions,
                               std::span<const std::string> texts) {
  auto type = builtin_type_name(element_type);
  if (!present) return fmt::format("{} null", type);
  std::string out = fmt::format("{} [", type);
  // Dimensions take the place of the count; they are printed as given and not checked against
  // `length`.
  if (dimensions) out += fmt::format("{}", fmt::join(*dimensions, "x"));
  else out += fmt::format("{}", length);
  out += ']';
  if (!texts.empty()) {
    out += ' ';
    out += join_texts(texts, ", ");
  }
  // With 100 elements and 32 texts the line ends in ", …", while the brackets still tell the real
  // size.
  if (texts.size() < length) out += ", …";
  return out;
}

// Calls plain_value_text for the contents, which calls back here for nested variants and data
// values, so the recursion goes as deep as the value is nested.
std::string wire_variant_text(const VariantValue& value) {
  if (value.is_null()) return "null";
  if (const auto* s = value.as_scalar()) {
    std::string out(builtin_type_name(s->builtin_id()));
    out += ' ';
    out += plain_value_text(*s);
    return out;
  }
  // Dereferenced without a test: a variant that is neither null nor scalar is taken to be an
  // array.
  const auto& a = *value.as_array();
  // Absent values are a null array, printed as "Int32 null"; a present array without elements
  // prints as "Int32 [0]".
  if (!a.values) return variant_array_text(a.element_type, false, 0, a.dimensions, {});
  std::vector<std::string> texts;
  // Limits the work as well as the text: elements past the 32nd are never formatted.
  std::size_t n = std::min<std::size_t>(a.values->size(), 32);
  texts.reserve(n);
  for (std::size_t i = 0; i < n; ++i) texts.push_back(plain_value_text((*a.values)[i]));
  return variant_array_text(a.element_type, true, a.values->size(), a.dimensions, texts);
}

// The short form of a value without field hints. Nested variants and data values are written out,
// while structures give just their type name and arrays the word "array". Integer tags reach
// integer_text through the default.
std::string plain_value_text(const WireValue& v) {
  switch (v.tag()) {
    case WireValue::Boolean: return *v.get_if<WireValue::Boolean>() ? "true" : "false";
    case WireValue::Float: return ua_float_text(*v.get_if<WireValue::Float>());
    case WireValue::Double: return ua_double_text(*v.get_if<WireValue::Double>());
    case WireValue::String: return quoted_string_text(opt_view(*v.get_if<WireValue::String>()), "null");
    case WireValue::XmlElement: return quoted_string_text(opt_view(v.get_if<WireValue::XmlElement>()->value), "null");
    case WireValue::DateTime: return datetime_text(v.get_if<WireValue::DateTime>()->ticks);
    case WireValue::Guid: return guid_text(*v.get_if<WireValue::Guid>());
    case WireValue::ByteString: {
      const auto& b = *v.get_if<WireValue::ByteString>();
      return b ? bytes_hex_text(*b) : std::string("null");
    }
    case WireValue::NodeId: return node_id_text(*v.get_if<WireValue::NodeId>());
    case WireValue::ExpandedNodeId: return expanded_node_id_text(**v.get_if<WireValue::ExpandedNodeId>());
    case WireValue::StatusCode: return status_code_full_text(v.get_if<WireValue::StatusCode>()->code);
    case WireValue::QualifiedName: {
      const auto& q = *v.get_if<WireValue::QualifiedName>();
      return qualified_name_text(q.namespace_index, opt_view(q.name));
    }
    case WireValue::LocalizedText: {
      const auto& l = *v.get_if<WireValue::LocalizedText>();
      std::string out = l.text ? quoted_string_text(std::string_view(*l.text), "null") : std::string("null");
      // A missing and an empty locale are treated alike, so no empty brackets appear.
      if (l.locale && !l.locale->empty()) out += fmt::format(" ({})", cut_text(*l.locale));
      return out;
    }
    case WireValue::ExtensionObject: {
      const auto& e = **v.get_if<WireValue::ExtensionObject>();
      if (e.body == ExtensionObject::Body::None) return "null";
      // Falls back step by step: the decoded type's name, then a known name for the type id, then
      // the id itself. An object whose body was not decoded can thus still be identified.
      if (e.body == ExtensionObject::Body::Decoded && e.decoded) return e.decoded->type_name;
      if (auto name = known_type_name(e.type_id)) return std::string(*name);
      return node_id_text(e.type_id);
    }
    case WireValue::DataValue: {
      const auto& d = **v.get_if<WireValue::DataValue>();
      // A data value may come without a value; testing first keeps the dereference below valid.
      if (!d.value) return "(no value)";
      std::string out = "(";
      out += wire_variant_text(*d.value);
      out += ')';
      return out;
    }
    case WireValue::Variant: return wire_variant_text(**v.get_if<WireValue::Variant>());
    case WireValue::DiagnosticInfo: return (*v.get_if<WireValue::DiagnosticInfo>())->empty() ? "null" : "present";
    case WireValue::Structure: return (*v.get_if<WireValue::Structure>())->type_name;
    case WireValue::Array: return "array";
    default: return integer_text(v);
  }
}

// The form for a field whose meaning is known. It differs from plain_value_text for a few tags and
// hands the rest over. The hint has an effect on Int32 and UInt32 alone; other integer widths
// print bare digits.
std::string annotated_value_text(const WireValue& v, ValueHint hint) {
  switch (v.tag()) {
    case WireValue::Int32: return hinted_integer_text(*v.get_if<WireValue::Int32>(), false, hint);
    case WireValue::UInt32: return hinted_integer_text(*v.get_if<WireValue::UInt32>(), true, hint);
    case WireValue::String: return quoted_string_text(opt_view(*v.get_if<WireValue::String>()), "null (-1)");
    case WireValue::XmlElement:
      return quoted_string_text(opt_view(v.get_if<WireValue::XmlElement>()->value), "null (-1)");
    case WireValue::ByteString: {
      const auto& b = *v.get_if<WireValue::ByteString>();
      // Shows the size where plain_value_text shows the bytes. An empty byte string gives "0
      // bytes" and so differs from null.
      return b ? decimal_text(b->size(), " bytes") : std::string("null (-1)");
    }
    case WireValue::StatusCode: {
      auto code = v.get_if<WireValue::StatusCode>()->code;
      std::string out;
      // The eight hex digits come first, so the raw code stays readable whatever text follows.
      append_hex_upper<8>(out, code);
      out += ' ';
      out += status_code_full_text(code);
      return out;
    }
    case WireValue::LocalizedText: {
      const auto& l = *v.get_if<WireValue::LocalizedText>();
      return l.text ? quoted_string_text(std::string_view(*l.text), "null") : std::string("null");
    }
    default: return plain_value_text(v);
  }
}

}  // namespace opc
