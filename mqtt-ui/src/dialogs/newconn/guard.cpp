// The connection dialog's send guard and its saving plumbing.
#include "dialogs/newconn/guard.hpp"

#include <algorithm>

#include "views/common/glyph.hpp"
#include "store/broker_url.hpp"

namespace mqtt::ui {

namespace {

// Decides whether a password may be sent and which one, and supplies the helpers around saving and
// connecting. Both send_guard overloads reduce their input to the same four values and share this
// judgement, so a form and a saved profile cannot be judged by different rules. Identities other
// than a user name pass. The certificate rule holds at every safety level, the plain TCP rule only
// for a live plant.
std::optional<GuardRefusal> password_guard(std::string_view url, bool username, bool verify, SafetyLevel safety) {
  const auto endpoint = parse_broker_url(url);
  const bool tls = endpoint && endpoint->tls;
  if (!username) return std::nullopt;
  if (tls && !verify)
    return GuardRefusal{"Not sent: the broker certificate is not verified", "turn verification on or trust its CA"};
  if (!tls && safety == SafetyLevel::live)
    return GuardRefusal{"Not sent: a password over plain TCP to a live plant", "use mqtts://"};
  return std::nullopt;
}

}  // namespace

std::optional<GuardRefusal> send_guard(const MqttConnectionForm& form) {
  return password_guard(form.texts.url, form.identity == FormIdentity::username, form.switches.tls_verify, form.safety);
}

std::optional<GuardRefusal> send_guard(const MqttProfile& profile) {
  // A missing TLS block counts as verifying; for a URL without TLS the value has no effect, as the
  // certificate rule applies to TLS only.
  return password_guard(profile.url, std::holds_alternative<Username>(profile.identity),
                        !profile.tls || profile.tls->verify, profile.safety);
}

void push_connect_notice(std::vector<korv::WorkbenchRequest>& requests, std::string error) {
  requests.push_back(korv::request::Notice{"Not connected", std::move(error), MQ_GLYPH("circle-x"), korv::ToastKind::by_glyph});
}

SecretJob save_password_job(Channel<JobResult>::Sender results, std::string key, std::string password) {
  // The job owns its sender, key and password, so it can run after the caller's strings are gone.
  // Success sends nothing.
  return [results = std::move(results), key = std::move(key), password = std::move(password)](korv::SecretBackend& secrets) {
    if (auto written = secrets.write(key, password); !written)
      results.send(JobNotice{"The password was not saved", written.error()});
  };
}

// The pointer refers into `profiles` and is valid only until that vector changes; null when no id
// matches.
const MqttProfile* find_profile_by_id(const std::vector<MqttProfile>& profiles, std::string_view id) {
  const auto it = std::find_if(profiles.begin(), profiles.end(), [&](const MqttProfile& p) { return p.id == id; });
  return it == profiles.end() ? nullptr : &*it;
}

PasswordSource password_source(const MqttConnectionForm& form, const MqttProfile* edited) {
  // The text is not trimmed, so a password of blanks counts as typed.
  if (!form.texts.password.empty()) return PasswordSource::typed;
  if (!edited) return PasswordSource::none;
  const auto now = parse_broker_url(form.texts.url);
  const auto saved = parse_broker_url(edited->url);
  // Saved for plant-a:8883 and edited to plant-b:8883 gives none, as does a URL on either side
  // that does not parse.
  if (!now || !saved || now->host != saved->host || now->port != saved->port) return PasswordSource::none;
  return PasswordSource::saved;
}

}  // namespace mqtt::ui
