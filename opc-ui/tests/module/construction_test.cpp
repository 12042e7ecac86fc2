// Building the front end in a fresh configuration folder: the kept-aside files, the PKI layout
// and the own certificate read by the openssl command, the engine running without a PKI
// folder, and a run without a configuration folder.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <random>

#include <stdlib.h>

#include "korv/log.hpp"
#include "korv_test/ports.hpp"
#include "korv_test/process.hpp"
#include "korv_test/temp_dir.hpp"
#include "opc/engine/shared.hpp"
#include "opc/pki/pki_store.hpp"
#include "module/engine_start.hpp"
#include "module/opc_module.hpp"

namespace opc::ui {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using korv_test::read_file;
using korv_test::write_file;

// The tests build an OpcModule from a map of environment variables and, except in the runs without
// a configuration folder, a temporary folder, then look at its state, the files on disk, the log
// and the engine's events. The lookup holds a pointer to its Env, so the Env is declared before
// the module and outlives it. Where a test needs the certificate or the bench, settle drives the
// module on the test's own thread until the worker's pair has been taken. Checks on what a run
// leaves behind come after an inner block has destroyed the module.
struct Env {
  std::map<std::string, std::string> values;
  korv::EnvLookup lookup() const {
    return [this](const char* name) -> std::optional<std::string> {
      auto it = values.find(name);
      // A name missing from the map reads as unset, which is different from a variable set to an
      // empty string.
      if (it == values.end()) return std::nullopt;
      return it->second;
    };
  }
};

// The settings and the workspace live under d/opcua, while pki and recordings sit directly under
// d. The tests build their expected paths from this split.
OpcFolders folders_in(const fs::path& d) { return OpcFolders{d / "opcua", d}; }

// Waits for the own certificate's worker, then carries out what waited for it (the bench).
void settle(OpcModule& module) {
  // Each poll calls into the module from this thread, so the work that waited for the certificate
  // runs here and not on the worker. A failed ASSERT leaves only this helper, not the test that
  // called it.
  ASSERT_TRUE(korv_test::wait_until([&] { return module.settle_own_certificate(); }, 60s));
}

// Gives the entries of one folder whose file name begins with the prefix, without going into
// subfolders. The tests count kept-aside and archived files with it.
std::vector<fs::path> named_like(const fs::path& folder, std::string_view prefix) {
  std::vector<fs::path> out;
  // directory_iterator throws on a missing folder, so a folder that was never made counts as one
  // without matches.
  if (!fs::exists(folder)) return out;
  for (const auto& e : fs::directory_iterator(folder)) {
    if (e.path().filename().string().starts_with(prefix)) out.push_back(e.path());
  }
  // Directory order is unspecified; sorting makes an index such as [0] mean the same file on every
  // run.
  std::sort(out.begin(), out.end());
  return out;
}

// Copies the messages out while the model is being read, so the caller holds plain strings and no
// reference into the engine's state.
std::vector<std::string> engine_events(const OpcModule& module) {
  std::vector<std::string> out;
  // An engine without a state gives an empty list too, so an empty result alone does not show that
  // the engine ran. The certificate test checks running() first.
  if (!module.link().engine.state()) return out;
  module.link().engine.state()->read([&](const EngineModel& m) {
    for (const auto& e : m.events) out.push_back(e.error.message);
  });
  return out;
}

TEST(Construction, BadFilesAreKeptAsideAndTheDefaultsUsed) {
  korv_test::TempDir d("opc-construct");
  Env env;
  env.values["OPC_UI_RECORDINGS_DIR"] = (d / "rec").string();
  env.values["KORVEL_CONFIG_DIR"] = d.path().string();
  // Ties the two ways of naming the folders together: the first module below takes them from
  // KORVEL_CONFIG_DIR, the second from folders_in, and both must meet the same files.
  ASSERT_EQ(opc_config_folders(env.lookup()), folders_in(d.path()));
  // This is well-formed JSON, refused for its version alone: 2 is above the 1 this program reads,
  // which is the "(2 > 1)" in the notice below.
  write_file(d / "opcua" / "workspace.json", R"({"version": 2})");
  // A key given twice makes the whole settings file unreadable. Both values are false, so the true
  // expected for dark below can only be the default and not a value saved from the file.
  write_file(d / "opcua" / "settings.json", R"({"dark": false, "dark": false})");
  {
    OpcModule module(env.lookup(), opc_config_folders(env.lookup()));
    settle(module);
    auto kept = named_like(d / "opcua", "workspace.json.broken-");
    ASSERT_EQ(kept.size(), 1u);
    EXPECT_FALSE(fs::exists(d / "opcua" / "workspace.json"));
    // The notice gives the full path of the kept file, while the Problems entry below gives the
    // file name alone.
    EXPECT_EQ(module.link().store.notice,
              "The saved connections could not be read (it was written by a newer version (2 > 1)). The file was "
              "kept as " + kept[0].string() + " and the workspace is empty.");
    EXPECT_EQ(module.settings().dark, true);
    ASSERT_TRUE(module.settings_notice().has_value());
    EXPECT_EQ(named_like(d / "opcua", "settings.json.broken-").size(), 1u);
    // Both show in Problems as errors naming the file kept aside.
    const auto problems = module.problems();
    // Other problems may follow, so only a lower bound is set. The first two places are fixed: the
    // connections, then the settings.
    ASSERT_GE(problems.size(), 2u);
    EXPECT_EQ(problems[0].title, "Saved OPC UA connections could not be read");
    EXPECT_EQ(problems[0].detail, "workspace.json");
    ASSERT_EQ(problems[0].more.size(), 2u);
    EXPECT_EQ(problems[0].more[0], "kept as " + kept[0].filename().string() + "; the workspace started empty");
    EXPECT_EQ(problems[0].more[1], *module.link().store.notice);
    EXPECT_EQ(problems[0].severity, korv::Severity::error);
    EXPECT_EQ(problems[1].title, "OPC UA settings could not be read");
    ASSERT_EQ(problems[1].more.size(), 2u);
    EXPECT_EQ(problems[1].more[0], "kept as " + named_like(d / "opcua", "settings.json.broken-")[0].filename().string() +
                                       "; the defaults are used");
    EXPECT_EQ(problems[1].severity, korv::Severity::error);
    // The refused workspace does not leave the front end without a selection: the bench connection
    // is selected and its branch of the tree is open.
    EXPECT_EQ(module.selected_connection(), "uasim");
    EXPECT_EQ(module.expanded_nodes(), (std::set<std::string>{"s:bench", "c:uasim"}));
    EXPECT_EQ(module.recordings().folder, d / "rec");
    // OPC_UI_SIM_PORT is not in this Env, so this is the default port.
    EXPECT_EQ(module.bench_port(), 4841);
    EXPECT_EQ(module.link().bench_mode, BenchMode::Running);
    EXPECT_NE(module.link().bench_thread, nullptr);
    EXPECT_FALSE(module.link().bench_error.has_value());
    // std::get throws if the decoder's outcome is not a list of messages, so this line also checks
    // that the initial decode succeeded.
    EXPECT_EQ(std::get<std::vector<DecodedMessage>>(module.decoder().outcome).size(), 1u);
  }
  // A second bad file in the same second: the next name, and both stay.
  write_file(d / "opcua" / "workspace.json", R"({"version": 2})");
  { OpcModule again(env.lookup(), folders_in(d.path())); }
  EXPECT_EQ(named_like(d / "opcua", "workspace.json.broken-").size(), 2u);
}

TEST(Construction, OwnCertificateIsMadeKeptAndReplaced) {
  korv_test::TempDir d("opc-construct");
  korv_test::TempDir logs("opc-construct-log");
  // The result says whether the log file is in use. The checks on log text are skipped when it is
  // false, and the checks on files run either way.
  const bool logging = korv::install_logger(*korv::LogFilter::parse("warn"), logs / "korvel.log");
  Env env;
  // A leading plus sign is accepted: "+4850" becomes port 4850.
  env.values["OPC_UI_SIM_PORT"] = "+4850";
  const fs::path cert = d / "pki" / "own" / "cert.der";
  {
    OpcModule module(env.lookup(), folders_in(d.path()));
    settle(module);
    EXPECT_EQ(module.bench_port(), 4850);
    EXPECT_TRUE(module.link().engine.running());
    for (const char* sub : {"own/private/key.pem", "trusted/certs", "trusted/crl", "issuers/certs", "issuers/crl",
                            "rejected"}) {
      EXPECT_TRUE(fs::exists(d / "pki" / sub)) << sub;
    }
    // A certificate that could not be made would leave a message here, as it does in the test with
    // a file named pki.
    EXPECT_TRUE(engine_events(module).empty());
    // The file on disk is not enough: the engine's model must also hold the summary of the
    // certificate.
    const bool has_summary = module.link().engine.state()->read(
        [](const EngineModel& m) { return m.own_certificate.has_value(); });
    EXPECT_TRUE(has_summary);
  }
  // The expected URI is built from the same host name the program can ask for. For a host called
  // box, openssl must print URI:urn:box:korvel.
  auto host = system_host_name();
  ASSERT_TRUE(host.has_value());
  auto san = korv_test::run_capture(
      {"openssl", "x509", "-inform", "der", "-in", cert.string(), "-noout", "-ext", "subjectAltName"});
  ASSERT_TRUE(san.status.exited && san.status.code == 0) << san.err;
  EXPECT_NE(san.out.find("URI:urn:" + *host + ":korvel"), std::string::npos) << san.out;

  // A new pair would have a new key and so other bytes. Equal bytes after a second run show that
  // the existing certificate was kept.
  const std::string first = read_file(cert);
  { OpcModule again(env.lookup(), folders_in(d.path())); }
  EXPECT_EQ(read_file(cert), first);

  // A corrupt certificate is archived under a time stamp beside a new pair.
  std::mt19937 random(7);
  std::string junk(100, '\0');
  for (char& c : junk) c = static_cast<char>(random());
  write_file(cert, junk);
  // Taken before the third module is built. With no "replacing it" in the log so far, the message
  // found afterwards must come from the corrupt file.
  const std::string log_before = logging && fs::exists(logs / "korvel.log") ? read_file(logs / "korvel.log") : "";
  EXPECT_EQ(log_before.find("replacing it"), std::string::npos);
  { OpcModule replaced(env.lookup(), folders_in(d.path())); }
  if (logging) {
    EXPECT_NE(read_file(logs / "korvel.log")
                  .find("the own certificate or key is unreadable or has no ApplicationUri; replacing it"),
              std::string::npos);
  }
  EXPECT_NE(read_file(cert), junk);
  // The dot at the end of the prefix matters: "cert.der." matches an archived name with a stamp
  // behind it but not the live cert.der, so the count covers the archive alone.
  EXPECT_EQ(named_like(d / "pki" / "own", "cert.der.").size(), 1u);
  // Only the certificate was overwritten, yet the key is archived with it, because the two are
  // replaced as a pair.
  EXPECT_EQ(named_like(d / "pki" / "own" / "private", "key.pem.").size(), 1u);
  auto check = korv_test::run_capture({"openssl", "x509", "-inform", "der", "-in", cert.string(), "-noout"});
  EXPECT_EQ(check.status.code, 0) << check.err;
}

// The simulator's PKI folder goes into $XDG_RUNTIME_DIR/korvel: this test's own folder.
struct RuntimeFolder {
  korv_test::TempDir dir{"opc-construct-run"};
  // Empty means the variable was not set, so the destructor can tell "unset it again" from "put
  // the old value back".
  std::optional<std::string> before;
  RuntimeFolder() {
    // The value is copied into a string at once, since setenv may invalidate the pointer getenv
    // returned.
    if (const char* v = std::getenv("XDG_RUNTIME_DIR")) before = v;
    ::setenv("XDG_RUNTIME_DIR", dir.path().c_str(), 1);
  }
  // The body runs before the dir member is destroyed, so the variable stops naming the folder
  // before the folder is removed.
  ~RuntimeFolder() {
    if (before) ::setenv("XDG_RUNTIME_DIR", before->c_str(), 1);
    else ::unsetenv("XDG_RUNTIME_DIR");
  }
  // Also empty when the korvel subfolder does not exist, so the check after the stop does not
  // depend on whether that subfolder is left.
  std::vector<fs::path> pki_folders() const { return named_like(dir / "korvel", "opc-sim-pki-"); }
};

TEST(Construction, TheBenchStartsWithTheFrontEndAndStopsWithIt) {
  korv_test::TempDir d("opc-construct");
  RuntimeFolder runtime;
  write_file(d / "opcua" / "settings.json", R"({"operator_password": "Zq8-bench-pw"})");
  Env env;
  // Port 0 lets the system pick a free port. The real number is known only from the URL in the
  // start result.
  env.values["OPC_UI_SIM_PORT"] = "0";
  // Declared outside the block so that the port can be tried again once the module is gone.
  std::uint16_t port = 0;
  {
    OpcModule module(env.lookup(), folders_in(d.path()));
    settle(module);
    EXPECT_EQ(module.settings().operator_password, "Zq8-bench-pw");
    ASSERT_EQ(module.link().bench_mode, BenchMode::Running);
    ASSERT_TRUE(module.link().bench_results.has_value());

    // One start result: the URL on the loopback port the system chose, and the handle, which
    // the engine is asked to attach.
    BenchConnectsStep step;
    // The bench starts on a thread of its own, so its result is polled for. The call returns true
    // once, when it takes the result, and fills the step.
    ASSERT_TRUE(korv_test::wait_until([&] { return take_bench_start(module.link(), step); }, 30s));
    ASSERT_FALSE(module.link().bench_error.has_value()) << *module.link().bench_error;
    ASSERT_TRUE(module.link().bench_endpoint.has_value());
    const std::string url = *module.link().bench_endpoint;
    ASSERT_TRUE(url.starts_with("opc.tcp://127.0.0.1:") && url.ends_with("/korvel")) << url;
    port = static_cast<std::uint16_t>(std::stoi(url.substr(20)));
    EXPECT_NE(port, 0);
    ASSERT_NE(module.link().bench_handle, nullptr);
    EXPECT_EQ(module.link().bench_model_handle, module.link().bench_handle);
    EXPECT_EQ(module.link().bench_handle->url, url);
    // The attach is handed back in the step for the caller to pass on. The test inspects it there
    // and does not send it.
    ASSERT_EQ(step.commands.size(), 1u);
    const auto* attach = std::get_if<cmd::AttachSimulator>(&step.commands[0]);
    ASSERT_NE(attach, nullptr);
    EXPECT_EQ(attach->control, module.link().bench_handle);
    // Taking the result also clears the pending channel, which is why the second call below has
    // nothing to take and returns false.
    EXPECT_FALSE(module.link().bench_results.has_value());
    EXPECT_FALSE(take_bench_start(module.link(), step));
    EXPECT_TRUE(korv_test::loopback_port_open(port));
    EXPECT_EQ(runtime.pki_folders().size(), 1u);
  }
  // Gone with the front end: the port closed and the temporary PKI folder removed.
  EXPECT_FALSE(korv_test::loopback_port_open(port));
  EXPECT_TRUE(runtime.pki_folders().empty());
  // The setting stays as it was read.
  EXPECT_NE(read_file(d / "opcua" / "settings.json").find("Zq8-bench-pw"), std::string::npos);
}

TEST(Construction, AFileNamedPkiLeavesNoOwnCertificateButTheEngineRuns) {
  korv_test::TempDir d("opc-construct");
  // A plain file in the folder's place makes creating the folders fail for root too, which
  // permission bits would not.
  write_file(d / "pki", "not a folder");
  korv_test::TempDir logs("opc-construct-log");
  const bool logging = korv::install_logger(*korv::LogFilter::parse("warn"), logs / "korvel.log");
  Env env;
  // There is no settle here: the checks rely on this failure being logged and in the engine's
  // events by the time the constructor returns.
  OpcModule module(env.lookup(), folders_in(d.path()));
  ASSERT_TRUE(module.link().engine.running());
  if (logging) {
    EXPECT_NE(read_file(logs / "korvel.log").find("no own certificate: connections with a security policy will fail"),
              std::string::npos);
  }
  auto events = engine_events(module);
  ASSERT_EQ(events.size(), 1u);
  // Only the start is compared, because the system's own error text follows the last colon.
  EXPECT_TRUE(events[0].starts_with("the own certificate is not available: cannot create the PKI folders under " +
                                    (d / "pki").string() + ": "))
      << events[0];
  // The engine thread still answers: a stop within its time.
  module.link().engine.stop();
}

TEST(Construction, WithoutAConfigurationFolder) {
  Env env;
  // Kept outside the block so that the paths can be checked after both modules are destroyed.
  fs::path pki, second_pki;
  {
    OpcModule module(env.lookup(), std::nullopt);
    settle(module);
    EXPECT_EQ(module.link().store.notice, std::string(no_config_folder_notice));
    EXPECT_FALSE(module.link().store.path.has_value());
    EXPECT_FALSE(module.settings().path.has_value());
    ASSERT_NE(module.link().pki, nullptr);
    pki = module.link().pki->root;
    EXPECT_TRUE(pki.filename().string().starts_with("opc-vantry-pki-")) << pki;
    EXPECT_TRUE(fs::exists(pki / "own" / "cert.der"));
    EXPECT_TRUE(module.link().store.secrets->has_source());
    EXPECT_FALSE(module.recordings().folder.empty());
    // Built while the first module is still alive: two runs at the same time must not share a PKI
    // folder.
    OpcModule second(env.lookup(), std::nullopt);
    second_pki = second.link().pki->root;
    EXPECT_NE(second_pki, pki);
  }
  // The run's own PKI folders, private keys and all, go with their engines.
  EXPECT_FALSE(fs::exists(pki)) << pki;
  EXPECT_FALSE(fs::exists(second_pki)) << second_pki;
}

// A temporary folder that takes no new folder, not even from root: /proc.
struct UnwritableTemporaryFolder {
  std::optional<std::string> before;
  UnwritableTemporaryFolder() {
    if (const char* v = std::getenv("TMPDIR")) before = v;
    ::setenv("TMPDIR", "/proc", 1);
  }
  ~UnwritableTemporaryFolder() {
    if (before) ::setenv("TMPDIR", before->c_str(), 1);
    else ::unsetenv("TMPDIR");
  }
};

// Without a configuration folder and with no private folder to be had, nothing falls back to a
// shared name another user could have made first: the engine does not start and says why, and
// the run lists and records nothing.
TEST(Construction, WithoutAnyPrivateFolderNothingFallsBackToASharedName) {
  korv_test::TempDir logs("opc-construct-log");
  const bool logging = korv::install_logger(*korv::LogFilter::parse("warn"), logs / "korvel.log");
  // Declared after logs, so the log's folder is made before TMPDIR points at /proc, and before the
  // module, so the change lasts for the module's whole life.
  UnwritableTemporaryFolder tmp;
  Env env;
  OpcModule module(env.lookup(), std::nullopt);
  EXPECT_FALSE(module.link().engine.running());
  EXPECT_EQ(module.link().pki, nullptr);
  // The reason the engine did not start is shown through the bench's error.
  ASSERT_TRUE(module.link().bench_error.has_value());
  EXPECT_TRUE(module.link().bench_error->starts_with(
      "The engine did not start: no private folder for its certificates could be made in the temporary folder ("))
      << *module.link().bench_error;
  // The three recordings fields agree: no folder, a reason why, and no scan to wait for.
  EXPECT_TRUE(module.recordings().folder.empty());
  EXPECT_FALSE(module.recordings().unavailable.empty());
  EXPECT_FALSE(module.recordings().scan.has_value());
  if (logging) {
    const std::string log = read_file(logs / "korvel.log");
    EXPECT_NE(log.find("no private folder for the certificates: the engine does not start"), std::string::npos);
    EXPECT_NE(log.find("no recordings folder: nothing can be recorded or listed this run"), std::string::npos);
  }
}

// The counterpart of the run without a configuration folder, whose PKI folder is deleted with its
// engine: a folder that was given stays.
TEST(Construction, AGivenPkiFolderOutlivesTheEngine) {
  korv_test::TempDir d("opc-construct");
  Env env;
  { OpcModule module(env.lookup(), folders_in(d.path())); }
  EXPECT_TRUE(fs::exists(d / "pki" / "own" / "cert.der"));
}

TEST(Construction, RecentWatchListsReloadFromTheSettings) {
  korv_test::TempDir d("opc-construct");
  const char* list = "version: 1\nserver:\n  applicationUri: urn:x\nsubscription:\n  name: S\n  publishingInterval: 1s\n"
                     "items:\n  - node: i=2258\n";
  // Builds a JSON array of four paths by hand: first one that does not exist, then the three lists
  // written in the loop.
  std::string settings = "{\"recent_watch\": [\"" + (d / "missing.yaml").string() + "\"";
  for (int i = 0; i < 3; ++i) {
    write_file(d / ("w" + std::to_string(i) + ".uawatch.yaml"), list);
    settings += ", \"" + (d / ("w" + std::to_string(i) + ".uawatch.yaml")).string() + "\"";
  }
  write_file(d / "opcua" / "settings.json", settings + "]}");
  Env env;
  OpcModule module(env.lookup(), folders_in(d.path()));
  // Read on a worker: the entries come with the frame that takes its answer.
  EXPECT_TRUE(module.link().recent_watch.empty());
  ASSERT_TRUE(korv_test::wait_until([&] { return module.take_recent_watch_reload(std::chrono::steady_clock::now()); },
                                    std::chrono::seconds(10)));
  // The missing file is left out of the loaded lists, and the others keep the order of the
  // settings, so w0 comes first.
  ASSERT_EQ(module.link().recent_watch.size(), 3u);
  EXPECT_EQ(module.link().recent_watch[0].file_name, "w0.uawatch.yaml");
  // The missing path stays in the settings although it gave no entry.
  EXPECT_EQ(module.settings().recent_watch.size(), 4u);
  // Taking the answer counts as one change, not one for each list loaded.
  EXPECT_EQ(module.link().change_counter, 1u);
}

TEST(Construction, RecordingsScanAnswersOnceNewestFirst) {
  korv_test::TempDir d("opc-construct");
  // Two real recordings, a folder without a manifest and one whose manifest does not read.
  for (auto [name, started] : {std::pair{"older", 1000u}, std::pair{"newer", 5000u}}) {
    opc::Manifest manifest;
    manifest.name = name;
    manifest.started_ms = started;
    fs::create_directories(d / "recordings" / name);
    ASSERT_TRUE(opc::save_manifest(d / "recordings" / name, manifest).has_value());
  }
  // Valid JSON, but without what a manifest needs. Neither this folder nor the empty one may
  // appear in the list or stop the scan.
  write_file(d / "recordings" / "broken" / "recording.json", "{}");
  fs::create_directories(d / "recordings" / "empty");
  Env env;
  OpcModule module(env.lookup(), folders_in(d.path()));
  auto& scan = module.recordings().scan;
  ASSERT_TRUE(scan.has_value());
  std::optional<RecordingsList> list;
  // try_pop removes the answer from the channel, so the same call that tests for it has to store
  // it.
  ASSERT_TRUE(korv_test::wait_until([&] { return (list = scan->try_pop()).has_value(); }, std::chrono::seconds(5)));
  ASSERT_EQ(list->size(), 2u);
  // The order goes by start time: 5000 comes before 1000.
  EXPECT_EQ((*list)[0].folder, d / "recordings" / "newer");
  EXPECT_EQ((*list)[0].manifest.started_ms, 5000u);
  EXPECT_EQ((*list)[1].folder, d / "recordings" / "older");
  // After its single answer the scan closes the channel, so a reader can tell "finished" from "not
  // yet".
  EXPECT_TRUE(korv_test::wait_until([&] { return scan->ended(); }, std::chrono::seconds(5)));
}

}  // namespace
}  // namespace opc::ui
