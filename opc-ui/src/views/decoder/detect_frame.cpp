/*
 * Recognises a UA TCP chunk by its eight-byte header alone, without looking at the body.
 */
#include "views/decoder/detect_frame.hpp"

#include <string_view>

namespace opc::ui {

std::optional<korv::FrameDetection> detect_ua_chunk(std::span<const std::uint8_t> bytes) {
  if (bytes.size() < 8) return std::nullopt;
  const std::string_view type(reinterpret_cast<const char*>(bytes.data()), 3);
  bool known = false;
  for (std::string_view t : {"HEL", "ACK", "ERR", "RHE", "OPN", "MSG", "CLO"}) known = known || type == t;
  const char chunk = static_cast<char>(bytes[3]);
  if (!known || (chunk != 'A' && chunk != 'C' && chunk != 'F')) return std::nullopt;
  // The size is little-endian: 1C 00 00 00 is 28. Each byte is widened before its shift.
  const std::uint32_t size = static_cast<std::uint32_t>(bytes[4]) | static_cast<std::uint32_t>(bytes[5]) << 8 |
                             static_cast<std::uint32_t>(bytes[6]) << 16 | static_cast<std::uint32_t>(bytes[7]) << 24;
  // The size counts the header itself, so 8 is the least. Bytes after the chunk are accepted; a
  // chunk cut short is not.
  if (size < 8 || size > bytes.size()) return std::nullopt;
  return korv::FrameDetection{"ua", "OPC UA TCP"};
}

}  // namespace opc::ui
