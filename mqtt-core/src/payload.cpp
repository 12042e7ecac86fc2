/*
 * Turns payload bytes into text for display, and typed hex back into bytes. payload_fields makes a
 * payload's rows and calls payload_preview for the one-line text when it doesn't decode Sparkplug
 * B. Both go by is_sparkplug_data_topic, and the preview falls back from a Sparkplug outline to
 * UTF-8 text, then to hex.
 */
#include "mqtt/payload.hpp"

#include <fmt/format.h>

#include "byte_lanes.hpp"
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
  // A State topic parses as Sparkplug too, but its payload is shown like an ordinary one.
  return t && t->shape != sparkplug::SparkplugTopic::Shape::State;
}

// Unicode's White_Space characters below U+0080.
bool ascii_white_space(unsigned char b) { return b == ' ' || (b >= 0x09 && b <= 0x0D); }

std::string hex_preview(ByteView payload) {
  std::string out = korv::hex_pairs_text(payload.first(std::min<std::size_t>(payload.size(), 16)));
  if (payload.size() > 16) out += " \u2026";
  return out;
}

}  // namespace

// Text has each run of white space reduced to one space and its ends trimmed: "  a \n b " gives "a
// b". Text longer than max_chars keeps max_chars - 1 characters and an ellipsis. The Sparkplug and
// hex forms ignore the limit.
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
  if (!lanes::all_ascii(text) && !korv::text::is_valid_utf8(text)) return hex_preview(payload);
  std::string joined;
  joined.reserve(std::min(text.size(), max_chars * 4 + 4));
  std::size_t chars = 0;
  std::size_t cut = 0;  // the bytes of `joined` that hold its first max_chars - 1 characters
  const auto counted = [&] {
    // Runs after the character is appended, so the size already includes it.
    if (++chars == max_chars - 1) cut = joined.size();
  };
  bool pending_space = false;
  std::size_t i = 0;
  // Only the first max_chars characters (and whether there are more) matter.
  while (i < text.size() && chars <= max_chars) {
    const auto b = static_cast<unsigned char>(text[i]);
    std::size_t length = 1;
    bool space = ascii_white_space(b);
    if (b < 0x80 && !space && !pending_space) {
      // A run of ASCII characters that are not white space goes in whole, up to the limit.
      std::size_t end = i + 1;
      // Leaves room for one character over the limit, which is what shows that the text was cut.
      // With max_chars 5, "abcdefgh" takes in "abcdef", sets cut to 4 and ends as "abcd" and an
      // ellipsis; "abcde" stays whole.
      std::size_t room = max_chars + 1 - chars;
      while (end < text.size() && end - i < room && static_cast<unsigned char>(text[end]) < 0x80 &&
             !ascii_white_space(static_cast<unsigned char>(text[end])))
        ++end;
      length = end - i;
      // In an ASCII run bytes and characters are equal in number, so the cut can be worked out
      // without stepping through it.
      if (chars < max_chars - 1 && chars + length >= max_chars - 1) cut = joined.size() + (max_chars - 1 - chars);
      joined.append(text.substr(i, length));
      chars += length;
      i = end;
      continue;
    }
    if (b >= 0x80) {
      const auto c = korv::text::decode_utf8_at(text, i);
      length = c.length;
      space = korv::text::is_white_space(c.code);
    }
    if (space) {
      // The space is held back until another character follows, so trailing white space is never
      // written; leading white space is skipped because `joined` is still empty.
      pending_space = !joined.empty();
    } else {
      if (pending_space) {
        joined.push_back(' ');
        counted();
        pending_space = false;
      }
      joined.append(text.substr(i, length));
      counted();
    }
    i += length;
  }
  if (chars > max_chars) {
    joined.resize(cut);
    joined += "\u2026";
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
      // Decoded rows count from the payload's first byte; they are moved to the caller's offsets
      // and placed one level below the Payload row.
      f.start += start;
      f.end += start;
      f.depth = static_cast<std::uint8_t>(f.depth + 1);
      out.push_back(std::move(f));
    }
    // Rows read before the error are kept, and this one covers the rest. The min keeps its start
    // from passing its end.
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

// Judges only by the first character that isn't white space, so "[x" passes; empty or blank text
// doesn't. The whole text must be valid UTF-8.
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
    // A single pass that doesn't look again at what it joins: "00xx" becomes "0x".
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
