/*
 * Builds pcapng blocks as byte vectors. Each block builder fills a body with fixed fields and
 * options, and make_block then frames it with its type and length. Numbers are written low byte
 * first on any host, the order that the magic number in the section header tells the reader. In a
 * file the section header comes first, and an interface description precedes the packets that
 * refer to it.
 */
#include "korv/pcapng.hpp"

#include <algorithm>
#include <limits>

namespace korv::pcapng {

void append_u16(Bytes& out, std::uint16_t v) {
  out.push_back(static_cast<std::uint8_t>(v));
  out.push_back(static_cast<std::uint8_t>(v >> 8));
}

void append_u32(Bytes& out, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
}

void append_u64(Bytes& out, std::uint64_t v) {
  for (int i = 0; i < 8; ++i) out.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
}

// Padding follows the size of the whole buffer, so a body must keep its options aligned from its
// own start; the fixed fields of 16, 8 and 20 bytes do.
void pad_to_4(Bytes& out) {
  while (out.size() % 4 != 0) out.push_back(0);
}

void write_option(Bytes& body, std::uint16_t code, std::span<const std::uint8_t> value) {
  const std::size_t n = std::min(value.size(), max_option_length);
  append_u16(body, code);
  // The stored length leaves out the padding: a 5-byte value is written with length 5 and followed
  // by three zero bytes.
  append_u16(body, static_cast<std::uint16_t>(n));
  body.insert(body.end(), value.begin(), value.begin() + static_cast<std::ptrdiff_t>(n));
  pad_to_4(body);
}

void write_option(Bytes& body, std::uint16_t code, std::string_view value) {
  write_option(body, code,
               std::span<const std::uint8_t>(reinterpret_cast<const std::uint8_t*>(value.data()), value.size()));
}

// Option code 0 and length 0, written together as one 32-bit zero.
void write_end_of_options(Bytes& body) { append_u32(body, 0); }

void append_block(Bytes& out, std::uint32_t block_type, std::span<const std::uint8_t> body) {
  const std::size_t padded = (body.size() + 3) / 4 * 4;
  // The 12 bytes are the type and the two copies of the length: a 5-byte body pads to 8 and gives
  // a total of 20.
  const std::uint64_t total = static_cast<std::uint64_t>(padded) + 12;
  const std::uint32_t total32 = total > std::numeric_limits<std::uint32_t>::max()
                                    ? std::numeric_limits<std::uint32_t>::max()
                                    : static_cast<std::uint32_t>(total);
  out.reserve(out.size() + padded + 12);
  append_u32(out, block_type);
  append_u32(out, total32);
  out.insert(out.end(), body.begin(), body.end());
  out.insert(out.end(), padded - body.size(), 0);
  // The length is repeated at the end so that a reader can also step backwards through the blocks.
  append_u32(out, total32);
}

Bytes make_block(std::uint32_t block_type, std::span<const std::uint8_t> body) {
  Bytes out;
  append_block(out, block_type, body);
  return out;
}

Bytes section_header_block(std::string_view application) {
  Bytes body;
  append_u32(body, byte_order_magic);
  append_u16(body, 1);
  append_u16(body, 0);
  append_u64(body, std::numeric_limits<std::uint64_t>::max());  // section length -1: not given
  if (!application.empty()) write_option(body, shb_userappl, application);
  write_end_of_options(body);
  return make_block(section_header_type, body);
}

Bytes interface_description_block(std::uint16_t link_type, std::uint32_t snap_length, std::string_view name) {
  Bytes body;
  append_u16(body, link_type);
  append_u16(body, 0);
  append_u32(body, snap_length);
  if (!name.empty()) write_option(body, if_name, name);
  write_end_of_options(body);
  return make_block(interface_description_type, body);
}

Bytes enhanced_packet_block(std::uint32_t interface_id, std::uint64_t timestamp_us,
                            std::span<const std::uint8_t> data, std::string_view comment) {
  const std::uint32_t cap = data.size() > std::numeric_limits<std::uint32_t>::max()
                                ? std::numeric_limits<std::uint32_t>::max()
                                : static_cast<std::uint32_t>(data.size());
  Bytes body;
  body.reserve(20 + data.size() + 3 + (comment.empty() ? 0 : comment.size() + 12));
  append_u32(body, interface_id);
  // The high half goes first although each half is written low byte first, so append_u64 would
  // give the wrong layout.
  append_u32(body, static_cast<std::uint32_t>(timestamp_us >> 32));
  append_u32(body, static_cast<std::uint32_t>(timestamp_us));
  append_u32(body, cap);
  append_u32(body, cap);
  body.insert(body.end(), data.begin(), data.end());
  pad_to_4(body);
  // Without a comment the options are left out entirely, end marker included.
  if (!comment.empty()) {
    write_option(body, opt_comment, comment);
    write_end_of_options(body);
  }
  return make_block(enhanced_packet_type, body);
}

}  // namespace korv::pcapng
