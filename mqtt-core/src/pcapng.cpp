/*
 * Wraps MQTT packets for a pcapng capture and unwraps them again. Writing begins with
 * pcapng_header_blocks, which declares the two interfaces, and continues with pcapng_packet_block
 * for a packet. In the other direction, exported_pdu_payload strips the tag list that stands
 * before the packet, and parse_capture_comment takes apart the text that capture_comment builds.
 */
#include "mqtt/pcapng.hpp"

#include <fmt/format.h>

#include "korv/pcapng.hpp"

namespace mqtt {

namespace {
constexpr std::uint8_t exported_pdu_header[12] = {0x00, 0x0C, 0x00, 0x04, 'm', 'q', 't', 't', 0, 0, 0, 0};
}

void write_pcapng_option(Bytes& body, std::uint16_t code, std::string_view value) {
  korv::pcapng::write_option(body, code, value);
}

Bytes interface_description_block(std::string_view name) {
  return korv::pcapng::interface_description_block(link_type_exported_pdu, 0, name);
}

Bytes pcapng_header_blocks(std::string_view application) {
  Bytes out = korv::pcapng::section_header_block(application);
  // Pcapng numbers interfaces by the order of their blocks, so this one is 0 and the next is 1;
  // swapping them would reverse the direction shown for a packet.
  const Bytes a = interface_description_block(client_to_broker_name);
  const Bytes b = interface_description_block(broker_to_client_name);
  out.insert(out.end(), a.begin(), a.end());
  out.insert(out.end(), b.begin(), b.end());
  return out;
}

Bytes pcapng_packet_block(std::uint64_t timestamp_us, std::uint32_t interface_id, ByteView packet, std::string_view comment) {
  Bytes data;
  data.reserve(sizeof exported_pdu_header + packet.size());
  data.insert(data.end(), std::begin(exported_pdu_header), std::end(exported_pdu_header));
  data.insert(data.end(), packet.begin(), packet.end());
  return korv::pcapng::enhanced_packet_block(interface_id, timestamp_us, data, comment);
}

std::string capture_comment(std::uint64_t n, std::optional<std::string_view> topic) {
  if (topic) return fmt::format("#{} topic={}", n, *topic);
  return fmt::format("#{}", n);
}

std::optional<ByteView> exported_pdu_payload(ByteView data) {
  if (data.size() < 2) return std::nullopt;
  std::size_t pos = 0;
  for (;;) {
    if (data.size() - pos < 4) return std::nullopt;
    const std::uint16_t tag = static_cast<std::uint16_t>((data[pos] << 8) | data[pos + 1]);
    const std::size_t length = static_cast<std::size_t>((data[pos + 2] << 8) | data[pos + 3]);
    if (tag == 0) return data.subspan(pos + 4);
    // Values are padded to a multiple of 4: length 5 skips 4 + 8 = 12 bytes. The next line
    // compares before it subtracts, so the unsigned difference can't wrap.
    const std::size_t skip = 4 + (length + 3) / 4 * 4;
    if (data.size() - pos < skip || data.size() - pos - skip < 2) return std::nullopt;
    pos += skip;
  }
}

// "#12 topic=a b" gives 12 and "a b", since the split is at the first space. The topic is kept
// even when the number is unusable.
CaptureComment parse_capture_comment(std::string_view text) {
  CaptureComment out;
  if (text.starts_with('#')) text.remove_prefix(1);
  std::string_view number = text;
  const std::size_t space = text.find(' ');
  if (space != std::string_view::npos) {
    number = text.substr(0, space);
    const std::string_view rest = text.substr(space + 1);
    if (rest.starts_with("topic=")) out.topic = std::string(rest.substr(6));
  }
  if (number.starts_with('+')) number.remove_prefix(1);
  if (number.empty()) return out;
  std::uint64_t value = 0;
  for (char c : number) {
    if (c < '0' || c > '9') return out;
    const std::uint64_t d = static_cast<std::uint64_t>(c - '0');
    // Tested before multiplying, which could wrap: after 1844674407370955161 a 5 still fits, as
    // UINT64_MAX, but a 6 ends the parse without a number.
    if (value > (UINT64_MAX - d) / 10) return out;
    value = value * 10 + d;
  }
  out.number = value;
  return out;
}

std::string CaptureProblem::text() const { return fmt::format("byte {}: {}", offset, message); }

}  // namespace mqtt
