// trace.pcapng: the writers of the recorder and the reader the format prescribes.
#include "opc/recording/pcapng.hpp"

#include <cmath>

#include <fmt/format.h>

#include "korv/pcapng.hpp"

namespace opc {
namespace {

// The Unix epoch counted in file time ticks of 100 ns since 1601: 11,644,473,600 seconds times
// 10,000,000.
constexpr std::uint64_t epoch_1970_ticks = 116'444'736'000'000'000ull;
constexpr std::uint16_t if_description = 3;

// Reads integers in the byte order of the current section. The bytes are first put together as
// little-endian and then swapped if `swapped` is set, which gives the same result on any host.
// Neither method checks bounds, so the caller must know that the two or four bytes lie inside
// `file`.
struct Reader {
  std::span<const std::uint8_t> file;
  bool swapped = false;

  std::uint32_t u32(std::size_t at) const {
    std::uint32_t v = std::uint32_t{file[at]} | (std::uint32_t{file[at + 1]} << 8) | (std::uint32_t{file[at + 2]} << 16) |
                      (std::uint32_t{file[at + 3]} << 24);
    return swapped ? __builtin_bswap32(v) : v;
  }
  std::uint16_t u16(std::size_t at) const {
    auto v = static_cast<std::uint16_t>(file[at] | (file[at + 1] << 8));
    return swapped ? __builtin_bswap16(v) : v;
  }
};

// An interface's time stamp unit (option if_tsresol): 10^-v seconds, or 2^-v with the top bit
// set; microseconds when the option is missing. Files of other writers (text2pcap writes
// nanoseconds) are read in their own unit.
struct Resolution {
  bool binary = false;
  std::uint8_t exponent = 6;

  // Converts a raw time stamp to microseconds. With exponent 9, 1,234,567 ticks are divided by ten
  // three times and give 1234; with exponent 3, 5 ticks become 5000. Fractions of a microsecond
  // are dropped.
  std::uint64_t to_us(std::uint64_t ticks) const {
    if (binary) {
      // The exponent can be as high as 127, more than a 64-bit shift allows, so the scaling is
      // done in floating point. With exponent 10, 2048 ticks are 2 seconds, or 2,000,000. Counts
      // above 2^53 lose their lowest bits.
      const double us = std::ldexp(static_cast<double>(ticks), -static_cast<int>(exponent)) * 1e6;
      // Casting a double that does not fit the integer is undefined, so large values are capped
      // first. The literal rounds to 2^64, hence `>=`.
      return us >= 18446744073709551615.0 ? UINT64_MAX : static_cast<std::uint64_t>(us);
    }
    std::uint64_t v = ticks;
    for (unsigned e = exponent; e > 6; --e) v /= 10;
    // The test comes before the multiplication, so an overflow stays at UINT64_MAX instead of
    // wrapping to an early time.
    for (unsigned e = exponent; e < 6; ++e) v = v > UINT64_MAX / 10 ? UINT64_MAX : v * 10;
    return v;
  }
};

constexpr std::uint16_t if_tsresol = 9;

// Walks the option list in [at, end), where each option has a 2-byte code, a 2-byte length and a
// value. If the unit occurs twice the last one counts, and without it the default of microseconds
// stays.
Resolution interface_resolution(const Reader& r, std::size_t at, std::size_t end) {
  Resolution out;
  while (at + 4 <= end) {
    const std::uint16_t code = r.u16(at), length = r.u16(at + 2);
    // Code 0 ends the list. An option running past `end` stops the walk too, and what was read
    // before it is kept.
    if (code == 0 || at + 4 + length > end) break;
    if (code == if_tsresol && length >= 1) {
      const std::uint8_t v = r.file[at + 4];
      out.binary = (v & 0x80) != 0;
      out.exponent = static_cast<std::uint8_t>(v & 0x7F);
    }
    // Values are padded to four bytes while `length` leaves the padding out: a length of 1
    // advances by 8, a length of 5 by 12.
    at += 4 + (length + 3u) / 4 * 4;
  }
  return out;
}

// Ignores the section's byte order. It serves the fields read before that order is known, and the
// recorder's own packet header, which is little-endian in every section.
std::uint32_t le32(std::span<const std::uint8_t> b, std::size_t at) {
  return std::uint32_t{b[at]} | (std::uint32_t{b[at + 1]} << 8) | (std::uint32_t{b[at + 2]} << 16) |
         (std::uint32_t{b[at + 3]} << 24);
}

}  // namespace

// Times before 1970 become 0 rather than wrapping. The last digit of the tick count is dropped, so
// 19 ticks after the epoch give 1 microsecond.
std::uint64_t file_time_to_unix_us(std::uint64_t t) {
  if (t < epoch_1970_ticks) return 0;
  std::uint64_t d = t - epoch_1970_ticks;
  return d / 10'000'000 * 1'000'000 + (d % 10'000'000) / 10;
}

std::uint64_t unix_us_to_file_time(std::uint64_t us) {
  return us / 1'000'000 * 10'000'000 + (us % 1'000'000) * 10 + epoch_1970_ticks;
}

// Builds the start of a trace: a section header, then the one interface that pcapng_chunk_block
// refers to as interface 0. No time stamp unit is written, so the format's default of microseconds
// applies, which is what the packets carry.
std::vector<std::uint8_t> pcapng_trace_header(std::string_view user_application) {
  auto out = korv::pcapng::section_header_block(user_application);
  korv::pcapng::Bytes body;
  korv::pcapng::append_u16(body, trace_link_type);
  korv::pcapng::append_u16(body, 0);
  // A snapshot length of 0 means that packets have no size limit.
  korv::pcapng::append_u32(body, 0);
  korv::pcapng::write_option(body, korv::pcapng::if_name, trace_interface_name);
  korv::pcapng::write_option(body, if_description, trace_interface_description);
  korv::pcapng::write_end_of_options(body);
  korv::pcapng::append_block(out, korv::pcapng::interface_description_type, body);
  return out;
}

// Puts a 24-byte header before the chunk: version, flags, two zero bytes, then five 32-bit fields.
// read_pcapng_trace takes these at offsets 4, 8, 12, 16 and 20, so both functions must change
// together, along with the version byte.
std::vector<std::uint8_t> pcapng_chunk_block(const TraceCapture& c, std::uint64_t timestamp_us) {
  std::vector<std::uint8_t> packet;
  packet.reserve(trace_chunk_header_size + c.chunk.size());
  // A size that does not fit 32 bits is recorded as absent, not truncated.
  bool wire = c.wire_size && *c.wire_size <= 0xFFFFFFFFull;
  // Bits 2 and 4 tell an absent token or wire size from one that is really 0, since both are
  // stored as 0.
  std::uint8_t flags = static_cast<std::uint8_t>(trace_direction_bit(c.direction) | (c.token_id ? 2 : 0) | (wire ? 4 : 0));
  packet.push_back(1);
  packet.push_back(flags);
  korv::pcapng::append_u16(packet, 0);
  korv::pcapng::append_u32(packet, c.secure_channel_id);
  korv::pcapng::append_u32(packet, c.token_id.value_or(0));
  korv::pcapng::append_u32(packet, c.sequence_number);
  korv::pcapng::append_u32(packet, c.request_id);
  korv::pcapng::append_u32(packet, wire ? static_cast<std::uint32_t>(*c.wire_size) : 0);
  packet.insert(packet.end(), c.chunk.begin(), c.chunk.end());
  return korv::pcapng::enhanced_packet_block(0, timestamp_us, packet, {});
}

// Walks the file block by block. On an error the result still holds the packets read up to there;
// `cut_off` is set only when the file ends inside a block, not when a block is malformed.
TraceReadResult read_pcapng_trace(std::span<const std::uint8_t> file) {
  TraceReadResult result;
  Reader r{file};
  auto fail = [&](std::string message) {
    result.error = std::move(message);
    return result;
  };
  std::size_t offset = 0;
  bool interface_seen = false;
  std::vector<Resolution> resolutions;  // of the section's interfaces, in order
  // The first block is looked at even in an empty file.
  while (offset == 0 || offset < file.size()) {
    std::size_t left = file.size() - offset;
    // Twelve bytes are the smallest block: type, length and the length repeated at the end.
    if (left < 12) {
      result.cut_off = true;
      result.cut_off_at = offset;
      return fail(fmt::format("the file ends inside the block at byte {}", offset));
    }
    // A file too short for its first block is cut off; one whose first block is whole is a
    // pcapng file only when that block is a section header.
    std::uint32_t raw_type = le32(file, offset);
    if (offset == 0 && raw_type != korv::pcapng::section_header_type)
      return fail("not a pcapng file: no section header at byte 0");
    // The section header type reads the same in both byte orders, so it can be recognised before
    // the order is known. Each section sets its own order and numbers its interfaces from 0 again.
    if (raw_type == korv::pcapng::section_header_type) {
      std::uint32_t magic = le32(file, offset + 8);
      if (magic == korv::pcapng::byte_order_magic) r.swapped = false;
      else if (magic == __builtin_bswap32(korv::pcapng::byte_order_magic)) r.swapped = true;
      else return fail(fmt::format("byte {}: the byte-order magic 0x{:08x} is not 0x1A2B3C4D", offset, magic));
      interface_seen = false;
      resolutions.clear();
    }
    std::uint32_t type = r.u32(offset);
    std::uint32_t total = r.u32(offset + 4);
    // The lower limit also guarantees that `offset` moves forward in each round.
    if (total < 12 || total % 4 != 0) return fail(fmt::format("byte {}: a block of {} bytes is not valid", offset, total));
    if (total > left) {
      result.cut_off = true;
      result.cut_off_at = offset;
      return fail(fmt::format("the file ends inside the block at byte {}", offset));
    }
    if (r.u32(offset + total - 4) != total)
      return fail(fmt::format("byte {}: a block of {} bytes is not valid", offset, total));
    if (type == korv::pcapng::interface_description_type) {
      if (total < 20) return fail(fmt::format("byte {}: a block of {} bytes is not valid", offset, total));
      std::uint16_t link = r.u16(offset + 8);
      if (link != trace_link_type) return fail(fmt::format("the interface has link type {}, not {}", link, trace_link_type));
      interface_seen = true;
      resolutions.push_back(interface_resolution(r, offset + 16, offset + total - 4));
    } else if (type == korv::pcapng::enhanced_packet_type && interface_seen) {
      if (total < 32) return fail(fmt::format("byte {}: a block of {} bytes is not valid", offset, total));
      std::uint32_t captured = r.u32(offset + 20);
      // Data starts at byte 28 and must end before the trailing length: a block of 60 bytes holds
      // at most 28. The check above keeps the subtraction from wrapping.
      if (captured > total - 32) return fail(fmt::format("byte {}: a block of {} bytes is not valid", offset, total));
      auto data = file.subspan(offset + 28, captured);
      // An unreadable packet is noted and passed over; the blocks after it are still read.
      if (captured < trace_chunk_header_size) {
        result.skipped.push_back(fmt::format("{} bytes are fewer than the 24-byte header", captured));
      } else if (data[0] != 1) {
        result.skipped.push_back(
            fmt::format("header version {} is not supported (this reader reads version 1)", data[0]));
      } else {
        TracePacket p;
        p.block_offset = offset;
        std::uint8_t flags = data[1];
        p.capture.direction = trace_direction_of(flags);
        p.capture.secure_channel_id = le32(data, 4);
        if (flags & 2) p.capture.token_id = le32(data, 8);
        p.capture.sequence_number = le32(data, 12);
        p.capture.request_id = le32(data, 16);
        if (flags & 4) p.capture.wire_size = le32(data, 20);
        p.capture.chunk.assign(data.begin() + trace_chunk_header_size, data.end());
        const std::uint32_t interface = r.u32(offset + 8);
        // A packet naming an interface the section has not declared is read in microseconds.
        const Resolution resolution = interface < resolutions.size() ? resolutions[interface] : Resolution{};
        p.timestamp_us = resolution.to_us((std::uint64_t{r.u32(offset + 12)} << 32) | r.u32(offset + 16));
        p.file_time = unix_us_to_file_time(p.timestamp_us);
        result.packets.push_back(std::move(p));
      }
    }
    // Blocks of other types, and packets before the first interface, are stepped over by their
    // length.
    offset += total;
  }
  return result;
}

}  // namespace opc
