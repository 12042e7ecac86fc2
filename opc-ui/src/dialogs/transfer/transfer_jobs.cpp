/*
 * Turns the chosen connections into export bytes, starts the file jobs on threads of their own,
 * and merges the rows of a read file into the connection store. For an import, import_choices maps
 * ids to Replace or Rename, password_checks_needed lists the ids whose password state is still
 * Unknown, and check_passwords_job reads those before apply_import runs. That order matters,
 * because apply_import counts a password as present only when its state is Saved. The lookup and
 * the merge share keeps_saved_password, so they agree on which saved passwords may stay.
 */
#include "dialogs/transfer/transfer_jobs.hpp"

#include <algorithm>

#include <fmt/format.h>

#include "korv/log.hpp"
#include "korv/text/unicode.hpp"
#include "actions/exchange.hpp"
#include "dialogs/secret_jobs.hpp"
#include "module/file_jobs.hpp"
#include "model/texts.hpp"
#include "store/import_job.hpp"
#include "store/profile_json.hpp"
#include "vantry/kit_fonts.hpp"

namespace opc::ui {
namespace {

constexpr std::string_view job_target = "opc_ui::job";

std::string trimmed(std::string_view text) { return std::string(korv::text::trim_white_space(text)); }

bool user_name_login(const Profile& p) { return std::holds_alternative<UserNameLogin>(p.login); }

// Empty for a login of another kind, so two profiles without a user name login compare as the same
// user.
std::string user_of(const Profile& p) {
  const auto* user = std::get_if<UserNameLogin>(&p.login);
  return user != nullptr ? trimmed(user->user) : std::string();
}

// The pointer goes into the given vector and is invalid once that vector grows.
const Profile* find_profile(const std::vector<Profile>& profiles, std::string_view id) {
  const auto it = std::find_if(profiles.begin(), profiles.end(), [&](const Profile& p) { return p.id == id; });
  return it == profiles.end() ? nullptr : &*it;
}

// An id this program could have made: its own slug, and not the built-in bench's.
bool acceptable_id(std::string_view id) { return !id.empty() && id != "uasim" && slugify(id) == id; }

void run_on_job_thread(std::function<void()> job) {
  auto started = spawn_job(std::move(job));
  if (!started) korv::log_warn(job_target, started.error());
}

}  // namespace

// Walks the store rather than chosen_ids, so an id that is no longer saved is skipped and an id
// listed twice is exported once.
std::expected<std::string, std::string> build_export_file(const ConnectionStore& store,
                                                          const std::vector<std::string>& chosen_ids) {
  std::vector<Profile> profiles;
  for (const Profile& p : store.profiles) {
    if (std::find(chosen_ids.begin(), chosen_ids.end(), p.id) == chosen_ids.end()) continue;
    profiles.push_back(p);
    // Only the copy is changed; the store's own profile keeps its flag.
    profiles.back().password_missing = false;
  }
  std::vector<std::string> sites;
  // A site that no exported profile uses is left out, and the order is that of the store.
  for (const std::string& site : store.sites)
    if (std::any_of(profiles.begin(), profiles.end(), [&](const Profile& p) { return p.site == site; }))
      sites.push_back(site);
  return export_json_text(sites, profiles);
}

Receiver<std::optional<std::string>> start_write_job(std::string_view path, std::string bytes, RepaintNotifier repaint) {
  auto [tx, rx] = make_channel<std::optional<std::string>>();
  // The job takes its own trimmed string, because the view passed in may be gone by the time the
  // thread runs. It moves its captures out, so it can run only once.
  run_on_job_thread([path = trimmed(path), bytes = std::move(bytes), tx = std::move(tx), repaint = std::move(repaint)]() mutable {
    write_file_job(path, std::move(bytes), std::move(tx), std::move(repaint));
  });
  // rx is a structured binding, which a plain return would not move, hence the explicit std::move.
  return std::move(rx);
}

Receiver<ImportOutcome> start_read_job(std::string_view path, RepaintNotifier repaint) {
  auto [tx, rx] = make_channel<ImportOutcome>();
  run_on_job_thread([path = trimmed(path), tx = std::move(tx), repaint = std::move(repaint)]() mutable {
    read_export_file(path, std::move(tx), std::move(repaint));
  });
  return std::move(rx);
}

// The row's `selected` flag is not looked at, so unticked rows have an entry too; the caller picks
// the profiles separately.
ImportChoices import_choices(const std::vector<ImportRow>& rows) {
  ImportChoices choices;
  for (const ImportRow& row : rows) choices[row.profile.id] = row.replace;
  return choices;
}

// The address and user are compared trimmed, the advertised address exactly: a trailing blank in
// the url still matches, one in advertised_endpoint_url does not.
bool keeps_saved_password(const Profile& saved, const Profile& imported) {
  return trimmed(saved.url) == trimmed(imported.url) && saved.advertised_endpoint_url == imported.advertised_endpoint_url &&
         user_of(saved) == user_of(imported);
}

// An id is listed only if Replace was chosen, the login is by user name, the profile is saved, and
// its address and user are unchanged. Any other profile gets its password_missing in apply_import
// without a lookup.
std::vector<std::string> password_checks_needed(const std::vector<Profile>& chosen, const ImportChoices& choices,
                                                const ConnectionStore& store) {
  std::vector<std::string> ids;
  for (const Profile& p : chosen) {
    const auto choice = choices.find(p.id);
    if (choice == choices.end() || !choice->second || !user_name_login(p) || !acceptable_id(p.id)) continue;
    const Profile* saved = find_profile(store.profiles, p.id);
    if (saved == nullptr || !keeps_saved_password(*saved, p)) continue;
    if (store.secrets && store.secrets->secret_state(p.id, SecretKind::Password) != SecretState::Unknown) continue;
    ids.push_back(p.id);
  }
  return ids;
}

// The signal carries no result and is sent even if a read failed or found nothing, so the waiting
// side is released either way.
SecretJob check_passwords_job(std::vector<std::string> ids, Sender<PasswordsChecked> sender, RepaintNotifier repaint) {
  return [ids = std::move(ids), sender = std::move(sender), repaint = std::move(repaint)](SavedSecrets& secrets) mutable {
    for (const std::string& id : ids) {
      auto value = secrets.read_saved_secret(id, SecretKind::Password);
      // The value itself is not needed, so the plain text is wiped as soon as it has been read.
      if (value && value->has_value()) korv::wipe_secret(**value);
    }
    // Sent before the repaint, so the frame it causes already finds the answer.
    sender.send(PasswordsChecked{});
    if (repaint) repaint();
    sender.reset();
  };
}

bool apply_import(TransferDialog& dialog, ConnectionStore* store, std::vector<korv::request::Notice>& notices,
                  std::vector<Profile> chosen, const ImportChoices& choices) {
  if (store == nullptr) {
    dialog.status = "This run shows the fixture: nothing is saved.";
    return false;
  }
  // The merge works on copies: the store changes only once the file is written.
  std::vector<Profile> profiles = store->profiles;
  std::vector<std::string> sites = store->sites;
  std::vector<std::string> forget;  // ids whose saved secrets belong to another server now
  const std::size_t count = chosen.size();
  for (Profile& p : chosen) {
    const bool password_login = user_name_login(p);
    // Looks in the working copy, which holds the profiles merged so far. If the file repeats an id
    // under Rename, the first takes the id when it is free and the second gets a new one; under
    // Replace the second overwrites the first.
    const Profile* saved = acceptable_id(p.id) ? find_profile(profiles, p.id) : nullptr;
    const auto choice = choices.find(p.id);
    const bool replace = choice != choices.end() && choice->second;
    if (!acceptable_id(p.id) || (saved != nullptr && !replace)) {
      p.id = opc_unique_connection_id(p.name, profiles, {});
      p.password_missing = password_login;
    } else if (saved != nullptr) {
      if (keeps_saved_password(*saved, p)) {
        // A state still Unknown counts as missing, so the user is asked rather than a password
        // assumed.
        p.password_missing = password_login && (!store->secrets || store->secrets->secret_state(p.id, SecretKind::Password) !=
                                                                       SecretState::Saved);
      } else {
        p.password_missing = password_login;
        // Only noted here; the secrets are deleted after the file is written, since a failed save
        // leaves the old profile in use.
        forget.push_back(p.id);
      }
    } else {
      p.password_missing = password_login;
    }
    if (korv::text::trim_white_space(p.site).empty()) p.site = "Unsorted";
    add_site_name(sites, p.site);
    // Searched again because p.id may have just changed. A replaced profile keeps its place in the
    // list, a new one goes to the end.
    const auto at = std::find_if(profiles.begin(), profiles.end(), [&](const Profile& x) { return x.id == p.id; });
    if (at != profiles.end()) *at = std::move(p);
    else profiles.push_back(std::move(p));
  }
  // After the swap the locals hold the old lists, so swapping once more on failure restores the
  // store.
  std::swap(store->profiles, profiles);
  std::swap(store->sites, sites);
  auto saved = save_connection_store(*store);
  if (!saved) {
    std::swap(store->profiles, profiles);
    std::swap(store->sites, sites);
    dialog.status = "Could not save: " + saved.error();
    return false;
  }
  if (store->secrets) {
    const std::vector<SecretChange> both{{SecretKind::Password, std::nullopt}, {SecretKind::KeyPassphrase, std::nullopt}};
    for (const std::string& id : forget) run_secret_job(store->secrets, forget_secrets_job(id, both));
  }
  korv::request::Notice notice;
  notice.title = "Connections imported";
  notice.detail = fmt::format("{} added \xC2\xB7 each asks for its password on first connect", count);
  notice.glyph = std::string(vantry::icon_glyph("check-circle-2").view());
  notice.kind = korv::ToastKind::good;
  notices.push_back(std::move(notice));
  return true;
}

}  // namespace opc::ui
