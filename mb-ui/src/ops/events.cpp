// The UI events applied at the end of an action or a dialog: the polling switch, the deletion
// of a connection with its SSH secrets, saving a profile, opening a connection or a frame.
#include <algorithm>

#include <fmt/format.h>

#include "korv/log.hpp"
#include "module/mb_module.hpp"
#include "views/shared/glyph.hpp"

namespace mb::ui {
namespace {

namespace cmd = engine::cmd;

// Removes both SSH secrets of the connection, each on its own; a missing one counts as removed.
void delete_ssh_secrets(SshSecretSource* source, const std::string& id) {
  korv::SecretBackend* store = source ? source->try_get() : nullptr;
  if (store == nullptr) {
    korv::log_warn("secrets", fmt::format("SSH secrets of {} not removed: the secret store is not open yet", id));
    return;
  }
  for (const char* which : {"ssh-password", "ssh-key-passphrase"}) {
    if (auto removed = store->delete_(fmt::format("modbus/{}/{}", id, which)); !removed)
      korv::log_warn("secrets", fmt::format("SSH secrets of {} not removed: {}", id, removed.error()));
  }
}

}  // namespace

void ModbusModule::apply_ui_events(std::vector<korv::WorkbenchRequest>& requests) {
  auto events = std::move(ui_events_);
  ui_events_.clear();
  for (auto& e : events) {
    std::visit(
        [&](auto& ev) {
          using T = std::decay_t<decltype(ev)>;
          if constexpr (std::is_same_v<T, event::TogglePolling>) {
            polling_ = !polling_;
            store_.settings.polling = polling_;
            save_settings();
            queue(cmd::SetPollingAll{polling_});
            if (polling_) requests.push_back(ops_notice("Polling resumed", "", MB_GLYPH("play")));
            else requests.push_back(ops_notice("Polling paused", "The bus is left idle; nothing is sent", MB_GLYPH("pause")));
          } else if constexpr (std::is_same_v<T, event::DeleteConnection>) {
            auto it = std::find_if(store_.profiles.begin(), store_.profiles.end(),
                                   [&](const ConnectionProfile& p) { return p.id == ev.connection; });
            if (it == store_.profiles.end()) return;
            const auto index = it - store_.profiles.begin();
            const ConnectionProfile removed = *it;
            store_.profiles.erase(it);
            if (auto saved = store_.save_profiles(); !saved) {
              store_.profiles.insert(store_.profiles.begin() + index, removed);
              korv::log_warn("store", "connection not deleted: " + saved.error().message());
              requests.push_back(ops_notice("Connection not deleted", saved.error().message(), MB_GLYPH("circle-x")));
              return;
            }
            if (removed.transport.ssh) delete_ssh_secrets(store_.secrets.get(), removed.id);
            std::erase_if(view_states_, [&](const auto& kv) { return kv.first.connection == removed.id; });
            queue(cmd::RemoveConnection{removed.id});
            rows_stale_ = true;
            requests.push_back(korv::request::ConnectionRemoved{removed.id});
            requests.push_back(ops_notice(removed.name + " deleted", "Maps and recordings stay on disk", MB_GLYPH("trash-2")));
          } else if constexpr (std::is_same_v<T, event::OpenConnection>) {
            connect_if_idle(ev.connection);
            requests.push_back(korv::request::RevealConnection{ev.connection});
          } else if constexpr (std::is_same_v<T, event::SaveProfile>) {
            if (auto saved = save_profile(ev.profile); !saved)
              requests.push_back(ops_notice("Connection not saved", saved.error(), MB_GLYPH("circle-x")));
          } else if constexpr (std::is_same_v<T, event::TagFromRegister>) {
            requests.push_back(korv::request::AddTag{ev.tag});
          } else if constexpr (std::is_same_v<T, event::OpenFrame>) {
            requests.push_back(korv::request::OpenDecoder{ev.format, ev.bytes});
          } else if constexpr (std::is_same_v<T, event::CloseDialog>) {
            dialog_.reset();
          }
        },
        e);
  }
}

}  // namespace mb::ui
