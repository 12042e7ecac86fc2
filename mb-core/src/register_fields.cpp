/*
 * Writes one map register as a JSON object, driven by the register_fields table. write_register
 * walks the table, drops a field marked UnlessDefault when at_default finds it unchanged, and
 * visits the member so that overload resolution picks the write_value for its type. A new field
 * type therefore needs a write_value overload and, unless at_default handles it apart, an equality
 * comparison.
 */
#include "register_fields.hpp"

#include <algorithm>

#include "korv/overloaded.hpp"

namespace mb::detail {
namespace {

const MapRegister& defaults() {
  static const MapRegister d{};
  return d;
}

// Compares with a default-constructed register, except that a scale is judged by effect: whatever
// its keyword, a multiplier of exactly 1.0 counts as default.
bool at_default(const MapRegister& reg, const RegisterMember& member) {
  return std::visit(korv::overloaded{
                        [&](Scale MapRegister::*m) { return (reg.*m).multiplier() == 1.0; },
                        [&](auto m) { return member_value(reg, m) == member_value(defaults(), m); },
                    },
                    member);
}

void write_value(std::uint16_t v, JsonSink& out) { out.integer(v); }
void write_value(const std::string& v, JsonSink& out) { out.string(v); }
void write_value(const korv::ShortText& v, JsonSink& out) { out.string(v); }
void write_value(const korv::TinyText& v, JsonSink& out) { out.string(v); }
void write_value(double v, JsonSink& out) { out.number(v); }
void write_value(bool v, JsonSink& out) { out.boolean(v); }
void write_value(RegisterKind v, JsonSink& out) { out.string(kind_keyword(v)); }
void write_value(WordOrder v, JsonSink& out) { out.string(word_order_text(v)); }
void write_value(const DataType& v, JsonSink& out) { out.string(v.text()); }

void write_value(const Scale& v, JsonSink& out) {
  out.begin_object();
  out.key(v.keyword());
  out.number(v.factor);
  out.end_object();
}

void write_value(const std::pair<double, double>& v, JsonSink& out) {
  out.begin_array();
  out.number(v.first);
  out.number(v.second);
  out.end_array();
}

void write_value(const std::vector<std::string>& v, JsonSink& out) {
  out.begin_array();
  for (const auto& s : v) out.string(s);
  out.end_array();
}

void write_value(const std::vector<std::int64_t>& v, JsonSink& out) {
  out.begin_array();
  for (const auto n : v) out.integer(n);
  out.end_array();
}

// The map iterates in numeric order, so 2 is written before 10, although as text the keys would
// sort the other way.
void write_value(const std::map<std::int64_t, std::string>& v, JsonSink& out) {
  out.begin_object();
  for (const auto& [value, label] : v) {
    out.key(std::to_string(value));
    out.string(label);
  }
  out.end_object();
}

void write_value(const BitRef& v, JsonSink& out) {
  out.begin_object();
  out.key(bit_ref_keys[static_cast<std::size_t>(BitRefMember::Address)]);
  out.integer(v.address);
  out.key(bit_ref_keys[static_cast<std::size_t>(BitRefMember::Bit)]);
  out.integer(v.bit);
  out.end_object();
}

void write_value(const korv::OptionalDouble& v, JsonSink& out) {
  if (v) {
    write_value(*v, out);
  } else {
    out.null();
  }
}

// Stands after the other overloads because, for built-in and standard types, the inner call finds
// only those declared before this template.
template <class T>
void write_value(const std::optional<T>& v, JsonSink& out) {
  if (v) {
    write_value(*v, out);
  } else {
    out.null();
  }
}

}  // namespace

void write_register(const MapRegister& reg, JsonSink& out, FieldOrder order) {
  // Sorts indices at compile time and leaves register_fields itself in declared order, which is
  // used when order is not Key. With keys c, a, b the indices become 1, 2, 0.
  static constexpr auto by_key = [] {
    std::array<std::size_t, register_fields.size()> indices{};
    for (std::size_t i = 0; i < indices.size(); ++i) indices[i] = i;
    std::sort(indices.begin(), indices.end(),
              [](std::size_t a, std::size_t b) { return register_fields[a].key < register_fields[b].key; });
    return indices;
  }();
  out.begin_object();
  for (std::size_t i = 0; i < register_fields.size(); ++i) {
    const RegisterField& field = register_fields[order == FieldOrder::Key ? by_key[i] : i];
    if (field.written == Written::UnlessDefault && at_default(reg, field.member)) continue;
    out.key(field.key);
    std::visit([&](auto m) { write_value(member_value(reg, m), out); }, field.member);
  }
  out.end_object();
}

}  // namespace mb::detail
