// The bench simulator inside the program under Xvfb: it serves on the port OPC_UI_SIM_PORT
// names, node-opcua's client logs in as the operator with the password of the OPC UA
// settings (or the default one without it), and SIGTERM ends the program within 3 s with the
// port closed, the simulator's PKI folder removed and the settings file as it was.
#include <gtest/gtest.h>

#include <fstream>

#include "gui_opcua.hpp"
#include "korv_test/gui_app.hpp"
#include "korv_test/listener.hpp"
#include "korv_test/ports.hpp"
#include "korv_test/ua_peer.hpp"

namespace {

using namespace std::chrono_literals;
using korv_test::read_file;
namespace fs = std::filesystem;

// Every "opc-sim-pki-" folder in the places the simulator makes them.
std::vector<fs::path> sim_pki_folders(const std::vector<fs::path>& places) {
  std::vector<fs::path> out;
  for (const auto& place : places) {
    std::error_code ec;
    for (const auto& e : fs::directory_iterator(place, ec))
      if (e.path().filename().string().starts_with("opc-sim-pki-")) out.push_back(e.path());
  }
  return out;
}

struct SuiteRun {
  bool ok = false;
  std::string out;
};

SuiteRun identities(std::uint16_t port, const std::string& password) {
  auto r = korv_test::run_capture({korv_test::node_program(), std::string(KORVEL_SOURCE_DIR) + "/tests/peers/ua-sim-check.mjs",
                                   "opc.tcp://127.0.0.1:" + std::to_string(port) + "/korvel", "identities",
                                   "--password", password},
                                  {}, 180s);
  return {r.status.exited && r.status.code == 0 && ua_peer::suite_passes(r.out) > 0, r.out + r.err};
}

class BenchRun {
 public:
  explicit BenchRun(std::optional<std::string> settings) {
    fs::create_directories(settings_path().parent_path());
    fs::create_directories(tmp());
    if (settings) std::ofstream(settings_path()) << *settings;
  }
  korv_test::GuiSession gui{{.window_manager = true, .ui_trace = true}};
  std::uint16_t port = static_cast<std::uint16_t>(korv_test::free_port());
  std::string window;

  fs::path settings_path() const { return gui.config_dir() / "opcua" / "settings.json"; }
  fs::path tmp() const { return gui.root() / "tmp"; }
  std::vector<fs::path> pki_folders() const { return sim_pki_folders({gui.root() / "runtime" / "korvel", tmp()}); }

  // The program started with the bench on `port`; what went wrong, or nothing.
  std::optional<std::string> open() {
    auto opened = korv_test::open_korvel(gui, {{"OPC_UI_SIM_PORT", std::to_string(port)}, {"TMPDIR", tmp().string()}},
                                         {}, 30s);
    if (!opened) return opened.error();
    window = *opened;
    // The program's own listener: the port was only free when it was picked.
    if (auto listening = korv_test::wait_for_own_listener(gui.program().pid(), port, 60s); !listening)
      return listening.error() + "\n" + read_file(gui.log_file());
    return std::nullopt;
  }

  // SIGTERM: the program ends with 0 within 3 s, the port closed and no PKI folder left.
  void stop_and_check() {
    ::kill(gui.program().pid(), SIGTERM);
    auto status = gui.program().wait_for(3s);
    ASSERT_TRUE(status) << "still running 3 s after SIGTERM";
    EXPECT_TRUE(status->exited) << "signal " << status->signal;
    EXPECT_EQ(status->code, 0) << read_file(gui.program_stderr());
    EXPECT_FALSE(korv_test::loopback_port_open(port));
    EXPECT_TRUE(pki_folders().empty()) << pki_folders().front();
  }
};

TEST(GuiOpcuaSimulator, TheBenchServesWithTheSettingsPasswordAndStopsWithTheProgram) {
  BenchRun run(R"({"operator_password": "Zq8-bench-pw"})");
  auto opened = run.open();
  ASSERT_FALSE(opened) << *opened;
  // The simulator listens before it makes its PKI folder: the folder is waited for.
  EXPECT_TRUE(korv_test::wait_until([&] { return run.pki_folders().size() == 1; }, 30s)) << run.pki_folders().size();

  const SuiteRun check = identities(run.port, "Zq8-bench-pw");
  EXPECT_TRUE(check.ok) << check.out;
  // The default password is not the operator's any more.
  const SuiteRun old = identities(run.port, "lanterns");
  EXPECT_FALSE(old.ok) << old.out;
  run.gui.screenshot(run.window, "gui_opcua_simulator");

  run.stop_and_check();
  EXPECT_EQ(korv_test::jq(run.settings_path(), ".operator_password", korv_test::JqText::raw), "Zq8-bench-pw");
  // The password is never logged.
  EXPECT_EQ(read_file(run.gui.log_file()).find("Zq8-bench-pw"), std::string::npos);
  EXPECT_EQ(read_file(run.gui.program_stderr()).find("Zq8-bench-pw"), std::string::npos);
}

TEST(GuiOpcuaSimulator, DefaultSettingsKeepTheirFourKeysAndTheDefaultPassword) {
  BenchRun run(R"({"dark": true, "side_width": 300.0, "inspector_width": 380.0, "recent_watch": []})");
  auto opened = run.open();
  ASSERT_FALSE(opened) << *opened;
  const SuiteRun check = identities(run.port, "lanterns");
  EXPECT_TRUE(check.ok) << check.out;

  run.stop_and_check();
  EXPECT_EQ(korv_test::jq(run.settings_path(), "keys"), R"(["dark","inspector_width","recent_watch","side_width"])");
}

// With the default settings the simulator page's logins name, on hover, the password in force.
TEST(GuiOpcuaSimulator, TheLoginsHoverNamesTheDefaultPasswordInForce) {
  BenchRun run(std::nullopt);
  auto opened = run.open();
  ASSERT_FALSE(opened) << *opened;
  auto& gui = run.gui;
  ASSERT_EQ(gui_opcua::connect_bench(gui, run.window), "") << read_file(gui.ui_trace_file());
  std::optional<korv_test::TraceText> logins;
  ASSERT_TRUE(korv_test::wait_until(
      [&] {
        for (const auto& t : gui.trace())
          if (t.text.find("Anonymous and operator") != std::string::npos) logins = t;
        return logins.has_value();
      },
      60s))
      << read_file(gui.ui_trace_file());
  gui.run({"xdotool", "mousemove", "--sync", "--window", run.window, std::to_string(logins->centre_x()),
           std::to_string(logins->centre_y())});
  EXPECT_TRUE(gui_opcua::wait_contains(gui, "the default password, \"lanterns\", is in force", 30s))
      << read_file(gui.ui_trace_file());
  gui.screenshot(run.window, "gui_opcua_simulator_logins_hover");
}

}  // namespace
