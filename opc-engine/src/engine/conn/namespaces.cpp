// The namespace table out of the NamespaceArray's value.
#include "engine/conn/namespaces.hpp"

#include <fmt/format.h>

#include "opc/codec/status_codes.hpp"

namespace opc {

namespace {

EngineError read_error(std::uint32_t status, const std::string& message) {
  return {status_code_text(status) + ": " + message, status};
}

std::string describe(const ua::DataValue& value) {
  if (!value.value) return value.status ? fmt::format("(no value, status {})", status_code_text(*value.status)) : "(no value)";
  return fmt::format("(a scalar of built-in type {})", static_cast<unsigned>(value.value->type));
}

}  // namespace

std::expected<std::vector<std::string>, EngineError> namespace_table(const ua::DataValue& value) {
  if (!value.value || !value.value->is_array)
    return std::unexpected(read_error(bad_no_value, "Server namespace array is None. The server has an issue " + describe(value)));
  std::vector<std::string> uris;
  uris.reserve(value.value->values.size());
  for (const auto& element : value.value->values) {
    const auto* text = std::get_if<ua::String>(&element);
    if (value.value->type != ua::BuiltinType::String || text == nullptr)
      return std::unexpected(read_error(bad_plain, "Namespace array on server contains invalid data"));
    uris.push_back(text->str());
  }
  return uris;
}

}  // namespace opc
