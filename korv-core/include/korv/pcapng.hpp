#pragma once
// pcapng block and option framing (little-endian sections), shared by every capture writer.
//
// A block is: block type (u32), block total length (u32, the whole block including both
// length words), the body padded with zeros to a multiple of 4, the total length again.
// An option is: code (u16), value length (u16, before padding), the value, zeros up to a
// multiple of 4; values longer than 65,535 bytes are cut to 65,535. An option list ends
// with the end-of-options option (four zero bytes).
//
// Writing never fails: a block too long for its length word gets 0xFFFFFFFF there, a
// captured length too long for its word gets 0xFFFFFFFF.
//
// Typical use: one section_header_block, one interface_description_block per interface,
// then one enhanced_packet_block per packet, all appended to one file in that order.
#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

namespace korv::pcapng {

using Bytes = std::vector<std::uint8_t>;

inline constexpr std::uint32_t section_header_type = 0x0A0D0D0A;
inline constexpr std::uint32_t interface_description_type = 1;
inline constexpr std::uint32_t enhanced_packet_type = 6;
inline constexpr std::uint32_t byte_order_magic = 0x1A2B3C4D;

// Option codes used by the builders below.
inline constexpr std::uint16_t opt_end_of_options = 0;
inline constexpr std::uint16_t opt_comment = 1;
inline constexpr std::uint16_t shb_userappl = 4;
inline constexpr std::uint16_t if_name = 2;

inline constexpr std::size_t max_option_length = 65535;

// Little-endian integer appenders.
void append_u16(Bytes& out, std::uint16_t v);
void append_u32(Bytes& out, std::uint32_t v);
void append_u64(Bytes& out, std::uint64_t v);
// Appends zero bytes until out.size() is a multiple of 4.
void pad_to_4(Bytes& out);

// Appends one option (code, length, value cut to 65,535 bytes, zero padding).
void write_option(Bytes& body, std::uint16_t code, std::span<const std::uint8_t> value);
void write_option(Bytes& body, std::uint16_t code, std::string_view value);
// Appends the end-of-options option: four zero bytes.
void write_end_of_options(Bytes& body);

// Appends a whole block: type, total length (body padded + 12, or 0xFFFFFFFF when that does
// not fit in 32 bits), the padded body, total length again.
void append_block(Bytes& out, std::uint32_t block_type, std::span<const std::uint8_t> body);
Bytes make_block(std::uint32_t block_type, std::span<const std::uint8_t> body);

// Section Header Block: magic, version 1.0, section length -1, then the shb_userappl option
// (when `application` is not empty) and end-of-options.
Bytes section_header_block(std::string_view application);

// Interface Description Block: link type, reserved 0, snap length, then the if_name option
// (when `name` is not empty) and end-of-options. No if_tsresol: timestamps are microseconds.
Bytes interface_description_block(std::uint16_t link_type, std::uint32_t snap_length, std::string_view name);

// Enhanced Packet Block: interface id, timestamp (microseconds since 1970, high word then
// low word), captured length = original length = data length (at most 0xFFFFFFFF), the data
// padded to 4, then, only when `comment` is not empty, the opt_comment option and
// end-of-options.
Bytes enhanced_packet_block(std::uint32_t interface_id, std::uint64_t timestamp_us,
                            std::span<const std::uint8_t> data, std::string_view comment);

}  // namespace korv::pcapng
