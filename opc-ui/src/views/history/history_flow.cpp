/*
 * Moves history reads between the pages' state and the engine without waiting: each pass posts
 * commands and picks up whatever answers are ready. It first drops the states of closed pages,
 * then takes each remaining one through query, releases, next page, answer, superseded answers and
 * export. A read is awaited while its result holds sent_at, and the request id ties it to its
 * answer. Continuation points go back by way of release_queue. Export writers and notices live in
 * HistoryFlow, so they outlast the state that started them.
 */
#include "views/history/history_flow.hpp"

#include <algorithm>

#include "opc/engine/failure.hpp"
#include "opc/engine/outcomes.hpp"
#include "views/history/history_csv.hpp"
#include "actions/export_paths.hpp"
#include "module/file_jobs.hpp"

namespace opc::ui {
namespace {

// None without an engine or with a stopped one; each step that posts or collects asks here first.
std::optional<ConnId> live_server(FlowEngine* engine, const std::string& connection) {
  if (engine == nullptr || !engine->running()) return std::nullopt;
  return engine->session(connection);
}

// Details that are not raw are taken as processed; std::get throws on a third kind, so a new
// alternative needs its own branch here.
OpcEngineCommand read_command(ConnId conn, RequestId request, const HistoryQuery& query) {
  if (const auto* raw = std::get_if<HistoryRaw>(&query.details)) {
    return cmd::HistoryReadRaw{conn, request, query.node, raw->start, raw->end, raw->max_values, raw->return_bounds};
  }
  const auto& processed = std::get<HistoryProcessed>(query.details);
  return cmd::HistoryReadProcessed{conn,          request, query.node, processed.start, processed.end,
                                   processed.interval_ms, processed.aggregate};
}

// Needs state.pending set. The old result is settled before it is overwritten: its held cursor
// goes to the release queue, its unanswered request to superseded. Without a live session the new
// result is stored as failed, so the page still has the query and a reason to show.
void take_query(HistoryState& state, FlowEngine* engine, const std::string& connection,
                std::chrono::steady_clock::time_point now) {
  HistoryQuery query = std::move(*state.pending);
  state.pending.reset();
  if (state.result) {
    if (state.result->cursor) state.release_queue.push_back(std::move(*state.result->cursor));
    // A read still under way: its answer's continuation point is given back when it comes.
    if (state.result->sent_at) state.superseded.push_back(state.result->request);
  }
  release_history_cursors(engine, connection, state.release_queue);
  HistoryResult result;
  result.query = std::move(query);
  if (auto conn = live_server(engine, connection)) {
    result.request = engine->new_request();
    engine->post(read_command(*conn, result.request, result.query));
    result.status = HistoryReading{};
    result.sent_at = now;
  } else {
    result.status = HistoryFailed{std::string(no_history_session)};
  }
  state.result = std::move(result);
  // The selection holds an index into the replaced samples or gaps.
  state.selection.reset();
}

// The wish is cleared even when it cannot be met, so a press during a read is not carried over.
// The cursor stays in the result until merge_history_page replaces it; after a failed next page it
// is still there to try again.
void next_page(HistoryState& state, FlowEngine* engine, const std::string& connection,
               std::chrono::steady_clock::time_point now) {
  const bool asked = state.next_requested;
  state.next_requested = false;
  if (!asked || !state.result || std::holds_alternative<HistoryReading>(state.result->status) || !state.result->cursor)
    return;
  HistoryResult& result = *state.result;
  if (auto conn = live_server(engine, connection)) {
    result.request = engine->new_request();
    engine->post(cmd::HistoryReadNext{*conn, result.request, *result.cursor});
    result.status = HistoryReading{};
    result.sent_at = now;
  } else {
    result.status = HistoryFailed{std::string(no_history_session)};
  }
}

void take_answer(HistoryState& state, FlowEngine* engine, const std::string& connection,
                 std::chrono::steady_clock::time_point now) {
  if (!state.result || !state.result->sent_at || !live_server(engine, connection)) return;
  HistoryResult& result = *state.result;
  auto answer = engine->result(result.request);
  if (!answer) return;
  result.round_trip_ms = elapsed_ms(*result.sent_at, now);
  // Marks the answer as taken: later frames stop asking, and a new query does not count this read
  // as superseded.
  result.sent_at.reset();
  if (auto error = outcome_error(answer->outcome)) {
    result.status = HistoryFailed{engine_error_text(*error)};
    return;
  }
  const auto* page = outcome_payload<HistoryPage>(answer->outcome);
  if (page == nullptr) {
    result.status = HistoryFailed{std::string(answered_something_else_text)};
    return;
  }
  merge_history_page(result, page->values, page->next, page->status);
}

// Answers of reads a new query replaced: their continuation points go back to the server.
void collect_superseded(HistoryState& state, FlowEngine* engine, const std::string& connection) {
  if (state.superseded.empty()) return;
  if (!live_server(engine, connection)) return;
  // An unanswered request stays listed for the next frame; an answered one leaves, error or not.
  // Cursors found here are posted by the next pass, since this one has already emptied the queue.
  std::erase_if(state.superseded, [&](RequestId request) {
    auto answer = engine->result(request);
    if (!answer) return false;
    if (const auto* page = outcome_payload<HistoryPage>(answer->outcome); page != nullptr && page->next)
      state.release_queue.push_back(*page->next);
    return true;
  });
}

void start_writer(HistoryFlow& flow, const std::filesystem::path& path, std::string csv, std::uint64_t rows,
                  const ExportAccess& access) {
  auto [tx, rx] = make_channel<ItemsOutcome>();
  // The job owns all it uses, so the state may change or vanish while it writes. The lambda moves
  // csv and tx out and can therefore run just once.
  auto started = spawn_job([path, csv = std::move(csv), rows, tx = std::move(tx), repaint = access.repaint]() mutable {
    item_ops_job(path, std::move(csv), rows, std::move(tx), repaint);
  });
  if (!started) {
    flow.notices.push_back({"The CSV file was not written", started.error(), "alert-triangle"});
    return;
  }
  flow.writers.push_back(std::move(rx));
}

void open_export_dialog(HistoryState& state, const ExportAccess& access, std::string name,
                        std::optional<std::filesystem::path> folder) {
  korv::FileDialog dialog;
  dialog.title = "Export CSV";
  dialog.save = true;
  dialog.default_name = std::move(name);
  dialog.start_folder = std::move(folder);
  dialog.filter_name = "CSV";
  dialog.extensions = {"csv"};
  state.export_job = korv::FileDialogJob::start(access.dialogs, std::move(dialog), access.repaint);
}

void export_step(HistoryState& state, HistoryFlow& flow, const ExportAccess& access) {
  const bool asked = state.export_requested;
  state.export_requested = false;
  if (asked && !state.export_job.pending() && state.result && !state.result->samples.empty()) {
    open_export_dialog(state, access, history_default_name(state.result->query.text), std::nullopt);
  }
  // Three layers to unwrap: no answer yet, a dialog error, and an answer without a path, which
  // ends quietly.
  auto answer = state.export_job.poll();
  if (!answer) return;
  if (!answer->has_value()) {
    flow.notices.push_back({"No file dialog", answer->error(), "alert-triangle"});
    return;
  }
  if (!answer->value()) return;
  const ChosenPath chosen = with_csv_extension(std::filesystem::path(*answer->value()));
  if (ask_again(chosen)) {
    // The dialog asked about the name as typed; the file that would be replaced is asked about now.
    open_export_dialog(state, access, chosen.path.filename().string(), chosen.path.parent_path());
    return;
  }
  const std::vector<HistorySample> none;
  const auto& samples = state.result ? state.result->samples : none;
  start_writer(flow, chosen.path, history_csv_text(samples), samples.size(), access);
}

}  // namespace

void release_history_cursors(FlowEngine* engine, const std::string& connection, std::vector<HistoryCursor>& cursors) {
  // Moving out first empties the caller's list even when there is no session to post to; the
  // cursors are then dropped.
  std::vector<HistoryCursor> taken = std::move(cursors);
  cursors.clear();
  const auto conn = live_server(engine, connection);
  if (!conn) return;
  for (HistoryCursor& cursor : taken) {
    engine->post(cmd::HistoryRelease{*conn, engine->new_request(), std::move(cursor)});
  }
}

void run_history_flow(HistoryFlow& flow, FlowEngine* engine, const std::vector<std::string>& open_pages,
                      const ExportAccess& access, std::chrono::steady_clock::time_point now) {
  for (auto it = flow.states.begin(); it != flow.states.end();) {
    const bool open = std::find(open_pages.begin(), open_pages.end(), it->first) != open_pages.end();
    // A latch: a state made before its page is listed as open survives until the page has been
    // seen open once and then closed.
    if (open) it->second.tab_open = true;
    if (it->second.tab_open && !open) {
      HistoryState& state = it->second;
      if (state.result && state.result->cursor) state.release_queue.push_back(std::move(*state.result->cursor));
      release_history_cursors(engine, it->first, state.release_queue);
      it = flow.states.erase(it);
    } else {
      ++it;
    }
  }
  for (auto& [connection, state] : flow.states) {
    // The query goes first: a next-page wish from the same frame then finds a result without a
    // cursor and is dropped.
    if (state.pending) take_query(state, engine, connection, now);
    release_history_cursors(engine, connection, state.release_queue);
    next_page(state, engine, connection, now);
    take_answer(state, engine, connection, now);
    collect_superseded(state, engine, connection);
    export_step(state, flow, access);
  }
  poll_all(flow.writers, [&](CsvWriter& writer) { return poll_csv_writer(writer, flow.notices); });
}

}  // namespace opc::ui
