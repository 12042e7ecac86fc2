#pragma once
// The Modbus side of the shell's connections exchange file: every saved connection as an entry
// and an entry checked before import (its import is the module's, which saves it).
#include <expected>
#include <string>
#include <vector>

#include "korv/records.hpp"
#include "store/store.hpp"

namespace mb::ui {

// Every saved connection as an exchange entry, secrets left out.
std::vector<korv::ConnectionRecord> export_connection_records(const ModbusStore& store);
// The entry read back with its secrets wiped, its transport summary and a note naming the
// register maps this machine lacks; the reader's sentence when the entry does not read.
std::expected<korv::AcceptedConnection, std::string> check_import_record(const ModbusStore& store,
                                                                         const korv::ConnectionRecord& record);

}  // namespace mb::ui
