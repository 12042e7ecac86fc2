/*
 * Turns a message payload into short coloured sections for one grid cell, and those sections into
 * a layout job. The topic decides first: a Sparkplug topic other than a State one is read as
 * protobuf, whatever the bytes look like. Other payloads are tried as UTF-8, then as a JSON
 * object, then shown as text, and the first form that fits ends the search. Names and types that a
 * Sparkplug metric leaves out come from the birth metrics in the node view the caller passes.
 */
#include "views/common/payload_cell.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <nlohmann/json.hpp>

#include "korv/hex.hpp"
#include "korv/text/shortest_decimal.hpp"
#include "korv/text/unicode.hpp"
#include "mqtt/sparkplug/payload.hpp"
#include "mqtt/sparkplug/topic.hpp"
#include "mqtt/sparkplug/value.hpp"

namespace mqtt::ui {
namespace {

using vantry::Role;
using json = nlohmann::ordered_json;

// Integers as their digits; other numbers as their shortest decimal ("2.50" reads "2.5", "-2.0"
// reads "-2"). A parsed JSON number is always finite.
std::string json_number_text(const json& v) {
  // Must come before the signed test, because is_number_integer is also true for unsigned numbers,
  // and one above the int64 range would not survive the signed read.
  if (v.is_number_unsigned()) return fmt::format("{}", v.get<std::uint64_t>());
  if (v.is_number_integer()) return fmt::format("{}", v.get<std::int64_t>());
  return korv::text::shortest_decimal(v.get<double>());
}

ValueCell json_value_cell(const json& v, bool raw) {
  if (v.is_null()) return {"null", ValueCellKind::null};
  if (v.is_boolean()) return {v.get<bool>() ? "true" : "false", ValueCellKind::boolean};
  if (v.is_number()) return {json_number_text(v), ValueCellKind::number};
  // `raw` drops the quotes, so the string on reads as on and not as "on".
  if (v.is_string()) return {raw ? v.get<std::string>() : fmt::format("\"{}\"", v.get<std::string>()), ValueCellKind::string};
  // An array shows only its element count: [7,8,9] reads "[3]".
  if (v.is_array()) return {fmt::format("[{}]", v.size()), ValueCellKind::other};
  return {"{\xE2\x80\xA6}", ValueCellKind::other};
}

// Nesting depth of the text's brackets outside strings; the JSON reader refuses deeper text.
bool nested_deeper_than(std::string_view text, int limit) {
  int depth = 0;
  bool in_string = false, escaped = false;
  for (char c : text) {
    if (in_string) {
      // The flag covers exactly one character, so after an escaped backslash the next quote still
      // ends the string.
      if (escaped) escaped = false;
      else if (c == '\\') escaped = true;
      else if (c == '"') in_string = false;
      continue;
    }
    if (c == '"') in_string = true;
    else if (c == '{' || c == '[') {
      if (++depth > limit) return true;
    } else if (c == '}' || c == ']') {
      --depth;
    }
  }
  return false;
}

void sparkplug_sections(CellSections& out, const mqtt::engine::SparkplugHostView& nodes,
                        const mqtt::sparkplug::SparkplugTopic& topic, std::span<const std::uint8_t> payload) {
  using T = mqtt::sparkplug::SparkplugMessageType;
  auto decoded = mqtt::sparkplug::read_sparkplug_payload(mqtt::ByteView(payload.data(), payload.size()));
  if (!decoded) {
    out.emplace_back("bad protobuf", Role::danger);
    return;
  }
  if (topic.message_type == T::NDEATH || topic.message_type == T::DDEATH) {
    out.emplace_back(std::string(mqtt::sparkplug::message_type_name(topic.message_type)), Role::warning);
    out.emplace_back(" ", Role::text);
    // A death is told by its bdSeq where a metric carries one, else by the payload's seq, with 0
    // for an absent one.
    if (auto bd = mqtt::sparkplug::find_bdseq(decoded->metrics)) out.emplace_back(fmt::format("bdSeq {}", *bd), Role::text_faint);
    else out.emplace_back(fmt::format("seq {}", decoded->seq.value_or(0)), Role::text_faint);
    return;
  }
  const auto* node = mqtt::engine::find_sparkplug_node(nodes, topic.group, topic.edge_node);
  const auto& metrics = decoded->metrics;
  for (std::size_t i = 0; i < metrics.size() && i < 3; ++i) {
    const auto& m = metrics[i];
    if (i > 0) out.emplace_back(" ", Role::text);
    // Stays null without a known node or an alias; the lines below then fall back to "alias N" for
    // the name and leave the type unset.
    const mqtt::engine::MetricState* born = node && m.alias ? find_metric_by_alias(*node, *m.alias) : nullptr;
    std::string name = m.name ? *m.name : born ? born->name : fmt::format("alias {}", m.alias.value_or(0));
    std::optional<std::uint32_t> type;
    // A datatype of 35 or more is passed over, and the birth metric's is used if there is one.
    if (m.datatype && *m.datatype < 35) type = *m.datatype;
    else if (born && born->datatype) type = *born->datatype;
    std::optional<mqtt::sparkplug::SparkplugValue> value;
    if (!m.is_null && m.value) value = mqtt::sparkplug::interpret_metric_value(*m.value, type.value_or(0));
    const ValueCell cell = metric_value_cell(value, type.value_or(255));
    out.emplace_back(std::move(name), Role::text_faint);
    out.emplace_back(" ", Role::text);
    out.emplace_back(cell.text, value_cell_role(cell.kind));
  }
  // Five metrics show three and then " +2".
  if (metrics.size() > 3) out.emplace_back(fmt::format(" +{}", metrics.size() - 3), Role::text_faint);
}

}  // namespace

vantry::Role value_cell_role(ValueCellKind kind) {
  switch (kind) {
    case ValueCellKind::number: return Role::value2;
    case ValueCellKind::boolean: return Role::value3;
    case ValueCellKind::string: return Role::value1;
    case ValueCellKind::null: return Role::text_faint;
    case ValueCellKind::other: break;
  }
  return Role::text;
}

// The result points into `node`, so it holds only while the node's metric lists stay unchanged.
const mqtt::engine::MetricState* find_metric_by_alias(const mqtt::engine::SparkplugEdgeNode& node, std::uint64_t alias) {
  for (const auto& m : node.metrics)
    if (m.alias == alias) return &m;
  for (const auto& [id, device] : node.devices)
    for (const auto& m : device.metrics)
      if (m.alias == alias) return &m;
  return nullptr;
}

CellSections payload_cell_sections(const mqtt::engine::SparkplugHostView& nodes, std::string_view topic,
                                   std::span<const std::uint8_t> payload) {
  CellSections out;
  if (payload.empty()) {
    out.emplace_back("empty", Role::text_faint);
    return out;
  }
  // State topics go on to the text and JSON tests below.
  if (auto t = mqtt::sparkplug::parse_sparkplug_topic(topic); t && t->shape != mqtt::sparkplug::SparkplugTopic::Shape::State) {
    sparkplug_sections(out, nodes, *t, payload);
    return out;
  }
  const std::string_view text(reinterpret_cast<const char*>(payload.data()), payload.size());
  if (!korv::text::is_valid_utf8(text)) {
    out.emplace_back(korv::hex_pairs_text(payload.first(std::min<std::size_t>(payload.size(), 12))), Role::text_faint);
    return out;
  }
  // Deeper text skips the parser and is shown as plain text.
  if (!nested_deeper_than(text, 128)) {
    // With exceptions off, text that is not JSON gives a discarded value instead of throwing.
    const json v = json::parse(text, nullptr, false);
    // Only objects are split into members; an array such as [1,2] or a lone number appears as it
    // was written.
    if (!v.is_discarded() && v.is_object()) {
      std::size_t n = 0;
      for (const auto& [key, value] : v.items()) {
        // Stops after four members; `n` also tells the first, which takes no space before it.
        if (n == 4) break;
        if (n++ > 0) out.emplace_back(" ", Role::text);
        const ValueCell cell = json_value_cell(value, true);
        out.emplace_back(key, Role::text_faint);
        out.emplace_back(" ", Role::text);
        out.emplace_back(std::string(korv::text::first_chars(cell.text, 24)), value_cell_role(cell.kind));
      }
      return out;
    }
  }
  std::string shown(korv::text::first_chars(text, 60));
  // A line break would split the cell's single line.
  std::replace(shown.begin(), shown.end(), '\n', ' ');
  out.emplace_back(std::move(shown), Role::value1);
  return out;
}

vantry::TextJob payload_cell_text(const mqtt::engine::SparkplugHostView& nodes, std::string_view topic,
                                  std::span<const std::uint8_t> payload, const vantry::Palette& palette) {
  vantry::TextJob job;
  for (const auto& [text, role] : payload_cell_sections(nodes, topic, payload)) job.add(text, vantry::monospace(12), palette[role]);
  return job;
}

}  // namespace mqtt::ui
