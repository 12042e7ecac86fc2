#pragma once
// ConnectionsContext: what the shell's questions about the saved connections read, lent by the
// module for one call: the saved connections, the engine's model, the client certificates
// (each described once per source into the module's cache) and the wall-clock time.
#include <cstdint>
#include <string_view>
#include <vector>

#include "model/client_certs.hpp"
#include "explorer/explorer_rows.hpp"
#include "korv/records.hpp"
#include "store/profile.hpp"
#include "model/model_reader.hpp"

namespace mqtt::ui {

struct ConnectionsContext {
  const std::vector<MqttProfile>& profiles;
  ModelReader model;
  ClientCertCache& certs;
  std::int64_t now_ms = 0;

  // The saved connection of the id; nullptr when none.
  const MqttProfile* find(std::string_view id) const;
  // The leaf of the profile's client certificate, or nothing.
  std::vector<mqtt::engine::CertificateInfo> client_certificate(const MqttProfile& profile) const;
  // Offline without a session or once closed, connecting while it starts or reconnects,
  // connected (simulator for a simulator's connection), failed once its session failed.
  korv::ConnStatus status(std::string_view id) const;
  // The explorer rows of a saved connection with a session (none otherwise), without findings.
  std::vector<ExplorerRow> explorer_rows_of(std::string_view id) const;
};

}  // namespace mqtt::ui
