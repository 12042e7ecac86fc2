// The flows' part of the frame update: the items export and its writers, Read now (its rows
// laid over their pages) and publishing changes, the recordings list and control, the write and
// call flow, the history flow, and the watch-list dialog and jobs; their notices go to the
// workbench.
#include <algorithm>

#include <imgui.h>

#include "korv/log.hpp"
#include "korv/thread.hpp"
#include "actions/node_reads.hpp"
#include "actions/export_paths.hpp"
#include "model/flows.hpp"
#include "model/read_now_overlay.hpp"
#include "watch/watch_save.hpp"
#include "views/node/write_call_flow.hpp"
#include "module/opc_module.hpp"
#include "views/recordings/list.hpp"
#include "vantry/kit_fonts.hpp"

namespace opc::ui {
namespace {

// Gives the write and call flow its wall-clock time beside the steady one. A system clock set
// before 1970 counts negative, and the cast would wrap that to a huge number, so it becomes 0.
std::uint64_t unix_ms_now() {
  const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(
                      std::chrono::system_clock::now().time_since_epoch())
                      .count();
  return ms < 0 ? 0 : static_cast<std::uint64_t>(ms);
}

// Drains one notice list into the shell's request queue, in order. The texts are moved out, so the
// list must be emptied at the end, or the next call would send the same notices again without
// their words.
void to_workbench(NoticeList& notices, std::vector<korv::WorkbenchRequest>& requests) {
  for (FrontEndNotice& n : notices) {
    korv::request::Notice notice;
    notice.title = std::move(n.title);
    notice.detail = std::move(n.text);
    notice.glyph = notice_glyph(n.icon);
    notice.kind = static_cast<korv::ToastKind>(255);
    requests.emplace_back(std::move(notice));
  }
  notices.clear();
}

// Shared by the CSV export and the watch-list save. A folder of nullopt leaves the start folder
// unset, for a name that has no place yet.
korv::FileDialog save_dialog(std::string title, std::string name, std::optional<std::filesystem::path> folder,
                             std::string filter, std::vector<std::string> extensions) {
  korv::FileDialog dialog;
  dialog.title = std::move(title);
  dialog.save = true;
  dialog.default_name = std::move(name);
  dialog.start_folder = std::move(folder);
  dialog.filter_name = std::move(filter);
  dialog.extensions = std::move(extensions);
  return dialog;
}

// Carries a prepared items export from the file dialog to a writer thread. The slot
// flows.items_export holds the finished text while the dialog is open; an answer that finds the
// slot empty is ignored.
void items_export_step(FlowsState& flows, const std::function<void()>& repaint) {
  // The answer has three layers: no value until the dialog has answered, then an error, which
  // becomes a notice, then an empty choice, which drops the export without a word.
  if (auto answer = flows.items_dialog.poll()) {
    if (flows.items_export) {
      if (!answer->has_value()) {
        flows.notices.push_back({"No file dialog", answer->error(), "alert-triangle"});
        flows.items_export.reset();
      } else if (!answer->value()) {
        flows.items_export.reset();
      } else {
        const ChosenPath chosen = with_csv_extension(std::filesystem::path(*answer->value()));
        // When the path needs another look, the dialog opens again on the adjusted name and
        // folder. The export stays in its slot, so the next answer takes this same route.
        if (ask_again(chosen)) {
          flows.items_dialog = korv::FileDialogJob::start(
              flows.dialogs,
              save_dialog("Export CSV", chosen.path.filename().string(), chosen.path.parent_path(), "CSV", {"csv"}),
              repaint);
        } else {
          // The text leaves the slot before the thread starts, so another export can be prepared
          // while this one is being written.
          PreparedExport prepared = std::move(*flows.items_export);
          flows.items_export.reset();
          auto [tx, rx] = make_channel<ItemsOutcome>();
          // The writer has a thread of its own name.
          auto started = korv::spawn_thread("opc-csv", [path = chosen.path, prepared = std::move(prepared),
                                                        tx = std::move(tx), repaint]() mutable {
            // The job owns its path, text and sender and does not reach into FlowsState. The
            // lambda is mutable because it gives the text and the sender away, so it can run only
            // once.
            item_ops_job(path, std::move(prepared.csv), prepared.rows, std::move(tx), repaint);
          });
          if (started) {
            // Nobody joins the thread: its outcome comes back through the receiver kept in
            // items_writers.
            started->detach();
            flows.items_writers.push_back(std::move(rx));
          } else {
            flows.notices.push_back({"The CSV file was not written",
                                     "a background job did not start: " + started.error().message(), "alert-triangle"});
          }
        }
      }
    }
  }
  // Polled in every frame, also without a dialog answer, since writers started in earlier frames
  // end at their own pace.
  poll_all(flows.items_writers, [&](CsvWriter& writer) { return poll_csv_writer(writer, flows.notices); });
}

}  // namespace

// Turns the icon name a flow gives into the text the workbench draws. A name outside the table
// gets the warning triangle, so a new icon needs a row here to show as itself.
std::string notice_glyph(std::string_view name) {
  static constexpr std::pair<std::string_view, vantry::IconText> glyphs[] = {
      {"alert-triangle", vantry::icon_glyph("alert-triangle")},
      {"download", vantry::icon_glyph("download")},
      {"refresh-cw", vantry::icon_glyph("refresh-cw")},
      {"activity", vantry::icon_glyph("activity")},
      {"circle-x", vantry::icon_glyph("circle-x")},
      {"check-circle-2", vantry::icon_glyph("check-circle-2")},
      {"check-check", vantry::icon_glyph("check-check")},
      {"info", vantry::icon_glyph("info")},
      {"file-braces", vantry::icon_glyph("file-braces")},
      {"circle-dot", vantry::icon_glyph("circle-dot")},
  };
  for (const auto& [glyph_name, glyph] : glyphs) {
    if (glyph_name == name) return std::string(glyph.view());
  }
  return std::string(vantry::icon_glyph("alert-triangle").view());
}

// Posts the read and leaves a pending entry that run_flows later polls against the engine's
// records. Both carry the same request number, which ties the answer to the entry.
void start_read_now(FlowsState& flows, FlowEngine& engine, const std::string& connection, ConnId conn,
                    std::uint32_t subscription, std::vector<std::uint32_t> handles, std::vector<NodeId> nodes,
                    std::chrono::steady_clock::time_point now) {
  const RequestId request = engine.new_request();
  // The engine reads every node's every attribute listed: one Value each.
  engine.post(cmd::Read{conn, request, std::move(nodes), {AttributeId{13}}});
  flows.reads.push_back({connection, std::move(handles), now, request, subscription});
}

void start_modify_subscription(FlowsState& flows, FlowEngine& engine, std::string name, ConnId conn, SubId sub,
                               double publishing_ms) {
  ErrorMark mark;
  // The mark is taken before the command is posted, so that errors already in the model can be
  // told from one this change causes.
  engine.read([&](const EngineModel& model) { mark = error_mark(model); });
  engine.post(cmd::ModifySubscription{conn, sub, publishing_ms});
  flows.modifies.push_back({std::move(name), publishing_ms, mark, conn, sub});
}

// The suggested path counts only for a save; opening starts in the remembered watch folder. A save
// without a suggestion builds its file name from the subscription's name.
void open_watch_dialog(FlowsState& flows, WatchDialogPurpose purpose, std::function<void()> repaint,
                       const std::optional<std::filesystem::path>& suggested) {
  korv::FileDialog dialog;
  if (std::holds_alternative<WatchOpenPurpose>(purpose)) {
    dialog.title = "Open watch list";
    dialog.start_folder = flows.watch_folder;
  } else if (suggested) {
    dialog = save_dialog("Save as watch list", suggested->filename().string(), suggested->parent_path(), "Watch list",
                         {"yaml", "yml"});
  } else {
    dialog = save_dialog("Save as watch list", watch_list_file_name(std::get<WatchSavePurpose>(purpose).list.subscription.name), std::nullopt,
                         "Watch list", {"yaml", "yml"});
  }
  dialog.filter_name = "Watch list";
  dialog.extensions = {"yaml", "yml"};
  flows.watch_dialog = korv::FileDialogJob::start(flows.dialogs, std::move(dialog), std::move(repaint));
  // Moved last, because the save branch above still reads the subscription's name from it. The
  // dialog answers in a later frame, which needs the purpose to know what to do with the path.
  flows.watch_purpose = std::move(purpose);
}

WatchOpenJob watch_open_job(const std::string& path, std::function<void()> repaint, bool subscribe, bool whole) {
  auto [tx, rx] = make_channel<WatchLoadOutcome>();
  WatchOpenJob job{std::move(rx), path, subscribe};
  // Whole reading applies only to a list that is to be subscribed: subscribe false with whole true
  // gives false.
  job.whole = subscribe && whole;
  auto started = spawn_job(
      [tx = std::move(tx), path, repaint = std::move(repaint), progress = job.progress, whole = job.whole]() mutable {
        load_watch_list_job(std::move(tx), path, std::move(repaint), std::move(progress), whole);
      });
  // A job that did not start is logged and still returned, so the caller gets a WatchOpenJob
  // either way.
  if (!started) korv::log_warn("opc_ui::job", started.error());
  return job;
}

void start_watch_open_job(FlowsState& flows, const std::string& path, std::function<void()> repaint, bool subscribe,
                          bool whole) {
  flows.watch_jobs.emplace_back(watch_open_job(path, std::move(repaint), subscribe, whole));
}

void OpcModule::run_flows(korv::ShellCtx& ctx, korv::Gui& gui, const std::optional<Page>& active) {
  const auto now = std::chrono::steady_clock::now();
  const std::function<void()> repaint = link_.repaint;
  LinkFlowEngine engine(link_);
  // Null in a fixture run, which has no engine: the polls below are then skipped, and the
  // recording control and the history flow are handed the null.
  FlowEngine* live = live_.fixture ? nullptr : &engine;

  // The items export and its writers.
  items_export_step(flows_, repaint);

  // Read now and publishing changes, against the engine's records.
  if (live != nullptr && engine.running()) {
    // One read serves both polls, so they judge the same state of the model. While the engine is
    // not running, the pending entries stay in their lists.
    engine.read([&](const EngineModel& model) {
      poll_all(flows_.reads,
               [&](PendingRead& p) { return poll_read_now(p, model, flows_.notices, flows_.read_now); });
      poll_all(flows_.modifies, [&](PendingModify& p) { return poll_modify_subscription(p, model, flows_.notices); });
    });
  }
  // ImGui's clock needs a context, so a run without one uses 0.0.
  take_read_now(flows_.read_now, subscription_pages_, ImGui::GetCurrentContext() != nullptr ? ImGui::GetTime() : 0.0);
  to_workbench(flows_.notices, requests_);
  // A watch-list file being read: its page's line tells how long it has taken.
  if (!flows_.watch_jobs.empty()) gui.repaint_after(std::chrono::milliseconds(250), std::source_location::current());
  if (!flows_.items_writers.empty() || flows_.items_dialog.pending()) {
    gui.repaint_after(std::chrono::milliseconds(100), std::source_location::current());
  }

  // The recordings list: a new scan's answer becomes the rows.
  if (recordings_.scan) {
    if (auto list = recordings_.scan->try_pop()) {
      recordings_.scan.reset();
      if (!live_.fixture) {
        link_.recordings = recording_rows(*list, ctx.now);
        ++link_.change_counter;
      }
    } else if (recordings_.scan->ended()) {
      // The scan ended without a list: the rows known so far stay.
      recordings_.scan.reset();
    }
  }
  poll_recording_loads(flows_.recordings_loaded);
  // The recording the shell wants.
  flows_.recording.wanted = ctx.recording;
  // The frame only borrows: its pointers lead to this module and to locals of this call, so it
  // must not be kept past run_recording_control.
  RecordingFrame frame;
  frame.engine = live;
  frame.model = &live_model();
  frame.root = recordings_.folder;
  frame.root_unavailable = recordings_.unavailable;
  frame.gui_now = std::chrono::duration<double>(now.time_since_epoch()).count();
  frame.scan = [this] { spawn_recordings_scan(recordings_, scan_recordings_job(link_.repaint)); };
  frame.requests = &requests_;
  run_recording_control(flows_.recording, frame);

  // Writes and calls, then history.
  write_call_flow(flows_.write_call, engine, now, unix_ms_now());
  // Follows write_call_flow so that the read-backs present after its step are taken in the same
  // frame.
  take_write_read_backs(link_.sessions, flows_.write_call.read_backs);
  std::vector<std::string> history_pages;
  for (const Page& page : open_pages_.pages) {
    if (const auto* p = std::get_if<ConnectionPage>(&page); p != nullptr && p->which == ConnectionView::History)
      history_pages.push_back(p->conn);
  }
  run_history_flow(flows_.history, live, history_pages, ExportAccess{flows_.dialogs, repaint}, now);
  to_workbench(flows_.write_call.notices, requests_);
  to_workbench(flows_.history.notices, requests_);

  // The watch-list dialog and jobs.
  run_watch_flow(active, now);
  // The second flush of this list: the first sent the export, read and publishing notices, and
  // this one sends what the watch flow added without a frame's delay.
  to_workbench(flows_.notices, requests_);
}

}  // namespace opc::ui
