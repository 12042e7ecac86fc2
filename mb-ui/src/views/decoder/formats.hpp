#pragma once
// The Modbus side of the shell's frame decoder: its two formats, the sample frames built from
// the maps, and the recognition of pasted bytes.
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "korv/records.hpp"
#include "store/store.hpp"

namespace mb::ui {

// "mb-rtu" (Modbus RTU) and "mb-tcp" (Modbus TCP).
std::vector<korv::DecoderFormat> modbus_decoder_formats();
// The sample frames: the cold room's RTU response, the irrigation PLC's TCP response when its
// map is loaded and has registers, an RTU exception and an RTU clock write.
std::vector<korv::DecoderSample> modbus_decoder_samples(const ModbusStore& store);
// A Modbus TCP or RTU frame recognised in pasted bytes; none for anything else.
std::optional<korv::FrameDetection> detect_modbus_frame(std::span<const std::uint8_t> bytes);

}  // namespace mb::ui
