#pragma once
// Joining the chunks of one OPC UA message into one chunk the dissector decodes as a whole.
#include <cstddef>
#include <cstdint>
#include <expected>
#include <span>
#include <string>
#include <vector>

#include "opc/codec/dissector.hpp"

namespace opc {

struct JoinError {
  enum class Kind : std::uint8_t { NoChunk, ChunkTooShort, NotJoinable, NotFinal };
  Kind kind = Kind::NoChunk;
  std::size_t index = 0;
  std::size_t length = 0;
  std::size_t header_length = 24;
  ChunkType last{};
  std::string text() const;
  friend bool operator==(const JoinError&, const JoinError&) = default;
};

std::expected<std::vector<std::uint8_t>, JoinError> reassemble_chunks(std::span<const std::vector<std::uint8_t>> chunks);

}  // namespace opc
