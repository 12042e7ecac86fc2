// Saving through the connection editor over the real front end, engine and encrypted secret
// file against node-opcua: Save and connect of a user-name connection reaches Connected as
// "operator" while no file of ours holds the password; after a restart a test with an empty
// password field reads the saved one; a certificate trusted permanently during a test is
// written to the trusted store only by the following Save, with the day of the trust.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <filesystem>

#include "editor_host.hpp"
#include "korv_test/process.hpp"
#include "korv_test/program.hpp"
#include "korv_test/temp_dir.hpp"

namespace opc::ui {
namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;
using testing::EditorHost;
using testing::EditorSteps;

// Used for the server's account, the form and the search through the files, so all three are sure
// to mean the same text.
constexpr const char* password = "Zq8-peer-secret";

// A front end that can be stopped and started again on the same folders while the server keeps
// running. The server's address and request log therefore outlive a restart.
struct SaveRun : testing::ModuleFrames {
  korv_test::TempDir dir{"opc-editor-save"};
  // Lies beside the config and data folders, not in them, so the search for the password does not
  // read the server's log.
  fs::path request_log = dir / "requests.jsonl";
  ua_peer::UaServer server;
  std::unique_ptr<korv::SecretBackend> file_secrets;
  std::optional<EditorHost> host;

  // args() reads request_log while the server is being initialised, which works because
  // request_log is declared before server.
  explicit SaveRun(std::vector<std::string> more = {}) : server(ua_peer::ServerOptions{args(more), {}, 0, {}, {}}) {
    boot();
  }
  // Halts in the destructor body, while the folder and the secret store still exist; the base
  // class is destroyed only after these members.
  ~SaveRun() { halt(); }
  std::vector<std::string> args(const std::vector<std::string>& more) const {
    std::vector<std::string> a = {"--policies", "None,Basic256Sha256,Aes256_Sha256_RsaPss", "--user",
                                  std::string("operator:") + password, "--request-log", request_log.string()};
    a.insert(a.end(), more.begin(), more.end());
    return a;
  }
  // The front end over the folders, with the shell's encrypted secret file in the configuration.
  void boot() {
    // ASSERT_TRUE needs a function that returns void, which is why the start-up is a method and
    // not part of the constructor's body. A failure leaves boot() early, with host still empty.
    auto file = korv_test::open_secret_file(dir / "config" / "secrets");
    ASSERT_TRUE(file.has_value()) << file.error();
    file_secrets = std::move(*file);
    start(dir.path(), {}, *file_secrets);
    // The host is built on the started module, so it comes after start(); halt() undoes the steps
    // in reverse.
    host.emplace(*this);
    frame();
  }
  // The host goes first because it works on the running module, and the secret store last because
  // the module was started with it.
  void halt() {
    host.reset();
    stop();
    file_secrets.reset();
  }
  void restart() {
    halt();
    boot();
  }
  fs::path workspace() const { return dir / "config" / "opcua" / "workspace.json"; }
  fs::path trusted_certs() const { return dir / "data" / "pki" / "trusted" / "certs"; }
  // With -r jq prints strings without quotes, and numbers and booleans come back as text as well,
  // so callers compare with "1" or "false". One trailing newline is removed.
  std::string jq(const std::string& filter) const {
    auto r = korv_test::run_capture({"jq", "-r", filter, workspace().string()});
    EXPECT_EQ(r.status.code, 0) << r.err;
    if (!r.out.empty() && r.out.back() == '\n') r.out.pop_back();
    return r.out;
  }
  // False for an unknown id as well as for a connection not up yet, so it can be polled from the
  // first frame on.
  bool connected(std::string_view id) const {
    const LiveConnection* c = find_connection(module->live_model(), id);
    return c != nullptr && c->connected;
  }
};

// With the error code, a folder that does not exist gives an empty list instead of an exception.
// The trusted folder may well be missing before the first trust is written.
std::vector<fs::path> files_in(const fs::path& folder) {
  std::vector<fs::path> out;
  std::error_code ec;
  for (const auto& e : fs::directory_iterator(folder, ec))
    if (e.is_regular_file()) out.push_back(e.path());
  return out;
}

// The caller supplies the openssl command up to its input, so PEM and DER files go through the
// same code. Output without a "=" gives an empty string.
std::string sha1_of(std::vector<std::string> argv) {
  argv.insert(argv.end(), {"-noout", "-fingerprint", "-sha1"});
  const auto r = korv_test::run_capture(argv);
  EXPECT_EQ(r.status.code, 0) << r.err;
  const auto eq = r.out.find('=');
  std::string out = eq == std::string::npos ? std::string() : r.out.substr(eq + 1);
  while (!out.empty() && (out.back() == '\n' || out.back() == '\r')) out.pop_back();
  return out;
}

// Makes thumbprints comparable whatever their separators and case.
std::string hex_only(std::string text) {
  std::erase_if(text, [](char c) { return !std::isxdigit(static_cast<unsigned char>(c)); });
  for (char& c : text) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return text;
}

// Gives the day as YYYY-MM-DD in UTC, from the date program and not from our own formatting.
std::string utc_day(const char* when) {
  auto r = korv_test::run_capture({"date", "-u", "-d", when, "+%F"});
  if (!r.out.empty() && r.out.back() == '\n') r.out.pop_back();
  return r.out;
}

TEST(EditorPeerSave, SaveAndConnectKeepsThePasswordOutOfOurFilesAndARestartReadsIt) {
  SaveRun r;
  ASSERT_TRUE(r.server.ready()) << r.server.output();
  EditorHost& host = *r.host;
  std::optional<EditorSteps> opened = host.open_new("Line 3 PLC", r.server.url());
  ASSERT_TRUE(opened);
  EditorSteps& editor = *opened;
  editor.editor.form->login_kind = LoginKind::UserName;
  editor.editor.form->user = "operator";
  editor.editor.form->password = password;

  ASSERT_TRUE(editor.run(host.port, EditorAction::SaveAndConnect, host.around()))
      << status_text(editor.work.status) << editor.work.save_error.value_or("");
  EXPECT_FALSE(editor.open) << status_text(editor.work.status) << editor.work.save_error.value_or("");
  EXPECT_EQ(host.revealed, std::vector<std::string>{"line-3-plc"});
  EXPECT_NE(host.all_notices().find("Connecting / Line 3 PLC \xC2\xB7 Unsorted"), std::string::npos) << host.all_notices();
  // The connection can stop at the question about the server's certificate, so the answer is
  // offered in every frame until it is up.
  ASSERT_TRUE(r.frames_until([&] {
    host.trust_waiting(false);
    return r.connected("line-3-plc");
  })) << host.all_notices();

  // The newest line is the last one, and this size is also the mark the second run has to exceed.
  const auto activations = testing::log_lines(r.request_log, "request", "ActivateSession");
  ASSERT_FALSE(activations.empty());
  EXPECT_EQ(activations.back().value("user", ""), "operator");
  EXPECT_EQ(r.jq(".profiles | length"), "1");
  EXPECT_EQ(r.jq(".profiles[0].id"), "line-3-plc");
  EXPECT_EQ(r.jq(".profiles[0].name"), "Line 3 PLC");
  // Walks the objects at every depth and compares whole key names, so "password_missing" is not
  // counted.
  EXPECT_EQ(r.jq("[.. | objects | keys[] | select(. == \"password\")] | length"), "0");
  EXPECT_EQ(r.jq(".profiles[0].password_missing"), "false");
  // The text is matched literally. grep exits with 1 when it searched and found nothing, 0 for a
  // match and 2 for an error such as a missing folder, so asking for exactly 1 also proves that
  // both folders were read.
  const auto grep = korv_test::run_capture(
      {"grep", "-R", "-F", "-l", password, (r.dir / "config").string(), (r.dir / "data").string()});
  EXPECT_EQ(grep.status.code, 1) << grep.out << grep.err;
  EXPECT_EQ(grep.out, "");

  // A new run on the same folders: the saved connection's editor, its password field empty.
  r.restart();
  std::optional<EditorSteps> edit = r.host->edit("line-3-plc");
  ASSERT_TRUE(edit);
  EXPECT_EQ(edit->editor.form->password, "");
  EXPECT_EQ(edit->editor.form->login_kind, LoginKind::UserName);
  // Collects the busy texts in the order they appear. A text that stands for many frames is
  // entered once, as only a change from the last entry is added.
  std::vector<std::string> busy;
  const auto frame = r.host->around();
  ASSERT_TRUE(edit->run(r.host->port, EditorAction::TestConnection, [&] {
    if (const auto* b = std::get_if<StatusBusy>(&edit->work.status); b && (busy.empty() || busy.back() != b->text))
      busy.push_back(b->text);
    frame();
  })) << status_text(edit->work.status);
  EXPECT_EQ(edit->editor.form->password_state, SecretState::Saved);
  ASSERT_FALSE(busy.empty());
  // Being first shows that the saved password is fetched before the test goes on to connect.
  EXPECT_EQ(busy.front(), "Reading the saved password\xE2\x80\xA6");
  ASSERT_NE(edit->message(), nullptr);
  EXPECT_TRUE(edit->message()->ok) << status_text(edit->work.status);
  EXPECT_TRUE(edit->message()->title.starts_with("Session activated in ")) << status_text(edit->work.status);
  const auto after = testing::log_lines(r.request_log, "request", "ActivateSession");
  // The log still holds the first run's lines, so only a higher count proves that the last line
  // belongs to this test.
  ASSERT_GT(after.size(), activations.size());
  EXPECT_EQ(after.back().value("user", ""), "operator");
}

TEST(EditorPeerSave, ATrustGivenDuringATestIsWrittenByTheSave) {
  korv_test::TempDir certs{"opc-editor-server-cert"};
  const fs::path key = certs / "server.key", pem = certs / "server.pem";
  // A certificate made here gives the test a file to compare the stored trust with. OPC UA
  // application certificates carry their application URI in subjectAltName, hence the added
  // extensions.
  const auto made = korv_test::run_capture(
      {"openssl", "req", "-x509", "-newkey", "rsa:2048", "-sha256", "-nodes", "-keyout", key.string(), "-out",
       pem.string(), "-subj", "/CN=korvel-editor-server", "-days", "30", "-addext",
       "subjectAltName=URI:urn:korvel:test:editor,IP:127.0.0.1,DNS:localhost", "-addext",
       "keyUsage=digitalSignature,nonRepudiation,keyEncipherment,dataEncipherment", "-addext",
       "extendedKeyUsage=serverAuth"});
  ASSERT_TRUE(fs::exists(pem)) << made.out << made.err;
  SaveRun r({"--cert", pem.string(), "--key", key.string()});
  ASSERT_TRUE(r.server.ready()) << r.server.output();
  EditorHost& host = *r.host;
  std::optional<EditorSteps> opened = host.open_new("Line 3 PLC", r.server.url());
  ASSERT_TRUE(opened);
  EditorSteps& editor = *opened;

  // The true asks for the permanent trust; the editor has to hold on to it until the Save further
  // down.
  ASSERT_TRUE(editor.run(host.port, EditorAction::TestConnection, host.around(true))) << status_text(editor.work.status);
  ASSERT_NE(editor.message(), nullptr);
  EXPECT_TRUE(editor.message()->title.starts_with("Session activated in ")) << status_text(editor.work.status);
  r.frames_until([] { return false; }, 500ms);  // whatever the engine would write, written
  EXPECT_TRUE(files_in(r.trusted_certs()).empty()) << "a test writes no trust";

  // Taken before the save, so a run across midnight UTC passes: the stored day may be this one or
  // the one read afterwards.
  const std::string start_day = utc_day("now");
  ASSERT_TRUE(editor.run(host.port, EditorAction::Save, host.around()))
      << status_text(editor.work.status) << editor.work.save_error.value_or("");
  EXPECT_FALSE(editor.open) << editor.work.save_error.value_or("");
  EXPECT_NE(host.all_notices().find("Connection saved / Line 3 PLC \xC2\xB7 Unsorted"), std::string::npos)
      << host.all_notices();
  // The trust is written to a temporary name and renamed: wait for the final name, not the first file.
  ASSERT_TRUE(r.frames_until([&] {
    const auto now = files_in(r.trusted_certs());
    return std::ranges::any_of(now, [](const fs::path& p) { return p.extension() == ".der"; });
  }, 10s)) << files_in(r.trusted_certs()).size();
  const auto written = files_in(r.trusted_certs());
  ASSERT_EQ(written.size(), 1u);
  // A fingerprint is computed over the DER form, so the PEM file given to the server and the
  // stored .der file give the same value.
  const std::string server_sha1 = sha1_of({"openssl", "x509", "-in", pem.string()});
  // Two failed openssl runs would both give an empty string and compare equal.
  ASSERT_FALSE(server_sha1.empty());
  EXPECT_EQ(sha1_of({"openssl", "x509", "-inform", "der", "-in", written[0].string()}), server_sha1);
  const std::string day = r.jq(".profiles[0].last_trusted_on");
  const std::string today = utc_day("now");
  EXPECT_TRUE(day == today || day == start_day) << day << " " << today;
  // The profile and openssl may write the same thumbprint with different separators or case.
  EXPECT_EQ(hex_only(r.jq(".profiles[0].last_trusted_thumbprint")), hex_only(server_sha1));
}

}  // namespace
}  // namespace opc::ui
