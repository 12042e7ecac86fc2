/*
 * Builds the values, attribute reads and references that the node page's tests load as if a server
 * had sent them. Structured values are encoded by hand: the put functions append to a byte string,
 * and body_value wraps the result as the binary body of an ExtensionObject, leaving its type id
 * unset. The helpers share no state, so they can be called in any order.
 */
#pragma once
// Values, results and references for the node page's tests.
#include <bit>
#include <cstring>
#include <string>
#include <vector>

#include "../../actions/fake_engine.hpp"
#include "opc/engine/outcomes.hpp"
#include "views/node/read_state.hpp"

namespace opc::ui::testing {

using W = WireValue;

inline VariantValue text_value(std::optional<std::string> text, std::optional<std::string> locale = std::nullopt) {
  return scalar(W::make<W::LocalizedText>(LocalizedText{std::move(locale), std::move(text)}));
}
inline VariantValue qualified(std::uint16_t ns, std::string name) {
  return scalar(W::make<W::QualifiedName>(QualifiedName{ns, std::move(name)}));
}
inline VariantValue node_value(NodeId node) { return scalar(W::make<W::NodeId>(std::move(node))); }
inline VariantValue body_value(ByteString bytes) {
  ExtensionObject x;
  x.body = ExtensionObject::Body::Binary;
  x.bytes = std::move(bytes);
  return scalar(W::make<W::ExtensionObject>(std::move(x)));
}
// Copies the bytes in the machine's own order, which is the wire's order on a little-endian host.
inline void put_double(ByteString& out, double x) {
  std::uint8_t b[8];
  std::memcpy(b, &x, 8);
  out.insert(out.end(), b, b + 8);
}
// Lowest byte first. The cast to unsigned makes a negative number shift as its bit pattern, so -1
// gives four FF bytes.
inline void put_int32(ByteString& out, std::int32_t x) {
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<std::uint8_t>(static_cast<std::uint32_t>(x) >> (8 * i)));
}
inline VariantValue range_value(double low, double high) {
  ByteString b;
  put_double(b, low);
  put_double(b, high);
  return body_value(std::move(b));
}
// An EUInformation body: NamespaceUri, UnitId, DisplayName with the given mask.
inline VariantValue eu_value(std::string text, std::uint8_t mask = 0x02) {
  ByteString b;
  // A length of -1 encodes a null string, so no characters follow.
  put_int32(b, -1);
  put_int32(b, 4408652);
  b.push_back(mask);
  // Bit 0x01 announces a locale and 0x02 a text, in that order. The default mask writes the text
  // alone.
  if (mask & 0x01) {
    put_int32(b, 2);
    b.push_back('e'), b.push_back('n');
  }
  if (mask & 0x02) {
    put_int32(b, static_cast<std::int32_t>(text.size()));
    b.insert(b.end(), text.begin(), text.end());
  }
  return body_value(std::move(b));
}
inline AttributeValue attr(NodeId node, AttributeId id, VariantValue v, std::optional<std::uint32_t> status = std::nullopt) {
  return AttributeValue{std::move(node), id, data_value(std::move(v), status)};
}
inline ReferenceInfo reference(std::uint32_t type, NodeId target, std::string browse, bool forward = true,
                               std::optional<std::string> display = std::nullopt) {
  ReferenceInfo r;
  // Ids other than 46 and 40 are named HasComponent, 47 among them.
  r.reference_type_name = type == 46 ? "HasProperty" : type == 40 ? "HasTypeDefinition" : "HasComponent";
  r.reference_type = NodeId::numeric(0, type);
  r.is_forward = forward;
  r.target = std::move(target);
  r.browse_name = NodeName{std::move(browse), 0};
  r.display_name = NodeDisplayName{std::nullopt, std::move(display)};
  r.node_class = NodeClass::Variable;
  return r;
}

}  // namespace opc::ui::testing
