#pragma once
// The import/export connections dialog's state as its opener leaves it: the mode, the path, one
// export row per saved connection and the rows of the last file read.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "store/profile.hpp"

namespace opc::ui {

enum class TransferMode : std::uint8_t { Export = 0, Import = 1 };

struct ExportRow {
  std::string id;
  std::string name;
  bool selected = true;
};

struct ImportRow {
  Profile profile;
  bool selected = true;
  bool conflict = false;  // a saved profile had the same id when the file was read
  bool replace = false;   // Replace chosen rather than Rename
};

struct TransferDialog {
  TransferMode mode = TransferMode::Export;
  std::string path;  // where to write, or what to read
  std::vector<ExportRow> export_rows;
  std::vector<ImportRow> import_rows;
  std::optional<std::string> status;  // the last error note
};

}  // namespace opc::ui
