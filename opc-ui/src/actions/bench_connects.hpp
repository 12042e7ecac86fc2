#pragma once
// The two kinds of background work the frame update finishes while the engine runs: the bench
// simulator's start (the engine told about a simulator that is up, a failure kept for display)
// and the connects that waited for their worker to read the login secret (posted to the
// engine, or refused with a "Could not connect" notice).
#include <string>
#include <string_view>
#include <vector>

#include "opc/engine/commands.hpp"
#include "opc/engine/ids.hpp"
#include "module/channel.hpp"
#include "store/profile.hpp"
#include "store/saved_secrets.hpp"
#include "store/secret_jobs.hpp"

namespace opc::ui {

struct LiveLink;

// A connect whose engine profile a worker is making; its channel carries the profile or the
// error text, and ends without a word when the worker ended without answering.
struct PendingConnect {
  Receiver<ConnectOutcome> outcome;
  std::string connection_id;
  ConnId conn;
};

// The reason shown when the bench's start-up ended without reporting.
inline constexpr std::string_view bench_start_task_ended = "the simulator's start-up task ended";
// The reason shown when a connect's worker ended without answering.
inline constexpr std::string_view background_work_failed = "The background work failed";

struct WorkbenchNotice {
  std::string title;
  std::string text;
  std::string glyph;
  friend bool operator==(const WorkbenchNotice&, const WorkbenchNotice&) = default;
};

// What one frame's step asks of the engine and of the workbench, in order.
struct BenchConnectsStep {
  std::vector<OpcEngineCommand> commands;
  std::vector<WorkbenchNotice> notices;
};

// The bench's start result, when it has come: the URL and the handle kept, or the start-up
// error text set; the engine is then asked to attach a simulator that is up. False while
// nothing has come (and when the result was taken before).
bool take_bench_start(LiveLink& link, BenchConnectsStep& step);

// Every pending connect whose worker has answered, in list order: the profile becomes a
// Connect; an error (or a worker that ended silently) removes the connection's session and
// gives the notice "Could not connect" with the saved name (or the id) and the reason.
void take_pending_connects(LiveLink& link, BenchConnectsStep& step);

// Both steps while the engine runs (otherwise the outcomes wait in their channels): the
// commands posted to the engine; the notices they give, in order.
std::vector<WorkbenchNotice> finish_bench_connects(LiveLink& link);

// Hands the worker the reading of `kind` for the saved connection and files the pending
// connect under `conn`.
void start_pending_connect(LiveLink& link, ConnId conn, const Profile& profile, SecretKind kind);

}  // namespace opc::ui
