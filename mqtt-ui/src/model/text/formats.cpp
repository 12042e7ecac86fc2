/*
 * Supplies the starting values of a new connection and small text conversions. The date and the
 * recording folder name both go through one local-time formatter, so they share its handling of
 * instants before 1970 and of times that cannot be represented.
 */
#include "model/text/formats.hpp"

#include <ctime>

#include <fmt/format.h>

#include "korv/text/hex_colour.hpp"
#include "korv/text/unicode.hpp"

namespace mqtt::ui {

MqttConnectionForm new_profile_with_defaults(std::string site) {
  MqttConnectionForm form;
  form.texts.site = std::move(site);
  form.texts.color = "#C9912C";
  form.texts.session_expiry = "3600";
  form.texts.keep_alive = "60";
  form.texts.tls_min = "1.2";
  form.texts.will_payload = "{\"online\": false}";
  form.texts.receive_maximum = "64";
  form.texts.maximum_packet_size = "1048576";
  form.texts.topic_alias_maximum = "10";
  form.version = mqtt::MqttVersion::V5;
  form.will_qos = 1;
  form.safety = SafetyLevel::bench;
  // "#" is MQTT's multi-level wildcard, so a new connection starts with one broad subscription.
  form.subs = {Sub{1, "#", 0, false, false, 0, "everything this client may see"}};
  return form;
}

std::string local_time_text(std::int64_t ms, const char* pattern) {
  std::int64_t seconds = ms / 1000;
  // Rounds towards the past: -1 ms divides to second 0 with remainder -1, and must fall in second
  // -1.
  if (ms % 1000 < 0) seconds -= 1;
  const auto t = static_cast<std::time_t>(seconds);
  if (static_cast<std::int64_t>(t) != seconds) return {};
  std::tm tm{};
  if (!localtime_r(&t, &tm)) return {};
  char buf[64];
  // strftime returns 0 when the text does not fit the buffer, which gives an empty string.
  const std::size_t n = std::strftime(buf, sizeof buf, pattern, &tm);
  return std::string(buf, n);
}

std::string date_ms(std::int64_t ms) { return local_time_text(ms, "%Y-%m-%d"); }

std::array<std::uint8_t, 4> parse_profile_color(std::string_view text) {
  constexpr std::array<std::uint8_t, 4> grey{0x6E, 0x73, 0x80, 255};
  const auto c = korv::text::read_hex_colour(text, korv::text::HexColourForm::hashes_then_six_digit_number);
  return c ? std::array<std::uint8_t, 4>{c->r, c->g, c->b, c->a} : grey;
}

// Keeps the "CN=" prefix: "O=Plant, CN=broker" gives "CN=broker". The match is case-sensitive.
std::string dn_common_name(std::string_view dn) {
  std::size_t start = 0;
  while (start <= dn.size()) {
    std::size_t end = dn.find(',', start);
    if (end == std::string_view::npos) end = dn.size();
    std::string_view element = dn.substr(start, end - start);
    element = korv::text::trim_white_space(element);
    if (element.size() >= 3 && element.starts_with("CN=")) return std::string(element);
    start = end + 1;
  }
  return std::string(dn);
}

// Distinct ids can give the same name: "a/b" and "a b" both become "a-b". Ill-formed bytes also
// become "-".
std::string sanitise_folder_part(std::string_view id) {
  std::string out;
  for (const auto& c : korv::text::decode_utf8(id)) {
    if (c.valid && (c.code == U'_' || korv::text::is_alphabetic(c.code) || korv::text::is_numeric(c.code))) {
      out += id.substr(c.offset, c.length);
    } else {
      out += '-';
    }
  }
  return out;
}

std::string recording_folder_name(std::string_view id, std::int64_t now_ms) {
  return fmt::format("{}-{}", sanitise_folder_part(id), local_time_text(now_ms, "%Y%m%d-%H%M%S"));
}

}  // namespace mqtt::ui
