#pragma once
// The connections exchange file, "connections.korv.json": every protocol's exported connections
// with the sites they use, in one JSON document. Reading also accepts the connection files of
// Mb Vantry and OPC Vantry. Pure functions: no file, no front end.
#include <cstddef>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "korv/records.hpp"

namespace korvel {

inline constexpr std::string_view connections_file_name = "connections.korv.json";
inline constexpr std::string_view connections_file_type = "Korvel Connections";

// "modbus", "opcua", "mqtt"; empty for another kind.
std::string_view protocol_key(korv::ProtocolKind kind);
std::optional<korv::ProtocolKind> protocol_from_key(std::string_view key);

// One entry of a file as read: the connection object with its protocol kind.
struct FileConnection {
  korv::ProtocolKind kind = korv::no_kind;
  nlohmann::json connection;  // always an object
};

// What reading a file gives: its sites and, per entry in file order, the connection or the
// text that says why the entry cannot be used.
struct ConnectionsFile {
  std::vector<korv::Site> sites;
  std::vector<std::expected<FileConnection, std::string>> entries;
};

// One entry to write: the exporting protocol's kind and its connection object.
struct ExportEntry {
  korv::ProtocolKind kind = korv::no_kind;
  nlohmann::json connection;
};

// The file's text: keys in ascending byte order, two spaces a level, no final line end.
std::string write_connections_text(const std::vector<ExportEntry>& entries, const std::vector<korv::Site>& sites);

// Reads a file's text; the error is a sentence for the user. Nesting deeper than 64 levels is
// refused before the document is built.
std::expected<ConnectionsFile, std::string> read_connections_file(std::string_view text);

}  // namespace korvel
