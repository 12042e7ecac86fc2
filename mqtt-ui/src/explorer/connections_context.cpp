// The saved connections' lookups over the lent records: a profile by id, its client
// certificate, its status and its explorer rows.
#include "explorer/connections_context.hpp"

#include <optional>

#include "mqtt/engine/queries.hpp"

namespace mqtt::ui {

using mqtt::engine::PhaseTag;

// Looks up saved connections by a linear search over the lent profiles and joins them with the
// engine's session of the same id. Sessions are looked at only inside model.read, and results
// leave it as values, so no session pointer outlives the read.
const MqttProfile* ConnectionsContext::find(std::string_view id) const {
  for (const auto& p : profiles)
    if (p.id == id) return &p;
  return nullptr;
}

std::vector<mqtt::engine::CertificateInfo> ConnectionsContext::client_certificate(const MqttProfile& profile) const {
  return client_cert_summary(certs, profile);
}

korv::ConnStatus ConnectionsContext::status(std::string_view id) const {
  using S = korv::ConnStatus;
  const auto phase = model.read([&](const mqtt::engine::MqttSharedModel& m) -> std::optional<PhaseTag> {
    const auto* s = mqtt::engine::find_session_by_id(m.sessions, id);
    if (!s) return std::nullopt;
    return s->phase.tag;
  });
  if (!phase) return S::offline;
  switch (*phase) {
    case PhaseTag::Disconnected: return S::offline;
    case PhaseTag::Connected: {
      // Only a connected session can show as simulator; a simulator's failed or starting session
      // gets the same status as any other.
      const MqttProfile* p = find(id);
      return p && p->sim ? S::simulator : S::connected;
    }
    case PhaseTag::Failed: return S::failed;
    // Covers the phases without a case of their own, among them Connecting and Reconnecting.
    default: return S::connecting;
  }
}

std::vector<ExplorerRow> ConnectionsContext::explorer_rows_of(std::string_view id) const {
  const MqttProfile* profile = find(id);
  if (!profile) return {};
  return model.read([&](const mqtt::engine::MqttSharedModel& m) -> std::vector<ExplorerRow> {
    const auto* s = mqtt::engine::find_session_by_id(m.sessions, id);
    if (!s) return {};
    // Without a simulator status in the model, the fault count passed on is 0.
    return explorer_rows(*s, profile->sim, m.sim_status ? m.sim_status->faults.size() : 0, now_ms);
  });
}

}  // namespace mqtt::ui
