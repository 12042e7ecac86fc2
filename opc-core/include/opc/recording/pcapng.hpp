#pragma once
// The trace.pcapng of an OPC UA recording: one section, one interface of link type 147
// "opc-ua-chunks", one Enhanced Packet Block per chunk holding a 24-byte TraceChunkHeader and
// the plaintext chunk. Writers and the reader the format prescribes.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "korv/packet_direction.hpp"

namespace opc {

inline constexpr std::uint16_t trace_link_type = 147;
inline constexpr std::string_view trace_interface_name = "opc-ua-chunks";
inline constexpr std::string_view trace_interface_description =
    "OPC UA plaintext chunks: a 24-byte OPC Vantry header, then the chunk";
inline constexpr std::size_t trace_chunk_header_size = 24;

// The direction bit of a TraceChunkHeader's flags: clear for a chunk this client sent, set for
// one it received. The writer and the reader turn it to and from the direction here only.
constexpr std::uint8_t trace_direction_bit(korv::PacketDirection direction) {
  return direction == korv::PacketDirection::received ? 1 : 0;
}
constexpr korv::PacketDirection trace_direction_of(std::uint8_t flags) {
  return (flags & 1) != 0 ? korv::PacketDirection::received : korv::PacketDirection::sent;
}

struct TraceCapture {
  std::vector<std::uint8_t> chunk;
  korv::PacketDirection direction = korv::PacketDirection::sent;
  std::optional<std::uint32_t> token_id;
  std::uint32_t secure_channel_id = 0;
  std::uint32_t sequence_number = 0;
  std::uint32_t request_id = 0;
  std::optional<std::uint64_t> wire_size;
  friend bool operator==(const TraceCapture&, const TraceCapture&) = default;
};

// Microseconds since 1970 from a Windows file time (100-ns ticks since 1601); 0 before 1970.
std::uint64_t file_time_to_unix_us(std::uint64_t file_time);
std::uint64_t unix_us_to_file_time(std::uint64_t unix_us);

std::vector<std::uint8_t> pcapng_trace_header(std::string_view user_application);
std::vector<std::uint8_t> pcapng_chunk_block(const TraceCapture& capture, std::uint64_t timestamp_us);

struct TracePacket {
  TraceCapture capture;
  std::uint64_t timestamp_us = 0;
  std::uint64_t file_time = 0;
  std::size_t block_offset = 0;
};

struct TraceReadResult {
  std::vector<TracePacket> packets;
  // The error that ended the walk (the packets before it are kept).
  std::optional<std::string> error;
  bool cut_off = false;  // the file ends inside a block
  std::optional<std::size_t> cut_off_at;  // that block's offset
  // Packets skipped for a bad chunk header, with their messages.
  std::vector<std::string> skipped;
};

TraceReadResult read_pcapng_trace(std::span<const std::uint8_t> file);

}  // namespace opc
