#pragma once
// The state of the flows the update loop runs each frame behind the OPC UA pages: writes and
// calls, history, watch lists, Read now and publishing changes, the items export, and the
// recordings list and control. Pages put requests here and draw what the flows leave.
#include <chrono>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "korv/file_dialog.hpp"
#include "platform/desktop_dialogs.hpp"
#include "views/history/history_flow.hpp"
#include "model/job_polls.hpp"
#include "watch/watch_open.hpp"
#include "views/node/write_call_state.hpp"
#include "korv/file_dialog_job.hpp"
#include "actions/recording_control.hpp"
#include "views/recordings/list.hpp"
#include "store/watch_jobs.hpp"

namespace opc::ui {

// The CSV text of a subscription's items, prepared before the export dialog opened.
struct PreparedExport {
  std::string csv;
  std::uint64_t rows = 0;
};

struct WatchOpenJob {
  Receiver<WatchLoadOutcome> answer;
  std::string path;
  bool subscribe = true;  // false: read for its page only
  // Read with the whole list a subscription is made from; not when no server was connected as
  // it was asked for (the page's form alone, a list's peak a good deal lower).
  bool whole = true;
  std::shared_ptr<WatchLoadProgress> progress = std::make_shared<WatchLoadProgress>();
  std::chrono::steady_clock::time_point started = std::chrono::steady_clock::now();
  bool page_shown = false;  // its page opened to tell how far the reading has got
  // Once read to subscribe: the server chosen then, and the subscription being made ready.
  std::optional<WatchTarget> target{};
  std::string server_name{};
  std::optional<Receiver<WatchSubscriptionReady>> ready{};
};
struct WatchSaveJob {
  Receiver<WatchSaveOutcome> answer;
  std::string path;
  std::string connection;
  std::uint32_t subscription = 0;
  WatchList list;
};
using WatchJob = std::variant<WatchOpenJob, WatchSaveJob>;

// What the watch-list dialog was opened for: open a list, or save this one.
struct WatchSavePurpose {
  WatchList list;
  std::string connection;
  std::uint32_t subscription = 0;
};
struct WatchOpenPurpose {};
using WatchDialogPurpose = std::variant<WatchOpenPurpose, WatchSavePurpose>;

struct FlowsState {
  WriteCallState write_call;
  HistoryFlow history;
  RecordingControl recording;
  LoadedRecordings recordings_loaded;

  korv::FileDialogJob items_dialog;
  std::optional<PreparedExport> items_export;
  std::vector<CsvWriter> items_writers;

  korv::FileDialogJob watch_dialog;
  std::optional<WatchDialogPurpose> watch_purpose;
  std::vector<WatchJob> watch_jobs;
  // Where the open dialog starts: the folder of the most recent watch list.
  std::optional<std::filesystem::path> watch_folder;
  // The labels and deadbands of subscriptions made from watch lists, by connection id and
  // subscription id (kept, not sent).
  std::map<std::pair<std::string, std::uint32_t>, WatchItemSettings> watch_settings;
  // The watch-list pages' state by the file's path: the list or its reading error, the text
  // read or written, and the status of its last opening.
  std::map<std::string, views::WatchPageInput> watch_pages;
  // What a closed page showed of its list's last opening (the server, what did not resolve):
  // the file's text and list go with the page, and come back from the file when it opens again.
  std::map<std::string, views::WatchPageInput> watch_closed_status;
  // The files read for a page, by path: the line the page shows meanwhile (empty for the first
  // moment, so that a quick read shows no line).
  std::map<std::string, std::string> watch_reading;

  std::vector<PendingRead> reads;
  std::vector<PendingModify> modifies;
  // Read now rows not yet taken by their page's overlay.
  std::vector<ReadNowResult> read_now;

  NoticeList notices;
  // The file dialogs: the desktop's until the shell hands in its runner; a test puts its own
  // answers here.
  std::shared_ptr<korv::FileDialogRunner> dialogs = platform::desktop_file_dialogs();
};

// Posts a Read of the items' Values and waits for it as Read now.
void start_read_now(FlowsState& flows, FlowEngine& engine, const std::string& connection, ConnId conn,
                    std::uint32_t subscription, std::vector<std::uint32_t> handles, std::vector<NodeId> nodes,
                    std::chrono::steady_clock::time_point now);
// Posts ModifySubscription and waits for its outcome.
void start_modify_subscription(FlowsState& flows, FlowEngine& engine, std::string name, ConnId conn, SubId sub,
                               double publishing_ms);
// Opens the watch-list dialog to open a file, or to save a list (on `suggested`'s folder and
// name when given).
void open_watch_dialog(FlowsState& flows, WatchDialogPurpose purpose, std::function<void()> repaint,
                       const std::optional<std::filesystem::path>& suggested = std::nullopt);
// The reading job of a chosen watch-list file, started; the list subscribes once read, unless
// it is read for its page only. `whole` as the job's.
WatchOpenJob watch_open_job(const std::string& path, std::function<void()> repaint, bool subscribe, bool whole);
// Starts such a job among the flows' jobs.
void start_watch_open_job(FlowsState& flows, const std::string& path, std::function<void()> repaint,
                          bool subscribe = true, bool whole = true);

// The icon font's glyph of a notice icon's name.
std::string notice_glyph(std::string_view name);

}  // namespace opc::ui
