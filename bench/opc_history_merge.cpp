// The history flow's GUI-thread work per answer page against node-opcua's own client, on one
// node-opcua server in the same run (--history 50000: ns=2;s=Hist.Level, one value a second):
// our engine reads the node raw in pages of 1,000 through the history flow, and the CPU time of
// the flow's calls on this thread (merge, chart and rows) is summed per page; then node-opcua's
// client reads the same pages with the same HistoryRead loop and reports its own CPU time.
// Prints both per page; the last line is `ratio R`, node-opcua's CPU time per page over ours.
// --smoke reads 3,000 values (3 pages).
#include <time.h>

#include <chrono>
#include <cstdio>
#include <sstream>
#include <string>
#include <thread>

#include <fstream>

#include "korv_test/mosquitto.hpp"
#include "korv_test/process.hpp"
#include "korv_test/temp_dir.hpp"
#include "opc/engine/handle.hpp"
#include "views/history/history_flow.hpp"
#include "module/engine_start.hpp"

namespace {

using namespace opc;
using namespace opc::ui;
using namespace std::chrono_literals;

// CLOCK_THREAD_CPUTIME_ID counts only the calling thread's CPU time, so sleeps and work on other
// threads add nothing. A single reading means little; the caller subtracts two taken on the same
// thread.
double thread_cpu_seconds() {
  timespec t{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) / 1e9;
}

// OPC UA counts 100 ns ticks from 1601, hence 10,000 ticks a millisecond plus the ticks from 1601
// to 1970. For example, 1 ms after the Unix epoch gives 116444736000010000.
DateTime ticks_of_ms(std::int64_t ms) { return DateTime{ms * 10000 + 116444736000000000}; }

// Formats UTC for the client's command line, rounded down to the whole second: 1700000000999 gives
// 2023-11-14T22:13:20.000Z.
std::string iso_of_ms(std::int64_t ms) {
  const std::time_t s = static_cast<std::time_t>(ms / 1000);
  std::tm tm{};
  gmtime_r(&s, &tm);
  char buf[40];
  std::strftime(buf, sizeof buf, "%Y-%m-%dT%H:%M:%S", &tm);
  return std::string(buf) + ".000Z";
}

}  // namespace

int main(int argc, char** argv) {
  const bool smoke = argc > 1 && std::string(argv[1]) == "--smoke";
  const int count = smoke ? 3000 : 50000;
  korv_test::TempDir dir("opc-history-bench");
  const int port = korv_test::free_port();
  korv_test::SpawnOptions spawn;
  spawn.stdout_file = dir / "server-out.txt";
  spawn.stderr_file = dir / "server-err.txt";
  korv_test::Process server({korv_test::node_program(), std::string(KORVEL_SOURCE_DIR) + "/tests/peers/ua-server.mjs", "--port",
                             std::to_string(port), "--pki", (dir / "server-pki").string(), "--children", "10", "--vars",
                             "2", "--big-value-bytes", "16", "--history", std::to_string(count)},
                            spawn);
  const std::string ready_line = "ready " + std::to_string(port);
  // Each poll reads the output file again from the start and wants the whole line to match. The
  // wait also ends when the server exits, so running() is checked once more to tell that early end
  // from a real start.
  const bool ready = korv_test::wait_until(
      [&] {
        std::ifstream in(dir / "server-out.txt");
        std::string line;
        while (std::getline(in, line)) {
          if (line == ready_line) return true;
        }
        return !server.running();
      },
      60s) && server.running();
  if (!ready) {
    std::fprintf(stderr, "the node-opcua server did not start\n");
    return 1;
  }
  const std::string url = "opc.tcp://127.0.0.1:" + std::to_string(port);
  const std::int64_t now_ms =
      std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::system_clock::now().time_since_epoch()).count();
  // The range reaches 60 s further back than the number of values, which leaves room for the time
  // the server took to start. With --smoke it begins 3,060 s before now.
  const std::int64_t start_ms = now_ms - static_cast<std::int64_t>(count + 60) * 1000;
  // The prefilled values only: the server adds one a second after its start.
  const std::int64_t end_ms = now_ms - 1000;

  EngineStartInputs in;
  in.pki_folder = dir / "pki";
  in.host_name = "localhost";
  // Nothing needs waking, because the read loop below polls the flow by itself.
  in.repaint = [] {};
  LiveLink link = start_engine_and_bench(std::move(in));
  if (!link.engine.running()) {
    std::fprintf(stderr, "the engine did not start\n");
    return 1;
  }
  // The same id goes into the Connect command and into the session, which ties the session to the
  // engine's connection.
  const ConnId conn = link.engine.handle()->ids()->new_conn();
  ConnectionProfile profile;
  profile.name = "bench";
  profile.endpoint_url = url;
  link.engine.send(cmd::Connect{conn, profile});
  LiveSession session;
  session.conn = conn;
  session.profile_id = "bench";
  link.sessions.push_back(session);
  // The record may not be in the model yet, so a null find counts as not connected and the wait
  // goes on.
  const bool connected = korv_test::wait_until(
      [&] {
        return link.engine.state()->read([&](const EngineModel& m, std::uint64_t) {
          const ConnectionRecord* r = m.find(conn);
          return r != nullptr && r->state == state_connected;
        });
      },
      30s);
  if (!connected) {
    std::fprintf(stderr, "the engine did not connect\n");
    return 1;
  }

  LinkFlowEngine engine(link);
  HistoryFlow flow;
  ExportAccess access;
  const std::vector<std::string> open = {"bench"};
  // The key must equal the name in `open` and the session's profile_id.
  HistoryState& state = flow.states["bench"];
  // The query is set before the loop, so the first flow call can take it up; the loop reads
  // state.result straight after that call.
  state.pending = HistoryQuery{"ns=2;s=Hist.Level", NodeId::string(2, "Hist.Level"),
                               HistoryRaw{ticks_of_ms(start_ms), ticks_of_ms(end_ms), 1000, false}};
  double ours = 0;
  std::uint64_t pages = 0;
  const auto deadline = std::chrono::steady_clock::now() + 120s;
  for (;;) {
    // The two readings enclose the flow call alone. Calls that find no new answer are summed too,
    // so the cost of polling is part of our figure.
    const double before = thread_cpu_seconds();
    run_history_flow(flow, &engine, open, access, std::chrono::steady_clock::now());
    ours += thread_cpu_seconds() - before;
    const HistoryResult& r = *state.result;
    if (std::holds_alternative<HistoryFailed>(r.status)) {
      std::fprintf(stderr, "the read failed: %s\n", std::get<HistoryFailed>(r.status).text.c_str());
      return 1;
    }
    // Done marks one answered page, not the whole read. While a cursor remains, the flag asks for
    // the next page on a later flow call; without one the read is complete.
    if (std::holds_alternative<HistoryDone>(r.status)) {
      pages = r.pages;
      if (!r.cursor) break;
      state.next_requested = true;
    }
    // Checked after the status, so a last page that arrives late still counts.
    if (std::chrono::steady_clock::now() > deadline) {
      std::fprintf(stderr, "the read did not finish\n");
      return 1;
    }
    std::this_thread::sleep_for(1ms);
  }
  const std::size_t values = state.result->samples.size();
  // Stopped before node-opcua's client starts, so our engine does not run beside its measurement.
  link.engine.stop();

  const auto theirs = korv_test::run_capture(
      {korv_test::node_program(), std::string(KORVEL_SOURCE_DIR) + "/tests/peers/ua-history-bench.mjs", "--url", url, "--node",
       "ns=2;s=Hist.Level", "--start", iso_of_ms(start_ms), "--end", iso_of_ms(end_ms), "--per-page", "1000"},
      {}, 300s);
  std::uint64_t their_pages = 0, their_values = 0, cpu_us = 0;
  std::string word;
  std::istringstream out(theirs.out);
  // Unknown words are skipped, and a missing or unreadable page count leaves their_pages at 0,
  // which the check below reports.
  while (out >> word) {
    if (word == "pages") out >> their_pages;
    else if (word == "values") out >> their_values;
    else if (word == "cpu_us") out >> cpu_us;
  }
  if (their_pages == 0 || pages == 0) {
    std::fprintf(stderr, "node-opcua's client did not read: %s %s\n", theirs.out.c_str(), theirs.err.c_str());
    return 1;
  }
  // Both figures become milliseconds per page; the check above keeps the divisors from zero. For
  // example, 0.1 s over 50 pages is 2 ms, 250,000 us over 50 pages is 5 ms, and the ratio is 2.50.
  const double ours_ms = ours * 1000.0 / static_cast<double>(pages);
  const double theirs_ms = static_cast<double>(cpu_us) / 1000.0 / static_cast<double>(their_pages);
  std::printf("ours: %llu pages, %zu values, %.3f ms CPU per page (merge, chart and rows)\n",
              static_cast<unsigned long long>(pages), values, ours_ms);
  std::printf("node-opcua: %llu pages, %llu values, %.3f ms CPU per page\n",
              static_cast<unsigned long long>(their_pages), static_cast<unsigned long long>(their_values), theirs_ms);
  std::printf("ratio %.2f\n", ours_ms > 0 ? theirs_ms / ours_ms : 0.0);
  server.stop(2000ms);
  return 0;
}
