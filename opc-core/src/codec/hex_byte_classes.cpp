#include "opc/codec/hex_byte_classes.hpp"

#include <algorithm>
#include <string_view>

namespace opc {
namespace {

ByteClass class_of(const DissectedField& field) {
  const std::string_view type = field.type_label;
  if (field.section < 3) return ByteClass::Header;
  if (type.find("String") != std::string_view::npos || type.find("Name") != std::string_view::npos ||
      type.find("Text") != std::string_view::npos || type.find("Guid") != std::string_view::npos) {
    return ByteClass::Text;
  }
  if (type.find("NodeId") != std::string_view::npos) return ByteClass::Node;
  if (type.find("Int") != std::string_view::npos || type.find("Double") != std::string_view::npos ||
      type.find("Float") != std::string_view::npos || type.find("Status") != std::string_view::npos ||
      type.find("DateTime") != std::string_view::npos || type.find("Boolean") != std::string_view::npos ||
      type.find("Byte") != std::string_view::npos) {
    return ByteClass::Number;
  }
  return ByteClass::Other;
}

}  // namespace

std::vector<ByteClass> hex_byte_classes(std::size_t byte_count, std::span<const DissectedField> fields,
                                        const std::optional<DecodeError>& error) {
  std::vector<ByteClass> out(byte_count, ByteClass::None);
  for (std::size_t i = 0; i < fields.size(); ++i) {
    const DissectedField& f = fields[i];
    const bool leaf = !f.is_group && (i + 1 == fields.size() || fields[i + 1].depth <= f.depth);
    if (!leaf) continue;
    const std::size_t start = std::min<std::uint64_t>(f.start, byte_count);
    const std::size_t end = std::min<std::uint64_t>(f.end, byte_count);
    std::fill(out.begin() + static_cast<std::ptrdiff_t>(start), out.begin() + static_cast<std::ptrdiff_t>(std::max(start, end)),
              class_of(f));
  }
  if (error) {
    const std::size_t from = std::min<std::uint64_t>(error->position, byte_count);
    std::fill(out.begin() + static_cast<std::ptrdiff_t>(from), out.end(), ByteClass::Error);
  }
  return out;
}

}  // namespace opc
