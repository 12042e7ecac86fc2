/*
 * Looks up one key of a mapping and converts its value to text, a list or a number, or returns an
 * error that carries the key and a line. The readers share entry_lookup and differ in how they
 * treat an absent key, a null and a collection. Numbers are read from a value the caller has
 * already looked up.
 */
#include "project/field_readers.hpp"

namespace korvel {
namespace {

ProjectFileError invalid(const YamlValue& v, std::string_view key, std::string text) {
  return {ProjectFileError::Invalid{v.line, std::string(key), std::move(text)}};
}

bool is_collection(const YamlValue& v) { return v.is_mapping() || v.is_sequence(); }

// Gives entry_list something to point at when there is no list, so its callers can loop without a
// null check.
const std::vector<YamlValue> no_items;

}  // namespace

const YamlValue* entry_lookup(const YamlValue& mapping, std::string_view key) { return mapping.find(key); }

std::expected<std::optional<std::string>, ProjectFileError> entry_optional_text(const YamlValue& mapping,
                                                                                std::string_view key) {
  const YamlValue* v = entry_lookup(mapping, key);
  if (v == nullptr) return std::optional<std::string>{};
  if (is_collection(*v)) return std::unexpected(invalid(*v, key, "must be text"));
  return std::optional<std::string>{v->is_null() ? std::string() : v->text};
}

std::expected<std::string, ProjectFileError> entry_required_text(const YamlValue& mapping, std::string_view key) {
  const YamlValue* v = entry_lookup(mapping, key);
  if (v == nullptr) return std::unexpected(ProjectFileError{ProjectFileError::Missing{mapping.line, std::string(key)}});
  if (is_collection(*v)) return std::unexpected(invalid(*v, key, "must be text"));
  // The text is not trimmed, so one made of blanks only is accepted here.
  if (v->is_null() || v->text.empty()) return std::unexpected(invalid(*v, key, "must not be empty"));
  return v->text;
}

std::expected<const std::vector<YamlValue>*, ProjectFileError> entry_list(const YamlValue& mapping,
                                                                          std::string_view key) {
  const YamlValue* v = entry_lookup(mapping, key);
  if (v == nullptr || v->is_null()) return &no_items;
  if (!v->is_sequence()) return std::unexpected(invalid(*v, key, "must be a list"));
  // Points into the mapping's own tree, so the result must not be used after that tree is gone or
  // changed.
  return &v->items;
}

std::expected<std::uint64_t, ProjectFileError> read_whole_number(const YamlValue& value, std::string_view key) {
  if (is_collection(value)) return std::unexpected(invalid(value, key, "must be text"));
  std::string_view digits = value.is_null() ? std::string_view() : std::string_view(value.text);
  // Only one sign is dropped: "+7" is 7, while "+" leaves no digits and "++7" meets a non-digit,
  // so both are refused.
  if (digits.starts_with('+')) digits.remove_prefix(1);
  const auto bad = [&] { return std::unexpected(invalid(value, key, "must be a whole number")); };
  if (digits.empty()) return bad();
  std::uint64_t n = 0;
  for (char c : digits) {
    if (c < '0' || c > '9') return bad();
    const std::uint64_t d = static_cast<std::uint64_t>(c - '0');
    // Tests before multiplying, since unsigned overflow would wrap silently. With n at
    // 1844674407370955161, the digit 5 gives a limit equal to n and passes, reaching UINT64_MAX;
    // the digit 6 lowers the limit by one and is refused.
    if (n > (UINT64_MAX - d) / 10) return bad();
    n = n * 10 + d;
  }
  return n;
}

}  // namespace korvel
