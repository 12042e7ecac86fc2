#pragma once
// The registry of ExtensionObject body types by their binary encoding id, and how a typed body
// encodes itself.
#include <cstdint>
#include <memory>
#include <string_view>
#include <unordered_map>

#include "ua/codec/binary_reader.hpp"
#include "ua/codec/binary_writer.hpp"
#include "ua/types/extension_object.hpp"

namespace ua {

// The ExtensionObject body types known by their binary encoding id (namespace 0).
class ExtensionRegistry {
 public:
  using DecodeFn = std::shared_ptr<const ExtensionBody> (*)(BinaryReader&);
  struct Entry {
    std::string_view name;
    DecodeFn decode;
  };

  template <class T>
  void add() {
    entries_[T::binary_encoding_id] = Entry{T::type_name, [](BinaryReader& r) -> std::shared_ptr<const ExtensionBody> {
                                              T value;
                                              decode(r, value);
                                              return std::make_shared<TypedBody<T>>(std::move(value));
                                            }};
  }
  const Entry* find(std::uint32_t encoding_id) const {
    auto it = entries_.find(encoding_id);
    return it == entries_.end() ? nullptr : &it->second;
  }
  // The type name for an encoding id, or empty.
  std::string_view name_of(std::uint32_t encoding_id) const {
    auto* e = find(encoding_id);
    return e ? e->name : std::string_view{};
  }

  // Every generated type; built once, read-only afterwards.
  static const ExtensionRegistry& standard();

 private:
  std::unordered_map<std::uint32_t, Entry> entries_;
};

namespace detail {
template <class T>
void encode_body(BinaryWriter& w, const T& v) {
  encode(w, v);  // found by argument-dependent lookup
}
}  // namespace detail

template <class T>
void TypedBody<T>::encode(BinaryWriter& w) const {
  detail::encode_body(w, value);
}

}  // namespace ua
