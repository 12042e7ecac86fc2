#include "dialogs/transfer/transfer_file.hpp"

#include <fmt/format.h>
#include <nlohmann/json.hpp>

namespace mb::ui {
namespace {

using json = nlohmann::json;

constexpr std::string_view not_recognized = "Not a recognized connections file: ";

}  // namespace

std::string transfer_file_text(const std::vector<nlohmann::json>& connections) {
  nlohmann::ordered_json file = nlohmann::ordered_json::object();
  file["type"] = transfer_file_type;
  file["version"] = 1;
  auto& list = file["connections"] = nlohmann::ordered_json::array();
  // An ordered copy of a sorted object keeps the sorted order.
  for (const auto& c : connections) list.push_back(nlohmann::ordered_json(c));
  return file.dump(2, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
}

std::expected<std::vector<EntryResult>, std::string> read_transfer_text(std::string_view text) {
  auto doc = parse_json_text(text);
  if (!doc) return std::unexpected(fmt::format("{}{}", not_recognized, doc.error()));
  const auto type = doc->is_object() ? doc->find("type") : doc->end();
  if (!doc->is_object() || type == doc->end() || !type->is_string() || type->get_ref<const std::string&>() != transfer_file_type)
    return std::unexpected(std::string("Unrecognized file (expected a Modbus connections export, Korvel's or Mb Vantry's)"));
  // A version is a whole number written without fraction, exponent or sign.
  const auto version = doc->find("version");
  if (version == doc->end() || !version->is_number_unsigned() || version->get<std::uint64_t>() == 0)
    return std::unexpected(fmt::format("{}no valid version", not_recognized));
  if (const auto v = version->get<std::uint64_t>(); v != 1)
    return std::unexpected(fmt::format("This file is version {}, from a newer Mb Vantry or Korvel: update to import it", v));
  const auto list = doc->find("connections");
  if (list == doc->end() || !list->is_array()) return std::unexpected(fmt::format("{}no connections list", not_recognized));
  return read_transfer_entries(list->get_ref<const json::array_t&>(), 0);
}

}  // namespace mb::ui
