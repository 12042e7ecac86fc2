#pragma once
// Whether pasted bytes look like one UA TCP chunk: a known message type, a chunk type and a
// message size that fits the bytes given.
#include <cstdint>
#include <optional>
#include <span>

#include "korv/records.hpp"

namespace opc::ui {

// Format "ua", text "OPC UA TCP"; none for anything else.
std::optional<korv::FrameDetection> detect_ua_chunk(std::span<const std::uint8_t> bytes);

}  // namespace opc::ui
