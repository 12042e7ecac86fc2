#pragma once
// The readings export of a register table: the CSV text of its rows' values (full precision,
// ungrouped, plain addresses, a sentinel left empty) and the file name the save dialog proposes.
#include <cstdint>
#include <string>
#include <string_view>

#include "mb/map.hpp"
#include "views/device/registers/rows.hpp"

namespace mb::ui {

// "address,name,raw_hex,value,unit", then one line per row in row order, LF line ends.
std::string readings_csv(const RegisterRows& rows, const DeviceMap& map, RegisterKind kind);
// "{id}-unit{unit}-{local_secs}.csv" with the id made file-safe.
std::string readings_file_name(std::string_view connection_id, std::uint8_t unit, std::int64_t local_secs);

}  // namespace mb::ui
