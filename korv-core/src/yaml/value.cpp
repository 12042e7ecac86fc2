/*
 * Builds the nodes of a parsed YAML tree, looks up mapping keys and compares whole trees.
 */
#include "korv/yaml/value.hpp"

namespace korv::yaml {

// Sets no kind, so it relies on the default kind being the null one.
YamlValue YamlValue::null(std::size_t line) {
  YamlValue v;
  v.line = line;
  return v;
}

YamlValue YamlValue::scalar(std::string text, std::size_t line) {
  YamlValue v;
  v.kind = Kind::Scalar;
  v.text = std::move(text);
  v.line = line;
  return v;
}

YamlValue YamlValue::mapping(std::size_t line) {
  YamlValue v;
  v.kind = Kind::Mapping;
  v.line = line;
  return v;
}

YamlValue YamlValue::sequence(std::size_t line) {
  YamlValue v;
  v.kind = Kind::Sequence;
  v.line = line;
  return v;
}

// Linear search where the first of two equal keys wins. The pointer refers into this value's own
// entries.
const YamlValue* YamlValue::find(std::string_view key) const {
  for (const auto& e : entries) {
    if (e.key == key) return &e.value;
  }
  return nullptr;
}

// The line counts too: equal content read from different lines compares unequal.
bool operator==(const YamlValue& a, const YamlValue& b) {
  return a.kind == b.kind && a.line == b.line && a.text == b.text && a.entries == b.entries && a.items == b.items;
}

}  // namespace korv::yaml
