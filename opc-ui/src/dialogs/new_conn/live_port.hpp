#pragma once
// The connection editor's port over the front end's engine link: the engine's counters,
// commands and shared state, the store's secret worker, and hooks for what the host owns
// (connecting a saved connection, revealing it, notices, the test trust records).
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "dialogs/new_conn/driver.hpp"
#include "model/live_link.hpp"

namespace opc::ui {

struct EditorHooks {
  std::function<std::optional<std::string>(const std::string&)> connect_saved;  // the error text, if any
  std::function<void(const std::string&)> reveal;
  std::function<void(std::string, std::string, std::string_view)> notice;
  std::function<bool(const std::string&)> connection_open;
  std::function<void(ConnId, std::optional<std::string>)> record_test;
  std::function<std::optional<std::string>(ConnId)> test_thumbprint;
  std::function<void(std::string, std::string)> copy_text;  // label, text
  std::shared_ptr<korv::FileDialogRunner> dialogs;
};

// The link must outlive every editor that has used the port: the front end owns both, and a
// test still running when an editor goes is ended through the link.
class LinkEditorPort final : public EditorPort {
 public:
  LinkEditorPort(LiveLink& link, bool fixture, EditorHooks hooks) : link_(link), fixture_(fixture), hooks_(std::move(hooks)) {}
  bool fixture() const override { return fixture_; }
  bool engine_running() const override;
  RequestId new_request() override;
  ConnId new_conn() override;
  void post(OpcEngineCommand command) override;
  void read(const std::function<void(const EngineModel&)>& reader) const override;
  void post_secret_job(SecretJob job) override;
  void record_test(ConnId conn, std::optional<std::string> saved_id) override;
  std::function<void(ConnId)> test_ender() override;
  std::function<void()> repaint() override { return link_.repaint; }
  std::optional<std::string> test_thumbprint(ConnId conn) const override;
  ConnectionStore* store() override { return fixture_ ? nullptr : &link_.store; }
  std::optional<std::string> connect_saved(const std::string& id) override;
  bool connection_open(const std::string& id) const override;
  void reveal_connection(const std::string& id) override;
  void notice(std::string title, std::string detail, std::string_view glyph) override;
  void copy_text(std::string label, std::string text) override {
    if (hooks_.copy_text) hooks_.copy_text(std::move(label), std::move(text));
  }
  std::shared_ptr<korv::FileDialogRunner> file_dialogs() override { return hooks_.dialogs; }

 private:
  LiveLink& link_;
  bool fixture_;
  EditorHooks hooks_;
};

}  // namespace opc::ui
