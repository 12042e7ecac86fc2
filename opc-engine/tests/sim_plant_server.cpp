// opc_sim_plant_server --port P [--faults MASK] [--level-alarm-mode M]
//
// The simulator's plant served for the tests: a server of our stack on 127.0.0.1:P with the
// alarms, core, diagnostics and plant node managers, one endpoint without security and
// anonymous sessions. A 50 ms timer runs the value generation step, as the generator task does.
// Standard input takes "fault <id> on|off" (the fault is switched and the generated values are
// published again, as the supervisor does) and "advance MS" (both simulator clocks move on).
// Prints "ready P"; stops on SIGTERM or SIGINT.
#include <asio/co_spawn.hpp>
#include <asio/detached.hpp>
#include <asio/io_context.hpp>
#include <asio/posix/stream_descriptor.hpp>
#include <asio/read_until.hpp>
#include <asio/signal_set.hpp>
#include <asio/steady_timer.hpp>
#include <asio/streambuf.hpp>
#include <charconv>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <iostream>
#include <optional>
#include <sstream>
#include <string>

#include "opc/engine/sim/alarm_node_manager.hpp"
#include "opc/engine/sim/plant_node_manager.hpp"
#include "opc/engine/sim/values.hpp"
#include "ua/server/builder.hpp"

namespace {

using namespace opc::sim;

std::optional<long> number(std::string_view text) {
  long v = 0;
  auto [p, ec] = std::from_chars(text.data(), text.data() + text.size(), v);
  if (ec != std::errc() || p != text.data() + text.size()) return std::nullopt;
  return v;
}

struct Options {
  int port = 0;
  std::uint16_t faults = 0;
  AlarmMode level_mode = AlarmMode::FollowsLevel;
};

std::optional<Options> parse(int argc, char** argv) {
  Options o;
  for (int i = 1; i + 1 < argc; i += 2) {
    const std::string_view a = argv[i];
    const auto n = number(argv[i + 1]);
    if (!n) return std::nullopt;
    if (a == "--port" && *n > 0 && *n < 65536) o.port = static_cast<int>(*n);
    else if (a == "--faults" && *n >= 0 && *n < 65536) o.faults = static_cast<std::uint16_t>(*n);
    else if (a == "--level-alarm-mode" && *n >= 0 && *n <= 2) o.level_mode = static_cast<AlarmMode>(*n);
    else return std::nullopt;
  }
  if (o.port == 0 || argc % 2 == 0) return std::nullopt;
  return o;
}

// Publishes every generated value at the current tick, as the supervisor does after a switch.
void republish(PlantNodeManager& plant, std::int64_t now) {
  PlantModel& model = plant.model();
  PlantState state;
  {
    std::lock_guard lock(model.live_mutex);
    state = model.live.plant;
  }
  apply_tag_values(model, plant.address_space(), plant.notifier(), generated_values_at(model.tags, now / 50 * 50, state));
}

void command(const std::string& line, PlantNodeManager& plant, FaultState& faults, ShiftedClock& clock) {
  std::istringstream in(line);
  std::string verb, a, b;
  in >> verb >> a >> b;
  if (verb == "advance") {
    if (auto ms = number(a); ms && *ms > 0) clock.advance(*ms);
  } else if (verb == "fault") {
    const auto fault = fault_from_id(a);
    if (!fault || (b != "on" && b != "off")) return;
    switch_sim_fault(faults, *fault, b == "on", clock.wall_ms());
    republish(plant, clock.wall_ms());
  }
}

}  // namespace

int main(int argc, char** argv) {
  const auto parsed = parse(argc, argv);
  if (!parsed) {
    std::cerr << "usage: opc_sim_plant_server --port P [--faults MASK] [--level-alarm-mode 0|1|2]\n";
    return 2;
  }
  const Options& o = *parsed;
  asio::io_context io;
  auto clock = std::make_shared<ShiftedClock>();
  auto faults = opc::sim_faults_from_mask(o.faults);
  auto board = new_alarm_board(o.level_mode, clock);

  // The server's own PKI, in a fresh private folder removed at the end.
  std::string pki_template = (std::filesystem::temp_directory_path() / "korvel-sim-plant-XXXXXX").string();
  if (!::mkdtemp(pki_template.data())) {
    std::cerr << "opc_sim_plant_server: cannot make a PKI folder\n";
    return 1;
  }
  const std::filesystem::path pki = pki_template;
  struct RemoveAtEnd {
    std::filesystem::path folder;
    ~RemoveAtEnd() {
      std::error_code ignored;
      std::filesystem::remove_all(folder, ignored);
    }
  } remove_pki{pki};
  ua::server::ServerBuilder builder;
  builder.application("Korvel simulator", "urn:korvel:simulator", "urn:korvel:simulator")
      .host("127.0.0.1")
      .port(static_cast<std::uint16_t>(o.port))
      .pki_folder(pki)
      .subscription_timer_ms(10)
      .sampling_and_publishing_floors(10, 250)
      .monitored_item_limits(0, 1000)
      .clear_node_managers()
      .add_node_manager(build_alarm_node_manager(board))
      .add_core_node_manager()
      .add_diagnostics_node_manager()
      .add_node_manager(build_plant_node_manager(faults, board, clock))
      .add_endpoint({"none", "/korvel", ua::server::security_policy_uri_of("None"), ua::MessageSecurityMode::None,
                     {std::string(ua::server::anonymous_token_id)}, std::nullopt});
  auto built = builder.build(io.get_executor());
  if (!built) {
    std::cerr << "opc_sim_plant_server: " << built.error() << "\n";
    return 1;
  }
  auto plant = built->handle->find_node_manager<PlantNodeManager>();
  if (!plant) {
    std::cerr << "opc_sim_plant_server: the simulator's node manager is missing\n";
    return 1;
  }
  asio::ip::tcp::acceptor acceptor(io);
  const asio::ip::tcp::endpoint where(asio::ip::make_address("127.0.0.1"), static_cast<std::uint16_t>(o.port));
  if (const auto ec = ua::server::listen_on(acceptor, where)) {
    std::cerr << "opc_sim_plant_server: cannot listen on 127.0.0.1:" << o.port << ": " << ec.message() << "\n";
    return 1;
  }

  auto stop = std::make_shared<ua::server::StopSource>();
  asio::signal_set signals(io, SIGTERM, SIGINT);
  signals.async_wait([stop](const asio::error_code& e, int) {
    if (!e) stop->request_stop();
  });

  asio::steady_timer tick(io);
  bool force = true;
  std::function<void()> step = [&] {
    sim_generate_values(plant->model(), plant->address_space(), plant->notifier(), clock->wall_ms(), force);
    force = false;
    tick.expires_after(std::chrono::milliseconds(50));
    tick.async_wait([&](const asio::error_code& e) {
      if (!e) step();
    });
  };
  step();

  // Standard input, when it is something the reactor can wait on (a pipe or a FIFO).
  asio::posix::stream_descriptor input(io);
  const int stdin_copy = ::dup(0);
  asio::error_code not_pollable;
  if (stdin_copy >= 0) input.assign(stdin_copy, not_pollable);
  if (not_pollable && stdin_copy >= 0) ::close(stdin_copy);
  asio::streambuf lines;
  std::function<void()> read_line = [&] {
    asio::async_read_until(input, lines, '\n', [&](const asio::error_code& e, std::size_t) {
      if (e) return;
      std::istream in(&lines);
      std::string line;
      std::getline(in, line);
      command(line, *plant, *faults, *clock);
      read_line();
    });
  };
  if (input.is_open()) read_line();

  int rc = 0;
  asio::co_spawn(
      io,
      [&]() -> asio::awaitable<void> {
        auto stopper = stop;
        auto served = co_await built->server->serve(acceptor, std::move(stopper));
        if (!served) {
          std::cerr << "opc_sim_plant_server: " << served.error() << "\n";
          rc = 1;
        }
        tick.cancel();
        signals.cancel();
        if (input.is_open()) input.close();
      },
      asio::detached);
  std::cout << "ready " << o.port << std::endl;
  io.run();
  return rc;
}
