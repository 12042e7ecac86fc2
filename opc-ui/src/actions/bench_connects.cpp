// The bench start outcome and the deferred connects, finished by the frame update on the GUI
// thread; both channels are polled without waiting.
#include "actions/bench_connects.hpp"

#include <algorithm>

#include "actions/deferred_connect.hpp"
#include "model/bench/run_bench.hpp"
#include "model/live_link.hpp"
#include "vantry/kit_fonts.hpp"

namespace opc::ui {

// Returns true only in the call that consumes the outcome. Before that the channel is waiting, and
// afterwards it is gone, so the first check answers false.
bool take_bench_start(LiveLink& link, BenchConnectsStep& step) {
  if (!link.bench_results) return false;
  std::optional<BenchOutcome> outcome;
  const auto poll = link.bench_results->poll(outcome);
  if (poll == korv::Channel<BenchOutcome>::Poll::waiting) return false;
  // The poll is no longer waiting yet brought no value: the start task ended without reporting,
  // which counts as a failure with its own text.
  if (!outcome) {
    link.bench_error = bench_not_started_text(bench_start_task_ended);
  } else if (*outcome) {
    link.bench_handle = std::move((*outcome)->control);
    link.bench_endpoint = std::move((*outcome)->url);
  } else {
    link.bench_error = bench_not_started_text(outcome->error());
  }
  // One outcome only: the channel is never polled again.
  link.bench_results.reset();
  if (link.bench_handle) {
    step.commands.emplace_back(cmd::AttachSimulator{link.bench_handle});
    link.bench_model_handle = link.bench_handle;
  }
  // Counted for a failure too, because the error text is also a change to show.
  ++link.change_counter;
  return true;
}

void take_pending_connects(LiveLink& link, BenchConnectsStep& step) {
  // `i` advances only past a waiting entry. Erasing moves the next one into the same place: with
  // entry 0 of three finished, the former entry 1 is examined at index 0 next.
  for (std::size_t i = 0; i < link.pending_connects.size();) {
    std::optional<ConnectOutcome> outcome;
    if (link.pending_connects[i].outcome.poll(outcome) == korv::Channel<ConnectOutcome>::Poll::waiting) {
      ++i;
      continue;
    }
    // Moved out before the erase, since its connection number and id are still needed below.
    PendingConnect done = std::move(link.pending_connects[i]);
    link.pending_connects.erase(link.pending_connects.begin() + static_cast<std::ptrdiff_t>(i));
    ++link.change_counter;
    if (outcome && *outcome) {
      step.commands.emplace_back(cmd::Connect{done.conn, std::move(**outcome)});
      continue;
    }
    const std::string reason = outcome ? std::move(outcome->error()) : std::string(background_work_failed);
    // The engine never receives a Connect for this number, so the session entry waiting under it
    // is removed here.
    std::erase_if(link.sessions, [&](const LiveSession& s) { return s.conn == done.conn; });
    auto profile = std::find_if(link.store.profiles.begin(), link.store.profiles.end(),
                                [&](const Profile& p) { return p.id == done.connection_id; });
    // The profile may no longer be in the store by the time the answer arrives; the notice then
    // shows the connection id.
    const std::string& name = profile != link.store.profiles.end() ? profile->name : done.connection_id;
    step.notices.push_back(
        {"Could not connect", could_not_connect_text(name, reason), std::string(vantry::icon_glyph("circle-x").view())});
  }
}

std::vector<WorkbenchNotice> finish_bench_connects(LiveLink& link) {
  // Without a running engine nothing is polled, so outcomes stay in their channels until a later
  // call can send the commands.
  if (!link.engine.running()) return {};
  BenchConnectsStep step;
  take_bench_start(link, step);
  take_pending_connects(link, step);
  // A closed engine channel drops the command.
  for (auto& command : step.commands) link.engine.send(std::move(command));
  return std::move(step.notices);
}

void start_pending_connect(LiveLink& link, ConnId conn, const Profile& profile, SecretKind kind) {
  auto [sender, receiver] = make_channel<ConnectOutcome>();
  // Without a secret store the job is dropped unrun, and its channel ends without a word.
  SecretJob job = connect_secret_job(profile, kind, std::move(sender), link.repaint);
  // When the job is dropped, take_pending_connects later finds an ended channel without an
  // outcome, removes the session and reports the general background failure.
  if (link.store.secrets) run_secret_job(link.store.secrets, std::move(job));
  else job = nullptr;
  link.pending_connects.push_back({std::move(receiver), profile.id, conn});
}

}  // namespace opc::ui
