#pragma once
// The records one started simulator shares between its tasks: the start options, the front's
// record with its server address, client count and arrival notice, and the read-only
// configuration of the start. Asio's address types are in this header: simulator sources only.
#include <asio/ip/tcp.hpp>

#include <array>
#include <atomic>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include "opc/engine/sim/alarm_board.hpp"
#include "opc/engine/sim/clock.hpp"
#include "opc/engine/sim/faults.hpp"
#include "opc/engine/watch.hpp"

namespace opc::sim {

inline constexpr std::string_view default_operator_password = "lanterns";

// Which endpoints the simulator serves: all three, only "none", or only
// "basic256sha256_sign_encrypt" (OPC_UI_SIM_ENDPOINTS "none" and "encrypted").
enum class SimEndpoints : std::uint8_t { All = 0, NoneOnly = 1, EncryptedOnly = 2 };

struct SimOptions {
  std::string host = "127.0.0.1";
  std::optional<std::filesystem::path> pki_dir;
  std::optional<std::string> advertised_host;
  std::optional<std::string> certuser_cert;
  std::uint32_t max_monitored_items_per_call = 1000;
  std::uint16_t port = 0;
  std::uint16_t faults = 0;
  bool trust_client_certs = true;
  bool clear_password_policy = false;
  bool on_demand = true;
  AlarmMode level_alarm_mode = AlarmMode::FollowsLevel;
  SimEndpoints endpoints = SimEndpoints::All;
  // The operator's password, a setting; never logged.
  std::string operator_password = std::string(default_operator_password);
};

// A notification that wakes one waiter and keeps one permit when nobody waits.
class ArrivalNotice {
 public:
  void notify();
  // Takes the permit; false when there is none.
  bool take();
  // The call made at each notification (on the notifying thread); nullptr removes it.
  void set_waker(std::function<void()> waker);

 private:
  std::mutex mutex_;
  bool permit_ = false;
  std::function<void()> waker_;
};

struct FrontState {
  // Where the current server instance listens; none while none does.
  Watch<std::optional<asio::ip::tcp::endpoint>> server_address;
  // The client connections being relayed, those waiting for a server included.
  Watch<std::uint64_t> client_count;
  ArrivalNotice arrival;
  std::atomic<bool> start_pending{false};
  // Why the front cannot take clients now ("accepting a connection failed: Too many open
  // files"); it keeps trying, and the text goes once it takes one again.
  Watch<std::optional<std::string>> accept_problem;
};

std::shared_ptr<FrontState> new_front_state();

struct SimConfig {
  SimOptions options;
  std::string url_host;
  std::string url;
  std::filesystem::path pki_dir;
  std::shared_ptr<FrontState> front;
  std::shared_ptr<AlarmBoard> board;
  std::uint16_t faults_at_start = 0;
  std::uint16_t bound_port = 0;
  bool ipv6 = false;
  std::array<std::uint8_t, 16> address{};
  // The simulator's clocks (the system's, or a test's).
  std::shared_ptr<SimClock> clock = system_sim_clock();
};

// The fault mask of a list of fault ids separated by ",", each trimmed; unknown and empty
// pieces are ignored; none gives 0.
std::uint16_t faults_from_text(std::optional<std::string_view> text);
// "none" gives 1, "encrypted" gives 2, anything else (or none) 0; compared exactly.
SimEndpoints endpoints_from_text(std::optional<std::string_view> text);
// The same, read from OPC_UI_SIM_FAULTS and OPC_UI_SIM_ENDPOINTS.
std::uint16_t faults_from_env();
SimEndpoints endpoints_from_env();

// The text without white space at either end.
std::string_view trim_space(std::string_view text);

// The URL host text of a host: bracketed when it holds ":" and does not start with "[".
std::string url_host_text(std::string_view host);

}  // namespace opc::sim
