#pragma once
// The four panes under the CONNECT → CONNACK table as rows of coloured texts: who the broker
// thinks this client is, how the connection is protected, the will and the keep-alive pings.
// Of a password only whether one was sent is ever read.
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "korv/secrets.hpp"
#include "mqtt/engine/records.hpp"
#include "store/profile.hpp"
#include "vantry/theme.hpp"

namespace mqtt::ui {

struct PaneText {
  std::string text;
  vantry::Role colour = vantry::Role::text;
  bool regular = false;  // the proportional family; else monospace
  friend bool operator==(const PaneText&, const PaneText&) = default;
};

struct PaneRow {
  std::string label;
  std::vector<PaneText> value;
  friend bool operator==(const PaneRow&, const PaneRow&) = default;
};

// A pane: its section bar, then either rows or one note line.
struct Pane {
  std::string title;
  std::optional<std::string> note;  // the section bar's note
  float label_width = 96;
  std::vector<PaneRow> rows;
  std::optional<std::string> notice_glyph;  // with notice_text: the pane's one note line
  std::string notice_text;
};

// What the panes read, handed down from the session page.
struct PaneInputs {
  const mqtt::engine::MqttSessionRecord& session;
  const MqttProfile& profile;
  std::span<const mqtt::engine::CertificateInfo> client_certs;
  std::int64_t now_ms = 0;
  std::optional<korv::SecretBackendKind> secrets_kind = {};  // where a saved password lives
};

Pane identity_pane_model(const PaneInputs& in);
// " · kept in …, never in the project": the system keychain or the encrypted file where the
// password is saved, else this session's memory.
std::string_view password_kept_text(std::optional<korv::SecretBackendKind> kind);
Pane tls_pane_model(const PaneInputs& in);
Pane will_pane_model(const PaneInputs& in);
Pane keep_alive_pane_model(const PaneInputs& in);

// The value of a name's first "CN=" element (dn_common_name keeps its "CN="); the whole
// name when it has none.
std::string certificate_name(std::string_view dn);

// The one text a row's value reads as.
std::string pane_row_text(const PaneRow& row);

}  // namespace mqtt::ui
