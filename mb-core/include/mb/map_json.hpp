#pragma once
// The .mbmap.json device map file: a fixed-layout writer and a layout-tolerant, type-strict
// reader that names the line and column of every fault.
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <expected>
#include <string>
#include <string_view>

#include "korv/json/string.hpp"
#include "mb/map.hpp"

namespace mb {

struct MapError {
  enum class Kind : std::uint8_t { Json, SchemaTooNew };
  Kind kind = Kind::Json;
  std::string message;       // Json: the reader's message, ending " at line L column C"
  std::uint32_t schema = 0;  // SchemaTooNew

  // "map JSON: <message>" or "map schema <n> is newer than this version understands (1)".
  std::string text() const;
  bool operator==(const MapError&) const = default;
};

std::string write_device_map_json(const DeviceMap& map);
std::expected<DeviceMap, MapError> read_device_map_json(std::string_view text);
// The same, storing into `bytes_read` after each register how far into the text the reader is,
// for a reader on another thread that shows its progress.
std::expected<DeviceMap, MapError> read_device_map_json(std::string_view text, std::atomic<std::size_t>& bytes_read);

// A JSON string literal with the file's escapes (quote, backslash, control characters).
using korv::json_string_literal;

}  // namespace mb
