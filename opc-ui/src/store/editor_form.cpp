/*
 * Turns a saved profile into the text fields and choices of the connection editor. A new
 * connection takes the same path with the default profile, and new_connection_form then clears
 * what belongs to an existing one.
 */
#include "store/editor_form.hpp"

#include <array>

namespace opc::ui {

// "#4FA25A" gives (79, 162, 90), but "#4fa25a" matches nothing and gives the last colour, so the
// muted one must stay last in the list.
Rgb color_from_text(std::string_view text) {
  for (const Rgb& c : connection_colors) {
    if (color_text(c.r, c.g, c.b) == text) return c;
  }
  return connection_colors.back();
}

ConnectionForm profile_edit_form(const Profile& p, SecretState password, SecretState passphrase) {
  ConnectionForm f;
  f.name = p.name;
  f.site = p.site;
  f.url = p.url;
  f.policy = p.policy;
  // A login of neither kind leaves login_kind at its default, Anonymous.
  if (const auto* user = std::get_if<UserNameLogin>(&p.login)) {
    f.login_kind = LoginKind::UserName;
    f.user = user->user;
  } else if (const auto* cert = std::get_if<CertificateLogin>(&p.login)) {
    f.login_kind = LoginKind::Certificate;
    f.cert_path = cert->cert_path;
    f.key_path = cert->key_path;
  }
  f.password_state = password;
  f.passphrase_state = passphrase;
  const Advanced& a = p.advanced;
  // Whole-number division drops the remainder: 90000 ms shows as "1" minute. The exact value
  // survives only in opened_from.
  f.session_timeout_min = std::to_string(a.session_timeout_ms / 60000);
  f.request_timeout_s = std::to_string(a.request_timeout_ms / 1000);
  f.publishing_ms = std::to_string(a.publishing_ms);
  f.keep_alive_count = std::to_string(a.keep_alive_count);
  f.lifetime_count = std::to_string(a.lifetime_count);
  f.max_message_mb = std::to_string(a.max_message_mb);
  f.reconnect_initial_s = std::to_string(a.reconnect_initial_ms / 1000);
  f.reconnect_max_s = std::to_string(a.reconnect_max_ms / 1000);
  f.channel_lifetime_min = std::to_string(a.channel_lifetime_ms / 60000);
  for (std::size_t i = 0; i < p.locale_ids.size(); ++i) {
    if (i > 0) f.locales += ", ";
    f.locales += p.locale_ids[i];
  }
  f.color = color_from_text(p.color);
  f.keep_typed_host = p.keep_typed_host;
  f.mode = p.mode;
  f.safety = p.safety;
  f.advertised_endpoint_url = p.advertised_endpoint_url;
  f.opened_from = p;
  return f;
}

ConnectionForm new_connection_form(std::string_view site) {
  ConnectionForm f = profile_edit_form(Profile::make_default(), SecretState::NotSaved, SecretState::NotSaved);
  // profile_edit_form has just stored the default profile here; left in place, the form would look
  // opened from a saved connection.
  f.opened_from.reset();
  f.name.clear();
  // Only tests for blankness: " Plant " keeps its spaces.
  const auto first = site.find_first_not_of(" \t\r\n");
  f.site = first == std::string_view::npos ? std::string("Unsorted") : std::string(site);
  return f;
}

}  // namespace opc::ui
