#pragma once
// The Modbus side of the shell's connections exchange file: every saved connection as an entry,
// an entry checked before import, and its import, which saves it.
#include <expected>
#include <string>
#include <vector>

#include "korv/records.hpp"
#include "store/store.hpp"

namespace mb::ui {

struct OpsContext;

// Every saved connection as an exchange entry, secrets left out.
std::vector<korv::ConnectionRecord> export_connection_records(const ModbusStore& store);
// The entry read back with its secrets wiped, its transport summary and a note naming the
// register maps this machine lacks; the reader's sentence when the entry does not read.
std::expected<korv::AcceptedConnection, std::string> check_import_record(const ModbusStore& store,
                                                                         const korv::ConnectionRecord& record);
// Saves an accepted entry as a new connection (in `site` when not empty) under an id of its own
// name, its secrets wiped, and hands it to the engine; its id, or why it was not saved (nothing
// is kept then).
// `known_ids` are the ids the shell holds across every front end.
std::expected<std::string, std::string> import_connection(OpsContext c, const std::vector<std::string>& known_ids,
                                                          const korv::AcceptedConnection& accepted, std::string_view site);

}  // namespace mb::ui
