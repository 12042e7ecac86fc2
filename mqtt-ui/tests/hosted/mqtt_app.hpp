#pragma once
// The real MQTT front end hosted in the headless shell: a fresh configuration folder, HOME and
// TZ=UTC for the test's scope, the front end and its module built over that folder with the
// harness's clocks, and frames drawn with real time passing so the engine and the workers can
// answer.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "korv_test/process.hpp"
#include "korv_test/shell_host.hpp"
#include "korv_test/temp_dir.hpp"
#include "module/front_end_seam.hpp"
#include "module/mqtt_module.hpp"
#include "store/connections_file.hpp"
#include "vantry/record.hpp"

namespace mqtt_app_test {

using namespace std::chrono_literals;

// Sets a variable for the scope and puts the old value back.
class ScopedEnv {
 public:
  ScopedEnv(const char* name, const std::string& value) : name_(name) {
    if (const char* old = std::getenv(name)) old_ = old;
    ::setenv(name, value.c_str(), 1);
    ::tzset();
  }
  ~ScopedEnv() {
    if (old_) ::setenv(name_.c_str(), old_->c_str(), 1);
    else ::unsetenv(name_.c_str());
    ::tzset();
  }
  ScopedEnv(const ScopedEnv&) = delete;
  ScopedEnv& operator=(const ScopedEnv&) = delete;

 private:
  std::string name_;
  std::optional<std::string> old_;
};

inline std::int64_t real_now_ms() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::system_clock::now().time_since_epoch()).count();
}

// A saved connection to a broker on this computer.
inline mqtt::ui::MqttProfile broker_profile(std::string id, std::string name, int port, std::string client_id) {
  mqtt::ui::MqttProfile p;
  p.id = std::move(id);
  p.name = std::move(name);
  p.color = "#C9912C";
  p.site = "bench";
  p.url = "mqtt://127.0.0.1:" + std::to_string(port);
  p.client_id = std::move(client_id);
  p.session_expiry_s = 0;
  p.subs = {mqtt::ui::Sub{1, "#", 1, false, false, 0, ""}, mqtt::ui::Sub{2, "$SYS/broker/#", 0, false, false, 0, ""}};
  return p;
}

struct MqttApp {
  korv_test::TempDir dir{"korvel-mqtt-app"};
  ScopedEnv config_env{"KORVEL_CONFIG_DIR", (dir / "korvel").string()};
  ScopedEnv home_env{"HOME", (dir / "home").string()};
  ScopedEnv tz_env{"TZ", "UTC"};
  korv_test::ShellHarness h;
  // The front end the host holds, and the module inside it.
  korv::FrontEnd* front = nullptr;
  mqtt::ui::MqttModule* mqtt = nullptr;
  // Off: the module is given no data folder, as a shell without one gives it.
  bool with_data_folder = true;

  std::filesystem::path config() const { return dir / "korvel"; }
  std::filesystem::path connections_file() const { return config() / "mqtt" / "connections.json"; }
  std::filesystem::path recordings() const { return config() / "mqtt" / "recordings"; }
  void save(const std::vector<mqtt::ui::MqttProfile>& profiles) const {
    ASSERT_TRUE(mqtt::ui::connections_json(profiles, connections_file()));
  }
  // The host over the real module; `secrets` replaces the harness's memory secrets.
  void start(std::function<korv::SecretBackend&()> secrets = {}) {
    std::filesystem::create_directories(dir / "home");
    h.wall = real_now_ms();
    mqtt::ui::ModuleEnv env;
    env.config_folder = config() / "mqtt";
    if (with_data_folder) env.data_folder = config();
    env.mono = [this] { return h.mono; };
    env.wall_ms = [this] { return h.wall; };
    auto made = mqtt::ui::make_front_end(std::move(env));
    front = made.get();
    mqtt = &mqtt::ui::module_of(*made);
    korv_test::ShellEnv e = h.env();
    if (secrets) e.secrets = std::move(secrets);
    e.front_ends.push_back(std::move(made));
    h.create(std::move(e));
  }
  std::size_t front_end_index() const {
    for (std::size_t i = 0; i < h.app->front_ends.size(); ++i)
      if (h.app->front_ends[i].get() == front) return i;
    return 0;
  }
  // One recorded frame, 20 ms later on every clock.
  void frame() {
    std::this_thread::sleep_for(20ms);
    h.advance_ms(20);
    h.frame(true);
  }
  // Frames until `done` answers true or `limit` of real time passed.
  bool frames_until(const std::function<bool()>& done, std::chrono::milliseconds limit = 10s) {
    const auto end = std::chrono::steady_clock::now() + limit;
    while (std::chrono::steady_clock::now() < end) {
      frame();
      if (done()) return true;
    }
    return false;
  }
  void frames_for(std::chrono::milliseconds span) {
    frames_until([] { return false; }, span);
  }
  bool shown(std::string_view text) const { return vantry::kit_find_text(text) != nullptr; }
  // Clicks the painted text `label` as a pointer would; false when it is not painted.
  bool click(std::string_view label) {
    frame();
    const vantry::DrawRecord* r = vantry::kit_find_text(label);
    if (!r) return false;
    h.ui.move(korv_test::centre(*r));
    frame();
    h.ui.press();
    frame();
    h.ui.release();
    frame();
    return true;
  }
  // The front end's answer to an action id, with the shell's context of this moment.
  void run_action(std::string_view id) {
    korv::ShellCtx ctx = h.app->shell_ctx();
    front->run_action(ctx, id);
  }
  korv::ConnStatus status(std::string_view id) const {
    for (const auto& e : front->connections())
      if (e.id == id) return e.status;
    return korv::ConnStatus::offline;
  }
  std::optional<std::string> toast_title() const {
    if (!h.app->toast_slot) return std::nullopt;
    return h.app->toast_slot->title;
  }
  std::string sha256(const std::filesystem::path& file) const {
    return korv_test::run_capture({"sha256sum", file.string()}).out.substr(0, 64);
  }
  void exit() {
    if (!h.app) return;
    h.app->on_exit();
    h.app.reset();
    front = nullptr;
    mqtt = nullptr;
  }
};

// An explorer entry naming the saved connection `id`.
inline korv::ConnectionEntry entry_of(std::string id) {
  korv::ConnectionEntry e;
  e.id = std::move(id);
  return e;
}

// The first problem titled `title`, of `connection` when one is given.
inline const korv::Problem* find_problem(const std::vector<korv::Problem>& list, std::string_view title,
                                         std::string_view connection = {}) {
  for (const auto& p : list)
    if (p.title == title && (connection.empty() || p.connection == connection)) return &p;
  return nullptr;
}

// The file's bytes published once through mosquitto_pub at QoS 1, MQTT 5.
inline void publish_file(int port, const std::string& topic, const std::filesystem::path& file, bool retain = false) {
  std::vector<std::string> cmd{"mosquitto_pub", "-h", "127.0.0.1", "-p", std::to_string(port), "-V", "mqttv5",
                               "-t", topic, "-q", "1", "-f", file.string()};
  if (retain) cmd.push_back("-r");
  const auto r = korv_test::run_capture(cmd, {}, std::chrono::seconds(60));
  EXPECT_TRUE(r.status.exited && r.status.code == 0) << r.err;
}

#ifdef KORVEL_SOURCE_DIR
// The payload files of one set of tests/peers/sparkplug_payloads.js, written into `dir`.
inline void write_sparkplug_payloads(const std::filesystem::path& dir, const std::string& set) {
  const auto made =
      korv_test::run_capture({korv_test::node_program(), std::string(KORVEL_SOURCE_DIR) + "/tests/peers/sparkplug_payloads.js", dir.string(), set});
  ASSERT_EQ(made.status.code, 0) << made.err;
}

// tests/peers/mqtt_fake_broker.py on loopback, playing `script` (its JSON list of steps) to
// the one connection it takes: what mosquitto never sends. Stopped by its pid.
struct ScriptedBroker {
  korv_test::TempDir dir{"mqtt-scripted-broker"};
  korv_test::Process process;
  int port = 0;
  explicit ScriptedBroker(const std::string& script) {
    korv_test::write_file(dir / "script.json", script);
    process = korv_test::Process({"/usr/bin/python3", std::string(KORVEL_SOURCE_DIR) + "/tests/peers/mqtt_fake_broker.py",
                                  "--script", (dir / "script.json").string(), "--port-file", (dir / "port").string()});
    EXPECT_TRUE(korv_test::wait_for_file(dir / "port", std::chrono::seconds(10)));
    port = std::stoi(korv_test::read_file(dir / "port"));
  }
};
#endif

// Whether a painted text holds `part`, read as one line (wrapping breaks after a blank).
inline bool painted_holding(std::string_view part) {
  for (const auto& r : vantry::kit_recorded()) {
    if (r.kind != vantry::DrawKind::text) continue;
    std::string line = r.text;
    std::erase(line, '\n');
    if (line.find(part) != std::string::npos) return true;
  }
  return false;
}

// How often `needle` occurs in `text`.
inline std::size_t count_of(std::string_view text, std::string_view needle) {
  std::size_t n = 0;
  for (auto at = text.find(needle); at != std::string_view::npos; at = text.find(needle, at + needle.size())) ++n;
  return n;
}

}  // namespace mqtt_app_test
