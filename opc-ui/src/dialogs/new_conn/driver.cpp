#include "opc/ui/dialogs/new_conn/driver.hpp"

namespace opc::ui {

std::string_view failure_title(FailureClass failure) {
  switch (failure) {
    case FailureClass::Unreachable: return "Unreachable";
    case FailureClass::CertificateRejected: return "Certificate rejected";
    case FailureClass::NotTrustedByServer: return "Not trusted by the server";
    case FailureClass::LoginRefused: return "Login refused";
    case FailureClass::ClearTextPassword: return "Not sent: a password in clear text";
    case FailureClass::SecurityNotOffered: return "Security not offered";
    case FailureClass::KeyPassphrase: return "Key passphrase";
    default: return "Connection failed";
  }
}

TestEnder& TestEnder::operator=(TestEnder&& other) noexcept {
  if (this != &other) {
    fire();
    conn_ = other.conn_;
    end_ = std::move(other.end_);
    other.end_ = nullptr;
  }
  return *this;
}

void TestEnder::arm(ConnId conn, std::function<void(ConnId)> end) {
  conn_ = conn;
  end_ = std::move(end);
}

void TestEnder::fire() {
  auto end = std::move(end_);
  end_ = nullptr;
  if (end) end(conn_);
}

bool revalidate(ConnectionEditor& editor, EditorWork& work) {
  work.errors = validate_form(*editor.form);
  if (work.errors.empty()) return false;
  editor.section = field_section(work.errors.front().field);
  work.status = std::monostate{};
  return true;
}

void clear_test_outcome(EditorWork& work) {
  if (!std::holds_alternative<TestIdle>(work.test) || work.endpoint_request) return;
  work.status = std::monostate{};
  work.server_distrusts_us = false;
  work.hint.reset();
}

bool cancel_editor(EditorWork& work, EditorPort& port, bool save_pending) {
  if (save_pending) return true;
  work.secret_read.reset();
  const TestPhase taken = std::exchange(work.test, TestIdle{});
  if (!std::holds_alternative<TestIdle>(taken)) {
    // The ender posts the Disconnect while the engine runs.
    if (port.engine_running()) work.test_ender.fire();
    else work.test_ender.disarm();
  }
  return false;
}

bool editor_waiting(const EditorWork& work) {
  return !std::holds_alternative<TestIdle>(work.test) || work.endpoint_request || work.secret_read || work.save_job;
}

}  // namespace opc::ui
