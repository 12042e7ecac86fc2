/*
 * Turns a text of flat JSON objects, one to a line, into TraceText records and finds records among
 * them. A file is read whole, cut at newlines, and each non-empty line is walked once from left to
 * right by a LineReader cursor. A refusal at any level is an empty optional handed upwards, so a
 * single bad line voids the entire trace. The finders return pointers into the caller's vector.
 */
#include "korv_test/gui_trace.hpp"

#include <cctype>
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <sstream>

namespace korv_test {
namespace {

// A reader for the flat objects of the trace: string, number and null values only.
class LineReader {
 public:
  // Keeps a view, not a copy, so the line must outlive the reader.
  explicit LineReader(std::string_view s) : s_(s) {}

  void space() {
    while (i_ < s_.size() && (s_[i_] == ' ' || s_[i_] == '\t' || s_[i_] == '\r')) ++i_;
  }
  // Skips blanks even when the character does not match, but consumes nothing else then, so a
  // caller can probe for one character and go on to try another.
  bool eat(char c) {
    space();
    if (i_ < s_.size() && s_[i_] == c) {
      ++i_;
      return true;
    }
    return false;
  }
  bool at_end() {
    space();
    return i_ == s_.size();
  }
  std::optional<std::string> string() {
    if (!eat('"')) return std::nullopt;
    std::string out;
    while (i_ < s_.size()) {
      char c = s_[i_++];
      if (c == '"') return out;
      // Without the unsigned cast, bytes of 0x80 and above would be negative where char is signed,
      // and UTF-8 text would be refused as control characters.
      if (static_cast<unsigned char>(c) < 0x20) return std::nullopt;
      if (c != '\\') {
        out += c;
        continue;
      }
      if (i_ >= s_.size()) return std::nullopt;
      char e = s_[i_++];
      switch (e) {
        case '"': out += '"'; break;
        case '\\': out += '\\'; break;
        case '/': out += '/'; break;
        case 'b': out += '\b'; break;
        case 'f': out += '\f'; break;
        case 'n': out += '\n'; break;
        case 'r': out += '\r'; break;
        case 't': out += '\t'; break;
        case 'u': {
          auto cp = hex4();
          if (!cp) return std::nullopt;
          char32_t c32 = *cp;
          if (c32 >= 0xD800 && c32 < 0xDC00) {
            if (!(i_ + 1 < s_.size() && s_[i_] == '\\' && s_[i_ + 1] == 'u')) return std::nullopt;
            i_ += 2;
            auto low = hex4();
            if (!low || *low < 0xDC00 || *low > 0xDFFF) return std::nullopt;
            c32 = 0x10000 + ((c32 - 0xD800) << 10) + (*low - 0xDC00);
          }
          append_utf8(out, c32);
          break;
        }
        default: return std::nullopt;
      }
    }
    return std::nullopt;
  }
  // A number, or nothing for null.
  std::optional<std::optional<double>> number_or_null() {
    // The outer optional tells whether the input was well formed, the inner one whether it was a
    // number: null gives a filled outer and an empty inner.
    space();
    if (s_.substr(i_, 4) == "null") {
      i_ += 4;
      return std::optional<double>{};
    }
    std::size_t start = i_;
    // Gathers any run of number characters and leaves the grammar to strtod. For "1-2" it stops
    // after the 1, short of the end, and the value is refused.
    while (i_ < s_.size() && (std::isdigit(static_cast<unsigned char>(s_[i_])) || s_[i_] == '-' || s_[i_] == '+' ||
                              s_[i_] == '.' || s_[i_] == 'e' || s_[i_] == 'E'))
      ++i_;
    if (start == i_) return std::nullopt;
    // strtod needs a terminating zero, which a view into the line lacks.
    std::string text(s_.substr(start, i_ - start));
    char* end = nullptr;
    double v = std::strtod(text.c_str(), &end);
    // The finite check refuses overflow such as 1e999, which strtod turns into infinity.
    if (end != text.c_str() + text.size() || !std::isfinite(v)) return std::nullopt;
    return std::optional<double>(v);
  }

 private:
  std::optional<char32_t> hex4() {
    // Checked once for all four digits, so the loop can index without further bounds checks.
    if (i_ + 4 > s_.size()) return std::nullopt;
    char32_t v = 0;
    for (int k = 0; k < 4; ++k) {
      char c = s_[i_++];
      v <<= 4;
      if (c >= '0' && c <= '9') v |= static_cast<char32_t>(c - '0');
      else if (c >= 'a' && c <= 'f') v |= static_cast<char32_t>(c - 'a' + 10);
      else if (c >= 'A' && c <= 'F') v |= static_cast<char32_t>(c - 'A' + 10);
      else return std::nullopt;
    }
    return v;
  }
  // The lead byte carries the length and top bits, each later byte six more bits. U+00E9 becomes
  // 0xC3 0xA9.
  static void append_utf8(std::string& out, char32_t c) {
    if (c < 0x80) {
      out += static_cast<char>(c);
    } else if (c < 0x800) {
      out += static_cast<char>(0xC0 | (c >> 6));
      out += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
      out += static_cast<char>(0xE0 | (c >> 12));
      out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
      out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
      out += static_cast<char>(0xF0 | (c >> 18));
      out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
      out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
      out += static_cast<char>(0x80 | (c & 0x3F));
    }
  }

  std::string_view s_;
  std::size_t i_ = 0;
};

// Accepts exactly one object with a "text" key and nothing but blanks after it. Keys may come in
// any order, and a repeated key overwrites the earlier value.
std::optional<TraceText> parse_line(std::string_view line) {
  LineReader in(line);
  if (!in.eat('{')) return std::nullopt;
  TraceText t;
  bool have_text = false;
  if (!in.eat('}')) {
    do {
      auto key = in.string();
      if (!key || !in.eat(':')) return std::nullopt;
      if (*key == "text" || *key == "role" || *key == "font") {
        auto v = in.string();
        if (!v) return std::nullopt;
        (*key == "text" ? t.text : *key == "role" ? t.role : t.font) = std::move(*v);
        have_text = have_text || *key == "text";
      } else {
        // Unknown keys land here too: their number or null is checked and dropped, while a string
        // value refuses the line.
        auto v = in.number_or_null();
        if (!v) return std::nullopt;
        // A null coordinate or size becomes 0, but a null or negative id leaves the field's
        // default untouched.
        double n = v->value_or(0);
        if (*key == "x") t.x = n;
        else if (*key == "y") t.y = n;
        else if (*key == "w") t.w = n;
        else if (*key == "h") t.h = n;
        else if (*key == "id" && *v && n >= 0) t.id = static_cast<std::uint64_t>(n);
      }
    } while (in.eat(','));
    if (!in.eat('}')) return std::nullopt;
  }
  if (!in.at_end() || !have_text) return std::nullopt;
  return t;
}

}  // namespace

// Halves round away from zero: x 10 and w 5 give 12.5, so 13.
int TraceText::centre_x() const { return static_cast<int>(std::lround(x + w / 2)); }
int TraceText::centre_y() const { return static_cast<int>(std::lround(y + h / 2)); }

std::optional<std::vector<TraceText>> parse_ui_trace(std::string_view text) {
  std::vector<TraceText> out;
  while (!text.empty()) {
    std::size_t end = text.find('\n');
    std::string_view line = text.substr(0, end);
    text = end == std::string_view::npos ? std::string_view() : text.substr(end + 1);
    // Covers blank lines between records; a line of spaces is not empty and fails in parse_line.
    // Empty text gives an empty vector, not a refusal.
    if (line.empty()) continue;
    auto t = parse_line(line);
    if (!t) return std::nullopt;
    out.push_back(std::move(*t));
  }
  return out;
}

std::optional<std::vector<TraceText>> read_ui_trace(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::nullopt;
  std::ostringstream text;
  text << in.rdbuf();
  return parse_ui_trace(text.str());
}

// The first match in trace order wins, and an empty role matches any role. The pointer holds only
// while the vector is left unchanged.
const TraceText* find_trace_text(const std::vector<TraceText>& texts, std::string_view text, std::string_view role) {
  for (const auto& t : texts)
    if (t.text == text && (role.empty() || t.role == role)) return &t;
  return nullptr;
}

// Same row means equal rounded vertical centres, so heights may differ: y 10 with h 20 and y 12
// with h 16 both give 20. If one record matching the row label has nothing to its right, the next
// such record is tried.
const TraceText* find_text_on_row(const std::vector<TraceText>& texts, std::string_view row, std::string_view text) {
  for (const auto& r : texts) {
    if (r.text != row) continue;
    for (const auto& t : texts)
      if (t.text == text && t.centre_y() == r.centre_y() && t.x > r.x) return &t;
  }
  return nullptr;
}

}  // namespace korv_test
