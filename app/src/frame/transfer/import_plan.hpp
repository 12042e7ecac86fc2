#pragma once
// What the import and export dialog keeps: the plan of the last exchange file read (one row per
// entry), the outcome of the last import and of the last export, and the last failure. Plain
// records, so the application object can hold them without the JSON library.
#include <cstddef>
#include <filesystem>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "korv/records.hpp"

namespace korvel {

// One row of the plan, in entry order.
struct ImportRow {
  std::string name;                  // empty for a row with an error
  std::string summary;               // empty for a row with an error
  std::optional<std::string> note;   // present: the row needs the user's attention
  std::optional<std::string> error;  // present: the row cannot be imported
  bool already_saved = false;        // a saved connection of the same protocol has this name
  korv::ProtocolKind kind = korv::no_kind;  // no_kind for every row with an error
};

// What a row imports: the front end that judged it, the entry's JSON text and what the front
// end accepted.
struct ImportItem {
  std::size_t front_end = 0;
  std::string connection;  // the entry's object, as JSON text
  korv::AcceptedConnection accepted;
};

struct ImportPlan {
  std::filesystem::path path;
  std::vector<ImportRow> rows;
  std::vector<std::optional<ImportItem>> items;  // parallel to rows; none for a row with an error
  std::vector<korv::Site> sites;
  std::set<std::size_t> selection;  // row indices ticked for import
};

// Whether the row can be ticked.
inline bool importable(const ImportRow& row) { return !row.error.has_value(); }

// The outcome of an import of the chosen rows.
struct ImportResult {
  std::vector<std::string> imported;  // the id of every connection saved, in file order
  std::vector<std::string> notes;     // "{label}: {note}" of every saved row with a note
  std::vector<std::string> problems;  // "{label} not saved: {error}", and the errors of rows left out
  std::size_t skipped = 0;
};

// The outcome of a written export.
struct ExportDone {
  std::size_t exported = 0;
  std::string shown_path;  // the home folder written as "~"
};

// The import and export dialog's state; absent in the App while the dialog is closed.
struct TransferDialog {
  std::optional<ImportPlan> plan;
  std::optional<ImportResult> result;
  std::optional<std::string> error;    // the last failure of reading a file or of an export
  std::optional<ExportDone> exported;  // the last export: its count and shown path
};

}  // namespace korvel
