/*
 * Turns selected frames of a connection's log into CSV or aligned text and saves the result
 * through a file dialog. export_frames builds the full text first; start_export_dialog stores it
 * in a PendingExport next to the fallback path, and poll_export_dialog is called with that object
 * until the user has answered, then writes the file. The saved text is therefore the log as it
 * stood when the export was built, however long the dialog stays open.
 */
#include "views/traffic/export.hpp"

#include <filesystem>

#include <fmt/format.h>

#include "korv/log.hpp"
#include "korv/text/csv.hpp"
#include "korv/write_file.hpp"
#include "views/common/shared.hpp"
#include "views/traffic/fmt.hpp"

namespace mb::ui {

// Quotes a cell if it holds a comma, a quote or a line break, which would otherwise split the row:
// 0-3 is written as it is, while 0-3,7 goes through append_csv_quoted.
void append_csv_cell(std::string& out, std::string_view cell) {
  if (cell.find_first_of(",\"\r\n") == std::string_view::npos) {
    out += cell;
  } else {
    korv::text::append_csv_quoted(out, cell);
  }
}

namespace {

// The text with each en dash of a range ("0–3") as a hyphen ("0-3").
std::string plain_range_text(std::string_view text) {
  constexpr std::string_view dash = "\u2013";
  std::string out;
  out.reserve(text.size());
  while (!text.empty()) {
    const std::size_t at = text.find(dash);
    // When no dash is left, at is npos and substr copies the whole rest before the loop ends.
    out += text.substr(0, at);
    if (at == std::string_view::npos) break;
    out += '-';
    // Skips the dash by its size in bytes, as an en dash takes more than one in UTF-8.
    text.remove_prefix(at + dash.size());
  }
  return out;
}

}  // namespace

std::string csv_quote(std::string_view cell) {
  std::string out;
  append_csv_cell(out, cell);
  return out;
}

std::string export_frames(const engine::ConnectionState& connection, std::span<const std::uint32_t> positions,
                          ExportFormat format, std::int64_t clock_offset_us, AddressNotation notation) {
  const auto& log = connection.frame_log;
  std::string out;
  out.reserve(positions.size() * 120 + 100);
  // These ten columns must match the order of the values written for a row below.
  if (format == ExportFormat::Csv) out += "time,unit,fc,summary,request,response,request_bytes,response_bytes,ms,result\n";
  std::string time, summary, result, request, reply;
  // Walks the positions from last to first, so the last one becomes the first row. The decrement
  // inside the test lets an unsigned index stop after 0 without wrapping.
  for (std::size_t k = positions.size(); k-- > 0;) {
    const std::uint32_t p = positions[k];
    // A position beyond the end of the log is skipped, so the output can have fewer rows than
    // positions.
    if (p >= log.size()) continue;
    const engine::FrameLogEntry& e = log[p];
    const bool mbap = frame_is_mbap(connection.profile.transport.kind, e.request);
    // The strings are shared by the rows to reuse their memory, and the helpers append to them;
    // without clearing, a row would repeat the text of the one before.
    time.clear();
    summary.clear();
    frame_summary(e.request, e.unit, mbap, notation, map_of_unit(connection, e.unit), summary);
    if (format == ExportFormat::Csv) {
      // A table carries values: the date with the time, and plain address ranges ("0-3").
      push_date_time(e.sent_us, clock_offset_us, time);
      summary = plain_range_text(summary);
    } else {
      push_time_of_day(e.sent_us, clock_offset_us, time);
    }
    result.clear();
    exception_text(e.outcome, e.unit, result);
    request.clear();
    frame_hex_text(e.request, request);
    reply.clear();
    if (e.reply) frame_hex_text(*e.reply, reply);
    // Microseconds to milliseconds: 12340 gives 12.34, printed as 12.3. An end time not after the
    // sending time counts as 0.0.
    const double ms = e.done_us > e.sent_us ? static_cast<double>(e.done_us - e.sent_us) / 1000.0 : 0.0;
    const std::size_t reply_bytes = e.reply ? e.reply->size() : 0;
    if (format == ExportFormat::Csv) {
      fmt::format_to(std::back_inserter(out), "{},{},{},", time, e.unit, e.function);
      append_csv_cell(out, summary);
      // Time and hex bytes are written unquoted, which holds as long as their helpers produce no
      // comma. A missing reply gives an empty cell and 0 bytes; the text format prints a hyphen
      // instead.
      fmt::format_to(std::back_inserter(out), ",{},{},{},{},{:.1f},", request, reply, e.request.size(), reply_bytes, ms);
      append_csv_cell(out, result);
      out += '\n';
    } else {
      fmt::format_to(std::back_inserter(out), "{}  unit {:<3} FC{:02}  {:<28} TX {}  RX {}  {:.1f} ms  {}\n", time, e.unit,
                     e.function, summary, request, reply.empty() ? std::string("-") : reply, ms, result);
    }
  }
  return out;
}

std::string export_file_name(std::string_view connection_id, std::int64_t local_secs, ExportFormat format) {
  return fmt::format("traffic-{}-{}.{}", file_safe_id(connection_id), compact_date_time(local_secs),
                     format == ExportFormat::Csv ? "csv" : "txt");
}

PendingExport start_export_dialog(std::function<void()> repaint, std::shared_ptr<korv::FileDialogRunner> runner,
                                  std::string title, std::string default_path, const FileFilter& filter,
                                  std::string text) {
  // The path is copied before default_path is moved into the result below. The dialog is offered
  // just the file name, while the full path is kept as the fallback.
  const std::filesystem::path path(default_path);
  std::string name = path.has_filename() ? path.filename().string() : std::string();
  PendingExport pending;
  pending.answer =
      korv::FileDialogJob::start(std::move(runner), save_file_choice(std::move(title), std::move(name), filter), std::move(repaint));
  pending.text = std::move(text);
  pending.default_path = std::move(default_path);
  return pending;
}

// The answer has three layers: the outer one is empty while the dialog is open, the middle one
// holds an error if no dialog could be used, and the inner one is empty if the user cancelled.
ExportPoll poll_export_dialog(PendingExport& pending) {
  auto answer = take_file_choice(pending.answer);
  if (!answer) return {};
  std::string path;
  if (!*answer) {
    korv::log_warn("mb_ui::files", fmt::format("no file dialog, saving to the fixed folder: {}", answer->error()));
    // With no dialog the export still goes ahead, to the default path.
    path = pending.default_path;
  } else if (!**answer) {
    return ExportPoll{ExportPoll::Kind::Cancelled, {}};
  } else {
    path = std::move(***answer);
  }
  if (auto written = korv::write_text_file(path, pending.text); !written) {
    return ExportPoll{ExportPoll::Kind::Failed, fmt::format("{}: {}", path, written.error().message())};
  }
  return ExportPoll{ExportPoll::Kind::Written, std::move(path)};
}

}  // namespace mb::ui
