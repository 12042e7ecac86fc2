#pragma once
// The small built-in types: String, ByteString and XmlElement (null kept apart from empty),
// Guid, DateTime, arrays, QualifiedName and LocalizedText.
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace ua {

// A UA String: UTF-8 text, with null kept apart from empty.
class String {
 public:
  String() = default;  // null
  String(const char* text) : text_(text), null_(false) {}
  String(std::string text) : text_(std::move(text)), null_(false) {}
  String(std::string_view text) : text_(text), null_(false) {}
  static String null() { return String(); }

  bool is_null() const { return null_; }
  const std::string& str() const { return text_; }
  std::string_view view() const { return text_; }
  bool operator==(const String&) const = default;

 private:
  std::string text_;
  bool null_ = true;
};

// A UA ByteString: bytes, with null kept apart from empty.
class ByteString {
 public:
  ByteString() = default;  // null
  ByteString(std::vector<std::uint8_t> bytes) : bytes_(std::move(bytes)), null_(false) {}
  static ByteString null() { return ByteString(); }
  static ByteString from_text(std::string_view text) {
    return ByteString(std::vector<std::uint8_t>(text.begin(), text.end()));
  }

  bool is_null() const { return null_; }
  const std::vector<std::uint8_t>& bytes() const { return bytes_; }
  std::vector<std::uint8_t>& bytes() { return bytes_; }
  std::size_t size() const { return bytes_.size(); }
  bool operator==(const ByteString&) const = default;

 private:
  std::vector<std::uint8_t> bytes_;
  bool null_ = true;
};

// An XmlElement: the XML text, with null kept apart from empty.
class XmlElement {
 public:
  XmlElement() = default;  // null
  explicit XmlElement(std::string text) : text_(std::move(text)), null_(false) {}
  bool is_null() const { return null_; }
  const std::string& str() const { return text_; }
  bool operator==(const XmlElement&) const = default;

 private:
  std::string text_;
  bool null_ = true;
};

// A Guid as its 16 bytes in text order (the order of "XXXXXXXX-XXXX-..."); the wire form writes
// the first three groups little-endian.
struct Guid {
  std::uint8_t bytes[16] = {};
  bool operator==(const Guid&) const = default;
};

// Ticks of 100 ns since 1601-01-01 00:00 UTC.
using DateTime = std::int64_t;
DateTime now_as_date_time();

// A length-prefixed array; null (length -1) kept apart from empty.
template <class T>
struct Array : std::vector<T> {
  using std::vector<T>::vector;
  Array() = default;
  Array(std::vector<T> items) : std::vector<T>(std::move(items)) {}
  bool is_null = false;
  static Array null_array() {
    Array a;
    a.is_null = true;
    return a;
  }
  bool operator==(const Array& o) const {
    return is_null == o.is_null && static_cast<const std::vector<T>&>(*this) == static_cast<const std::vector<T>&>(o);
  }
};

struct QualifiedName {
  std::uint16_t namespace_index = 0;
  String name;
  bool operator==(const QualifiedName&) const = default;
};

struct LocalizedText {
  String locale;  // null: absent
  String text;    // null: absent
  bool operator==(const LocalizedText&) const = default;
};

}  // namespace ua
