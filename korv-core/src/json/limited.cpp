/*
 * Parses JSON with a bound on nesting by reading the text twice. The SAX pass stops as soon as a
 * handler returns false, so excess nesting is refused before a document is built; the second pass
 * builds it once the first has succeeded.
 */
#include "korv/json/limited.hpp"

#include <optional>

#include "korv/text/unicode.hpp"

namespace korv::json {
namespace {

using nlohmann::json;

// A first pass over the text that builds nothing: it counts the nesting and keeps the reader's
// message.
class DepthCheck {
 public:
  explicit DepthCheck(std::size_t max_depth) : max_depth_(max_depth) {}

  bool null() { return true; }
  bool boolean(bool) { return true; }
  bool number_integer(json::number_integer_t) { return true; }
  bool number_unsigned(json::number_unsigned_t) { return true; }
  bool number_float(json::number_float_t, const json::string_t&) { return true; }
  bool string(json::string_t&) { return true; }
  bool binary(json::binary_t&) { return true; }
  bool start_object(std::size_t) { return enter(); }
  bool end_object() { return leave(); }
  bool start_array(std::size_t) { return enter(); }
  bool end_array() { return leave(); }
  bool key(json::string_t&) { return true; }
  bool parse_error(std::size_t, const std::string&, const json::exception& e) {
    error = e.what();
    // If the message is not valid UTF-8 as a whole, all its bytes from 0x80 up become '?', intact
    // sequences included, which leaves plain ASCII.
    if (!korv::text::is_valid_utf8(*error)) {
      for (char& c : *error)
        if (static_cast<unsigned char>(c) >= 0x80) c = '?';
    }
    return false;
  }

  std::optional<std::string> error;
  bool too_deep = false;

 private:
  bool enter() {
    // The outermost container has depth 1: with a limit of 2, "[[1]]" passes and the third bracket
    // of "[[[" stops the pass.
    if (++depth_ > max_depth_) {
      too_deep = true;
      return false;
    }
    return true;
  }
  bool leave() {
    --depth_;
    return true;
  }
  std::size_t max_depth_;
  std::size_t depth_ = 0;
};

}  // namespace

std::expected<nlohmann::json, LimitedError> parse_limited(std::string_view text, std::size_t max_depth) {
  DepthCheck check(max_depth);
  const bool fine = json::sax_parse(text.begin(), text.end(), &check, json::input_format_t::json, true);
  // A stop for depth also makes `sax_parse` return false, so this test has to come first.
  if (check.too_deep) return std::unexpected(LimitedError{true, {}});
  if (!fine) return std::unexpected(LimitedError{false, check.error.value_or(std::string("not JSON"))});
  json doc = json::parse(text.begin(), text.end(), nullptr, false);
  if (doc.is_discarded()) return std::unexpected(LimitedError{false, std::string("not JSON")});
  return doc;
}

}  // namespace korv::json
