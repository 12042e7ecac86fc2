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
#include "model/bench/bench_feed.hpp"
#include "module/opc_module.hpp"
#include "opc/engine/sim/address_space.hpp"
#include "opc/engine/sim/alarm_board.hpp"
#include "opc/engine/sim/clock.hpp"
#include "opc/engine/sim/plant_node_manager.hpp"
#include "opc/engine/sim/records.hpp"
#include "opc/engine/sim/tasks.hpp"
#include "opc/engine/sim/values.hpp"
#include "ua/server/notifier.hpp"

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
  // The bench starts once the own certificate is made.
  ASSERT_TRUE(korv_test::wait_until([&] { return module.settle_own_certificate() && take_bench_start(link, step); }, 30s));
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

class SeenValues final : public ua::server::SubscriptionNotifier {
 public:
  void notify(const ua::NodeId& node, std::uint32_t, ua::DataValue value) override { seen.emplace_back(node, value); }
  std::vector<std::pair<ua::NodeId, ua::DataValue>> seen;
};

// While a client is connected the simulator's own generator moves the plant and tells the
// subscribers; the page only reads. Were the page to step the plant too, it would take the end
// of a backwash for itself and no subscriber would ever see BackwashActive go false.
TEST(LiveBenchFeed, ThePageLeavesThePlantToTheGeneratorWhileAClientIsConnected) {
  constexpr std::int64_t start = 1'766'836'800'000;
  auto clock = std::make_shared<sim::ManualClock>(start, 1'000'000);
  auto faults = sim_faults_from_mask(0);
  auto board = sim::new_alarm_board(sim::AlarmMode::AlwaysInactive, clock);
  ua::server::NamespaceTable namespaces{"urn:korvel:simulator"};
  auto space = std::make_shared<ua::server::SharedNodeStore>();
  auto build = sim::populate_plant_address_space(namespaces, space->store, faults, board, clock);
  auto plant = std::make_shared<sim::PlantNodeManager>(std::move(build), space);
  sim::PlantModel& model = plant->model();
  {
    // F201 backwashes, and its end has just passed.
    std::lock_guard lock(model.live_mutex);
    model.live.plant.backwash[0] = true;
    model.live.backwash_end[0] = clock->monotonic_ms();
  }
  SimControl control;
  control.front = sim::new_front_state();
  control.server = std::make_shared<sim::ServerHandles>();
  control.server->plant = plant;
  const ua::NodeId backwash(2, ua::String("Filtration.F201.BackwashActive"));

  control.front->client_count.publish(1);
  clock->advance(50);
  EXPECT_EQ(simulator_rows(control, clock->wall_ms()).size(), 26u);
  SeenValues subscribers;
  sim::sim_generate_values(model, *space, &subscribers, clock->wall_ms(), false);
  const auto ended = std::find_if(subscribers.seen.begin(), subscribers.seen.end(),
                                  [&](const auto& v) { return v.first == backwash; });
  ASSERT_NE(ended, subscribers.seen.end()) << "the generator publishes the end of the backwash";
  EXPECT_EQ(*ended->second.value->get<bool>(), false);

  // With no client the generator waits, and the page moves the plant itself.
  control.front->client_count.publish(0);
  clock->advance(60'000);
  const auto before = space->store.find(ua::NodeId(2, ua::String("Storage.T301.Level")))->value.server_timestamp;
  EXPECT_EQ(simulator_rows(control, clock->wall_ms()).size(), 26u);
  EXPECT_NE(space->store.find(ua::NodeId(2, ua::String("Storage.T301.Level")))->value.server_timestamp, before);
}

}  // namespace
}  // namespace opc::ui
