// The walk over a recording's pcapng capture: sections, exported-PDU interfaces and packet
// blocks with their comments, stopping at the first block that does not read.
#include <fmt/format.h>

#include "korv/text/unicode.hpp"
#include "mqtt/engine/recording/library.hpp"
#include "mqtt/pcapng.hpp"

namespace mqtt::engine {
namespace {

constexpr std::uint32_t section_header_type = 0x0A0D0D0A;
constexpr std::uint32_t byte_order_magic = 0x1A2B3C4D;

// Reads little-endian whatever the host's byte order: 4D 3C 2B 1A gives 0x1A2B3C4D. The caller
// must have checked that four bytes are there.
std::uint32_t u32_at(ByteView d, std::size_t at) {
  return static_cast<std::uint32_t>(d[at]) | static_cast<std::uint32_t>(d[at + 1]) << 8 | static_cast<std::uint32_t>(d[at + 2]) << 16 |
         static_cast<std::uint32_t>(d[at + 3]) << 24;
}
std::uint16_t u16_at(ByteView d, std::size_t at) { return static_cast<std::uint16_t>(d[at] | d[at + 1] << 8); }

}  // namespace

// Gives a record, an empty optional at the end of the data, or an error text. Section, interface
// and unknown blocks are consumed inside the loop, so one call may pass several blocks before it
// returns a packet.
std::expected<std::optional<CaptureRecord>, std::string> CaptureWalk::next() {
  for (;;) {
    if (pos_ >= data_.size()) return std::nullopt;
    const std::size_t left = data_.size() - pos_;
    if (left < 8) return std::unexpected("the file ends inside a block header");
    const std::uint32_t type = u32_at(data_, pos_);
    const std::uint32_t total = u32_at(data_, pos_ + 4);
    // A block has 12 bytes around its body: the type and the length twice. A smaller total would
    // make `total - 12` below wrap.
    if (total < 12 || total % 4 != 0) return std::unexpected(fmt::format("a block of {} bytes", total));
    // The closing copy of the length may be missing: a block of 32 bytes passes with 28 left,
    // since its 20-byte body ends there. `pos_` then moves beyond the data, which is why the end
    // test uses >=.
    if (static_cast<std::uint64_t>(total) - 4 > left)
      return std::unexpected(fmt::format("the file ends inside a block of {} bytes ({} left)", total, left));
    const ByteView body = data_.subspan(pos_ + 8, total - 12);
    pos_ += total;
    if (type == section_header_type) {
      if (body.size() < 4 || u32_at(body, 0) != byte_order_magic) return std::unexpected("not a little-endian pcapng section");
      // Interface ids count from 0 again in each section.
      interfaces_ = 0;
    } else if (type == 1) {
      // A body too short to hold a link type counts as 0 and is refused by the next test.
      const std::uint16_t link = body.size() >= 2 ? u16_at(body, 0) : 0;
      if (link != link_type_exported_pdu)
        return std::unexpected(fmt::format("the interface has link type {}, not {}", link, link_type_exported_pdu));
      ++interfaces_;
    } else if (type == 6) {
      if (body.size() < 16) return std::unexpected("a packet block too short for its header");
      CaptureRecord r;
      r.interface_id = u32_at(body, 0);
      r.timestamp_us = static_cast<std::uint64_t>(u32_at(body, 4)) << 32 | u32_at(body, 8);
      // Widened to 64 bits in the check below, so a length near the 32-bit limit cannot wrap and
      // pass.
      const std::uint32_t captured = u32_at(body, 12);
      if (r.interface_id >= interfaces_)
        return std::unexpected(fmt::format("a packet on interface {}, which is not described", r.interface_id));
      // The original length, the last word of the header, is not read: a block that ends
      // before it holds no room for the data either.
      if (body.size() < static_cast<std::uint64_t>(captured) + 20) return std::unexpected("a packet longer than its block");
      auto payload = exported_pdu_payload(body.subspan(20, captured));
      if (!payload) return std::unexpected("an Exported PDU without its end of tags");
      r.packet = *payload;
      // Options begin after the data is padded to four bytes: with 5 bytes captured they start at
      // 20 + 8 = 28.
      std::size_t at = 20 + ((static_cast<std::size_t>(captured) + 3) & ~std::size_t{3});
      while (at + 4 <= body.size()) {
        const std::uint16_t code = u16_at(body, at);
        const std::uint16_t length = u16_at(body, at + 2);
        // Code 0 ends the options and code 1 is a comment. With several comments the last one
        // wins; one that runs past the body is not read, and the step after it ends the loop.
        if (code == 0) break;
        if (code == 1 && at + 4 + length <= body.size()) {
          const std::string_view raw(reinterpret_cast<const char*>(body.data() + at + 4), length);
          CaptureComment c = parse_capture_comment(korv::text::sanitize_utf8(raw));
          r.number = c.number;
          r.topic = std::move(c.topic);
        }
        at += 4 + ((static_cast<std::size_t>(length) + 3) & ~std::size_t{3});
      }
      return r;
    }
  }
}

}  // namespace mqtt::engine
