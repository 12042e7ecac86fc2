// The entry's debug form and the map name of a tab item.
#include "topicmap/topic_map.hpp"

#include "korv/secrets.hpp"

namespace mqtt::ui {
namespace {

// The same quoted form as in diagnostics: quote, backslash and control characters escaped.
void append_debug_string(std::string& out, std::string_view text) { out += korv::quote_for_diagnostics(text); }

void append_debug_option(std::string& out, const std::optional<std::string>& text) {
  if (!text) {
    out += "None";
    return;
  }
  out += "Some(";
  append_debug_string(out, *text);
  out += ')';
}

}  // namespace

std::string entry_debug_form(const Entry& entry) {
  std::string out = "Entry { topic: ";
  append_debug_string(out, entry.topic);
  out += ", metric: ";
  append_debug_option(out, entry.metric);
  out += ", path: ";
  append_debug_option(out, entry.path);
  out += ", tag: ";
  append_debug_string(out, entry.tag);
  out += ", unit: ";
  append_debug_string(out, entry.unit);
  out += " }";
  return out;
}

std::optional<std::string> topic_map_name_of_item(std::string_view item) {
  if (!item.ends_with(topic_map_suffix)) return std::nullopt;
  return std::string(item.substr(0, item.size() - topic_map_suffix.size()));
}

}  // namespace mqtt::ui
