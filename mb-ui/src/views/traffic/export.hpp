#pragma once
// The frame log's export: the CSV and the one-line-per-frame texts of the frames a traffic
// view lists, the file name it proposes, and the save dialog that decides where the text goes.
#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <string_view>

#include "mb/address.hpp"
#include "mb/engine/model.hpp"
#include "views/common/file_choice.hpp"
#include "views/traffic/traffic_model.hpp"

namespace mb::ui {

enum class ExportFormat : std::uint8_t { Csv, Text };

// Appends a CSV cell: in double quotes, each quote doubled, when it holds a comma, a quote, a
// carriage return or a line feed; unchanged otherwise.
void append_csv_cell(std::string& out, std::string_view cell);
std::string csv_quote(std::string_view cell);

// The export text of the frames at `positions` (newest first, as the filter gives them),
// written oldest first.
std::string export_frames(const engine::ConnectionState& connection, std::span<const std::uint32_t> positions,
                          ExportFormat format, std::int64_t clock_offset_us, AddressNotation notation);
// "traffic-{id}-YYYYMMDD-HHMMSS.csv" for the local time `local_secs`; the id made file-safe.
std::string export_file_name(std::string_view connection_id, std::int64_t local_secs, ExportFormat format);

// Starts the save dialog with the default path's last component as the proposed name.
PendingExport start_export_dialog(std::function<void()> repaint, std::shared_ptr<korv::FileDialogRunner> runner,
                                  std::string title, std::string default_path, const FileFilter& filter,
                                  std::string text);

struct ExportPoll {
  enum class Kind : std::uint8_t { Waiting, Cancelled, Written, Failed };
  Kind kind = Kind::Waiting;
  std::string text;  // Written: the path; Failed: "{path}: {error}"
};
// Polls the dialog; once it answered, writes the text to the chosen path (the default path
// when no dialog could run, with a warning in the log).
ExportPoll poll_export_dialog(PendingExport& pending);

}  // namespace mb::ui
