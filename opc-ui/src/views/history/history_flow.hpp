#pragma once
// The history flow, once per frame: drops the state of servers whose History pages closed,
// sends the page's reads and next pages, merges answers, gives continuation points back, and
// runs the CSV export.
#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "korv/file_dialog.hpp"
#include "views/history/history_state.hpp"
#include "model/flow_engine.hpp"
#include "model/front_end_notice.hpp"
#include "model/job_polls.hpp"

namespace opc::ui {

struct HistoryFlow {
  std::map<std::string, HistoryState> states;  // by connection id
  NoticeList notices;
  std::vector<CsvWriter> writers;  // CSV exports being written on "opc-job"
};

// How the export reaches the file dialog and the writer.
struct ExportAccess {
  std::shared_ptr<korv::FileDialogRunner> dialogs;
  std::function<void()> repaint;
};

// Posts one HistoryRelease per cursor while the server has a live session; the list is empty
// afterwards in every case.
void release_history_cursors(FlowEngine* engine, const std::string& connection, std::vector<HistoryCursor>& cursors);

// `engine` is none when the front end has no engine link; `open_pages` the connection ids of
// the open History pages.
void run_history_flow(HistoryFlow& flow, FlowEngine* engine, const std::vector<std::string>& open_pages,
                      const ExportAccess& access, std::chrono::steady_clock::time_point now);

}  // namespace opc::ui
