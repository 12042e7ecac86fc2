// The topic-map line reader. Its rules are the map file's own (a byte order mark is not skipped,
// any indentation is an entry line), so it does not share the project file's YAML reader.
#include "topicmap/map_reader.hpp"

#include <fmt/format.h>

#include "korv/text/unicode.hpp"

namespace mqtt::ui {
namespace {

using korv::text::trim_white_space;
using korv::text::trim_white_space_end;
using korv::text::trim_white_space_start;

// Replaces every occurrence of `from` by `to`, scanning from the left without overlapping.
std::string replace_all(std::string_view text, std::string_view from, std::string_view to) {
  std::string out;
  std::size_t at = 0;
  for (std::size_t hit; (hit = text.find(from, at)) != std::string_view::npos; at = hit + from.size()) {
    out.append(text.substr(at, hit - at));
    out.append(to);
  }
  out.append(text.substr(at));
  return out;
}

// Two passes, \" before \\: the text a\\\"b becomes a\\"b and then a\"b, which undoes what
// quote_map_scalar writes. Any other escape, such as \n, stays as its two characters.
std::string unescape_double_quoted(std::string_view inner) {
  return replace_all(replace_all(inner, "\\\"", "\""), "\\\\", "\\");
}

// The position of the double quote that closes the one at 0, a backslash escaping the next
// character; npos when there is none.
std::size_t closing_quote(std::string_view text) {
  // Starts at 1 to step over the opening quote. The extra step after a backslash keeps an escaped
  // quote from ending the value: in "a\"b" # c the quote at 3 is passed over and 5 is returned.
  for (std::size_t i = 1; i < text.size(); ++i) {
    if (text[i] == '\\') {
      ++i;
    } else if (text[i] == '"') {
      return i;
    }
  }
  return std::string_view::npos;
}

// Searches the value as text and does not parse the braces. In { group: Plant1, resolveAliases:
// birth } the comma ends the name; in { group: Plant1 } the brace is taken off and
// unquote_map_scalar trims the blank before it. A missing or empty group gives none.
std::optional<std::string> sparkplug_group(std::string_view value) {
  const auto at = value.find("group:");
  if (at == std::string_view::npos) return std::nullopt;
  std::string_view rest = value.substr(at + 6);
  rest = rest.substr(0, rest.find(','));
  while (!rest.empty() && rest.back() == '}') rest.remove_suffix(1);
  std::string group = unquote_map_scalar(rest);
  if (group.empty()) return std::nullopt;
  return group;
}

struct KeyValue {
  std::string_view key;
  std::string_view value;
};

// Splits at the first colon, so later ones belong to the value: topic: a:b gives the value a:b.
// The value keeps its outer blanks for unquote_map_scalar to trim.
std::optional<KeyValue> split_key(std::string_view text) {
  const auto colon = text.find(':');
  if (colon == std::string_view::npos) return std::nullopt;
  return KeyValue{trim_white_space(text.substr(0, colon)), text.substr(colon + 1)};
}

// Reads one text per object: content_, entry_ and in_entries_ carry over from line to line, and
// read moves content_ out at its end.
class MapReader {
 public:
  std::expected<TopicMapContent, std::string> read(std::string_view text) {
    std::size_t number = 0;
    for (std::size_t start = 0; start < text.size();) {
      auto end = text.find('\n', start);
      if (end == std::string_view::npos) end = text.size();
      ++number;
      if (auto refused = line(text.substr(start, end - start), number); !refused.empty()) {
        return std::unexpected(std::move(refused));
      }
      start = end + 1;
    }
    // An entry is checked when the next "- " line begins, so the last one has to be checked here.
    if (auto refused = finish_entry(); !refused.empty()) return std::unexpected(std::move(refused));
    return std::move(content_);
  }

 private:
  std::string line(std::string_view raw, std::size_t number) {
    const std::string_view trimmed = trim_white_space_end(raw);
    if (trimmed.empty()) return {};
    const std::string_view rest = trim_white_space_start(trimmed);
    if (rest.starts_with('#')) return {};
    // Equal sizes mean that no indentation was trimmed. A "- topic: a" at the left edge therefore
    // counts as top level and is refused, with "- topic" as the unknown key.
    if (rest.size() == trimmed.size()) return top_level(rest, number);
    return entry_line(rest, number);
  }

  std::string top_level(std::string_view text, std::size_t number) {
    const auto kv = split_key(text);
    if (!kv) return fmt::format("line {}: expected key: value", number);
    // A top-level key closes the entries block, so an indented line after broker, for one, is
    // refused. The entry in progress stays in entry_ until the next "- " or the end of the text.
    in_entries_ = false;
    if (kv->key == "version") {
    } else if (kv->key == "broker") {
      content_.broker = unquote_map_scalar(kv->value);
    } else if (kv->key == "sparkplug") {
      content_.group = sparkplug_group(kv->value);
    } else if (kv->key == "entries") {
      in_entries_ = true;
    } else {
      return fmt::format("line {}: unknown key {}", number, kv->key);
    }
    return {};
  }

  std::string entry_line(std::string_view text, std::size_t number) {
    if (!in_entries_) return fmt::format("line {}: indented line outside entries", number);
    if (text.starts_with("- ")) {
      if (auto refused = finish_entry(); !refused.empty()) return refused;
      entry_.emplace();
      text.remove_prefix(2);
    } else if (!entry_) {
      return fmt::format("line {}: a field before the first entry", number);
    }
    const auto kv = split_key(text);
    if (!kv) return fmt::format("line {}: expected key: value", number);
    std::string value = unquote_map_scalar(kv->value);
    if (kv->key == "topic") {
      entry_->topic = std::move(value);
    } else if (kv->key == "metric") {
      entry_->metric = std::move(value);
    } else if (kv->key == "path") {
      entry_->path = std::move(value);
    } else if (kv->key == "tag") {
      entry_->tag = std::move(value);
    } else if (kv->key == "unit") {
      entry_->unit = std::move(value);
    } else {
      return fmt::format("line {}: unknown field {}", number, kv->key);
    }
    return {};
  }

  // Checks the entry in progress and keeps it.
  std::string finish_entry() {
    if (!entry_) return {};
    Entry entry = std::move(*entry_);
    entry_.reset();
    if (entry.topic.empty() || entry.tag.empty()) {
      return "an entry needs a topic and a tag: " + entry_debug_form(entry);
    }
    // Refuses both and neither, since the two flags are then equal. A metric: line with no value
    // still counts as given, because it stores an empty string.
    if (entry.metric.has_value() == entry.path.has_value()) return entry.tag + ": give a metric or a path";
    content_.entries.push_back(std::move(entry));
    return {};
  }

  TopicMapContent content_;
  std::optional<Entry> entry_;
  bool in_entries_ = false;
};

}  // namespace

std::expected<TopicMapContent, std::string> parse_topic_map(std::string_view text) { return MapReader{}.read(text); }

std::string unquote_map_scalar(std::string_view text) {
  text = trim_white_space(text);
  if (!text.starts_with('"')) {
    if (const auto comment = text.find(" #"); comment != std::string_view::npos) {
      text = trim_white_space(text.substr(0, comment));
    }
  }
  if (text.empty()) return {};
  // The size check keeps a lone quote character from making size() - 2 wrap round.
  if (text.size() >= 2 && text.front() == '\'' && text.back() == '\'') {
    return std::string(text.substr(1, text.size() - 2));
  }
  if (text.size() >= 2 && text.front() == '"' && text.back() == '"') {
    return unescape_double_quoted(text.substr(1, text.size() - 2));
  }
  // A quoted value with a comment behind it, as write_topic_map writes the broker. In "srv1"   #
  // Hall the quote closes at 5 and the # is 3 blanks on, so srv1 is returned. Without a blank
  // before the #, the text is returned as it stands, quotes included.
  if (text.front() == '"' && text.back() != '"') {
    const auto close = closing_quote(text);
    if (close != std::string_view::npos) {
      const std::string_view after = text.substr(close + 1);
      const auto hash = after.find_first_not_of(' ');
      if (hash != std::string_view::npos && hash > 0 && after[hash] == '#') {
        return unescape_double_quoted(text.substr(1, close - 1));
      }
    }
  }
  return std::string(text);
}

}  // namespace mqtt::ui
