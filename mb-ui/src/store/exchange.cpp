// The Modbus side of the shell's connections exchange file: every saved connection as an
// entry, an entry checked before import, and an accepted entry saved as a new connection.
#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "korv/connection_records.hpp"
#include "store/entries.hpp"
#include "store/exchange.hpp"
#include "actions/ops_context.hpp"
#include "dialogs/transfer/transfer.hpp"

namespace mb::ui {

std::vector<korv::ConnectionRecord> export_connection_records(const ModbusStore& store) {
  return korv::connection_records(korv::kind_modbus, store.profiles,
                                  [](const ConnectionProfile& p) -> std::optional<std::string> {
                                    const nlohmann::json entry = travelling_entry(p);
                                    if (!entry.is_object()) return std::nullopt;
                                    return entry_text(entry);
                                  });
}

std::expected<korv::AcceptedConnection, std::string> check_import_record(const ModbusStore& store, const korv::ConnectionRecord& record) {
  auto read = parse_import_entry(record.fields_json);
  if (!read) return std::unexpected(std::move(read.error()));
  wipe_entry_secrets(read->secrets);
  return korv::accepted_connection(
      record, read->profile.name, transport_summary(read->profile),
      import_map_warnings(read->profile, [&](std::string_view file) { return transfer_has_map(store, file); }));
}

std::expected<std::string, std::string> import_connection(OpsContext c, const std::vector<std::string>& known_ids,
                                                          const korv::AcceptedConnection& accepted, std::string_view site) {
  auto read = parse_import_entry(accepted.record.fields_json);
  if (!read) return std::unexpected(std::move(read.error()));
  // An import through the exchange file never saves a secret.
  wipe_entry_secrets(read->secrets);
  c.store.known_ids = known_ids;
  ConnectionProfile profile = std::move(read->profile);
  if (!site.empty()) profile.site = std::string(site);
  profile.id = c.store.id_from_name(profile.name);
  // A failed save must not leave the profile in memory, where the next save would write it.
  const std::vector<ConnectionProfile> before = c.store.profiles;
  if (auto saved = c.store.upsert_profile(profile); !saved) {
    c.store.profiles = before;
    return std::unexpected(saved.error().message());
  }
  std::string id = profile.id;
  c.queue(engine::cmd::LoadConnection{std::move(profile)});
  c.mark_rows_stale();
  return id;
}

}  // namespace mb::ui
