#include "mqtt/payload.hpp"

#include <fmt/format.h>

#include "korv/hex.hpp"
#include "korv/hex_text.hpp"
#include "korv/text/unicode.hpp"
#include "mqtt/reader.hpp"
#include "mqtt/sparkplug/payload.hpp"
#include "mqtt/sparkplug/topic.hpp"

namespace mqtt {

namespace {

bool is_sparkplug_data_topic(std::optional<std::string_view> topic) {
  if (!topic) return false;
  auto t = sparkplug::parse_sparkplug_topic(*topic);
  return t && t->shape != sparkplug::SparkplugTopic::Shape::State;
}

std::string hex_preview(ByteView payload) {
  std::string out = korv::hex_pairs_text(payload.first(std::min<std::size_t>(payload.size(), 16)));
  if (payload.size() > 16) out += " \u2026";
  return out;
}

}  // namespace

std::string payload_preview(ByteView payload, std::optional<std::string_view> topic, std::size_t max_chars) {
  if (payload.empty()) return {};
  if (is_sparkplug_data_topic(topic)) {
    auto p = sparkplug::read_sparkplug_outline(payload);
    if (p) {
      std::string out = fmt::format("Sparkplug B · {} metric{}", p->metrics, p->metrics == 1 ? "" : "s");
      if (p->seq) out += fmt::format(" · seq {}", *p->seq);
      return out;
    }
  }
  const std::string_view text = as_text(payload);
  if (!korv::text::is_valid_utf8(text)) return hex_preview(payload);
  std::string joined;
  joined.reserve(std::min(text.size(), max_chars * 4 + 4));
  std::size_t chars = 0;
  bool pending_space = false;
  std::size_t i = 0;
  // Only the first max_chars characters (and whether there are more) matter.
  while (i < text.size() && chars <= max_chars) {
    const auto c = korv::text::decode_utf8_at(text, i);
    if (korv::text::is_white_space(c.code)) {
      pending_space = !joined.empty();
    } else {
      if (pending_space) {
        joined.push_back(' ');
        ++chars;
        pending_space = false;
      }
      joined.append(text.substr(i, c.length));
      ++chars;
    }
    i += c.length;
  }
  if (chars > max_chars) {
    std::string out(korv::text::first_chars(joined, max_chars - 1));
    out += "\u2026";
    return out;
  }
  return joined;
}

Fields payload_fields(ByteView payload, std::size_t start, std::optional<std::string_view> topic, bool retain) {
  Fields out;
  if (!payload.empty() && is_sparkplug_data_topic(topic)) {
    auto decoded = sparkplug::decode_sparkplug_payload(payload);
    out.reserve(decoded.rows.size() + 2);
    out.push_back(MqttPacketField{"Payload", "", fmt::format("Sparkplug B protobuf · {} bytes", payload.size()), start,
                                  start + payload.size(), true, FieldRole::Payload, 0});
    for (MqttPacketField& f : decoded.rows) {
      f.start += start;
      f.end += start;
      f.depth = static_cast<std::uint8_t>(f.depth + 1);
      out.push_back(std::move(f));
    }
    if (!decoded.result) {
      const auto& e = decoded.result.error();
      out.push_back(MqttPacketField{"protobuf stops here", "", e.message, start + std::min(payload.size(), e.at),
                                    start + payload.size(), false, FieldRole::ReasonCode, 1});
    }
    return out;
  }
  MqttPacketField f{"Payload", "", "", start, start + payload.size(), false, FieldRole::Payload, 0};
  if (payload.empty()) {
    f.data_type = "empty";
    f.value = retain ? "zero length: clears the retained message" : "zero length";
  } else {
    f.data_type = fmt::format("{} bytes", payload.size());
    f.value = payload_preview(payload, topic, 120);
  }
  out.push_back(std::move(f));
  return out;
}

bool looks_like_json(ByteView bytes) {
  const std::string_view text = as_text(bytes);
  if (!korv::text::is_valid_utf8(text)) return false;
  std::size_t i = 0;
  while (i < text.size()) {
    const auto c = korv::text::decode_utf8_at(text, i);
    if (!korv::text::is_white_space(c.code)) return c.code == U'{' || c.code == U'[';
    i += c.length;
  }
  return false;
}

std::optional<Bytes> parse_hex_payload(std::string_view text) {
  // The prefixes go first, lower-case ones before upper-case ones, and only then the
  // separators: "0 x12" is no hex, and "00xX" is empty once both prefixes are gone.
  auto without = [](std::string_view in, std::string_view prefix) {
    std::string out;
    out.reserve(in.size());
    for (std::size_t i = 0; i < in.size();) {
      if (in.substr(i, prefix.size()) == prefix)
        i += prefix.size();
      else
        out.push_back(in[i++]);
    }
    return out;
  };
  const std::string digits = without(without(text, "0x"), "0X");
  // An 'x' left over is no digit; the reader below would take a "0x" it formed for a prefix.
  if (digits.find_first_of("xX") != std::string::npos) return std::nullopt;
  static constexpr korv::HexRules rules{false, "\t\n\f\r ,-:", false, korv::HexRules::Prefix::anywhere,
                                        korv::HexRules::Pairs::across_text};
  auto bytes = korv::parse_hex_text(digits, rules);
  if (!bytes) return std::nullopt;
  return std::move(*bytes);
}

}  // namespace mqtt
