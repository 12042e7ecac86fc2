// The filter language of KORVEL_LOG: a comma list of bare levels and target=level pairs.
#include <array>
#include <cstddef>

#include "korv/log.hpp"

namespace korv {
namespace {

// Turns filter text into a list of directives and answers whether an event of a given level and
// target passes. Parsing splits at commas, checks each piece and keeps the directives in the order
// written; one bad piece rejects the whole text, and from_env then falls back to the default
// filter. The enabled check scans that list: the longest matching target decides, and a bare level
// counts only when no target matches.
constexpr std::array<std::string_view, 5> level_words{"trace", "debug", "info", "warn", "error"};
// Both tables are indexed by the numeric value of Level, so their order must follow the enum. Each
// column is padded to five characters to keep log lines aligned.
constexpr std::array<std::string_view, 5> level_columns{"TRACE", "DEBUG", " INFO", " WARN", "ERROR"};

bool is_space(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; }

std::string_view trim(std::string_view s) {
  while (!s.empty() && is_space(s.front())) s.remove_prefix(1);
  while (!s.empty() && is_space(s.back())) s.remove_suffix(1);
  return s;
}

char ascii_lower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

// A target is a "::"-joined path of non-empty names; a name holds no space and none of the
// characters the directive language reserves.
bool valid_target(std::string_view target) {
  if (target.empty()) return false;
  for (char c : target) {
    if (is_space(c) || c == '=' || c == ',' || c == '[' || c == ']' || c == '{' || c == '}' ||
        c == '"')
      return false;
  }
  std::size_t start = 0;
  // For "a::b" this checks a, then b, and succeeds at the last name. A leading, trailing or
  // doubled separator yields an empty name, and a single colon stays inside a name; both are
  // refused.
  while (true) {
    std::size_t sep = target.find("::", start);
    std::string_view name = target.substr(start, sep == std::string_view::npos ? std::string_view::npos : sep - start);
    if (name.empty() || name.find(':') != std::string_view::npos) return false;
    if (sep == std::string_view::npos) return true;
    start = sep + 2;
  }
}

bool valid_utf8(std::string_view s) {
  std::size_t i = 0;
  const std::size_t n = s.size();
  while (i < n) {
    auto c = static_cast<unsigned char>(s[i]);
    if (c < 0x80) {
      ++i;
      continue;
    }
    std::size_t len;
    char32_t cp;
    if ((c & 0xE0) == 0xC0) {
      len = 2;
      cp = c & 0x1F;
    } else if ((c & 0xF0) == 0xE0) {
      len = 3;
      cp = c & 0x0F;
    } else if ((c & 0xF8) == 0xF0) {
      len = 4;
      cp = c & 0x07;
    } else {
      return false;
    }
    // A sequence cut short by the end of the text is refused here, before s[i + k] could read past
    // it.
    if (n - i < len) return false;
    for (std::size_t k = 1; k < len; ++k) {
      auto cc = static_cast<unsigned char>(s[i + k]);
      if ((cc & 0xC0) != 0x80) return false;
      cp = (cp << 6) | (cc & 0x3F);
    }
    // Overlong forms are refused: C0 80 decodes to 0, which is below 0x80 and belongs in one byte.
    if ((len == 2 && cp < 0x80) || (len == 3 && cp < 0x800) || (len == 4 && cp < 0x10000)) return false;
    if (cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return false;
    i += len;
  }
  return true;
}

// How many bytes of `target` the directive's target covers; -1 when it does not cover it.
long match_length(std::string_view directive_target, std::string_view target) {
  if (!target.starts_with(directive_target)) return -1;
  if (target.size() == directive_target.size()) return static_cast<long>(directive_target.size());
  // The remainder must start with a separator, so "net" covers "net::tcp" with length 3 but does
  // not cover "network".
  if (target.substr(directive_target.size()).starts_with("::")) return static_cast<long>(directive_target.size());
  return -1;
}

}  // namespace

std::optional<Level> parse_level(std::string_view word) {
  for (std::size_t i = 0; i < level_words.size(); ++i) {
    std::string_view w = level_words[i];
    if (w.size() != word.size()) continue;
    bool same = true;
    for (std::size_t k = 0; k < w.size(); ++k) {
      // Only the input is lowered, so the words in the table must stay in lower case.
      if (ascii_lower(word[k]) != w[k]) {
        same = false;
        break;
      }
    }
    if (same) return static_cast<Level>(i);
  }
  return std::nullopt;
}

std::string_view level_column(Level level) {
  auto i = static_cast<std::size_t>(level);
  return i < level_columns.size() ? level_columns[i] : std::string_view("ERROR");
}

std::optional<LogFilter> LogFilter::parse(std::string_view text) {
  LogFilter filter;
  std::size_t start = 0;
  // The bound is inclusive because a trailing comma leaves start equal to the size; the empty
  // piece is then skipped. Empty text therefore parses to a filter without directives, which
  // enables nothing.
  while (start <= text.size()) {
    std::size_t comma = text.find(',', start);
    std::size_t end = comma == std::string_view::npos ? text.size() : comma;
    std::string_view piece = trim(text.substr(start, end - start));
    if (!piece.empty()) {
      std::size_t eq = piece.find('=');
      if (eq == std::string_view::npos) {
        auto level = parse_level(piece);
        if (!level) return std::nullopt;
        filter.directives_.push_back({std::nullopt, *level});
      } else {
        std::string_view target = trim(piece.substr(0, eq));
        // Only the first equals sign splits the piece, so "a=b=info" fails here on the level
        // "b=info".
        auto level = parse_level(trim(piece.substr(eq + 1)));
        if (!level || !valid_target(target)) return std::nullopt;
        filter.directives_.push_back({std::string(target), *level});
      }
    }
    if (comma == std::string_view::npos) break;
    start = comma + 1;
  }
  return filter;
}

LogFilter LogFilter::default_filter() {
  // Our toolkit has no font module that logs, so only the bare level remains.
  LogFilter filter;
  filter.directives_.push_back({std::nullopt, Level::warn});
  return filter;
}

LogFilter LogFilter::from_env(const char* value) {
  if (value == nullptr) return default_filter();
  std::string_view text(value);
  if (!valid_utf8(text)) return default_filter();
  auto parsed = parse(text);
  return parsed ? std::move(*parsed) : default_filter();
}

bool LogFilter::enabled(Level level, std::string_view target) const {
  const Directive* best = nullptr;
  long best_length = -1;
  const Directive* bare = nullptr;
  // Later directives win over earlier ones of the same weight.
  for (const Directive& d : directives_) {
    if (!d.target) {
      bare = &d;
      continue;
    }
    long m = match_length(*d.target, target);
    // With "a=info,a::b=debug", the target "a::b::c" scores 1 and then 4, so debug decides. The
    // equality lets a later directive replace an earlier one of the same length.
    if (m >= 0 && m >= best_length) {
      best = &d;
      best_length = m;
    }
  }
  const Directive* decides = best ? best : bare;
  return decides != nullptr && level >= decides->level;
}

}  // namespace korv
