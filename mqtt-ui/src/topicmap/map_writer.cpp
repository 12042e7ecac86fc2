// The topic-map writer.
#include "topicmap/map_writer.hpp"

#include "korv/text/unicode.hpp"

namespace mqtt::ui {
namespace {

bool needs_quotes(std::string_view text) {
  if (text.empty()) return true;
  if (std::string_view("$\"'[{#&*!|>%@`").find(text.front()) != std::string_view::npos) return true;
  if (text.find(": ") != std::string_view::npos || text.find(" #") != std::string_view::npos) return true;
  return korv::text::trim_white_space(text).size() != text.size();
}

// A comment stays on its line: line breaks in the label become blanks.
std::string one_line(std::string_view text) {
  std::string out(text);
  for (char& c : out) {
    if (c == '\n' || c == '\r') c = ' ';
  }
  return out;
}

}  // namespace

std::string quote_map_scalar(std::string_view text) {
  // One value a line: a line break would end the value and start a line the reader takes as
  // a key or an entry of its own, so it is written as a blank.
  if (text.find_first_of("\r\n") != std::string_view::npos) return quote_map_scalar(one_line(text));
  if (!needs_quotes(text)) return std::string(text);
  std::string out = "\"";
  for (char c : text) {
    if (c == '\\') {
      out += "\\\\";
    } else if (c == '"') {
      out += "\\\"";
    } else {
      out += c;
    }
  }
  out += '"';
  return out;
}

std::string write_topic_map(const TopicMapContent& content, std::string_view file_name, std::string_view broker_label) {
  std::string out = "# ";
  out.append(file_name);
  out += " \u00B7 topics and metrics \u2192 project tags\n";
  out += "version: 1\n";
  out += "broker: " + quote_map_scalar(content.broker) + "   # " + one_line(broker_label) + "\n";
  if (content.group) out += "sparkplug: { group: " + quote_map_scalar(*content.group) + ", resolveAliases: birth }\n";
  out += "entries:\n";
  for (const Entry& entry : content.entries) {
    out += "  - topic: " + quote_map_scalar(entry.topic) + "\n";
    if (entry.metric) {
      out += "    metric: " + quote_map_scalar(*entry.metric) + "\n";
    } else if (entry.path) {
      out += "    path: \"" + one_line(*entry.path) + "\"\n";
    }
    out += "    tag: " + quote_map_scalar(entry.tag) + "\n";
    if (!entry.unit.empty()) out += "    unit: \"" + one_line(entry.unit) + "\"\n";
  }
  return out;
}

}  // namespace mqtt::ui
