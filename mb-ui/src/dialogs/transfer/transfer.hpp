#pragma once
// The "Import and export connections" dialog: its state, the export of every saved connection
// into a transfer file (with the SSH secrets in plain text when asked), the reading of such a
// file into a preview of ticked rows, and the import run that saves the ticked ones as new
// connections. Everything runs on the GUI thread but the file dialog, which answers over a
// one-answer channel polled once a frame.
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "korv/config_dir.hpp"
#include "korv/file_dialog.hpp"
#include "korv/records.hpp"
#include "mb/engine/commands.hpp"
#include "store/entries.hpp"
#include "views/common/file_choice.hpp"

namespace mb::ui {

class ModbusStore;

enum class TransferRequest : std::uint8_t { none, export_file, import_file };

// A file dialog that is open, and what its answer is for.
struct PendingChoice {
  korv::FileDialogJob answer;
  TransferRequest purpose = TransferRequest::export_file;
};

struct TransferPreviewRow {
  std::string name;
  std::string summary;
  std::optional<std::string> map_warning;
  std::optional<std::string> error;  // the entry can't be imported
  bool already_saved = false;        // a saved connection has exactly this name
  bool importable() const { return !error; }
};

// The file read last: its entries (profiles with the secrets they carry, or error texts), one
// row each, and the ticked row positions.
struct TransferPreview {
  std::filesystem::path path;
  std::vector<EntryResult> entries;
  std::vector<TransferPreviewRow> rows;
  std::set<std::size_t> ticked;
};

struct TransferImportReport {
  std::vector<std::string> warnings;
  std::vector<std::string> failures;
  std::size_t imported = 0;
  std::size_t skipped = 0;
};

struct TransferExportReport {
  std::size_t count = 0;
  std::filesystem::path path;
};

// The dialog's state; nothing of it is saved, each opening starts afresh.
struct TransferDialog {
  TransferRequest request = TransferRequest::none;
  std::optional<PendingChoice> pending;
  std::optional<TransferPreview> preview;
  std::optional<TransferImportReport> import_report;
  std::optional<std::string> message;
  std::optional<TransferExportReport> export_report;
  bool include_passwords = false;

  bool busy() const { return pending.has_value(); }
};

// What the dialog reaches of the front end during a frame.
struct TransferContext {
  ModbusStore& store;
  std::vector<engine::ModbusEngineCommand>& commands;  // sent at the end of the frame
  std::vector<korv::WorkbenchRequest>& requests;       // handed to the shell (the notice)
  std::shared_ptr<korv::FileDialogRunner> runner;
  std::function<void()> repaint;
  korv::EnvLookup env = korv::getenv_string;  // for korv::documents_folder
};

// The file dialogs of the transfer.
inline const FileFilter transfer_filter{"JSON", {"json"}};

// "Import 2 connections", "Import 1 connection".
std::string import_button_label(std::size_t ticked);

// The first steps of a frame: the request taken (and a dialog started for it), then the
// pending answer polled once and handled.
void transfer_frame_start(TransferContext& ctx, TransferDialog& dialog);
// Starts the save (export) or open (import) dialog unless one is pending.
void start_transfer_choice(TransferContext& ctx, TransferDialog& dialog, TransferRequest request);
// What a file dialog answered, by its purpose: a path exports or reads, a failure takes the
// folder of documents instead, a cancel changes nothing.
void handle_transfer_answer(TransferContext& ctx, TransferDialog& dialog, TransferRequest purpose,
                            const korv::FileDialogResult& answer);

// Writes every saved connection to `path`; true when the file was written.
bool export_transfer_file(TransferContext& ctx, TransferDialog& dialog, const std::filesystem::path& path);
// The name an export without a file dialog takes in `folder`: connections.json, else the
// first free connections-N.json from N = 2.
std::filesystem::path free_export_path(const std::filesystem::path& folder);
// Reads the file into a new preview, or sets the message and keeps the old one.
void read_transfer_file(TransferContext& ctx, TransferDialog& dialog, const std::filesystem::path& path);
// Saves the ticked rows as new connections and reports; the preview is gone afterwards.
void run_transfer_import(TransferContext& ctx, TransferDialog& dialog);

// The presses of one frame of the dialog's drawing.
struct TransferPresses {
  bool export_file = false;
  bool choose_file = false;
  bool import_rows = false;
  bool close = false;
  bool close_icon = false;
  bool should_close = false;  // the kit's closing rule (Escape, a backdrop click)
};
// Acts on the presses; false when the dialog closes.
bool transfer_presses(TransferContext& ctx, TransferDialog& dialog, const TransferPresses& presses);

// One frame of the dialog: the start steps, the drawing in its modal window, the presses;
// false when it closes.
bool mb_transfer_dialog(TransferContext& ctx, TransferDialog& dialog);

// Whether the maps folder holds a map file of exactly that name.
bool transfer_has_map(const ModbusStore& store, std::string_view file_name);

}  // namespace mb::ui
