#pragma once
// A small reader of DER elements for the key files' structures, with the byte offset of each
// fault.
#include <cstddef>
#include <cstdint>
#include <expected>
#include <string>

namespace opc::userkey {

struct DerElement {
  std::uint8_t tag = 0;
  std::size_t offset = 0;   // of the tag byte, from the start of the document
  const std::uint8_t* content = nullptr;
  std::size_t length = 0;
  std::size_t content_offset = 0;
};

class DerReader {
 public:
  DerReader(const std::uint8_t* data, std::size_t size, std::size_t base = 0) : data_(data), size_(size), base_(base) {}

  bool at_end() const { return pos_ >= size_; }
  std::size_t offset() const { return base_ + pos_; }

  // The next element, which must carry `tag`.
  std::expected<DerElement, std::string> next(std::uint8_t tag);
  // The next element whatever its tag.
  std::expected<DerElement, std::string> next_any();
  std::uint8_t peek_tag() const { return at_end() ? 0 : data_[pos_]; }

  static DerReader inside(const DerElement& element) {
    return DerReader(element.content, element.length, element.content_offset);
  }

 private:
  const std::uint8_t* data_;
  std::size_t size_;
  std::size_t base_;
  std::size_t pos_ = 0;
};

inline constexpr std::uint8_t der_integer = 0x02;
inline constexpr std::uint8_t der_octet_string = 0x04;
inline constexpr std::uint8_t der_null = 0x05;
inline constexpr std::uint8_t der_oid = 0x06;
inline constexpr std::uint8_t der_sequence = 0x30;

// "1.2.840.113549.1.5.13" for the content of an OBJECT IDENTIFIER.
std::expected<std::string, std::string> oid_text(const DerElement& oid);
// A non-negative INTEGER that fits 64 bits.
std::expected<std::uint64_t, std::string> small_integer(const DerElement& integer);
// True when the bytes are exactly one SEQUENCE element with nothing after it.
bool is_one_sequence(const std::uint8_t* data, std::size_t size);

}  // namespace opc::userkey
