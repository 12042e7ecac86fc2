/*
 * Checks the typed connection form and turns it into a profile. The checks and the conversion are
 * separate: validate_form only gathers findings, while profile_from_form converts whatever it is
 * given and puts defaults where a number can't be read, so a caller that wants a valid profile
 * validates first. Both read text through the same helpers, so white space around names, URLs,
 * paths and locales counts in neither. Products of typed numbers stop at the 32-bit maximum
 * instead of wrapping.
 */
#include "dialogs/new_conn/form.hpp"

#include <algorithm>
#include <limits>

#include "korv/text/unicode.hpp"
#include "korv/text/whole_number.hpp"

namespace opc::ui {
namespace {

using korv::text::trim_white_space;

constexpr std::string_view scheme = "opc.tcp://";

// The form's counts and times are 32-bit fields of the profile.
std::optional<std::uint32_t> form_number(std::string_view text) {
  // The limit handed to the parser is what makes the narrowing cast below lossless.
  const auto n = korv::text::whole_number(text, std::numeric_limits<std::uint32_t>::max());
  return n ? std::optional<std::uint32_t>(static_cast<std::uint32_t>(*n)) : std::nullopt;
}

// The parser caps the value at 65535, so only port 0 is left to refuse here.
bool valid_port(std::string_view text) {
  const auto port = korv::text::whole_number(text, 65535);
  return port && *port >= 1;
}

// The URL's one finding, if any: only the first failing step counts.
std::optional<std::string_view> url_finding(std::string_view url) {
  // The findings are views of string literals, which live for the whole program; FormError keeps
  // such a view without owning it, so a message built at run time must not be returned from here.
  constexpr std::string_view no_host = "The address has no host.";
  constexpr std::string_view bad_port = "The port is a number from 1 to 65535.";
  url = trim_white_space(url);
  if (!url.starts_with(scheme)) return "Start with opc.tcp://, as in opc.tcp://host:4840/path.";
  std::string_view authority = url.substr(scheme.size());
  // Without a slash find gives npos and substr keeps the whole rest, so "plc:4840/path" and
  // "plc:4840" both leave "plc:4840".
  authority = authority.substr(0, authority.find('/'));
  if (authority.empty()) return no_host;
  // Bracketed hosts are handled first because their own colons would mislead the port search
  // below. In "[::1]:4840" the bracket closes at 4, the colon follows at 5 and the port text
  // starts at 6.
  if (authority.front() == '[') {
    const auto close = authority.find(']');
    if (close == std::string_view::npos) return "An IPv6 address needs its closing bracket.";
    // A bracket closing at index 1 is "[]", an address with nothing in it.
    if (close == 1) return no_host;
    if (close + 1 < authority.size() && authority[close + 1] == ':' && !valid_port(authority.substr(close + 2)))
      return bad_port;
    return std::nullopt;
  }
  const auto colon = authority.rfind(':');
  // The port is optional: a plain host such as "plc" has no finding.
  if (colon == std::string_view::npos) return std::nullopt;
  if (colon == 0) return no_host;
  if (!valid_port(authority.substr(colon + 1))) return bad_port;
  return std::nullopt;
}

// Multiplies in 64 bits and clamps: 71582 minutes times 60000 is 4294920000 and fits, 71583
// minutes would pass 4294967295 and gives that maximum.
std::uint32_t saturating_times(std::uint32_t value, std::uint64_t factor) {
  const std::uint64_t product = static_cast<std::uint64_t>(value) * factor;
  return product > std::numeric_limits<std::uint32_t>::max() ? std::numeric_limits<std::uint32_t>::max()
                                                              : static_cast<std::uint32_t>(product);
}

// The fallback is already in the profile's unit and isn't multiplied; the factor applies to the
// typed number only, so "2" with factor 1000 gives 2000.
std::uint32_t number_or(std::string_view text, std::uint32_t fallback, std::uint64_t factor) {
  const auto n = form_number(text);
  return n ? saturating_times(*n, factor) : fallback;
}

}  // namespace

// A field without a case of its own counts as Advanced, so a new field meant for another section
// needs a case here or its finding is sorted and shown in the wrong place.
EditorSection field_section(FormField field) {
  switch (field) {
    case FormField::Name: return EditorSection::General;
    case FormField::Url: return EditorSection::Endpoint;
    case FormField::User:
    case FormField::CertPath:
    case FormField::KeyPath: return EditorSection::Identity;
    default: return EditorSection::Advanced;
  }
}

std::vector<FormError> validate_form(const ConnectionForm& form) {
  std::vector<FormError> errors;
  // Records a finding for unreadable text or zero, and returns the number only when it is good.
  // The comparisons between two fields below rely on that: they run only when both are valid, so
  // one bad number doesn't cause a second finding.
  const auto positive = [&](FormField field, std::string_view text, std::string_view message) {
    const auto n = form_number(text);
    if (!n || *n == 0) {
      errors.push_back({field, message});
      return std::optional<std::uint32_t>();
    }
    return n;
  };
  if (trim_white_space(form.name).empty()) errors.push_back({FormField::Name, "Give the connection a name."});
  if (const auto url = url_finding(form.url)) errors.push_back({FormField::Url, *url});
  // Login fields are checked only for the login kind in use; text left over from another kind
  // doesn't block the form.
  if (form.login_kind == LoginKind::UserName && trim_white_space(form.user).empty())
    errors.push_back({FormField::User, "Enter the user name."});
  if (form.login_kind == LoginKind::Certificate) {
    if (trim_white_space(form.cert_path).empty()) errors.push_back({FormField::CertPath, "Enter the path of the certificate file."});
    if (trim_white_space(form.key_path).empty()) errors.push_back({FormField::KeyPath, "Enter the path of the private key file."});
  }
  constexpr std::string_view minutes = "A whole number of minutes, 1 or more.";
  constexpr std::string_view seconds = "A whole number of seconds, 1 or more.";
  constexpr std::string_view count = "A whole number, 1 or more.";
  positive(FormField::SessionTimeout, form.session_timeout_min, minutes);
  positive(FormField::RequestTimeout, form.request_timeout_s, seconds);
  positive(FormField::PublishingInterval, form.publishing_ms, "A whole number of milliseconds, 1 or more.");
  const auto keep_alive = positive(FormField::KeepAliveCount, form.keep_alive_count, count);
  const auto lifetime = positive(FormField::LifetimeCount, form.lifetime_count, count);
  // A keep-alive count of 10 needs a lifetime of 30 or more. The product is clamped because 3
  // times 2000000000 would wrap to 1705032704 and let too small a lifetime pass.
  if (lifetime && keep_alive && *lifetime < saturating_times(*keep_alive, 3))
    errors.push_back({FormField::LifetimeCount, "At least 3 \xC3\x97 the keep-alive count."});
  const auto mb = korv::text::whole_number(form.max_message_mb, 256);
  if (!mb || *mb < 1) errors.push_back({FormField::MaxMessageSize, "A whole number of megabytes, 1 to 256."});
  const auto first_pause = positive(FormField::ReconnectInitial, form.reconnect_initial_s, seconds);
  const auto longest_pause = positive(FormField::ReconnectMax, form.reconnect_max_s, seconds);
  if (longest_pause && first_pause && *longest_pause < *first_pause)
    errors.push_back({FormField::ReconnectMax, "At least the first pause."});
  positive(FormField::ChannelLifetime, form.channel_lifetime_min, minutes);
  if (split_locale_ids(form.locales).empty())
    errors.push_back({FormField::Locales, "At least one locale, such as `en`."});
  // The sort must be stable: findings of one section compare equal and have to keep the order of
  // the rules above.
  std::stable_sort(errors.begin(), errors.end(), [](const FormError& a, const FormError& b) {
    return field_section(a.field) < field_section(b.field);
  });
  return errors;
}

Profile profile_from_form(const ConnectionForm& form, std::string id) {
  // The opened profile supplies only the trust record and the password_missing flag; everything
  // else comes from the form or the defaults. A profile setting that the form doesn't carry must
  // be copied from here, or saving resets it.
  const Profile base = form.opened_from ? *form.opened_from : Profile::make_default();
  Profile p = Profile::make_default();
  p.last_trusted_thumbprint = base.last_trusted_thumbprint;
  p.last_trusted_on = base.last_trusted_on;
  p.id = std::move(id);
  p.name = std::string(trim_white_space(form.name));
  p.url = std::string(trim_white_space(form.url));
  p.site = std::string(trim_white_space(form.site));
  if (p.site.empty()) p.site = "Unsorted";
  p.color = color_text(form.color.r, form.color.g, form.color.b);
  p.policy = form.policy;
  p.mode = form.mode;
  p.safety = form.safety;
  p.keep_typed_host = form.keep_typed_host;
  p.advertised_endpoint_url = form.advertised_endpoint_url;
  switch (form.login_kind) {
    case LoginKind::Anonymous: p.login = AnonymousLogin{}; break;
    case LoginKind::UserName: p.login = UserNameLogin{std::string(trim_white_space(form.user))}; break;
    case LoginKind::Certificate:
      p.login = CertificateLogin{std::string(trim_white_space(form.cert_path)), std::string(trim_white_space(form.key_path))};
      break;
  }
  // An unreadable number falls back to these defaults, not to the value of the profile that was
  // opened.
  const Advanced d;
  Advanced& a = p.advanced;
  a.session_timeout_ms = number_or(form.session_timeout_min, d.session_timeout_ms, 60000);
  a.request_timeout_ms = number_or(form.request_timeout_s, d.request_timeout_ms, 1000);
  a.publishing_ms = number_or(form.publishing_ms, d.publishing_ms, 1);
  a.keep_alive_count = number_or(form.keep_alive_count, d.keep_alive_count, 1);
  a.lifetime_count = number_or(form.lifetime_count, d.lifetime_count, 1);
  a.max_message_mb = number_or(form.max_message_mb, d.max_message_mb, 1);
  a.channel_lifetime_ms = number_or(form.channel_lifetime_min, d.channel_lifetime_ms, 60000);
  a.reconnect_initial_ms = number_or(form.reconnect_initial_s, d.reconnect_initial_ms, 1000);
  a.reconnect_max_ms = number_or(form.reconnect_max_s, d.reconnect_max_ms, 1000);
  p.locale_ids = split_locale_ids(form.locales);
  // The flag can only be kept or cleared here, never raised: it stays set while no password has
  // been typed for a profile that already lacked one.
  p.password_missing = base.password_missing && form.password.empty();
  return p;
}

std::vector<std::string> split_locale_ids(std::string_view text) {
  std::vector<std::string> ids;
  while (true) {
    const auto comma = text.find(',');
    // For "en, ,de" the pieces are "en", a blank that is dropped, and "de"; the last piece has no
    // comma after it and ends the loop. Empty text gives an empty list, which validate_form
    // reports.
    const std::string_view piece = trim_white_space(text.substr(0, comma));
    if (!piece.empty()) ids.emplace_back(piece);
    if (comma == std::string_view::npos) break;
    text.remove_prefix(comma + 1);
  }
  return ids;
}

// Does no checking, so it also serves half-typed text: without the scheme, "plc:4840/x" still
// gives "plc:4840".
std::string url_authority(std::string_view url) {
  url = trim_white_space(url);
  if (url.starts_with(scheme)) url.remove_prefix(scheme.size());
  return std::string(url.substr(0, url.find('/')));
}

}  // namespace opc::ui
