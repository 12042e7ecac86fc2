/*
 * Compares two operand values of a where clause and matches text against Like patterns. A
 * comparison settles nulls and arrays first, then tries numbers, texts and node ids in turn, and
 * leaves the rest to plain equality of type and value. A Like match decodes text and pattern to
 * code points, turns the pattern into tokens and runs the text through them, so _ stands for one
 * code point and not for one byte.
 */
#include "server/events/operand_compare.hpp"

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

#include "korv/text/unicode.hpp"

namespace ua::server {

namespace {

// Integers and floats as one number; a long double holds every 64-bit integer exactly.
std::optional<long double> number_of(const Scalar& s) {
  return std::visit(
      [](const auto& v) -> std::optional<long double> {
        using T = std::decay_t<decltype(v)>;
        if constexpr (std::is_same_v<T, bool>) return v ? 1.0L : 0.0L;
        else if constexpr (std::is_arithmetic_v<T>) return static_cast<long double>(v);
        else return std::nullopt;
      },
      s);
}

// DateTime and StatusCode lie outside the run of enumerators but hold plain integers, so a
// StatusCode of 0 equals an Int32 of 0.
bool numeric(BuiltinType t) {
  return (t >= BuiltinType::Boolean && t <= BuiltinType::Double) || t == BuiltinType::DateTime ||
         t == BuiltinType::StatusCode;
}

// The text of a String, LocalizedText, QualifiedName or XmlElement.
std::optional<std::string_view> text_of(const Scalar& s) {
  if (const auto* v = std::get_if<String>(&s)) return v->view();
  if (const auto* v = std::get_if<LocalizedText>(&s)) return v->text.view();
  if (const auto* v = std::get_if<QualifiedName>(&s)) return v->name.view();
  if (const auto* v = std::get_if<XmlElement>(&s)) return std::string_view(v->str());
  return std::nullopt;
}

std::optional<NodeId> node_of(const Scalar& s) {
  if (const auto* v = std::get_if<NodeId>(&s)) return *v;
  // An expanded id that names a namespace URI or another server is not reduced to its NodeId,
  // since that would lose part of its identity; it can then equal only a value of its own type.
  if (const auto* v = std::get_if<ExpandedNodeId>(&s); v && v->namespace_uri.is_null() && v->server_index == 0)
    return v->node_id;
  return std::nullopt;
}

std::u32string code_points(std::string_view text) {
  std::u32string out;
  for (const auto& c : korv::text::decode_utf8(text)) out.push_back(c.code);
  return out;
}

// A Like pattern as tokens: a run of any characters, or one character of a set (a literal is
// a set of one, _ the set of all).
struct Token {
  bool run = false;
  bool negated = false;
  std::vector<std::pair<char32_t, char32_t>> ranges;  // empty and not negated: none; _ is negated empty
  bool takes(char32_t c) const {
    bool in = false;
    for (const auto& [lo, hi] : ranges) in = in || (c >= lo && c <= hi);
    // Negation turns an empty list of ranges into one that takes everything, which is how _ works;
    // [^a] takes all but a.
    return in != negated;
  }
};

std::vector<Token> tokens_of(const std::u32string& pattern) {
  std::vector<Token> out;
  for (std::size_t p = 0; p < pattern.size(); ++p) {
    const char32_t c = pattern[p];
    Token t;
    if (c == U'%') {
      // Neighbouring runs collapse into one: a%%b gives the same three tokens as a%b.
      if (!out.empty() && out.back().run) continue;
      t.run = true;
    } else if (c == U'_') {
      t.negated = true;
    } else if (c == U'[' && pattern.find(U']', p + 2) != std::u32string::npos) {
      // Reached only when a ] follows with at least one character between, so [] is read as two
      // literals and an unclosed [ as itself.
      std::size_t q = p + 1;
      if (pattern[q] == U'^') {
        t.negated = true;
        ++q;
      }
      bool first = true;
      // The first character belongs to the set even when it is a ], so []a] holds ] and a.
      while (first || pattern[q] != U']') {
        first = false;
        const char32_t lo = pattern[q++];
        char32_t hi = lo;
        // A - just before the closing ] is a member, not a range: [a-] holds a and -, while [a-c]
        // holds a to c.
        if (q + 1 < pattern.size() && pattern[q] == U'-' && pattern[q + 1] != U']') {
          hi = pattern[q + 1];
          q += 2;
        }
        t.ranges.emplace_back(lo, hi);
        if (q >= pattern.size()) break;
      }
      p = q;  // the ']'
    } else {
      char32_t literal = c;
      // A backslash at the very end has nothing to escape and stands for itself.
      if (c == U'\\' && p + 1 < pattern.size()) literal = pattern[++p];
      t.ranges.emplace_back(literal, literal);
    }
    out.push_back(std::move(t));
  }
  return out;
}

// Matched by one pass over the text per token (no backtracking, so no pattern is slow).
bool matches(const std::u32string& text, const std::vector<Token>& tokens) {
  // at[i] tells whether the tokens so far match exactly the first i characters. For the text ab
  // and the pattern a%, it goes from 1,0,0 to 0,1,0 after the a and to 0,1,1 after the %; the last
  // entry is the answer.
  std::vector<bool> at(text.size() + 1, false), next(text.size() + 1);
  at[0] = true;
  for (const auto& t : tokens) {
    // The swap leaves old entries in next, and a one-character token does not write next[0], so
    // they must be cleared.
    std::fill(next.begin(), next.end(), false);
    for (std::size_t i = 0; i <= text.size(); ++i) {
      if (t.run) next[i] = at[i] || (i > 0 && next[i - 1]);
      else if (i > 0) next[i] = at[i - 1] && t.takes(text[i - 1]);
    }
    std::swap(at, next);
  }
  return at[text.size()];
}

}  // namespace

std::partial_ordering compare_operands(const Variant& a, const Variant& b) {
  if (a.is_null() || b.is_null() || a.values.empty() || b.values.empty()) return std::partial_ordering::unordered;
  // An array against a scalar is unordered even when the array holds just one equal element.
  if (a.is_array || b.is_array)
    return a.is_array && b.is_array && a.type == b.type && a.values == b.values ? std::partial_ordering::equivalent
                                                                                : std::partial_ordering::unordered;
  const Scalar& x = a.scalar();
  const Scalar& y = b.scalar();
  if (numeric(a.type) && numeric(b.type)) {
    auto m = number_of(x), n = number_of(y);
    if (!m || !n) return std::partial_ordering::unordered;
    // A NaN on either side makes this unordered.
    return *m <=> *n;
  }
  // Texts are ordered by their bytes, without regard to language or locale. A text is not parsed
  // as a number, so the String 5 and the Int32 5 are unordered.
  if (auto s = text_of(x)) {
    if (auto t = text_of(y)) return *s <=> *t;
    return std::partial_ordering::unordered;
  }
  if (auto m = node_of(x)) {
    auto n = node_of(y);
    return n && *m == *n ? std::partial_ordering::equivalent : std::partial_ordering::unordered;
  }
  return a.type == b.type && x == y ? std::partial_ordering::equivalent : std::partial_ordering::unordered;
}

bool like_matches(std::string_view text, std::string_view pattern) {
  return matches(code_points(text), tokens_of(code_points(pattern)));
}

}  // namespace ua::server
