#pragma once
// The checks a connection makes of a write or an ad-hoc request before it queues it.
#include <cstdint>
#include <expected>
#include <string>
#include <vector>

#include "mb/engine/commands.hpp"
#include "mb/engine/scheduler.hpp"
#include "mb/pdu.hpp"

namespace mb::engine {

// What a request check needs of the connection.
struct RequestPolicy {
  bool read_only = false;
  bool allow_broadcast = false;
};

// A checked map-register write: its request and the address it is logged at.
struct CheckedWrite {
  ModbusRequest request;
  std::uint16_t address = 0;
};

// The refusal carries the address the failure is logged at.
struct Refusal {
  std::string text;
  std::uint16_t address = 0;
};

std::expected<CheckedWrite, Refusal> check_write_register(const std::vector<DevicePoll>& polls,
                                                          const RequestPolicy& policy, std::uint8_t unit,
                                                          std::uint64_t register_index,
                                                          const std::vector<std::uint16_t>& values);
// A read: its request. A write: its request.
std::expected<ModbusRequest, std::string> check_read_request(std::uint8_t unit, const AdHocRead& read);
std::expected<ModbusRequest, std::string> check_write_request(const RequestPolicy& policy, std::uint8_t unit,
                                                              const AdHocWrite& write);
// One request per block, or one failure text per block.
std::expected<std::vector<ModbusRequest>, std::vector<std::string>> check_block_writes(
    const std::vector<DevicePoll>& polls, const RequestPolicy& policy, const std::vector<BlockWrite>& blocks);

}  // namespace mb::engine
