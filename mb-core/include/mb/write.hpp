#pragma once
// Checks of block writes of holding registers against a device's map, before anything is sent.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "mb/map.hpp"
#include "mb/pdu.hpp"

namespace mb {

struct WriteBlock {
  std::uint8_t unit = 1;
  std::uint16_t address = 0;
  std::vector<std::uint16_t> values;
};

struct WriteError {
  enum class Kind : std::uint8_t {
    Broadcast = 0,
    UnitOutOfRange = 1,
    NoValues = 2,
    TooManyValues = 3,
    PastEnd = 4,
    NotInMap = 5,
    NotWritable = 6,
    PartlyInside = 7,
    OutOfRange = 8,
    Other = 9,
    GroupSplit = 10,
  };
  Kind kind = Kind::Broadcast;
  std::uint8_t unit = 0;
  std::size_t count = 0;
  std::uint16_t address = 0;
  std::string name;  // register name, or the group of GroupSplit
  double value = 0;
  double min = 0;
  double max = 0;
  std::string message;  // Other

  std::string text() const;
  bool operator==(const WriteError&) const = default;
};

struct BlockCheck {
  std::vector<WriteError> errors;
  std::optional<ModbusRequest> request;  // present exactly when there are no errors
  std::size_t index = 0;
};

std::vector<BlockCheck> preview_write_blocks(const std::vector<WriteBlock>& blocks,
                                             const std::vector<MapRegister>& registers, bool allow_broadcast);

}  // namespace mb
