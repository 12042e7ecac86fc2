#pragma once
// The connection editor's form made from a profile: numbers in the units the editor shows,
// the colour as a palette colour, only whether each secret is saved (never the secret), the
// endpoint picked and the last GetEndpoints answer.
#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "dialogs/new_conn/discovered.hpp"
#include "model/connection_codes.hpp"
#include "store/profile.hpp"
#include "store/saved_secrets.hpp"

namespace opc::ui {

struct Rgb {
  std::uint8_t r = 0, g = 0, b = 0;
  friend bool operator==(const Rgb&, const Rgb&) = default;
};

// The eight connection colours, in the order the editor's swatches show them.
inline constexpr std::array<Rgb, 8> connection_colors{{{79, 162, 90},
                                                       {53, 116, 240},
                                                       {201, 145, 44},
                                                       {214, 69, 61},
                                                       {180, 68, 143},
                                                       {30, 154, 166},
                                                       {123, 97, 209},
                                                       {110, 115, 128}}};

// The palette colour whose text ("#" and six upper-case digits) is exactly `text`, else the
// muted default (110, 115, 128).
Rgb color_from_text(std::string_view text);


struct ConnectionForm {
  std::optional<std::size_t> endpoint_choice;  // a row of `discovered`'s list
  std::string name, site, url, policy;
  LoginKind login_kind = LoginKind::Anonymous;
  // The password and pass phrase typed here only ever go to the credential store.
  std::string user, password, cert_path, key_path, key_passphrase;
  SecretState password_state = SecretState::NotSaved;
  SecretState passphrase_state = SecretState::NotSaved;
  std::string session_timeout_min, request_timeout_s, publishing_ms, keep_alive_count, lifetime_count,
      max_message_mb, reconnect_initial_s, reconnect_max_s, channel_lifetime_min, locales;
  Rgb color;
  bool keep_typed_host = true;
  SecurityMode mode = SecurityMode::SignAndEncrypt;
  Safety safety;
  std::optional<std::string> advertised_endpoint_url;
  std::optional<DiscoveredList> discovered;
  std::optional<Profile> opened_from;  // the saved profile; what the form does not show stays here
};

ConnectionForm profile_edit_form(const Profile& profile, SecretState password, SecretState passphrase);
// A new connection's form: the default profile's, opened from nothing, on `site` ("Unsorted"
// when blank).
ConnectionForm new_connection_form(std::string_view site);

}  // namespace opc::ui
