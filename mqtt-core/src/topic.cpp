/*
 * Checks MQTT topic names and topic filters and matches one against the other. Both validators
 * start with basic_checks and report the first broken rule as a TopicError, whose text() gives the
 * message. validate_topic_filter first splits off a $share group, then hands the remaining filter
 * to check_filter_levels. topic_matches_filter does no validation and expects a filter with any
 * $share prefix already removed.
 */
#include "mqtt/topic.hpp"

#include "korv/text/unicode.hpp"

namespace mqtt {

namespace {

using K = TopicError::Kind;

std::unexpected<TopicError> err(K k, std::string_view shared = {}) { return std::unexpected(TopicError{k, shared}); }

// The length limit counts bytes, not characters, as the length prefix of an MQTT string has 16
// bits.
std::optional<K> basic_checks(std::string_view text) {
  if (text.empty()) return K::Empty;
  if (text.size() > 65535) return K::TooLong;
  if (korv::text::contains_nul(text)) return K::ContainsNul;
  return std::nullopt;
}

}  // namespace

std::string TopicError::text() const {
  switch (kind) {
    case K::Empty: return "a topic is at least one character";
    case K::TooLong: return "a topic is at most 65,535 bytes";
    case K::ContainsNul: return "a topic cannot contain U+0000";
    case K::WildcardInName: return "a topic name cannot contain the wildcards + or #";
    case K::PlusNotWholeLevel: return "+ must be a whole level";
    case K::HashNotLastLevel: return "# must be the whole last level";
    case K::Shared: return "$share/<group>/<filter>: " + std::string(shared_text);
  }
  return {};
}

std::expected<void, TopicError> validate_topic_name(std::string_view text) {
  if (auto k = basic_checks(text)) return err(*k);
  if (text.find_first_of("+#") != std::string_view::npos) return err(K::WildcardInName);
  return {};
}

// Walks the levels between slashes. Empty levels are allowed, so "a//b" passes, while "a+/b" fails
// on + and "a/#/b" fails because # is not last.
std::expected<void, TopicError> check_filter_levels(std::string_view text) {
  if (auto k = basic_checks(text)) return err(*k);
  std::size_t start = 0;
  for (;;) {
    const std::size_t slash = text.find('/', start);
    const bool last = slash == std::string_view::npos;
    const std::string_view level = text.substr(start, last ? std::string_view::npos : slash - start);
    if (level.find('+') != std::string_view::npos && level != "+") return err(K::PlusNotWholeLevel);
    if (level.find('#') != std::string_view::npos && !(level == "#" && last)) return err(K::HashNotLastLevel);
    if (last) break;
    start = slash + 1;
  }
  return {};
}

// "$share/g/a/+" gives filter "a/+" and group "g". Only the exact "$share" or the prefix "$share/"
// counts as shared, so "$shared/x" is an ordinary filter.
std::expected<FilterParts, TopicError> validate_topic_filter(std::string_view text) {
  if (auto k = basic_checks(text)) return err(*k);
  if (text == "$share") return err(K::Shared, "a group must follow $share/");
  if (text.starts_with("$share/")) {
    const std::string_view rest = text.substr(7);
    const std::size_t slash = rest.find('/');
    if (slash == std::string_view::npos) return err(K::Shared, "a filter must follow the group");
    const std::string_view group = rest.substr(0, slash);
    if (group.empty()) return err(K::Shared, "the group is empty");
    if (group.find_first_of("+#") != std::string_view::npos) return err(K::Shared, "the group cannot contain + or #");
    const std::string_view filter = rest.substr(slash + 1);
    // The filter part is checked again from the start, so "$share/g/" is reported as Empty.
    if (auto ok = check_filter_levels(filter); !ok) return std::unexpected(ok.error());
    return FilterParts{filter, group};
  }
  if (auto ok = check_filter_levels(text); !ok) return std::unexpected(ok.error());
  return FilterParts{text, std::nullopt};
}

bool topic_matches_filter(std::string_view filter, std::string_view topic) {
  // A wildcard in the first level must not match topics that begin with $, so "#" does not match
  // "$SYS/x" but "$SYS/#" does.
  if (!topic.empty() && !filter.empty() && topic[0] == '$' && (filter[0] == '+' || filter[0] == '#')) return false;
  std::size_t fpos = 0, tpos = 0;
  bool f_done = false, t_done = false;
  for (;;) {
    if (f_done) return t_done;
    const std::size_t fs = filter.find('/', fpos);
    const std::string_view flevel = filter.substr(fpos, fs == std::string_view::npos ? std::string_view::npos : fs - fpos);
    // Tested before the end of the topic because # also covers the parent level: with "a/#" and
    // "a", the topic is used up after the first round and # still matches. "a/+" fails on the next
    // line.
    if (flevel == "#" ) return true;
    if (t_done) return false;
    const std::size_t ts = topic.find('/', tpos);
    const std::string_view tlevel = topic.substr(tpos, ts == std::string_view::npos ? std::string_view::npos : ts - tpos);
    if (flevel != "+" && flevel != tlevel) return false;
    if (fs == std::string_view::npos) f_done = true; else fpos = fs + 1;
    if (ts == std::string_view::npos) t_done = true; else tpos = ts + 1;
  }
}

}  // namespace mqtt
