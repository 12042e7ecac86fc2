#pragma once
// Opening one recording off the GUI thread into what its page shows: one item per recorded node
// with its value and history, the wire trace as message records, the problems and the window
// of its chart.
#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <variant>
#include <vector>

#include "opc/recording/library.hpp"
#include "model/model.hpp"
#include "trace/trace_records.hpp"
#include "module/channel.hpp"
#include "views/chart/chart_selection.hpp"

namespace opc::ui {

struct RecordingView {
  RecordingInfo info;
  std::vector<SubscriptionRow> items;
  TraceStore trace;
  std::vector<std::string> problems;  // the first five
  std::size_t problem_count = 0;
  std::uint64_t rows = 0;
  std::uint64_t chart_slots = 2;
  std::uint64_t chart_slot_ms = 1000;
  // The viewer's own, for as long as the recording stays open: Chart (0) or Trace (1), and the
  // chart's series choice.
  std::uint8_t tab = 0;
  views::ChartSelection series;
};
using RecordingLoad = std::variant<RecordingView, std::string>;

struct ChartWindow {
  std::uint64_t slots = 2;
  std::uint64_t slot_ms = 1000;
  friend bool operator==(const ChartWindow&, const ChartWindow&) = default;
};
// At most 600 slots of whole seconds over the span of the points; at least 2.
ChartWindow chart_window(std::int64_t span_ms);

// The milliseconds from one recorded time to a later one; 0 when `to` is not later. Broken
// metadata can name any 64-bit time: no span is taken as longer than the whole DateTime range
// (1601 to 10000), so the texts and the chart's arithmetic stay within their numbers.
std::int64_t recorded_span_ms(std::int64_t from, std::int64_t to);
// The length of a recording by its manifest: 0 while it has no end.
std::int64_t recorded_span_ms(const Manifest& manifest);

// The device part of a node text ("ns=2;s=Filtration.F201.Turbidity" -> "F201"), none without one.
std::optional<std::string> device_name(std::string_view node_text);

// The view of an opened recording.
RecordingView recording_view(OpenedRecording opened);

// Opens the folder, sends the view or "PATH: error", then the repaint.
void load_recording_job(std::filesystem::path folder, Sender<RecordingLoad> sender, std::function<void()> repaint);
// Starts the load on an "opc-recording-load" thread; the system's error text when it cannot start.
std::expected<Receiver<RecordingLoad>, std::string> spawn_recording_load(std::filesystem::path folder,
                                                                        std::function<void()> repaint);

}  // namespace opc::ui
