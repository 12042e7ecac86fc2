// Reading a JSON object's first numeric member without building its values.
#include "mqtt/json_number.hpp"

#include <locale.h>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "byte_lanes.hpp"
#include "korv/text/unicode.hpp"

namespace mqtt {
namespace {

bool plain_byte(unsigned char c) { return c >= 0x20 && c < 0x80 && c != '"' && c != '\\'; }
bool is_digit(char c) { return c >= '0' && c <= '9'; }

// A number's text as a double, with the C locale's point whatever the process's locale is.
double float_value(std::string_view token) {
  static const locale_t c_locale = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(0));
  std::string z(token);
  return strtod_l(z.c_str(), nullptr, c_locale);
}

// Whether a number's text is surely below the largest double without converting it: at most
// 308 digits before the point, fewer by a positive exponent of at most three digits.
bool surely_finite(std::string_view token) {
  std::size_t i = token.front() == '-' ? 1 : 0;
  std::size_t whole = 0;
  while (i < token.size() && is_digit(token[i])) ++i, ++whole;
  while (i < token.size() && token[i] != 'e' && token[i] != 'E') ++i;
  if (i == token.size()) return whole <= 308;
  ++i;
  const bool negative = token[i] == '-';
  if (token[i] == '+' || negative) ++i;
  if (token.size() - i > 3) return false;
  std::size_t exponent = 0;
  for (; i < token.size(); ++i) exponent = exponent * 10 + static_cast<std::size_t>(token[i] - '0');
  return whole + (negative ? 0 : exponent) <= 308;
}

// An integer that fits 64 bits is converted from the integer; any other number from its text.
double number_value(std::string_view token, bool integer) {
  if (integer) {
    const char* end = token.data() + token.size();
    if (token.front() == '-') {
      std::int64_t v = 0;
      if (auto r = std::from_chars(token.data(), end, v); r.ec == std::errc() && r.ptr == end)
        return static_cast<double>(v);
    } else {
      std::uint64_t v = 0;
      if (auto r = std::from_chars(token.data(), end, v); r.ec == std::errc() && r.ptr == end)
        return static_cast<double>(v);
    }
  }
  return float_value(token);
}

class Scanner {
 public:
  explicit Scanner(std::string_view text) : t_(text) {}

  std::size_t at() const { return i_; }
  bool done() const { return i_ >= t_.size(); }
  char peek() const { return t_[i_]; }
  void skip(std::size_t n) { i_ += n; }

  void skip_white_space() {
    while (i_ < t_.size() && (t_[i_] == ' ' || t_[i_] == '\t' || t_[i_] == '\n' || t_[i_] == '\r')) ++i_;
  }

  bool take(std::string_view word) {
    if (t_.substr(i_, word.size()) != word) return false;
    i_ += word.size();
    return true;
  }

  // A string from its opening quote, past the closing one; its unescaped text into `out` when
  // one is given.
  bool string(std::string* out) {
    const char* p = t_.data();
    const std::size_t n = t_.size();
    ++i_;
    for (;;) {
      const std::size_t run = i_;
      i_ = lanes::skip_blocks(t_, i_, lanes::string_stops);
      while (i_ < n && plain_byte(static_cast<unsigned char>(p[i_]))) ++i_;
      if (out) out->append(p + run, i_ - run);
      if (i_ >= n) return false;
      const auto c = static_cast<unsigned char>(p[i_]);
      if (c == '"') {
        ++i_;
        return true;
      }
      if (c < 0x20) return false;
      if (c >= 0x80) {
        const auto d = korv::text::decode_utf8_at(t_, i_);
        if (!d.valid) return false;
        if (out) out->append(p + i_, d.length);
        i_ += d.length;
        continue;
      }
      if (!escape(out)) return false;
    }
  }

  // A number by the JSON grammar; `integer` when it has no fraction and no exponent.
  bool number(std::string_view& token, bool& integer) {
    const std::size_t start = i_;
    const std::size_t n = t_.size();
    if (t_[i_] == '-') ++i_;
    if (i_ >= n || !is_digit(t_[i_])) return false;
    if (t_[i_] == '0') ++i_;
    else
      while (i_ < n && is_digit(t_[i_])) ++i_;
    integer = true;
    if (i_ < n && t_[i_] == '.') {
      integer = false;
      if (!digits()) return false;
    }
    if (i_ < n && (t_[i_] == 'e' || t_[i_] == 'E')) {
      integer = false;
      if (i_ + 1 < n && (t_[i_ + 1] == '+' || t_[i_ + 1] == '-')) ++i_;
      if (!digits()) return false;
    }
    token = t_.substr(start, i_ - start);
    return true;
  }

 private:
  // Past the character before one or more digits.
  bool digits() {
    ++i_;
    if (i_ >= t_.size() || !is_digit(t_[i_])) return false;
    while (i_ < t_.size() && is_digit(t_[i_])) ++i_;
    return true;
  }

  std::optional<char32_t> hex4(std::size_t at) const {
    if (at + 4 > t_.size()) return std::nullopt;
    char32_t v = 0;
    for (std::size_t k = at; k < at + 4; ++k) {
      const char c = t_[k];
      const int d = is_digit(c)              ? c - '0'
                    : (c >= 'a' && c <= 'f') ? c - 'a' + 10
                    : (c >= 'A' && c <= 'F') ? c - 'A' + 10
                                             : -1;
      if (d < 0) return std::nullopt;
      v = v << 4 | static_cast<char32_t>(d);
    }
    return v;
  }

  // From a backslash, past its escape; a high surrogate must have its low one next.
  bool escape(std::string* out) {
    if (++i_ >= t_.size()) return false;
    const char c = t_[i_++];
    char plain = 0;
    switch (c) {
      case '"':
      case '\\':
      case '/':
        plain = c;
        break;
      case 'b':
        plain = '\b';
        break;
      case 'f':
        plain = '\f';
        break;
      case 'n':
        plain = '\n';
        break;
      case 'r':
        plain = '\r';
        break;
      case 't':
        plain = '\t';
        break;
      case 'u':
        break;
      default:
        return false;
    }
    if (plain) {
      if (out) out->push_back(plain);
      return true;
    }
    auto code = hex4(i_);
    if (!code) return false;
    i_ += 4;
    if (*code >= 0xDC00 && *code <= 0xDFFF) return false;
    if (*code >= 0xD800 && *code <= 0xDBFF) {
      if (!take("\\u")) return false;
      const auto low = hex4(i_);
      if (!low || *low < 0xDC00 || *low > 0xDFFF) return false;
      i_ += 4;
      code = 0x10000 + ((*code - 0xD800) << 10) + (*low - 0xDC00);
    }
    if (out) korv::text::append_utf8(*out, *code);
    return true;
  }

  std::string_view t_;
  std::size_t i_ = 0;
};

}  // namespace

std::optional<double> json_first_member_number(std::string_view text, std::string_view skipped_key) {
  Scanner s(text);
  s.take("\xEF\xBB\xBF");
  s.skip_white_space();
  if (!s.take("{")) return std::nullopt;
  // What comes next: a key or the object's end, a key (after a comma), a value or the array's
  // end, a value, or a comma or the end of the innermost container.
  enum class Next : std::uint8_t { KeyOrEnd, Key, ValueOrEnd, Value, CommaOrEnd };
  std::string open = "{";  // the innermost container last: '{' or '['
  Next next = Next::KeyOrEnd;
  std::optional<double> found;
  bool key_counts = false;  // the current top-level member's key is not the skipped one
  std::string key;
  for (;;) {
    s.skip_white_space();
    if (s.done()) return std::nullopt;
    const char c = s.peek();
    bool closes = (next == Next::KeyOrEnd && c == '}') || (next == Next::ValueOrEnd && c == ']');
    if (!closes) switch (next) {
        case Next::KeyOrEnd:
        case Next::Key: {
          if (c != '"') return std::nullopt;
          const bool top = open.size() == 1;
          key.clear();
          if (!s.string(top ? &key : nullptr)) return std::nullopt;
          if (top) key_counts = key != skipped_key;
          s.skip_white_space();
          if (!s.take(":")) return std::nullopt;
          next = Next::Value;
          continue;
        }
        case Next::ValueOrEnd:
        case Next::Value: {
          next = Next::CommaOrEnd;
          if (c == '{' || c == '[') {
            open.push_back(c);
            s.skip(1);
            next = c == '{' ? Next::KeyOrEnd : Next::ValueOrEnd;
          } else if (c == '"') {
            if (!s.string(nullptr)) return std::nullopt;
          } else if (c == '-' || is_digit(c)) {
            std::string_view token;
            bool integer = false;
            if (!s.number(token, integer)) return std::nullopt;
            const bool wanted = open.size() == 1 && key_counts && !found;
            if (wanted || !surely_finite(token)) {
              const double v = number_value(token, integer);
              if (!std::isfinite(v)) return std::nullopt;
              if (wanted) found = v;
            }
          } else if (!s.take("true") && !s.take("false") && !s.take("null")) {
            return std::nullopt;
          }
          continue;
        }
        case Next::CommaOrEnd:
          if (c == ',') {
            s.skip(1);
            next = open.back() == '{' ? Next::Key : Next::Value;
            continue;
          }
          closes = c == (open.back() == '{' ? '}' : ']');
          break;
      }
    if (!closes) return std::nullopt;
    s.skip(1);
    open.pop_back();
    if (open.empty()) {
      s.skip_white_space();
      return s.done() ? found : std::nullopt;
    }
    next = Next::CommaOrEnd;
  }
}

}  // namespace mqtt
