// The simulator page's rows from the bench the front end runs: none without a handle, empty
// while the page is not shown or no server runs, and the plant's 26 variables with their
// values once a client has made the simulator start its server, through the live model.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include "korv_test/process.hpp"
#include "korv_test/temp_dir.hpp"
#include "live/bench/bench_feed.hpp"
#include "module/opc_module.hpp"

namespace opc::ui {
namespace {

using namespace std::chrono_literals;

// A TCP connection to 127.0.0.1:port held open for the object's life.
class HeldClient {
 public:
  explicit HeldClient(std::uint16_t port) : fd_(::socket(AF_INET, SOCK_STREAM, 0)) {
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(port);
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    connected_ = fd_ >= 0 && ::connect(fd_, reinterpret_cast<const sockaddr*>(&addr), sizeof addr) == 0;
  }
  ~HeldClient() {
    if (fd_ >= 0) ::close(fd_);
  }
  HeldClient(const HeldClient&) = delete;
  HeldClient& operator=(const HeldClient&) = delete;
  bool connected() const { return connected_; }

 private:
  int fd_;
  bool connected_ = false;
};

std::int64_t now_ms() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::system_clock::now().time_since_epoch())
      .count();
}

TEST(LiveBenchFeed, TheSimulatorPageReadsThePlantOfTheRunningBench) {
  korv_test::TempDir d("opc-bench-feed");
  const std::map<std::string, std::string> values = {{"OPC_UI_SIM_PORT", "0"},
                                                     {"OPC_UI_RECORDINGS_DIR", (d / "rec").string()}};
  OpcModule module(
      [&](const char* name) -> std::optional<std::string> {
        auto it = values.find(name);
        if (it == values.end()) return std::nullopt;
        return it->second;
      },
      OpcFolders{d / "opcua", d.path()});
  LiveLink& link = module.link();
  EngineModel engine;

  // No handle yet: no view at all.
  EXPECT_FALSE(bench_view(link, engine, now_ms()).has_value());
  BenchConnectsStep step;
  ASSERT_TRUE(korv_test::wait_until([&] { return take_bench_start(link, step); }, 30s));
  ASSERT_NE(link.bench_model_handle, nullptr) << link.bench_error.value_or("");
  const std::string url = *link.bench_endpoint;
  const auto port = static_cast<std::uint16_t>(std::stoi(url.substr(url.rfind(':') + 1)));

  // A view without rows while the page is not shown, and while no server runs.
  engine.simulator_status = SimulatorStatus{url, "serving", 2, 9, true};
  auto hidden = bench_view(link, engine, now_ms());
  ASSERT_TRUE(hidden.has_value());
  EXPECT_EQ(hidden->url, url);
  EXPECT_EQ(hidden->message, "serving");
  EXPECT_EQ(hidden->restarts, 2u);
  EXPECT_EQ(hidden->faults, 9u);
  EXPECT_TRUE(hidden->restart_pending);
  ASSERT_NE(hidden->rows, nullptr);
  EXPECT_TRUE(hidden->rows->empty());
  link.simulator_page_active = true;
  EXPECT_TRUE(simulator_rows(*link.bench_model_handle, now_ms()).empty());

  // The first client makes the simulator launch its server; the rows follow the plant.
  HeldClient client(port);
  ASSERT_TRUE(client.connected());
  std::vector<BenchRow> rows;
  ASSERT_TRUE(korv_test::wait_until(
      [&] {
        rows = simulator_rows(*link.bench_model_handle, now_ms());
        return !rows.empty();
      },
      30s));
  ASSERT_EQ(rows.size(), 26u);
  auto level = std::find_if(rows.begin(), rows.end(), [](const BenchRow& r) { return r.node_id == "ns=2;s=Storage.T301.Level"; });
  ASSERT_NE(level, rows.end());
  EXPECT_EQ(level->name, "Level");
  EXPECT_EQ(level->area, "Storage.T301");
  EXPECT_EQ(level->data_type, "Double");
  EXPECT_EQ(level->status, 0u);
  // A Double with exactly two decimals: the plant was advanced before the rows were made.
  ASSERT_NE(level->value, "-");
  EXPECT_EQ(level->value.size() - level->value.find('.'), 3u) << level->value;
  EXPECT_TRUE(std::all_of(rows.begin(), rows.end(), [](const BenchRow& r) { return r.value != "-"; }));

  // Through the live model: the rebuild carries the view with its rows.
  module.refresh_live_model();
  ASSERT_TRUE(module.live_model().bench.has_value());
  ASSERT_NE(module.live_model().bench->rows, nullptr);
  EXPECT_EQ(module.live_model().bench->rows->size(), 26u);
}

}  // namespace
}  // namespace opc::ui
