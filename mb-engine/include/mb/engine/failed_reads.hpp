#pragma once
// The words for a unit's failed reads in a row: what ended them (bad replies of each kind, or
// no reply in time) and how many of each.
#include <cstdint>
#include <string>

#include "mb/engine/model.hpp"

namespace mb::engine {

// Whether a bad reply ended any of the status's failed reads: the unit answers, though what it
// sends cannot be taken.
bool answers_badly(const DeviceStatus& status);
// Each kind that ended a failed read in a row, with its count, the bad replies first and the
// timeouts last: "3 replies with a bad CRC and 1 timeout of 500 ms". Empty without a failed read.
std::string failed_reads_text(const DeviceStatus& status, std::uint32_t timeout_ms);

}  // namespace mb::engine
