#pragma once
// The transfer probe: the module probe with the test support's file-dialog runner answering from
// a script (a path, a cancel or a failure), HOME in a folder of its own, a fake engine that keeps
// what it is sent, and headless frames that run the update and then the dialog slot, recording
// what the dialog drew. Also jq over a file, and a few profiles to save.
#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "korv/file_dialog.hpp"
#include "korv_test/process.hpp"
#include "korv_test/scripted_dialogs.hpp"
#include "korv_test/temp_dir.hpp"
#include "module/mb_module.hpp"
#include "dialogs/transfer/transfer.hpp"
#include "module_probe.hpp"
#include "vantry/record.hpp"

namespace mb_probe {

// A secret store that is not open yet.
struct ClosedSecrets final : korv::SecretBackend {
  std::string describe() const override { return "ClosedSecrets"; }
  std::expected<std::optional<std::string>, std::string> read(std::string_view) override {
    return std::unexpected(std::string("closed"));
  }
  std::expected<void, std::string> write(std::string_view, std::string_view) override {
    return std::unexpected(std::string("closed"));
  }
  std::expected<void, std::string> delete_(std::string_view) override { return {}; }
  std::optional<korv::SecretBackendKind> kind() const override { return std::nullopt; }
};

class TransferProbe {
 public:
  // `prepare` may write files into the config folder before the module is built.
  explicit TransferProbe(std::function<void(const std::filesystem::path&)> prepare = {});

  korv_test::TempDir home{"mb-transfer-home"};  // HOME
  FakeEngine fake;
  // Answers each dialog with the next scripted answer, a failure once the script is used up.
  std::shared_ptr<korv_test::ScriptedDialogs> dialogs = std::make_shared<korv_test::ScriptedDialogs>(
      korv::FileDialogResult(std::unexpected(std::string("no dialog scripted"))));
  ModuleProbe probe;

  mb::ui::ModbusModule& m() { return *probe.module; }
  std::filesystem::path documents() const { return home / "Documents"; }
  // The open transfer dialog, nullptr when the slot holds none.
  mb::ui::TransferDialog* dialog();
  // One frame: the update, then the dialog slot; the drawing is recorded.
  void frame();
  // Runs an action ("import", "export") and frames until the file dialog has answered and
  // the answer was handled; false when it did not in time.
  bool act(std::string_view action);
  // Frames until nothing is pending.
  bool settle(std::chrono::milliseconds timeout = std::chrono::seconds(10));
  // Draws a frame, then clicks the centre of the first drawn text equal to `text`; false when
  // none was drawn.
  bool click(std::string_view text);
  // The texts the last frame drew, in order.
  std::vector<std::string> texts() const;
  const vantry::DrawRecord* find(std::string_view text) const;
  // A context over the module, as the dialog slot builds one.
  mb::ui::TransferContext context();
  // Saves a profile in the store (and its connections.json).
  void save(const mb::ui::ConnectionProfile& profile);

 private:
  std::vector<vantry::DrawRecord> records_;
};

// A TCP connection through an SSH bastion with password authentication.
mb::ui::ConnectionProfile bastion_profile(std::string id, std::string name);
// A serial connection with one device.
mb::ui::ConnectionProfile serial_profile(std::string id, std::string name);

// jq with `filter` over the file: its standard output without the final line end.
std::string jq(const std::filesystem::path& file, const std::string& filter, bool raw = false);

}  // namespace mb_probe
