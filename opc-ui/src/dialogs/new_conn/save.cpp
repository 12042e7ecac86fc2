// Save and Save and connect: the secrets go to the credential store first, the profile into the
// connections file only after them, then the trust given during a test is made permanent and
// the connection is revealed (and connected).
#include <fmt/format.h>

#include "korv/text/unicode.hpp"
#include "actions/exchange.hpp"
#include "dialogs/new_conn/driver.hpp"
#include "dialogs/trust/trust_decisions.hpp"
#include "vantry/kit_fonts.hpp"

namespace opc::ui {
namespace {

constexpr auto glyph_saved = vantry::icon_glyph("check-circle-2");
std::string_view check_glyph() { return glyph_saved.view(); }

}  // namespace

bool save_connection(ConnectionEditor& editor, EditorWork& work, EditorPort& port, bool connect) {
  if (work.save_job) return false;
  if (!revalidate(editor, work) &&
      ensure_endpoints(editor, work, port, connect ? EndpointPurpose::ThenSaveAndConnect : EndpointPurpose::ThenSave))
    return false;
  if (work.save_job) return false;
  work.save_error.reset();
  if (revalidate(editor, work)) return false;
  const ConnectionForm& form = *editor.form;
  if (connect) {
    if (const auto refusal = clear_text_guard(form)) {
      editor.section = EditorSection::Identity;
      work.status = StatusMessage{std::string(clear_text_title), clear_text_detail(*refusal), false};
      return false;
    }
  }
  // The latest permanent trust of a test of this URL: a later test of the same server does not
  // ask again (the engine trusts it already), so it holds no decision of its own.
  std::optional<std::string> trusted;
  const std::string_view url = korv::text::trim_white_space(form.url);
  for (auto test = work.tests.rbegin(); test != work.tests.rend() && !trusted && !port.fixture(); ++test)
    if (test->second == url) trusted = port.test_thumbprint(test->first);
  ConnectionStore* store = port.fixture() ? nullptr : port.store();
  if (store == nullptr) {
    work.save_error = "This run shows the fixture (OPC_UI_FIXTURE): connections are not saved.";
    return false;
  }
  // Every saved profile has an id: a form opened from one without (a new connection's defaults)
  // is saved as a new connection, never under the empty id that the next start would drop.
  const bool resaved = form.opened_from && !form.opened_from->id.empty();
  const std::string id = resaved ? form.opened_from->id : opc_unique_connection_id(form.name, store->profiles, {});
  Profile profile = profile_from_form(form, id);
  if (trusted) {
    profile.last_trusted_thumbprint = trusted;
    profile.last_trusted_on = utc_date_text(std::chrono::system_clock::now());
  }
  const SavedSecrets empty;
  std::vector<SecretChange> changes = save_secret_changes(form, store->secrets ? *store->secrets : empty, id);
  if (!stores_a_secret(changes)) {
    port.post_secret_job(forget_secrets_job(id, changes));
    auto [tx, rx] = make_channel<SecretWriteOutcome>();
    return finish_save(editor, work, port, PendingSave{std::move(rx), std::move(profile), std::move(changes), trusted, connect});
  }
  auto [tx, rx] = make_channel<SecretWriteOutcome>();
  port.post_secret_job(write_secrets_job(id, changes, std::move(tx), port.repaint()));
  for (SecretChange& c : changes)
    if (c.value) korv::wipe_secret(*c.value);
  work.save_job = PendingSave{std::move(rx), std::move(profile), std::move(changes), trusted, connect};
  work.status = StatusBusy{"Saving\xE2\x80\xA6"};
  return false;
}

bool take_save_answer(ConnectionEditor& editor, EditorWork& work, EditorPort& port) {
  if (!work.save_job) return false;
  auto answer = work.save_job->answer.try_pop();
  if (!answer && !work.save_job->answer.ended()) return false;
  PendingSave save = std::move(*work.save_job);
  work.save_job.reset();
  work.status = std::monostate{};
  if (!answer) {
    work.save_error = "The background work failed";
    return false;
  }
  if (!*answer) {
    work.save_error = answer->error();
    return false;
  }
  return finish_save(editor, work, port, std::move(save));
}

bool finish_save(ConnectionEditor& editor, EditorWork& work, EditorPort& port, PendingSave save) {
  ConnectionStore* store = port.fixture() ? nullptr : port.store();
  if (store == nullptr) return false;
  Profile profile = std::move(save.profile);
  const std::string id = profile.id, name = profile.name, site = profile.site;
  if (std::any_of(save.changes.begin(), save.changes.end(),
                  [](const SecretChange& c) { return c.kind == SecretKind::Password && c.value; }))
    profile.password_missing = false;
  // The store changes only once the file is written: a failed write leaves it as it was.
  std::vector<Profile> profiles = store->profiles;
  std::vector<std::string> sites = store->sites;
  add_site_name(store->sites, site);
  auto saved = store_save_profile(*store, std::move(profile));
  if (!saved) {
    store->profiles = std::move(profiles);
    store->sites = std::move(sites);
    work.save_error = fmt::format("Could not save the connection: {}", saved.error());
    return false;
  }
  if (save.trusted && port.engine_running()) port.post(cmd::PersistTestTrust{*save.trusted});
  std::string body = fmt::format("{} \xC2\xB7 {}", name, site);
  if (std::exchange(work.endpoints_unchecked, false)) body += " \xC2\xB7 endpoints not checked";
  if (save.connect) {
    const auto error = port.connect_saved(id);
    port.reveal_connection(id);
    if (error) port.notice("Could not connect", *error, vantry::icon_glyph("circle-x").view());
    else port.notice("Connecting", body, check_glyph());
  } else {
    if (editor.form->opened_from && port.connection_open(id)) body = fmt::format("{} \xC2\xB7 reconnect to apply the changes", body);
    port.reveal_connection(id);
    port.notice("Connection saved", body, check_glyph());
  }
  return true;
}

}  // namespace opc::ui
