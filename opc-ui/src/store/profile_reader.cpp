// The profile records read from korv's strict JSON tree: every key optional, unknown keys
// skipped, types checked, the positional form accepted.
#include <array>

#include "korv/json/record.hpp"
#include "korv/json/record_reader.hpp"
#include "store/profile_json.hpp"

namespace opc::ui {
namespace {

namespace json = korv::json;
using json::Fields;
using json::Record;
using json::Result;
using json::Value;

// Each entry's place is the number read_profile hands to `f.or_default` or `f.optional`: "mode"
// stands at 8, so field 8 is read with read_mode. Inserting or moving a key shifts the numbers
// after it, and these calls must then be renumbered with it.
constexpr std::array<std::string_view, 16> profile_keys = {
    "id",     "name", "site",  "color",  "url",      "keep_typed_host", "advertised_endpoint_url",
    "policy", "mode", "login", "safety", "advanced", "locale_ids",      "password_missing",
    "last_trusted_thumbprint", "last_trusted_on"};
// Numbered like profile_keys; read_safety relies on this order.
constexpr std::array<std::string_view, 4> safety_keys = {"live_plant", "read_only", "confirm_writes", "read_back"};
constexpr std::array<std::string_view, 9> advanced_keys = {
    "session_timeout_ms", "request_timeout_ms",  "publishing_ms",        "keep_alive_count", "lifetime_count",
    "max_message_mb",     "channel_lifetime_ms", "reconnect_initial_ms", "reconnect_max_ms"};
// read_enum gets only these names, so their order has to follow the enumerators of SecurityMode.
// The spellings must equal those of mode_name in the writer, or a saved mode would not read back.
constexpr std::array<std::string_view, 3> mode_names = {"None", "Sign", "SignAndEncrypt"};
// read_tag answers with the place in this table, and read_login compares it with 1 and 2; 0 falls
// through to the anonymous login.
constexpr std::array<std::string_view, 3> login_kinds = {"Anonymous", "UserName", "Certificate"};
constexpr std::array<std::string_view, 1> user_keys = {"user"};
constexpr std::array<std::string_view, 2> certificate_keys = {"cert_path", "key_path"};

Result<SecurityMode> read_mode(const Value& v) { return json::read_enum<SecurityMode>(v, mode_names); }

// The kind decides the variant wherever it stands; keys its variant does not know are skipped.
Result<Login> read_login(const Value& v) {
  auto kind = json::read_tag(v, "internally tagged enum Login", "kind", login_kinds);
  if (!kind) return std::unexpected(std::move(kind.error()));
  if (*kind == 1) {
    auto record = Record::open(v, "struct variant Login::UserName", user_keys, true);
    if (!record) return std::unexpected(std::move(record.error()));
    Fields f(*record);
    // A value of the wrong type does not return from here. The Fields object keeps the fault, and
    // record_result below turns it into the error of the whole record.
    UserNameLogin login{f.or_default(0, std::string(), json::read_string)};
    return json::record_result<Login>(f, std::move(login));
  }
  if (*kind == 2) {
    auto record = Record::open(v, "struct variant Login::Certificate", certificate_keys, true);
    if (!record) return std::unexpected(std::move(record.error()));
    Fields f(*record);
    CertificateLogin login;
    login.cert_path = f.or_default(0, std::string(), json::read_string);
    login.key_path = f.or_default(1, std::string(), json::read_string);
    return json::record_result<Login>(f, std::move(login));
  }
  // An anonymous login has no fields, so no record is opened and whatever stands beside the kind
  // is ignored.
  return Login{AnonymousLogin{}};
}

Result<Safety> read_safety(const Value& v) {
  auto record = Record::open(v, "struct Safety", safety_keys);
  if (!record) return std::unexpected(std::move(record.error()));
  Fields f(*record);
  // The defaults come from the member initializers of Safety, so they are kept in one place. For
  // {"read_only": true} the result has live_plant false and read_only, confirm_writes and
  // read_back true.
  const Safety d;
  Safety s;
  s.live_plant = f.or_default(0, d.live_plant, json::read_bool);
  s.read_only = f.or_default(1, d.read_only, json::read_bool);
  s.confirm_writes = f.or_default(2, d.confirm_writes, json::read_bool);
  s.read_back = f.or_default(3, d.read_back, json::read_bool);
  return json::record_result(f, s);
}

Result<Advanced> read_advanced(const Value& v) {
  auto record = Record::open(v, "struct Advanced", advanced_keys);
  if (!record) return std::unexpected(std::move(record.error()));
  Fields f(*record);
  // As in read_safety, a missing key takes the struct's own initializer: {"publishing_ms": 250}
  // changes that one number and leaves request_timeout_ms at 10000.
  const Advanced d;
  Advanced a;
  a.session_timeout_ms = f.or_default(0, d.session_timeout_ms, json::read_u32);
  a.request_timeout_ms = f.or_default(1, d.request_timeout_ms, json::read_u32);
  a.publishing_ms = f.or_default(2, d.publishing_ms, json::read_u32);
  a.keep_alive_count = f.or_default(3, d.keep_alive_count, json::read_u32);
  a.lifetime_count = f.or_default(4, d.lifetime_count, json::read_u32);
  a.max_message_mb = f.or_default(5, d.max_message_mb, json::read_u32);
  a.channel_lifetime_ms = f.or_default(6, d.channel_lifetime_ms, json::read_u32);
  a.reconnect_initial_ms = f.or_default(7, d.reconnect_initial_ms, json::read_u32);
  a.reconnect_max_ms = f.or_default(8, d.reconnect_max_ms, json::read_u32);
  return json::record_result(f, a);
}

}  // namespace

// It has the same shape as the scalar readers, a Value in and a Result out, so it can itself be
// passed to `or_default` for a field such as locale_ids.
Result<std::vector<std::string>> read_string_list(const Value& value) {
  return json::read_list(value, json::read_string);
}

Result<Profile> read_profile(const Value& value) {
  auto record = Record::open(value, "struct Profile", profile_keys);
  if (!record) return std::unexpected(std::move(record.error()));
  Fields f(*record);
  // The defaults are kept apart from the profile being filled, so each call below can name its own
  // fallback, whatever has been assigned to `p` by then.
  Profile d = Profile::make_default();
  Profile p = d;
  p.id = f.or_default(0, d.id, json::read_string);
  p.name = f.or_default(1, d.name, json::read_string);
  p.site = f.or_default(2, d.site, json::read_string);
  p.color = f.or_default(3, d.color, json::read_string);
  p.url = f.or_default(4, d.url, json::read_string);
  p.keep_typed_host = f.or_default(5, d.keep_typed_host, json::read_bool);
  // The optional texts have no fallback value: they stay empty when absent, and the writer puts
  // null for that case.
  p.advertised_endpoint_url = f.optional(6, json::read_string);
  p.policy = f.or_default(7, d.policy, json::read_string);
  // The nested readers are passed just like the scalar ones, so a fault inside "mode", "login",
  // "safety" or "advanced" ends up as the fault of this profile.
  p.mode = f.or_default(8, d.mode, read_mode);
  p.login = f.or_default(9, d.login, read_login);
  p.safety = f.or_default(10, d.safety, read_safety);
  p.advanced = f.or_default(11, d.advanced, read_advanced);
  p.locale_ids = f.or_default(12, d.locale_ids, read_string_list);
  p.password_missing = f.or_default(13, d.password_missing, json::read_bool);
  p.last_trusted_thumbprint = f.optional(14, json::read_string);
  p.last_trusted_on = f.optional(15, json::read_string);
  // Faults are looked at only here, after the last field; returning `p` directly would hide a
  // mistyped key behind its default.
  return json::record_result(f, std::move(p));
}

// Ids are not compared here, so two records with the same id both come through, in the order of
// the array.
Result<std::vector<Profile>> profiles_from_json_value(const Value& value) {
  return json::read_list(value, read_profile);
}

std::expected<Profile, std::string> read_profile_text(std::string_view text) {
  // A profile on its own gets the whole nesting budget but the level the caller would hold.
  auto tree = json::parse_tree(text, {.max_depth = profile_max_depth});
  // The fault needs the very text that was parsed to work out its line and column, so both error
  // paths pass `text` again.
  if (!tree) return std::unexpected(tree.error().text(text));
  auto profile = read_profile(*tree);
  if (!profile) return std::unexpected(profile.error().text(text));
  return std::move(*profile);
}

}  // namespace opc::ui
