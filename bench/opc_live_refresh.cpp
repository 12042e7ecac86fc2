// The OPC UA front end's live-model refresh against node-opcua's own client, on one node-opcua
// server in the same run (2,000 Doubles changing every 100 ms): our engine holds one
// subscription of the 2,000 items at 100 ms while a bench thread refreshes the live model at
// 60 Hz for 20 s (2 s with --smoke); then node-opcua's client subscribes the same items for the
// same time. Prints the refresh's CPU milliseconds per second, node-opcua's client's CPU
// milliseconds per second and the rows built afresh per second. The last line is `ratio R`:
// node-opcua's CPU time over ours.
#include <time.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "korv_test/mosquitto.hpp"
#include "korv_test/process.hpp"
#include "korv_test/temp_dir.hpp"
#include "ua_variables_server.hpp"
#include "opc/engine/commands.hpp"
#include "opc/engine/engine_tasks.hpp"
#include "opc/engine/handle.hpp"
#include "opc/engine/shared.hpp"
#include "opc/pki/own_certificate.hpp"
#include "opc/pki/pki_store.hpp"
#include "model/refresh.hpp"

namespace {

using namespace opc;
using Clock = std::chrono::steady_clock;
constexpr int items = 2000;
constexpr double sampling_ms = 100;

double thread_cpu_seconds() {
  timespec t{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) / 1e9;
}

std::size_t active_items(const EngineShared& shared) {
  return shared.read([](const EngineModel& m) {
    std::size_t n = 0;
    for (const auto& r : m.connections)
      for (const auto& s : r.subscriptions)
        for (const auto& item : s.items) n += item.state.kind == SubscriptionState::Active && item.updates > 0 ? 1 : 0;
    return n;
  });
}

struct Ours {
  double cpu_ms_per_second = 0;
  double rows_per_second = 0;
  double rebuilds_per_second = 0;
};

std::optional<Ours> ours(const std::string& url, double seconds, const std::filesystem::path& dir) {
  auto pki = make_pki_store(dir / "pki", "bench");
  if (!load_or_create_own_certificate(*pki)) return std::nullopt;
  auto shared = std::make_shared<EngineShared>();
  auto started =
      OpcEngineHandle::start({shared, pki, [] {}, std::make_shared<EngineTasks>(stack_engine_tasks())});
  if (!started) return std::nullopt;
  auto handle = std::move(*started);
  ConnectionProfile profile;
  profile.name = "bench";
  profile.endpoint_url = url;
  handle->post(cmd::Connect{ConnId{1}, profile});
  std::vector<ItemRequest> requests;
  for (int i = 0; i < items; ++i) {
    requests.push_back(ItemRequest{ItemHandle{static_cast<std::uint32_t>(i + 1)},
                                   NodeId::string(2, "Var" + std::to_string(i)), std::nullopt, sampling_ms, 10, true});
  }
  handle->post(
      cmd::CreateSubscription{ConnId{1}, SubId{1}, sampling_ms, std::move(requests), std::nullopt, std::nullopt});
  const auto ready_by = Clock::now() + std::chrono::seconds(60);
  while (active_items(*shared) < static_cast<std::size_t>(items) && Clock::now() < ready_by) {
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  if (active_items(*shared) < static_cast<std::size_t>(items)) {
    std::fprintf(stderr, "our engine: the items did not all report\n");
    return std::nullopt;
  }

  // The front end's side: one saved connection, its session and subscription.
  ui::LiveLink link;
  link.engine = ui::OpcEngineLink(ui::OpcLinkHandle(), shared);
  ui::Profile saved = ui::Profile::make_default();
  saved.id = "bench";
  saved.name = "Bench server";
  saved.url = url;
  link.store.profiles.push_back(saved);
  link.store.sites = {"Unsorted"};
  ui::LiveSession session;
  session.conn = ConnId{1};
  session.profile_id = "bench";
  session.subscriptions.push_back({SubId{1}, "All", false});
  link.sessions.push_back(std::move(session));

  Ours out;
  std::thread bench([&] {
    ui::LiveModelCache cache;
    ui::refresh_live_model(cache, link);  // the first build, not counted
    const std::uint64_t rows0 = cache.caches.rows_built, rebuilds0 = cache.refresh_count;
    const double cpu0 = thread_cpu_seconds();
    const auto t0 = Clock::now();
    const auto end = t0 + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(seconds));
    auto next = t0;
    while (Clock::now() < end) {
      ui::refresh_live_model(cache, link);
      next += std::chrono::microseconds(16667);
      std::this_thread::sleep_until(next);
    }
    const double elapsed = std::chrono::duration<double>(Clock::now() - t0).count();
    out.cpu_ms_per_second = (thread_cpu_seconds() - cpu0) * 1000 / elapsed;
    out.rows_per_second = static_cast<double>(cache.caches.rows_built - rows0) / elapsed;
    out.rebuilds_per_second = static_cast<double>(cache.refresh_count - rebuilds0) / elapsed;
  });
  bench.join();
  handle.reset();
  return out;
}

// node-opcua's client on the same items: its process's CPU milliseconds per second.
std::optional<double> node_opcua(const std::string& url, double seconds) {
  const auto c = bench_ua::run_node_opcua_client(url, items, sampling_ms, seconds);
  if (!c) return std::nullopt;
  return c->cpu_us / 1000 / c->seconds;
}

}  // namespace

int main(int argc, char** argv) {
  const bool smoke = argc > 1 && std::string(argv[1]) == "--smoke";
  const double seconds = smoke ? 2 : 20;
  korv_test::TempDir dir("opc-live-refresh");
  const int port = korv_test::free_port();
  auto server = bench_ua::start_variables_server(dir.path(), port, items);
  if (!server) return 1;
  const std::string url = "opc.tcp://127.0.0.1:" + std::to_string(port);
  const auto a = ours(url, seconds, dir / "engine");
  const auto b = a ? node_opcua(url, seconds) : std::nullopt;
  server->stop(std::chrono::milliseconds(2000));
  if (!a || !b) return 1;
  std::printf("refresh at 60 Hz: %.2f CPU ms per second, %.0f rows built afresh per second, %.1f rebuilds per second\n",
              a->cpu_ms_per_second, a->rows_per_second, a->rebuilds_per_second);
  std::printf("node-opcua's client: %.2f CPU ms per second\n", *b);
  std::printf("ratio %.2f\n", *b / std::max(a->cpu_ms_per_second, 1e-3));
  return 0;
}
