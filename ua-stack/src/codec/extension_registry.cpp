/*
 * Carries typed structures inside ExtensionObjects: a binary body of a registered type is decoded,
 * and any other body is kept as raw bytes. Binary encoding prefers the decoded value over the raw
 * one. The standard registry is the fallback when a reader brings none.
 */
#include "ua/types/extension_registry.hpp"

#include "ua/codec/builtins_codec.hpp"
#include "ua/types/generated.hpp"

namespace ua {

const ExtensionRegistry& ExtensionRegistry::standard() {
  static const ExtensionRegistry registry = [] {
    ExtensionRegistry r;
    register_generated_types(r);
    return r;
  }();
  return registry;
}

void encode(BinaryWriter& w, const ExtensionObject& v) {
  encode(w, v.type_id);
  if (v.encoding == ExtensionObject::Encoding::None) {
    w.u8(0);
    return;
  }
  w.u8(static_cast<std::uint8_t>(v.encoding));
  if (v.decoded && v.encoding == ExtensionObject::Encoding::Binary) {
    const std::size_t at = w.size();
    // The body length is unknown until the body is written, so a zero holds its place; with the
    // prefix at 20 and the end at 34, the patch writes 10.
    w.fixed<std::int32_t>(0);
    v.decoded->encode(w);
    w.patch_u32(at, static_cast<std::uint32_t>(w.size() - at - 4));
    return;
  }
  encode(w, v.raw.is_null() ? ByteString(std::vector<std::uint8_t>{}) : v.raw);
}

void decode(BinaryReader& r, ExtensionObject& v) {
  v = ExtensionObject();
  if (!r.enter()) return;
  decode(r, v.type_id);
  const std::uint8_t enc = r.u8();
  if (!r.ok()) {
    r.leave();
    return;
  }
  if (enc > 2) {
    r.fail("the ExtensionObject encoding " + std::to_string(enc) + " is unknown");
    r.leave();
    return;
  }
  v.encoding = static_cast<ExtensionObject::Encoding>(enc);
  if (enc == 0) {
    r.leave();
    return;
  }
  const auto n = r.string_length();
  if (n < 0) {
    if (n == -1) v.raw = ByteString();
    r.leave();
    return;
  }
  auto body = r.bytes(static_cast<std::size_t>(n));
  const ExtensionRegistry* reg = r.registry() ? r.registry() : &ExtensionRegistry::standard();
  const std::uint32_t id = v.type_id.ns0_numeric();
  if (enc == 1 && id != 0) {
    if (auto* e = reg->find(id)) {
      // The sub-reader starts at the current depth, so nested objects cannot restart the nesting
      // limit.
      BinaryReader sub(body, reg, r.depth());
      auto decoded = e->decode(sub);
      // A body that fails to decode or leaves bytes over falls back to raw without failing the
      // outer reader.
      if (sub.ok() && sub.remaining() == 0) {
        v.decoded = std::move(decoded);
        r.leave();
        return;
      }
    }
  }
  v.raw = ByteString(std::vector<std::uint8_t>(body.begin(), body.end()));
  r.leave();
}

}  // namespace ua
