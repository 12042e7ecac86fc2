#pragma once
// The ExtensionObject built-in type: an encoding id and a body, held decoded when the registry
// knows its type and as raw bytes otherwise.
#include <cstdint>
#include <memory>
#include <string_view>

#include "ua/types/node_id.hpp"

namespace ua {

class BinaryWriter;
class BinaryReader;

// The decoded body of an ExtensionObject, typed by the registry.
class ExtensionBody {
 public:
  virtual ~ExtensionBody() = default;
  virtual std::uint32_t encoding_id() const = 0;
  virtual std::string_view type_name() const = 0;
  virtual void encode(BinaryWriter& w) const = 0;
  virtual bool equals(const ExtensionBody& other) const = 0;
};

template <class T>
class TypedBody final : public ExtensionBody {
 public:
  explicit TypedBody(T value) : value(std::move(value)) {}
  std::uint32_t encoding_id() const override { return T::binary_encoding_id; }
  std::string_view type_name() const override { return T::type_name; }
  void encode(BinaryWriter& w) const override;  // defined in ua/types/extension_registry.hpp
  bool equals(const ExtensionBody& other) const override {
    auto* o = dynamic_cast<const TypedBody*>(&other);
    return o && o->value == value;
  }
  T value;
};

// An ExtensionObject: its type's encoding id and a body. A binary body whose type the registry
// knows is held decoded (and encoded again when written); any other body keeps its raw bytes.
struct ExtensionObject {
  enum class Encoding : std::uint8_t { None = 0, Binary = 1, Xml = 2 };
  NodeId type_id;
  Encoding encoding = Encoding::None;
  ByteString raw;                               // the body bytes when not decoded
  std::shared_ptr<const ExtensionBody> decoded;  // the typed body, when known

  template <class T>
  static ExtensionObject from(T value) {
    ExtensionObject e;
    e.type_id = NodeId::numeric(T::binary_encoding_id);
    e.encoding = Encoding::Binary;
    e.decoded = std::make_shared<TypedBody<T>>(std::move(value));
    return e;
  }
  template <class T>
  const T* as() const {
    auto* b = dynamic_cast<const TypedBody<T>*>(decoded.get());
    return b ? &b->value : nullptr;
  }
  bool is_null() const { return encoding == Encoding::None && type_id.is_null(); }
  bool operator==(const ExtensionObject& o) const {
    if (type_id != o.type_id || encoding != o.encoding || raw != o.raw) return false;
    if (!decoded || !o.decoded) return !decoded && !o.decoded;
    return decoded->equals(*o.decoded);
  }
};

}  // namespace ua
