// The profile reader on korv's JSON record reader.
#include "store/profile_reader.hpp"

#include <array>

#include <nlohmann/json.hpp>

#include "korv/json/record.hpp"
#include "korv/json/record_reader.hpp"

namespace mqtt::ui {
namespace {

namespace json = korv::json;
using json::Fields;
using json::Record;
using json::Result;
using json::Value;

constexpr std::array<std::string_view, 23> profile_keys = {
    "id",       "name",       "initials",  "color",      "site",       "safety",
    "url",      "version",    "client_id", "clean",      "session_expiry_s",
    "keep_alive_s",           "receive_maximum",         "maximum_packet_size",
    "topic_alias_maximum",    "request_problem_info",    "send_topic_aliases",
    "identity", "tls",        "will",      "sparkplug",  "subs",       "sim"};
enum ProfileKey : std::size_t {
  k_id, k_name, k_initials, k_color, k_site, k_safety, k_url, k_version, k_client_id, k_clean,
  k_session_expiry_s, k_keep_alive_s, k_receive_maximum, k_maximum_packet_size, k_topic_alias_maximum,
  k_request_problem_info, k_send_topic_aliases, k_identity, k_tls, k_will, k_sparkplug, k_subs, k_sim
};

constexpr std::array<std::string_view, 3> safety_names = {"bench", "live", "read-only"};
constexpr std::array<std::string_view, 3> identity_kinds = {"anonymous", "username", "certificate"};
enum IdentityKind : std::size_t { k_anonymous, k_username, k_certificate };
constexpr std::array<std::string_view, 1> username_keys = {"user"};
constexpr std::array<std::string_view, 2> certificate_keys = {"cert", "key"};
constexpr std::array<std::string_view, 4> tls_keys = {"verify", "ca", "sni", "min"};
constexpr std::array<std::string_view, 6> will_keys = {"topic", "payload", "qos", "retain", "delay_s", "expiry_s"};
constexpr std::array<std::string_view, 2> sparkplug_keys = {"on", "primary_host"};
constexpr std::array<std::string_view, 7> sub_keys = {"id", "filter", "qos", "nl", "rap", "rh", "note"};

Result<SafetyLevel> read_safety(const Value& v) { return json::read_enum<SafetyLevel>(v, safety_names); }

// The kind decides the variant wherever it stands among the members; other keys are ignored.
Result<Identity> read_identity(const Value& v) {
  auto kind = json::read_tag(v, "internally tagged enum Identity", "kind", identity_kinds);
  if (!kind) return std::unexpected(std::move(kind.error()));
  if (*kind == k_username) {
    auto record = Record::open(v, "struct variant Identity::Username", username_keys, true);
    if (!record) return std::unexpected(std::move(record.error()));
    Fields f(*record);
    Username user{f.required(0, json::read_string)};
    return json::record_result<Identity>(f, std::move(user));
  }
  if (*kind == k_certificate) {
    auto record = Record::open(v, "struct variant Identity::Certificate", certificate_keys, true);
    if (!record) return std::unexpected(std::move(record.error()));
    Fields f(*record);
    Certificate cert;
    cert.cert = f.required(0, json::read_string);
    cert.key = f.required(1, json::read_string);
    return json::record_result<Identity>(f, std::move(cert));
  }
  return Identity{Anonymous{}};
}

Result<Tls> read_tls(const Value& v) {
  auto record = Record::open(v, "struct Tls", tls_keys);
  if (!record) return std::unexpected(std::move(record.error()));
  Fields f(*record);
  Tls tls;
  tls.verify = f.required(0, json::read_bool);
  tls.ca = f.or_default(1, std::string(), json::read_string);
  tls.sni = f.or_default(2, std::string(), json::read_string);
  tls.min = f.or_default(3, std::string("1.2"), json::read_string);
  return json::record_result(f, std::move(tls));
}

Result<Will> read_will(const Value& v) {
  auto record = Record::open(v, "struct Will", will_keys);
  if (!record) return std::unexpected(std::move(record.error()));
  Fields f(*record);
  Will will;
  will.topic = f.required(0, json::read_string);
  will.payload = f.required(1, json::read_string);
  will.qos = f.required(2, json::read_u8);
  will.retain = f.required(3, json::read_bool);
  will.delay_s = f.optional(4, json::read_u32);
  will.expiry_s = f.optional(5, json::read_u32);
  return json::record_result(f, std::move(will));
}

Result<Sparkplug> read_sparkplug(const Value& v) {
  auto record = Record::open(v, "struct Sparkplug", sparkplug_keys);
  if (!record) return std::unexpected(std::move(record.error()));
  Fields f(*record);
  Sparkplug sparkplug;
  sparkplug.on = f.required(0, json::read_bool);
  sparkplug.primary_host = f.optional(1, json::read_string);
  return json::record_result(f, std::move(sparkplug));
}

Result<Sub> read_sub(const Value& v) {
  auto record = Record::open(v, "struct Sub", sub_keys);
  if (!record) return std::unexpected(std::move(record.error()));
  Fields f(*record);
  Sub sub;
  sub.id = f.required(0, json::read_u32);
  sub.filter = f.required(1, json::read_string);
  sub.qos = f.required(2, json::read_u8);
  sub.nl = f.or_default(3, false, json::read_bool);
  sub.rap = f.or_default(4, false, json::read_bool);
  sub.rh = f.or_default(5, std::uint8_t{0}, json::read_u8);
  sub.note = f.or_default(6, std::string(), json::read_string);
  return json::record_result(f, std::move(sub));
}

Result<std::vector<Sub>> read_subs(const Value& v) { return json::read_list(v, read_sub); }

}  // namespace

Result<MqttProfile> read_profile(const Value& v) {
  auto record = Record::open(v, "struct MqttProfile", profile_keys);
  if (!record) return std::unexpected(std::move(record.error()));
  Fields f(*record);
  MqttProfile p;
  p.id = f.required(k_id, json::read_string);
  p.name = f.required(k_name, json::read_string);
  p.initials = f.or_default(k_initials, std::string(), json::read_string);
  p.color = f.required(k_color, json::read_string);
  p.site = f.required(k_site, json::read_string);
  p.safety = f.or_default(k_safety, SafetyLevel::bench, read_safety);
  p.url = f.required(k_url, json::read_string);
  // A level that names neither version has always meant MQTT 5.0.
  p.version = mqtt::version_of_protocol_level(f.or_default(k_version, std::uint8_t{5}, json::read_u8))
                  .value_or(mqtt::MqttVersion::V5);
  p.client_id = f.or_default(k_client_id, std::string(), json::read_string);
  p.clean = f.or_default(k_clean, true, json::read_bool);
  p.session_expiry_s = f.optional(k_session_expiry_s, json::read_u32);
  p.keep_alive_s = f.or_default(k_keep_alive_s, std::uint16_t{60}, json::read_u16);
  p.receive_maximum = f.optional(k_receive_maximum, json::read_u16);
  p.maximum_packet_size = f.optional(k_maximum_packet_size, json::read_u32);
  p.topic_alias_maximum = f.optional(k_topic_alias_maximum, json::read_u16);
  p.request_problem_info = f.or_default(k_request_problem_info, false, json::read_bool);
  p.send_topic_aliases = f.or_default(k_send_topic_aliases, true, json::read_bool);
  p.identity = f.or_default(k_identity, Identity{Anonymous{}}, read_identity);
  p.tls = f.optional(k_tls, read_tls);
  p.will = f.optional(k_will, read_will);
  p.sparkplug = f.or_default(k_sparkplug, Sparkplug{}, read_sparkplug);
  p.subs = f.or_default(k_subs, std::vector<Sub>{}, read_subs);
  p.sim = f.or_default(k_sim, false, json::read_bool);
  return json::record_result(f, std::move(p));
}

Result<std::vector<MqttProfile>> read_profile_list_json(const Value& v) { return json::read_list(v, read_profile); }

std::expected<MqttProfile, std::string> parse_connection_profile(const Value& value) {
  auto profile = read_profile(value);
  if (!profile) return std::unexpected(std::move(profile.error().message));
  return std::move(*profile);
}

std::expected<MqttProfile, std::string> parse_connection_profile(const nlohmann::json& value) {
  auto tree = json::from_nlohmann(value, {.max_depth = connections_max_depth});
  if (!tree) return std::unexpected(std::move(tree.error().message));
  return parse_connection_profile(*tree);
}

}  // namespace mqtt::ui
