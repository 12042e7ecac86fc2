// The checked array constructor and the built-in type names.
#include <array>
#include <limits>
#include <string>

#include "ua/types/data_value.hpp"
#include "ua/types/variant.hpp"

namespace ua {

std::string_view builtin_type_name(BuiltinType type) {
  // The order must match the numeric values of BuiltinType, as the value is the index; 26 and
  // above give "Unknown".
  static constexpr std::array<std::string_view, 26> names{
      "Null",          "Boolean",   "SByte",         "Byte",           "Int16",      "UInt16",
      "Int32",         "UInt32",    "Int64",         "UInt64",         "Float",      "Double",
      "String",        "DateTime",  "Guid",          "ByteString",     "XmlElement", "NodeId",
      "ExpandedNodeId", "StatusCode", "QualifiedName", "LocalizedText", "ExtensionObject", "DataValue",
      "Variant",       "DiagnosticInfo"};
  const auto i = static_cast<std::size_t>(type);
  return i < names.size() ? names[i] : std::string_view("Unknown");
}

// Checks the shape before the elements, so a call wrong in both ways reports the shape. Without
// dimensions the result is a plain array of whatever length is given, including empty.
std::expected<Variant, Error> make_array(BuiltinType element_type, const std::vector<Variant>& elements,
                                         std::optional<std::vector<std::uint32_t>> dimensions) {
  if (dimensions) {
    // The product starts at 1, but an empty dimension list counts as 0 elements, so it matches
    // just an empty array. Dimensions 2 and 3 give 6 and need six elements.
    std::uint64_t product = dimensions->empty() ? 0 : 1;
    std::string shape;
    for (auto d : *dimensions) {
      // Saturate: a product past the element count is refused all the same.
      product = product > std::numeric_limits<std::uint32_t>::max() ? product : product * d;
      shape += (shape.empty() ? "" : " x ") + std::to_string(d);
    }
    if (product != elements.size())
      return std::unexpected(Error{status::BadInvalidArgument,
                                   "dimensions " + (shape.empty() ? std::string("(none)") : shape) + " make " +
                                       std::to_string(product) + " elements, the array has " +
                                       std::to_string(elements.size())});
  }
  Variant out;
  out.type = element_type;
  out.is_array = true;
  out.values.reserve(elements.size());
  for (std::size_t i = 0; i < elements.size(); ++i) {
    const auto& e = elements[i];
    // Each element must be a scalar of exactly the requested type with one value: an Int32 is not
    // widened for an Int64 array.
    if (e.type != element_type || e.is_array || e.values.size() != 1)
      return std::unexpected(Error{status::BadInvalidArgument,
                                   "element " + std::to_string(i) + " is " +
                                       (e.is_array ? "an array" : std::string(builtin_type_name(e.type))) +
                                       ", the array holds " + std::string(builtin_type_name(element_type))});
    out.values.push_back(e.values.front());
  }
  // Leaves the optional unset when no dimensions were given, because the Variant encoder writes
  // the dimension field whenever it is set.
  if (dimensions) {
    out.dimensions.emplace();
    for (auto d : *dimensions) out.dimensions->push_back(static_cast<std::int32_t>(d));
  }
  return out;
}

}  // namespace ua
