/*
 * Test double for the engine side of the editor. Calls that would send work out append it to a
 * vector, and calls that ask for something answer from public fields a test sets beforehand.
 * Nothing happens between the two, so the test plays the engine: it looks at what was posted, puts
 * a reply into the model through answer or connection_state, and lets the editor pick it up
 * through read.
 */
#pragma once
// The editor's engine port for tests: the engine's shared state in memory, the commands and
// secret jobs collected, and the store, notices and reveals the save leaves.
#include <map>
#include <set>
#include <string>
#include <vector>

#include "dialogs/new_conn/driver.hpp"

namespace opc::ui {

struct FakePort final : EditorPort {
  bool is_fixture = false, running = true;
  EngineModel model;
  std::vector<OpcEngineCommand> posted;
  std::vector<SecretJob> secret_jobs;
  std::map<std::uint32_t, std::optional<std::string>> tests;
  // Ids are incremented before use, so the first request gets 101 and, below, the first connection
  // gets 8.
  std::uint64_t next_request = 100;
  std::uint32_t next_conn = 7;
  // Shared with the function that test_ender returns, which may run after the port itself is gone.
  std::shared_ptr<std::vector<ConnId>> ended = std::make_shared<std::vector<ConnId>>();

  bool fixture() const override { return is_fixture; }
  bool engine_running() const override { return running; }
  RequestId new_request() override { return RequestId{++next_request}; }
  ConnId new_conn() override { return ConnId{++next_conn}; }
  void post(OpcEngineCommand command) override { posted.push_back(std::move(command)); }
  void read(const std::function<void(const EngineModel&)>& reader) const override {
    // With the engine stopped the reader is not called at all, so a caller must have set its
    // result beforehand.
    if (running) reader(model);
  }
  void post_secret_job(SecretJob job) override { secret_jobs.push_back(std::move(job)); }
  // An empty saved_id still leaves an entry, so a key without a value means a test was recorded
  // for an unsaved form.
  void record_test(ConnId conn, std::optional<std::string> saved_id) override { tests[conn.value] = std::move(saved_id); }
  std::function<void(ConnId)> test_ender() override {
    return [ended = ended](ConnId conn) { ended->push_back(conn); };
  }
  std::function<void()> repaint() override { return [] {}; }
  std::optional<std::string> test_thumbprint(ConnId conn) const override {
    const auto it = thumbprints.find(conn.value);
    return it == thumbprints.end() ? std::nullopt : std::optional<std::string>(it->second);
  }
  ConnectionStore* store() override { return &connections; }
  std::optional<std::string> connect_saved(const std::string& id) override {
    // The id is recorded even when connect_error makes the call fail.
    connected.push_back(id);
    return connect_error;
  }
  bool connection_open(const std::string& id) const override { return open.contains(id); }
  void reveal_connection(const std::string& id) override { revealed.push_back(id); }
  void notice(std::string title, std::string detail, std::string_view) override {
    notices.emplace_back(std::move(title), std::move(detail));
  }
  std::shared_ptr<korv::FileDialogRunner> file_dialogs() override { return dialogs; }
  std::shared_ptr<korv::FileDialogRunner> dialogs;  // none: the file dialog cannot be shown
  void copy_text(std::string label, std::string text) override { copied.emplace_back(std::move(label), std::move(text)); }
  std::vector<std::pair<std::string, std::string>> copied;

  std::map<std::uint32_t, std::string> thumbprints;
  ConnectionStore connections;
  std::optional<std::string> connect_error;
  std::set<std::string> open;
  std::vector<std::string> connected, revealed;
  std::vector<std::pair<std::string, std::string>> notices;

  template <class C>
  std::vector<C> commands() const {
    std::vector<C> out;
    for (const auto& c : posted)
      if (const auto* x = std::get_if<C>(&c)) out.push_back(*x);
    return out;
  }
  // A second answer to the same request replaces the first.
  void answer(RequestId request, RequestOutcome outcome) { model.results[request] = ResultEntry{std::move(outcome), ConnId{}, {}}; }
  void connection_state(ConnId conn, std::uint32_t state, std::optional<FailureKind> failure = std::nullopt) {
    ConnectionRecord* r = model.find(conn);
    if (r == nullptr) {
      model.connections.emplace_back();
      r = &model.connections.back();
      r->conn = conn;
    }
    r->state = state;
    // Leaving out the failure clears one set by an earlier call.
    r->failure = std::move(failure);
    r->policy = SecurityPolicy::Aes256Sha256RsaPss;
    r->mode = SecurityMode::SignAndEncrypt;
  }
};

}  // namespace opc::ui
