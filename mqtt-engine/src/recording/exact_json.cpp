/*
 * Parses JSON into a nlohmann DOM in which an integer too wide for 64 bits survives as a binary
 * value holding its digits, and turns such values back into text. The parser makes that marker,
 * and the other functions recognise and unpack it. Containers are written out by recursion here,
 * because nlohmann's own dump would show a binary value as an object of byte numbers.
 */
#include "recording/exact_json.hpp"

namespace mqtt::engine {
namespace {

// The DOM builder of nlohmann, but a number written as an integer that came as a double (it
// did not fit 64 bits) keeps its digits.
class ExactIntegers : public nlohmann::detail::json_sax_dom_parser<nlohmann::json> {
 public:
  explicit ExactIntegers(nlohmann::json& root) : json_sax_dom_parser(root, false) {}
  // 18446744073709551616 has no point or exponent and is kept as its 20 digits, while 1.5 and 1e3
  // go on as doubles.
  bool number_float(double value, const std::string& written) {
    if (written.find_first_of(".eE") != std::string::npos) return json_sax_dom_parser::number_float(value, written);
    nlohmann::json::binary_t digits(std::vector<std::uint8_t>(written.begin(), written.end()));
    return binary(digits);
  }
};

}  // namespace

nlohmann::json parse_json_exact(std::string_view text) {
  nlohmann::json root;
  ExactIntegers sax(root);
  // The `true` asks for strict parsing, so text left after the value, as in `1 2`, fails.
  const bool whole = nlohmann::json::sax_parse(text, &sax, nlohmann::json::input_format_t::json, true, false);
  if (!whole || sax.is_errored()) return nlohmann::json(nlohmann::json::value_t::discarded);
  return root;
}

bool is_exact_integer(const nlohmann::json& value) { return value.is_binary(); }

// Call it after is_exact_integer: get_binary throws on a value of another type.
std::string exact_integer_digits(const nlohmann::json& value) {
  const auto& bytes = value.get_binary();
  return std::string(bytes.begin(), bytes.end());
}

std::string compact_json_text(const nlohmann::json& value) {
  if (is_exact_integer(value)) return exact_integer_digits(value);
  std::string out;
  if (value.is_array()) {
    out += '[';
    for (std::size_t i = 0; i < value.size(); ++i) out += (i ? "," : "") + compact_json_text(value[i]);
    return out + ']';
  }
  if (value.is_object()) {
    out += '{';
    bool first = true;
    for (const auto& [key, member] : value.items()) {
      out += (first ? "" : ",") + nlohmann::json(key).dump(-1, ' ', false, nlohmann::json::error_handler_t::replace) + ":" +
             compact_json_text(member);
      first = false;
    }
    return out + '}';
  }
  return value.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

}  // namespace mqtt::engine
