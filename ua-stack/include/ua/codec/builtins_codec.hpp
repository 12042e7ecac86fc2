/*
 * Turns values into bytes and back through one overload set, encode and decode, picked by the
 * value's type. Numbers and enumerations go inline at their own width, the structured types have
 * an overload each, and arrays write a count and then call the overload of their element. Decoders
 * return nothing: a failure stays in the reader, so a caller must check its ok() before using what
 * was decoded.
 */
#pragma once
// Binary encoders and decoders of the built-in types, arrays and enumerations.
#include <cstdint>
#include <type_traits>

#include "ua/codec/binary_reader.hpp"
#include "ua/codec/binary_writer.hpp"
#include "ua/types/builtins.hpp"

namespace ua {

inline void encode(BinaryWriter& w, bool v) { w.u8(v ? 1 : 0); }
inline void decode(BinaryReader& r, bool& v) { v = r.u8() != 0; }

template <class T>
  requires(std::is_arithmetic_v<T> && !std::is_same_v<T, bool>)
inline void encode(BinaryWriter& w, T v) {
  w.fixed(v);
}
// bool is kept out because copying a byte such as 2 straight into one is undefined; its own
// overload maps every nonzero byte to true.
template <class T>
  requires(std::is_arithmetic_v<T> && !std::is_same_v<T, bool>)
inline void decode(BinaryReader& r, T& v) {
  v = r.template fixed<T>();
}

template <class E>
  requires std::is_enum_v<E>
inline void encode(BinaryWriter& w, E v) {
  w.fixed(static_cast<std::underlying_type_t<E>>(v));
}
template <class E>
  requires std::is_enum_v<E>
inline void decode(BinaryReader& r, E& v) {
  // The number is not checked against the enumerators, so v can hold a value that none of them
  // names.
  v = static_cast<E>(r.template fixed<std::underlying_type_t<E>>());
}

void encode(BinaryWriter& w, const String& v);
void decode(BinaryReader& r, String& v);
void encode(BinaryWriter& w, const ByteString& v);
void decode(BinaryReader& r, ByteString& v);
void encode(BinaryWriter& w, const XmlElement& v);
void decode(BinaryReader& r, XmlElement& v);
void encode(BinaryWriter& w, const Guid& v);
void decode(BinaryReader& r, Guid& v);
void encode(BinaryWriter& w, const NodeId& v);
void decode(BinaryReader& r, NodeId& v);
void encode(BinaryWriter& w, const ExpandedNodeId& v);
void decode(BinaryReader& r, ExpandedNodeId& v);
void encode(BinaryWriter& w, const QualifiedName& v);
void decode(BinaryReader& r, QualifiedName& v);
void encode(BinaryWriter& w, const LocalizedText& v);
void decode(BinaryReader& r, LocalizedText& v);
void encode(BinaryWriter& w, const ExtensionObject& v);
void decode(BinaryReader& r, ExtensionObject& v);
void encode(BinaryWriter& w, const DiagnosticInfo& v);
void decode(BinaryReader& r, DiagnosticInfo& v);
void encode(BinaryWriter& w, const Variant& v);
void decode(BinaryReader& r, Variant& v);
void encode(BinaryWriter& w, const DataValue& v);
void decode(BinaryReader& r, DataValue& v);

// The smallest encoded size of one element, for the array length check.
template <class T>
constexpr std::size_t min_encoded_size() {
  // This must never exceed an element's real size, or valid arrays would be refused. 1,000 Guids
  // need at least 16,000 bytes left.
  if constexpr (std::is_arithmetic_v<T> || std::is_enum_v<T>) return sizeof(T);
  else if constexpr (std::is_same_v<T, Guid>) return 16;
  else if constexpr (std::is_same_v<T, String> || std::is_same_v<T, ByteString> || std::is_same_v<T, XmlElement>) return 4;
  else return 1;
}

template <class T>
void encode(BinaryWriter& w, const Array<T>& a) {
  // The null flag counts only without elements: null writes -1, empty writes 0.
  if (a.is_null && a.empty()) {
    w.fixed<std::int32_t>(-1);
    return;
  }
  w.fixed(static_cast<std::int32_t>(a.size()));
  for (const auto& v : a) encode(w, v);
}

template <class T>
void decode(BinaryReader& r, Array<T>& a) {
  a.clear();
  a.is_null = false;
  const std::int32_t n = r.array_length(min_encoded_size<T>());
  if (n == -1) {
    a.is_null = true;
    return;
  }
  // A refused length leaves the array empty and not null.
  if (n < 0) return;
  a.resize(static_cast<std::size_t>(n));
  for (auto& v : a) {
    decode(r, v);
    // Elements after the failed one stay default-made, though the array keeps its full size.
    if (!r.ok()) return;
  }
}

// Encodes a whole value into a fresh buffer.
template <class T>
std::vector<std::uint8_t> encode_to_bytes(const T& v) {
  BinaryWriter w;
  encode(w, v);
  return std::move(w).take();
}

}  // namespace ua
