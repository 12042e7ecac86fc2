#pragma once
// The connection editor's working state beside its form and the engine port it works through:
// the status line, the test phase, the endpoint request and its purpose, the findings, the
// frame's action, and the guard that ends a running test when the editor goes away.
#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "model/connection_codes.hpp"
#include "opc/engine/commands.hpp"
#include "opc/engine/ids.hpp"
#include "opc/engine/shared.hpp"
#include "korv/file_dialog_job.hpp"
#include "dialogs/new_conn/connection_editor.hpp"
#include "dialogs/export_cert/export_cert.hpp"
#include "dialogs/new_conn/endpoints.hpp"
#include "dialogs/new_conn/form.hpp"
#include "dialogs/secret_jobs.hpp"
#include "store/connection_store.hpp"

namespace opc::ui {

struct StatusBusy {
  std::string text;
  friend bool operator==(const StatusBusy&, const StatusBusy&) = default;
};
struct StatusMessage {
  std::string title, detail;
  bool ok = false;
  friend bool operator==(const StatusMessage&, const StatusMessage&) = default;
};
using StatusLine = std::variant<std::monostate, StatusBusy, StatusMessage>;

struct TestIdle {};
struct TestRunning {
  ConnId conn;
  std::chrono::steady_clock::time_point start;
  // While the server's certificate waits for the user: since when. The activation time leaves
  // that wait out: `start` moves on by it once the decision is taken.
  std::optional<std::chrono::steady_clock::time_point> waiting_since = std::nullopt;
};
struct TestClosing {
  ConnId conn;
  std::chrono::steady_clock::time_point start;
  std::uint64_t activation_ms = 0;
};
using TestPhase = std::variant<TestIdle, TestRunning, TestClosing>;

enum class EndpointPurpose : std::uint8_t {
  ThenSave = 0,
  ThenSaveAndConnect = 1,
  JustList = 2,
  ThenTest = 3,
  PickBest = 5,
  ThenSecurityHint = 6,
};

enum class EditorAction : std::uint8_t {
  Save = 0,
  SaveAndConnect = 1,
  FetchEndpoints = 2,
  TestConnection = 3,
  Cancel = 5,
  CopyThumbprint = 6,
  ExportCertificate = 7,
  UseServerOffer = 8,
};

// "Unreachable" … "Connection failed"; a byte above 7 is ConnectionFailed's.
std::string_view failure_title(FailureClass failure);

// What the editor needs of the engine and of the front end around it. The live run gives the
// engine link; tests give their own.
class EditorPort {
 public:
  virtual ~EditorPort() = default;
  virtual bool fixture() const = 0;  // OPC_UI_FIXTURE: nothing is fetched, tested or saved
  virtual bool engine_running() const = 0;
  virtual RequestId new_request() = 0;
  virtual ConnId new_conn() = 0;
  virtual void post(OpcEngineCommand command) = 0;
  // Runs `reader` under the shared state's read lock; nothing when the engine does not run.
  virtual void read(const std::function<void(const EngineModel&)>& reader) const = 0;
  // Posts a job to the store's "opc-secrets" worker (dropped unrun when it cannot run).
  virtual void post_secret_job(SecretJob job) = 0;
  // The test trust records: which saved connection a test connection is for.
  virtual void record_test(ConnId conn, std::optional<std::string> saved_id) = 0;
  // A callable that ends a test connection later, even after this frame: it posts Disconnect
  // while the engine still runs and does nothing afterwards.
  virtual std::function<void(ConnId)> test_ender() = 0;
  virtual std::function<void()> repaint() = 0;
  // The thumbprint the user trusted permanently during the test connection, if any.
  virtual std::optional<std::string> test_thumbprint(ConnId conn) const = 0;

  // The save's side: the saved connections (none in the fixture), connecting one (its error
  // text when it could not), whether a saved connection is open, and what the host passes on.
  virtual ConnectionStore* store() = 0;
  virtual std::optional<std::string> connect_saved(const std::string& id) = 0;
  virtual bool connection_open(const std::string& id) const = 0;
  virtual void reveal_connection(const std::string& id) = 0;
  virtual void notice(std::string title, std::string detail, std::string_view glyph) = 0;

  // What the frame asks of the front end around it beyond the save: the clipboard (the
  // dispatcher confirms with "{} copied") and the file dialogs. A port without them copies
  // nothing and has no file dialog.
  virtual void copy_text(std::string label, std::string text) {
    (void)label;
    (void)text;
  }
  virtual std::shared_ptr<korv::FileDialogRunner> file_dialogs() { return nullptr; }
};

// Ends a test connection when it is dropped while still armed: the host may drop the editor
// for another dialog with a test Running, and nothing else would close that session.
class TestEnder {
 public:
  TestEnder() = default;
  TestEnder(const TestEnder&) = delete;
  TestEnder& operator=(const TestEnder&) = delete;
  TestEnder(TestEnder&& other) noexcept { *this = std::move(other); }
  TestEnder& operator=(TestEnder&& other) noexcept;
  ~TestEnder() { fire(); }
  void arm(ConnId conn, std::function<void(ConnId)> end);
  void disarm() { end_ = nullptr; }
  void fire();

 private:
  ConnId conn_;
  std::function<void(ConnId)> end_;
};

struct SecretRead {
  Receiver<SecretTexts> answer;
  Profile profile;
  std::string saved_id;
};

// A save waiting for its secret changes.
struct PendingSave {
  Receiver<SecretWriteOutcome> answer;
  Profile profile;
  std::vector<SecretChange> changes;
  std::optional<std::string> trusted;  // the thumbprint trusted during the last test
  bool connect = false;
};

// The file dialog the Identity section started for the certificate or the key.
struct FilePick {
  FormField field = FormField::CertPath;
  korv::FileDialogJob answer;
};

// The export of our certificate opened from inside the editor.
struct EditorExport {
  ExportCertificateState state;
  ExportCertificateRun run;
};

struct EditorWork {
  TestPhase test = TestIdle{};
  TestEnder test_ender;
  std::optional<RequestId> endpoint_request;
  std::optional<SecurityHint> hint;
  std::optional<ConnId> last_test_conn;
  std::optional<std::string> last_test_url;
  // Every test this editor started, oldest first, with the URL it tested: a certificate trusted
  // permanently in one of them is written on save, whatever was tested after it.
  std::vector<std::pair<ConnId, std::string>> tests;
  std::optional<SecretRead> secret_read;
  std::optional<PendingSave> save_job;
  std::vector<FormError> errors;
  std::optional<std::string> save_error;
  StatusLine status;
  bool skip_endpoint_check = false;
  bool endpoints_unchecked = false;
  bool server_distrusts_us = false;
  EndpointPurpose endpoint_purpose = EndpointPurpose::JustList;
  std::optional<EditorAction> action;
  std::optional<FilePick> file_pick;
  std::optional<FormField> pick;  // "Browse…" pressed this frame for the certificate or the key
  std::optional<EditorExport> export_dialog;
};

// The form's findings into `work.errors`; on findings the section of the first and no status.
bool revalidate(ConnectionEditor& editor, EditorWork& work);
// No test and no request outstanding: the status, the distrust mark and the hint cleared.
void clear_test_outcome(EditorWork& work);

// GetEndpoints for the form's URL, or the reason why not.
void fetch_endpoints(ConnectionEditor& editor, EditorWork& work, EditorPort& port, EndpointPurpose purpose);
// True while the answer is awaited; the answer then asks for the action again.
bool ensure_endpoints(ConnectionEditor& editor, EditorWork& work, EditorPort& port, EndpointPurpose purpose);
// Takes the endpoint answer when it has come.
void take_endpoint_answer(ConnectionEditor& editor, EditorWork& work, EditorPort& port);
// The action Use what the server offers.
void use_server_offer(ConnectionEditor& editor, EditorWork& work, EditorPort& port);
// The hint after a security the server does not offer.
void show_security_hint(ConnectionEditor& editor, EditorWork& work);

// The action Test connection, and the start once the secrets are known.
void test_connection(ConnectionEditor& editor, EditorWork& work, EditorPort& port);
void start_test(EditorWork& work, EditorPort& port, const Profile& profile, const std::string& password,
                const std::string& passphrase, std::optional<std::string> saved_id,
                std::chrono::steady_clock::time_point now);
// The test connection's record, followed once per frame.
void follow_test(ConnectionEditor& editor, EditorWork& work, EditorPort& port, std::chrono::steady_clock::time_point now);
// The saved-secret read for a test, taken when it has answered.
void take_secret_read(EditorWork& work, EditorPort& port, std::chrono::steady_clock::time_point now);

// Save, or Save and connect: secrets first on the worker, the profile once they are written.
// True when the connection was saved at once (the editor then closes).
bool save_connection(ConnectionEditor& editor, EditorWork& work, EditorPort& port, bool connect);
// Stores the profile into a copy of the store's lists, taken only once the file was written,
// and reports; true when saved.
bool finish_save(ConnectionEditor& editor, EditorWork& work, EditorPort& port, PendingSave save);
// The secret worker's answer to a waiting save; true when the connection was saved.
bool take_save_answer(ConnectionEditor& editor, EditorWork& work, EditorPort& port);

// Cancel: false (the editor closes) unless a save waits; a Running or Closing test is ended.
bool cancel_editor(EditorWork& work, EditorPort& port, bool save_pending);

// The file dialog's answer for the Identity section: a path fills its field and drops that
// field's findings; a dialog that could not be shown gives the notice "No file dialog".
void take_file_pick(ConnectionEditor& editor, EditorWork& work, EditorPort& port);
// Starts the open-file dialog for the certificate or the key, in the folder of that path or of
// the other one; nothing while one is open already.
void pick_identity_file(ConnectionEditor& editor, EditorWork& work, EditorPort& port, FormField field);

// Whether anything the driver waits for is outstanding (it then repaints every 250 ms).
bool editor_waiting(const EditorWork& work);

}  // namespace opc::ui
