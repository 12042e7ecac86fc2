#pragma once
// The page of one opened recording: its load state, the Chart / Trace toolbar with the folder
// path to copy, the summary line, the notes on what it lost or how it ended, then the chart of
// its values or its wire trace. Everything it shows is read-only.
#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "actions/ui_action.hpp"
#include "korv/severity.hpp"
#include "views/recordings/list.hpp"
#include "vantry/theme.hpp"
#include "views/common/toolbar_fit.hpp"

namespace opc::ui {

// "{server} · {duration or "not saved"} · {n} values · {n} messages · {size} · read-only".
std::string recording_summary_text(const RecordingView& view);

struct RecordingNote {
  korv::Severity severity = korv::Severity::warning;
  vantry::Role tone = vantry::Role::warning;
  std::string title;
  std::string body;
  friend bool operator==(const RecordingNote&, const RecordingNote&) = default;
};
// The notes under the toolbar, in order: lost values and chunks, the state, reading problems.
std::vector<RecordingNote> recording_notes(const RecordingView& view);

// "the whole recording · {} · by ServerTimestamp".
std::string recording_window_caption(const RecordingView& view);
// "Up to four series, each one value per second" or "… per 7 s".
std::string recording_picker_hint(std::uint64_t step_ms);

ToolbarFit recording_toolbar_fit(float available, float segments, float button);

struct RecordingViewerCtx {
  std::vector<OpcUiAction>& actions;
  LoadedRecordings& loads;
  std::filesystem::path folder;  // the recordings folder the names lie in
  std::function<void()> repaint;
};

void recording_viewer(RecordingViewerCtx& ctx, const std::string& folder);

}  // namespace opc::ui
