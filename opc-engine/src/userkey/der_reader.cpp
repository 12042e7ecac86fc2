// The DER reader of the key files' structures.
#include "userkey/der_reader.hpp"

#include <fmt/format.h>

namespace opc::userkey {

// Walks DER bytes element by element, giving pointers into the caller's buffer, so the buffer must
// outlive each element. next_any does the parsing and next adds a tag check before it; oid_text
// and small_integer then decode an element's content. Offsets in errors include the reader's base,
// so nested readers still report positions in the whole document.
std::expected<DerElement, std::string> DerReader::next_any() {
  const std::size_t start = pos_;
  if (pos_ >= size_) return std::unexpected(fmt::format("unexpected end of data at DER byte {}", base_ + start));
  DerElement element;
  element.tag = data_[pos_++];
  element.offset = base_ + start;
  // Five set low bits announce a tag number that continues in further bytes.
  if ((element.tag & 0x1f) == 0x1f)
    return std::unexpected(fmt::format("unsupported tag at DER byte {}", base_ + start));
  if (pos_ >= size_) return std::unexpected(fmt::format("missing length at DER byte {}", base_ + pos_));
  const std::uint8_t first = data_[pos_++];
  std::size_t length = 0;
  if (first < 0x80) {
    length = first;
  } else {
    // The low seven bits count the length bytes that follow: 82 01 00 has two, giving 256.
    const std::size_t count = first & 0x7f;
    if (count == 0) return std::unexpected(fmt::format("indefinite length at DER byte {}", base_ + pos_ - 1));
    if (count > 4) return std::unexpected(fmt::format("length too long at DER byte {}", base_ + pos_ - 1));
    // Written as a subtraction because pos_ never exceeds size_ here, while adding a large length
    // to pos_ could wrap.
    if (size_ - pos_ < count) return std::unexpected(fmt::format("truncated length at DER byte {}", base_ + pos_));
    for (std::size_t i = 0; i < count; ++i) length = (length << 8) | data_[pos_++];
    // DER allows one encoding per length: 81 05 should be the short form 05, and 82 00 90 has a
    // needless leading zero byte.
    if (length < 0x80 || (count > 1 && (length >> (8 * (count - 1))) == 0))
      return std::unexpected(fmt::format("non-minimal length at DER byte {}", base_ + start + 1));
  }
  if (size_ - pos_ < length)
    return std::unexpected(fmt::format("element longer than its data at DER byte {}", base_ + start));
  element.content = data_ + pos_;
  element.length = length;
  element.content_offset = base_ + pos_;
  pos_ += length;
  return element;
}

std::expected<DerElement, std::string> DerReader::next(std::uint8_t tag) {
  // At the end of the data this test is skipped, so next_any reports the missing element. On a
  // mismatch the position stays put.
  if (pos_ < size_ && data_[pos_] != tag)
    return std::unexpected(fmt::format("unexpected tag 0x{:02x} at DER byte {}", data_[pos_], base_ + pos_));
  return next_any();
}

std::expected<std::string, std::string> oid_text(const DerElement& oid) {
  if (oid.length == 0) return std::unexpected(fmt::format("empty object identifier at DER byte {}", oid.offset));
  std::string text;
  std::uint64_t value = 0;
  bool first = true;
  for (std::size_t i = 0; i < oid.length; ++i) {
    const std::uint8_t byte = oid.content[i];
    // `value` is zero only at the start of an arc, where 80 would be a padding digit.
    if (value == 0 && byte == 0x80)
      return std::unexpected(fmt::format("non-minimal object identifier at DER byte {}", oid.content_offset + i));
    // Checked before the shift by seven, so the largest value let through still fits 64 bits.
    if (value > (std::uint64_t{1} << 56))
      return std::unexpected(fmt::format("object identifier arc too large at DER byte {}", oid.content_offset + i));
    value = (value << 7) | (byte & 0x7f);
    if (byte & 0x80) continue;
    if (first) {
      // The first number packs two arcs as 40 * top + second: 2a is 42, giving "1.2". The bytes 86
      // 48 then give 6 * 128 + 72, or ".840".
      const std::uint64_t top = value < 40 ? 0 : value < 80 ? 1 : 2;
      text = fmt::format("{}.{}", top, value - top * 40);
      first = false;
    } else {
      text += fmt::format(".{}", value);
    }
    value = 0;
  }
  if (oid.content[oid.length - 1] & 0x80)
    return std::unexpected(fmt::format("truncated object identifier at DER byte {}", oid.offset));
  return text;
}

std::expected<std::uint64_t, std::string> small_integer(const DerElement& integer) {
  if (integer.length == 0) return std::unexpected(fmt::format("empty integer at DER byte {}", integer.offset));
  if (integer.content[0] & 0x80) return std::unexpected(fmt::format("negative integer at DER byte {}", integer.offset));
  std::size_t i = 0;
  // A leading zero is allowed only to keep the next byte from reading as a sign: 00 ff is 255, but
  // 00 7f is refused.
  if (integer.length > 1 && integer.content[0] == 0) {
    if (!(integer.content[1] & 0x80))
      return std::unexpected(fmt::format("non-minimal integer at DER byte {}", integer.offset));
    i = 1;
  }
  // The sign byte is not counted, so nine bytes starting with 00 can still fit.
  if (integer.length - i > 8) return std::unexpected(fmt::format("integer too large at DER byte {}", integer.offset));
  std::uint64_t value = 0;
  for (; i < integer.length; ++i) value = (value << 8) | integer.content[i];
  return value;
}

bool is_one_sequence(const std::uint8_t* data, std::size_t size) {
  DerReader reader(data, size);
  auto element = reader.next(der_sequence);
  return element.has_value() && element->tag == der_sequence && reader.at_end();
}

}  // namespace opc::userkey
