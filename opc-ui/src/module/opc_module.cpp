/*
 * Builds a ready OPC UA module from environment variables, folders and saved files. The
 * constructor takes one of two paths: a fixture run fills the sample model and returns early,
 * while a live run reads the settings and connections, starts the engine and the bench with them,
 * then sends the recordings scan and the recent-list reading to workers. The order matters, since
 * the engine start takes over the store and needs the operator password from the settings.
 * Problems with folders, files or workers turn into notices, log lines or stored reasons. Workers
 * answer through channels that later frames poll.
 */
#include "module/opc_module.hpp"

#include <system_error>

#include <sys/stat.h>

#include "korv/log.hpp"
#include "korv/private_folder.hpp"
#include "korv/text/unicode.hpp"
#include "model/fixture.hpp"
#include "module/engine_start.hpp"
#include "store/connection_store.hpp"

namespace opc::ui {
// The limit is tested after each digit, so the sum cannot overflow: it reaches at most 65535 * 10
// + 9 = 655359 before the test. "+4850" gives 4850; "70000" passes at 7000, fails at 70000 and
// gives 4841, as do "+" and "48a".
std::uint16_t bench_port_from(const std::optional<std::string>& value) {
  if (!value || !korv::text::is_valid_utf8(*value)) return default_bench_port;
  std::string_view digits = *value;
  if (digits.starts_with('+')) digits.remove_prefix(1);
  if (digits.empty()) return default_bench_port;
  std::uint32_t port = 0;
  for (char c : digits) {
    if (c < '0' || c > '9') return default_bench_port;
    port = port * 10 + static_cast<std::uint32_t>(c - '0');
    if (port > 65535) return default_bench_port;
  }
  return static_cast<std::uint16_t>(port);
}

bool bench_security_from(const std::optional<std::string>& value) { return value && *value == "encrypted"; }

std::expected<std::filesystem::path, std::string> choose_recordings_folder(const korv::EnvLookup& env,
                                                                           const std::optional<OpcFolders>& folders) {
  if (auto dir = env("OPC_UI_RECORDINGS_DIR")) return *dir;
  if (folders) return recordings_folder_path(*folders);
  if (auto runtime = env("XDG_RUNTIME_DIR"); runtime && !runtime->empty()) {
    const std::filesystem::path folder = std::filesystem::path(*runtime) / "korvel" / "opc-ui-recordings";
    std::error_code ec;
    std::filesystem::create_directories(folder, ec);
    // An existing folder is no error for create_directories, so the mode is set on old and new
    // folders alike. If that fails, for instance because another user owns the folder, a private
    // temporary one is made instead.
    if (!ec && ::chmod(folder.c_str(), 0700) == 0) return folder;
  }
  return korv::make_private_folder("opc-ui-recordings-");
}

void use_recordings_folder(RecordingsState& state, std::expected<std::filesystem::path, std::string> chosen) {
  if (chosen) {
    state.folder = std::move(*chosen);
    return;
  }
  // Logged first, because the reason is moved into the state below. The empty folder and the
  // reason both reach the recording control through run_flows.
  korv::log_error("opc_ui::recordings", "no recordings folder: nothing can be recorded or listed this run",
                  {{"error", chosen.error()}});
  state.folder.clear();
  state.unavailable = std::move(chosen.error());
}

std::optional<OpcFolders> folders_of(const korv::FrontEndEnv& env) {
  if (!env.config_folder || !env.data_folder) return std::nullopt;
  return OpcFolders{*env.config_folder, *env.data_folder};
}

OpcModule::OpcModule(const korv::EnvLookup& env, std::optional<OpcFolders> folders, std::function<void()> repaint_program,
                     OwnCertificateMaker make_certificate)
    : repaint_cell_(std::make_shared<korv::RepaintCell>()), folders_(folders) {
  const auto now = std::chrono::system_clock::now();
  // Without a program repaint the cell stays empty until the first update fills it. The notifier
  // below shares the cell, so copies handed out now work from then on.
  if (repaint_program) repaint_cell_->fill(std::move(repaint_program));
  auto repaint = korv::repaint_notifier(repaint_cell_);

  // A fixture run shows the sample plant: no store, engine, bench, settings file or scan.
  if (auto variant = fixture_variant(env("OPC_UI_FIXTURE"))) {
    live_.fixture = *variant;
    link_.store.secrets = std::make_shared<SavedSecrets>(std::make_shared<korv::MemorySecrets>());
    link_.repaint = repaint;
    paste_decode(decoder_, std::string(builtin_decoder_sample()), 0);
    // Recording pages opened on the fixture read their folders where a live run would.
    use_recordings_folder(recordings_, choose_recordings_folder(env, folders));
    refresh_live_model();
    return;
  }

  // The settings.
  if (folders) {
    SettingsRead read = load_settings_file(settings_file_path(*folders), now);
    settings_ = std::move(read.settings);
    settings_notice_ = std::move(read.notice);
    settings_kept_ = std::move(read.kept);
  }

  // The saved connections: without a configuration folder secrets live in memory only.
  ConnectionStore store;
  std::optional<std::filesystem::path> pki_folder;
  if (folders) {
    // Made without a source: the first frame supplies the shell's secret store.
    store.secrets = std::make_shared<SavedSecrets>();
    load_workspace_file(store, workspace_file_path(*folders), now);
    // Copied, because the store itself is moved into the engine's inputs below.
    workspace_notice_ = store.notice;
    workspace_kept_ = store.kept;
    pki_folder = pki_folder_path(*folders);
  } else {
    store.secrets = std::make_shared<SavedSecrets>(std::make_shared<korv::MemorySecrets>());
    store.notice = std::string(no_config_folder_notice);
  }

  // The bench options.
  bench_port_ = bench_port_from(env("OPC_UI_SIM_PORT"));
  const bool bench_security = bench_security_from(env("OPC_UI_BENCH_SECURITY"));

  // The engine and the own certificate, then the bench simulator with its operator password.
  EngineStartInputs inputs;
  inputs.store = std::move(store);
  inputs.pki_folder = std::move(pki_folder);
  inputs.repaint = repaint;
  inputs.bench_port = bench_port_;
  inputs.start_bench = true;
  inputs.operator_password = settings_.operator_password;
  inputs.connect_bench_when_up = false;
  inputs.bench_security = bench_security;
  inputs.host_name = system_host_name();
  inputs.make_certificate = std::move(make_certificate);
  // Replaces link_ as a whole, so a value set in it earlier in a live start would be lost.
  link_ = start_engine_and_bench(std::move(inputs));

  // The workspace's start values.
  expanded_ = {"s:bench", "c:uasim"};
  selected_ = "uasim";

  // The decoder page's built-in sample.
  paste_decode(decoder_, std::string(builtin_decoder_sample()), 0);

  // The recordings folder and its first scan.
  use_recordings_folder(recordings_, choose_recordings_folder(env, folders));
  spawn_recordings_scan(recordings_, scan_recordings_job(repaint));

  // The recent watch lists, in the settings' order, read on a worker: a large one keeps no
  // frame waiting (the watch flow takes the answer).
  if (!settings_.recent_watch.empty()) {
    auto [tx, rx] = make_channel<RecentWatchLists>();
    auto started = spawn_job([tx = std::move(tx), paths = settings_.recent_watch, repaint]() mutable {
      // Sent before the repaint is asked for, so the frame that follows can find the answer
      // waiting.
      tx.send(reload_recent_watch(paths));
      repaint();
      tx.reset();
    });
    if (started) recent_reload_ = std::move(rx);
    else korv::log_warn("opc_ui::job", started.error());
  }

  // The first live model.
  refresh_live_model();
}

OpcModule::~OpcModule() = default;

// The qualified name is needed: without it the lookup stops at this member and does not find the
// free function.
bool OpcModule::settle_own_certificate() { return opc::ui::settle_own_certificate(link_, actions_); }

std::unique_ptr<OpcModule> OpcModule::create() {
  return std::make_unique<OpcModule>(korv::getenv_string, opc_folders_from(korv::config_dir()));
}

}  // namespace opc::ui
