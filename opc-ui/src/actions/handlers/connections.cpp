// The connection and site actions. Store edits are written before anything else changes, so a
// failed write leaves the store, the secrets, the sessions and the tabs as they were.
#include "actions/handlers/connections.hpp"

#include <algorithm>

#include <fmt/format.h>

#include "dialogs/new_conn/new_connection_editor.hpp"
#include "korv/file_dialog_job.hpp"
#include "model/flow_engine.hpp"
#include "actions/notices.hpp"
#include "korv/overloaded.hpp"
#include "actions/slots.hpp"
#include "model/live_link.hpp"
#include "model/store_edits.hpp"
#include "store/editor_form.hpp"
#include "store/engine_settings.hpp"
#include "store/secret_jobs.hpp"

namespace opc::ui {
namespace {

// The pointer leads into the store's profile vector, so it must not be used after an edit that
// adds or removes profiles. Null means that the id is not saved.
const Profile* saved_profile(const LiveLink& link, std::string_view id) {
  auto it = std::find_if(link.store.profiles.begin(), link.store.profiles.end(),
                         [&](const Profile& p) { return p.id == id; });
  return it == link.store.profiles.end() ? nullptr : &*it;
}

void notice(ConnectionScope& scope, std::string title, std::string text, vantry::IconText glyph) {
  scope.requests.emplace_back(notice_of(std::move(title), std::move(text), glyph));
}

// Asks the secrets worker which secrets of the id are saved; the editor takes the answer.
Receiver<SecretStates> start_secret_check(ConnectionScope& scope, const std::string& id) {
  auto [sender, receiver] = make_channel<SecretStates>();
  SecretJob job = [id, sender = std::move(sender),
                   repaint = scope.hooks.repaint_notifier()](SavedSecrets& secrets) mutable {
    // The saved-secrets job answers through a channel of its own. It is run right here on the
    // worker, so its answer can be popped on the next line without waiting.
    auto [flags_tx, flags_rx] = make_channel<SavedSecretFlags>();
    check_saved_secrets_job(id, std::move(flags_tx), nullptr)(secrets);
    if (auto flags = flags_rx.try_pop()) sender.send(SecretStates{flags->first, flags->second});
    // The sender is closed before the repaint is asked for, so the frame that follows finds either
    // the answer or a closed channel, not one still open with nothing in it.
    sender.reset();
    repaint();
  };
  run_secret_job(scope.link.store.secrets, std::move(job));
  return std::move(receiver);
}

void new_connection(ConnectionScope& scope, const action::NewConnection& a) {
  ConnectionEditor editor = new_connection_editor(a.site ? std::optional<std::string_view>(*a.site) : std::nullopt);
  editor.section = a.section;
  scope.dialog.emplace(std::move(editor));
}

void ask_delete(ConnectionScope& scope, const std::string& id) {
  // A fixture run looks up no profile, so the question then shows the id in place of the name.
  const Profile* p = scope.fixture ? nullptr : saved_profile(scope.link, id);
  ConfirmDialog confirm;
  confirm.title = fmt::format("Delete {}?", p != nullptr ? p->name : id);
  confirm.message =
      "The connection and its saved password are removed from this computer. The server and its certificates are "
      "not touched.";
  confirm.button_label = "Delete connection";
  // Nothing is deleted here: the dialog only carries the action that does it.
  confirm.action = action::DeleteConnection{id};
  scope.dialog.emplace(std::move(confirm));
}

void export_connections(ConnectionScope& scope) {
  TransferDialog transfer;
  transfer.mode = TransferMode::Export;
  transfer.path = korv::home_file_path("opc-ui-connections.json");
  if (!scope.fixture) {
    for (const Profile& p : scope.link.store.profiles) transfer.export_rows.push_back(ExportRow{p.id, p.name, true});
  }
  scope.dialog.emplace(std::move(transfer));
}

void export_certificate(ConnectionScope& scope) {
  ExportCertificateState state;
  state.path = korv::home_file_path("opc-ui-client");
  scope.dialog.emplace(std::move(state));
}

void connect(ConnectionScope& scope, const std::string& id) {
  if (scope.fixture) return;
  // An imported user-name login has no password yet, so the editor opens on its Identity section
  // instead of a connect being started. This test comes before the certificate wait, so such a
  // connect is not held either.
  if (const Profile* p = saved_profile(scope.link, id);
      p != nullptr && std::holds_alternative<UserNameLogin>(p->login) && p->password_missing) {
    open_connection_editor(scope, id, EditorSection::Identity,
                           fmt::format("Enter the password for {}. It did not come with the imported file: passwords "
                                       "stay on the computer that saved them.",
                                       p->name));
    return;
  }
  // Nothing connects before the own certificate is there: the connect waits for it.
  if (scope.link.certificate_job) {
    // The held connect opens the explorer row just as a started one does.
    hold_connect(*scope.link.certificate_job, id);
    scope.expanded.insert("c:" + id);
    return;
  }
  auto started = connect_saved(scope.link, scope.engine, scope.drives, scope.bench, id);
  if (!started) {
    notice(scope, "Could not connect", std::move(started.error()), vantry::icon_glyph("circle-x"));
    return;
  }
  scope.expanded.insert("c:" + id);
}

void disconnect(ConnectionScope& scope, const std::string& id) {
  if (scope.fixture) return;
  // The hook runs first, while the connection has not been told to close yet.
  scope.hooks.before_disconnect(id);
  disconnect_connection(scope.link, scope.engine, id);
}

void duplicate(ConnectionScope& scope, const std::string& id) {
  if (scope.fixture || saved_profile(scope.link, id) == nullptr) return;
  auto copy = duplicate_saved_profile(scope.link.store, id, scope.reserved_ids);
  ++scope.link.change_counter;
  if (!copy) {
    notice(scope, "Could not duplicate", std::move(copy.error()), vantry::icon_glyph("circle-x"));
    return;
  }
  notice(scope, "Connection duplicated", copy->name, vantry::icon_glyph("copy"));
  // Queued for the next dispatch, where expand_rows asks for a refreshed model before it looks for
  // the copy's row.
  scope.next.push_back(action::ExpandConnectionRows{copy->id});
}

// The store is written first, and a failed write returns before the session, its drive or the
// secrets are touched. After that the order runs from the live connection to its bookkeeping:
// disconnect, drives, sessions, then the saved secrets. A fixture run skips all of this and only
// sends the tab request and the notice.
void delete_connection(ConnectionScope& scope, const std::string& id) {
  if (!scope.fixture) {
    const Profile* p = saved_profile(scope.link, id);
    // Copied because the profile, and the pointer to it, are gone once the delete succeeds, while
    // the failure notice also needs the name.
    const std::string name = p != nullptr ? p->name : id;
    auto removed = delete_saved_profile(scope.link.store, id);
    if (!removed) {
      notice(scope, fmt::format("Could not delete {}", name), std::move(removed.error()),
             vantry::icon_glyph("circle-x"));
      return;
    }
    disconnect(scope, id);
    // Drives are keyed by the session's connection number, which is looked up in the session list,
    // so they have to be erased before the sessions are.
    for (const LiveSession& s : scope.link.sessions) {
      if (s.profile_id == id) scope.drives.erase(s.conn.value);
    }
    std::erase_if(scope.link.sessions, [&](const LiveSession& s) { return s.profile_id == id; });
    ++scope.link.change_counter;
    if (scope.link.store.secrets) run_secret_job(scope.link.store.secrets, delete_profile_secrets_job(id));
  }
  // The workbench closes every tab of the connection.
  scope.requests.emplace_back(korv::request::ConnectionRemoved{id});
  notice(scope, "Connection deleted", id, vantry::icon_glyph("trash-2"));
}

void expand_rows(ConnectionScope& scope, const std::string& id) {
  const LiveModel& model = scope.hooks.refreshed_model();
  const LiveConnection* c = find_connection(model, id);
  // The site is an index into the model's sites, so it is checked before use. A connection that is
  // absent or has an index out of range falls through to the saved profile.
  if (c != nullptr && c->site < model.sites.size()) {
    scope.expanded.insert("s:" + model.sites[c->site].id);
    scope.expanded.insert("c:" + id);
    return;
  }
  if (scope.fixture) return;
  if (const Profile* p = saved_profile(scope.link, id)) {
    // Without a model row the site's key is built from the site name in the profile, so both rows
    // can be marked open before the model lists the connection.
    scope.expanded.insert("s:" + site_id_from_name(p->site));
    scope.expanded.insert("c:" + id);
  }
}

void delete_site_named(ConnectionScope& scope, const std::string& name) {
  if (scope.fixture) return;
  auto moved = delete_site(scope.link.store, name);
  ++scope.link.change_counter;
  if (!moved) {
    notice(scope, "Could not save", std::move(moved.error()), vantry::icon_glyph("circle-x"));
    return;
  }
  notice(scope, fmt::format("Site {} deleted", name), site_deleted_text(*moved), vantry::icon_glyph("trash-2"));
}

}  // namespace

// The editor gets its own copy of the profile, so it does not depend on the store's vector while
// it is open. The message becomes its opening note; connect uses that to say why a password is
// needed.
void open_connection_editor(ConnectionScope& scope, std::string_view id, EditorSection section, std::string message) {
  if (scope.fixture) {
    notice(scope, "Connections are not saved in a fixture run", "Start without OPC_UI_FIXTURE to edit one.",
           vantry::icon_glyph("info"));
    return;
  }
  const Profile* p = saved_profile(scope.link, id);
  if (p == nullptr) {
    notice(scope, "That connection is not saved", "The bench simulator is built in and cannot be edited.",
           vantry::icon_glyph("info"));
    return;
  }
  ConnectionEditor editor;
  editor.saved = *p;
  editor.is_new = false;
  editor.section = section;
  editor.opening_note = std::move(message);
  // Unknown is also what remains when there is no secrets store; the form then shows both as not
  // saved and no check is started.
  SecretState password = SecretState::Unknown, passphrase = SecretState::Unknown;
  if (scope.link.store.secrets) {
    password = scope.link.store.secrets->secret_state(p->id, SecretKind::Password);
    passphrase = scope.link.store.secrets->secret_state(p->id, SecretKind::KeyPassphrase);
  }
  // One unknown state is enough to reset both. With the password known as saved and the passphrase
  // unknown, the form starts with both as not saved, and the worker's answer covers the pair.
  if (password == SecretState::Unknown || passphrase == SecretState::Unknown) {
    if (scope.link.store.secrets) editor.secret_states_rx = start_secret_check(scope, p->id);
    password = passphrase = SecretState::NotSaved;
  }
  *editor.form = profile_edit_form(*p, password, passphrase);
  scope.dialog.emplace(std::move(editor));
}

// Handlers that need a decision from the user only fill the dialog slot; the others act at once or
// queue a notice. Emplacing into that slot replaces a dialog already in it.
void carry_out_connection_action(ConnectionScope& scope, const ConnectionAction& family) {
  std::visit(korv::overloaded{
                 [&](const action::Connect& a) { connect(scope, a.connection); },
                 [&](const action::Disconnect& a) { disconnect(scope, a.connection); },
                 [&](const action::EditConnection& a) { open_connection_editor(scope, a.connection, a.section, {}); },
                 [&](const action::DuplicateConnection& a) { duplicate(scope, a.connection); },
                 [&](const action::AskDeleteConnection& a) { ask_delete(scope, a.connection); },
                 [&](const action::DeleteConnection& a) { delete_connection(scope, a.connection); },
                 [&](const action::ExpandConnectionRows& a) { expand_rows(scope, a.connection); },
                 [&](const action::NewConnection& a) { new_connection(scope, a); },
                 [&](const action::NewSite&) { scope.dialog.emplace(SitePrompt::new_site()); },
                 [&](const action::RenameSite& a) {
                   // Without a site there is nothing to rename, so the prompt for a new site opens
                   // instead.
                   scope.dialog.emplace(a.site ? SitePrompt::rename(*a.site) : SitePrompt::new_site());
                 },
                 [&](const action::DeleteSite& a) { delete_site_named(scope, a.site); },
                 [&](const action::ExportConnections&) { export_connections(scope); },
                 [&](const action::ExportCertificate&) { export_certificate(scope); },
             },
             family);
}

}  // namespace opc::ui
