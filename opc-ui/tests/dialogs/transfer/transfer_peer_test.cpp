// The connections export and import through the dialog the front end opens, over two real
// configurations with their encrypted secret files: three of five connections exported, read
// back by Python's json; the file imported into a second configuration, where user-name logins
// ask for their password; and the saved connections file itself refused as an import.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

#include "../../actions/module_frames.hpp"
#include "korv_test/process.hpp"
#include "korv_test/program.hpp"
#include "korv_test/temp_dir.hpp"
#include "dialogs/transfer/transfer.hpp"

namespace opc::ui {
namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;

constexpr const char* password = "Zq8-peer-secret";

// One configuration: the front end over its own folders and encrypted secret file.
struct Config : testing::ModuleFrames {
  korv_test::TempDir dir{"opc-editor-transfer"};
  std::unique_ptr<korv::SecretBackend> file_secrets;

  Config() {
    auto file = korv_test::open_secret_file(dir / "config" / "secrets");
    if (file) file_secrets = std::move(*file);
    else file_secrets = std::make_unique<korv::MemorySecrets>();
    start(dir.path(), {}, *file_secrets);
    frame();
  }
  ~Config() { stop(); }
  ConnectionStore& store() { return module->link().store; }
  fs::path workspace() const { return dir / "config" / "opcua" / "workspace.json"; }
};

Profile profile(std::string id, std::string name, std::string site, bool user) {
  Profile p = Profile::make_default();
  p.id = std::move(id);
  p.name = std::move(name);
  p.site = std::move(site);
  p.url = "opc.tcp://127.0.0.1:4840/" + p.id;
  if (user) p.login = UserNameLogin{"operator"};
  return p;
}

// The dialog the front end's "import-export" action opens, stepped frame by frame as the host
// steps it, without drawing.
struct Transfer {
  Config& config;
  TransferDialog dialog;
  TransferRun run;
  std::vector<korv::request::Notice> notices;
  TransferContext context;
  bool open = false;

  explicit Transfer(Config& c) : config(c) {
    config.module->queued_actions().push_back(action::ExportConnections{});
    config.frame();
    auto& opened = config.module->dialog();
    if (!opened || !std::holds_alternative<TransferDialog>(*opened)) return;
    dialog = std::get<TransferDialog>(std::move(*opened));
    opened.reset();
    open = true;
    context = {&config.store(), &notices, [] {}, dialog.path};
  }
  bool step() {
    bool picked = false;
    if (!take_transfer_answers(dialog, run, context, picked)) return open = false;
    return open = carry_out_transfer(dialog, run, context, picked);
  }
  // The action (none: the running job's answer awaited), then frames until no job runs or the
  // dialog has closed.
  bool carry_out(std::optional<TransferAction> action) {
    run.action = action;
    return korv_test::wait_until(
        [&] {
          step();
          config.frame();
          return !open || (!run.action && !run.job);
        },
        20s);
  }
  std::string notice_lines() const {
    std::string out;
    for (const auto& n : notices) out += n.title + " / " + n.detail + "\n";
    return out;
  }
};

// What Python's json makes of an export: the top members in order, the profiles' ids in order,
// the sites, whether every password_missing is false, and every key that names a password.
constexpr const char* python_reader = R"(import json, sys
doc = json.load(open(sys.argv[1], encoding="utf-8"))
keys = set()
def walk(v):
    if isinstance(v, dict):
        for k, x in v.items():
            keys.add(k)
            walk(x)
    elif isinstance(v, list):
        for x in v:
            walk(x)
walk(doc)
print(",".join(doc))
print(doc["format"], doc["version"])
print(",".join(p["id"] for p in doc["profiles"]))
print("|".join(doc["sites"]))
print(all(p.get("password_missing") is False for p in doc["profiles"]))
print(",".join(sorted(k for k in keys if "password" in k.lower())))
)";

// Five saved connections in `a`, one password in its secret file; the dialog exports three of
// them, chosen around the others, to `file`.
void export_three(Config& a, const fs::path& file, std::string& notices) {
  a.store().sites = {"Warehouse", "Plant A", "Plant B", "Plant C", "Spare"};
  Profile line2 = profile("line-2", "Line 2", "Plant C", true);
  line2.password_missing = true;  // came with an earlier import
  a.store().profiles = {profile("dock", "Dock", "Warehouse", false), profile("line-1", "Line 1", "Plant A", false),
                        line2, profile("line-3-plc", "Line 3 PLC", "Plant B", true),
                        profile("line-4", "Line 4", "Plant A", false)};
  ASSERT_TRUE(save_connection_store(a.store()).has_value());
  ASSERT_TRUE(a.file_secrets->write("opcua/line-3-plc/password", password).has_value());
  a.frame();

  Transfer out(a);
  ASSERT_TRUE(out.open);
  EXPECT_EQ(out.dialog.mode, TransferMode::Export);
  ASSERT_EQ(out.dialog.export_rows.size(), 5u);
  out.dialog.export_rows[0].selected = false;
  out.dialog.export_rows[4].selected = false;
  out.dialog.path = "  " + file.string() + " ";
  ASSERT_TRUE(out.carry_out(TransferAction::Export)) << out.dialog.status.value_or("");
  EXPECT_FALSE(out.open) << out.dialog.status.value_or("");
  notices = out.notice_lines();
}

// The import dialog of `b` with the file read into its rows.
void read_into(Transfer& in, const fs::path& file) {
  ASSERT_TRUE(in.open);
  switch_transfer_mode(in.dialog, TransferMode::Import, in.context.default_path);
  in.dialog.path = file.string();
  ASSERT_TRUE(in.carry_out(TransferAction::ReadFile)) << in.dialog.status.value_or("");
  ASSERT_TRUE(in.open);
}

TEST(EditorTransferPeer, ExportedConnectionsReadByPythonAndImportedElsewhere) {
  Config a;
  const fs::path file = a.dir / "three.json";
  std::string notices;
  ASSERT_NO_FATAL_FAILURE(export_three(a, file, notices));
  EXPECT_EQ(notices, "Connections exported / " + file.string() + " \xC2\xB7 no secrets\n");

  const auto read = korv_test::run_capture({"/usr/bin/python3", "-c", python_reader, file.string()});
  ASSERT_EQ(read.status.code, 0) << read.err;
  EXPECT_EQ(read.out,
            "format,version,sites,profiles\n"
            "opc-ui-connections 1\n"
            "line-1,line-2,line-3-plc\n"
            "Plant A|Plant B|Plant C\n"
            "True\n"
            "password_missing\n");
  EXPECT_EQ(korv_test::read_file(file).find(password), std::string::npos);

  // A second configuration reads the file, lists its three profiles and imports them.
  Config b;
  Transfer in(b);
  ASSERT_NO_FATAL_FAILURE(read_into(in, file));
  EXPECT_FALSE(in.dialog.status) << *in.dialog.status;
  std::vector<std::string> listed;
  for (const ImportRow& row : in.dialog.import_rows) {
    listed.push_back(row.profile.name);
    EXPECT_FALSE(row.conflict) << row.profile.id;
  }
  EXPECT_EQ(listed, (std::vector<std::string>{"Line 1", "Line 2", "Line 3 PLC"}));
  ASSERT_TRUE(in.carry_out(TransferAction::Import)) << in.dialog.status.value_or("");
  EXPECT_FALSE(in.open) << in.dialog.status.value_or("");
  EXPECT_EQ(in.notice_lines(), "Connections imported / 3 added \xC2\xB7 each asks for its password on first connect\n");
  const auto imported = korv_test::run_capture(
      {"jq", "-r", ".profiles[] | \"\\(.id) \\(.site) \\(.password_missing)\"", b.workspace().string()});
  ASSERT_EQ(imported.status.code, 0) << imported.err;
  EXPECT_EQ(imported.out, "line-1 Plant A false\nline-2 Plant C true\nline-3-plc Plant B true\n");
  std::vector<std::string> sites = b.store().sites;
  std::sort(sites.begin(), sites.end());
  EXPECT_EQ(sites, (std::vector<std::string>{"Plant A", "Plant B", "Plant C"}));

  // The saved connections file is no export: refused, nothing listed, nothing changed.
  const std::string before = korv_test::read_file(b.workspace());
  Transfer again(b);
  ASSERT_NO_FATAL_FAILURE(read_into(again, a.workspace()));
  EXPECT_EQ(again.dialog.status.value_or(""), "Could not read the file: not an Korvel OPC UA connections file");
  EXPECT_TRUE(again.dialog.import_rows.empty());
  EXPECT_EQ(korv_test::read_file(b.workspace()), before);
  EXPECT_EQ(b.store().profiles.size(), 3u);
}

// Replace over saved connections of the second configuration: the one saved for the same
// server keeps its password (looked up in the secret file first); the one the file points at
// another server loses it, and its saved password leaves the secret file.
TEST(EditorTransferPeer, ReplaceKeepsAPasswordOnlyForTheSameServer) {
  Config a;
  const fs::path file = a.dir / "three.json";
  std::string notices;
  ASSERT_NO_FATAL_FAILURE(export_three(a, file, notices));

  Config b;
  b.store().sites = {"Plant B", "Plant C"};
  Profile elsewhere = profile("line-2", "Line 2", "Plant C", true);
  elsewhere.url = "opc.tcp://127.0.0.1:4840/elsewhere";
  b.store().profiles = {elsewhere, profile("line-3-plc", "Line 3 PLC", "Plant B", true)};
  ASSERT_TRUE(save_connection_store(b.store()).has_value());
  ASSERT_TRUE(b.file_secrets->write("opcua/line-2/password", "other-secret").has_value());
  ASSERT_TRUE(b.file_secrets->write("opcua/line-3-plc/password", password).has_value());
  b.frame();

  Transfer in(b);
  ASSERT_NO_FATAL_FAILURE(read_into(in, file));
  ASSERT_EQ(in.dialog.import_rows.size(), 3u);
  for (ImportRow& row : in.dialog.import_rows) {
    EXPECT_EQ(row.conflict, row.profile.id != "line-1") << row.profile.id;
    row.replace = row.conflict;
  }
  in.run.action = TransferAction::Import;
  in.step();
  ASSERT_TRUE(in.run.job);  // the saved password of line-3-plc is looked up first
  EXPECT_EQ(transfer_progress_text(*in.run.job), "Checking the saved passwords\xE2\x80\xA6");
  ASSERT_TRUE(in.carry_out(std::nullopt)) << in.dialog.status.value_or("");
  EXPECT_FALSE(in.open) << in.dialog.status.value_or("");

  const auto imported = korv_test::run_capture(
      {"jq", "-r", ".profiles[] | \"\\(.id) \\(.url) \\(.password_missing)\"", b.workspace().string()});
  ASSERT_EQ(imported.status.code, 0) << imported.err;
  EXPECT_EQ(imported.out,
            "line-2 opc.tcp://127.0.0.1:4840/line-2 true\n"
            "line-3-plc opc.tcp://127.0.0.1:4840/line-3-plc false\n"
            "line-1 opc.tcp://127.0.0.1:4840/line-1 false\n");
  EXPECT_TRUE(b.frames_until([&] {
    auto left = b.file_secrets->read("opcua/line-2/password");
    return left && !left->has_value();
  }, 10s));
  const auto kept = b.file_secrets->read("opcua/line-3-plc/password");
  ASSERT_TRUE(kept.has_value());
  EXPECT_EQ(kept->value_or(""), password);
}

}  // namespace
}  // namespace opc::ui
