#pragma once
// A JSON payload read for the value rows with its integers exact: one too large for 64 bits
// (a serial number, a 128-bit id) keeps its written digits instead of becoming a double.
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

namespace mqtt::engine {

// The payload as nlohmann reads it, but an integer past 64 bits is held as a binary value of
// its written digits (no JSON text yields a binary value otherwise); discarded when `text` is
// not one JSON value.
nlohmann::json parse_json_exact(std::string_view text);

// The digits of such an integer, when `value` is one.
bool is_exact_integer(const nlohmann::json& value);
std::string exact_integer_digits(const nlohmann::json& value);

// The compact text of a value read by parse_json_exact, its wide integers as written.
std::string compact_json_text(const nlohmann::json& value);

}  // namespace mqtt::engine
