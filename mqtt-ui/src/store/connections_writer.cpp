// The connections file's text and its save. The layout and the escaping are fixed byte for
// byte, so the text is printed here rather than by the JSON library's printer.
#include <system_error>

#include "korv/json/string.hpp"
#include "korv/write_file.hpp"
#include "store/connections_file.hpp"
#include "store/profile_json.hpp"

namespace mqtt::ui {
namespace {

// Appends a value as the file writes it: each member or element on its own line, indented by
// two blanks per level; an empty array as "[]"; strings with the file's escaping.
void append_pretty(std::string& out, const nlohmann::ordered_json& value, std::size_t depth) {
  auto newline = [&out](std::size_t level) {
    out += '\n';
    out.append(2 * level, ' ');
  };
  switch (value.type()) {
    case nlohmann::json::value_t::object: {
      out += '{';
      bool first = true;
      for (const auto& [key, member] : value.items()) {
        if (!first) out += ',';
        first = false;
        newline(depth + 1);
        korv::append_json_string(out, key);
        out += ": ";
        append_pretty(out, member, depth + 1);
      }
      if (!first) newline(depth);
      out += '}';
      break;
    }
    case nlohmann::json::value_t::array: {
      out += '[';
      for (std::size_t i = 0; i < value.size(); ++i) {
        if (i > 0) out += ',';
        newline(depth + 1);
        append_pretty(out, value[i], depth + 1);
      }
      if (!value.empty()) newline(depth);
      out += ']';
      break;
    }
    case nlohmann::json::value_t::string: korv::append_json_string(out, value.get_ref<const std::string&>()); break;
    case nlohmann::json::value_t::boolean: out += value.get<bool>() ? "true" : "false"; break;
    case nlohmann::json::value_t::number_unsigned: out += std::to_string(value.get<std::uint64_t>()); break;
    case nlohmann::json::value_t::number_integer: out += std::to_string(value.get<std::int64_t>()); break;
    default: out += "null"; break;
  }
}

std::string failure(const std::filesystem::path& path, const std::error_code& ec) {
  return path.string() + ": " + ec.message();
}

}  // namespace

std::optional<std::filesystem::path> connections_path(const std::optional<korv::ConfigDir>& dir) {
  if (!dir) return std::nullopt;
  return dir->config / "mqtt" / "connections.json";
}

std::string connections_json_text(const std::vector<MqttProfile>& profiles) {
  nlohmann::ordered_json file = {{"version", 1u}, {"connections", nlohmann::ordered_json::array()}};
  for (const MqttProfile& profile : profiles) file["connections"].push_back(profile_json(profile));
  std::string out;
  append_pretty(out, file, 0);
  return out;
}

std::expected<void, std::string> connections_json(const std::vector<MqttProfile>& profiles,
                                                  const std::optional<std::filesystem::path>& path) {
  if (!path) return {};
  const std::string text = connections_json_text(profiles);
  const std::filesystem::path folder = path->parent_path();
  if (!folder.empty()) {
    std::error_code ec;
    std::filesystem::create_directories(folder, ec);
    if (ec) return std::unexpected(failure(folder, ec));
  }
  korv::WriteStep step = korv::WriteStep::temporary;
  korv::WriteOptions options;
  options.create_parents = false;
  options.failed_step = &step;
  auto written = korv::write_text_file(*path, text, options);
  if (written) return {};
  switch (step) {
    case korv::WriteStep::folder: return std::unexpected(failure(folder, written.error()));
    case korv::WriteStep::temporary: return std::unexpected(failure(korv::temporary_path_for(*path), written.error()));
    case korv::WriteStep::rename: break;
  }
  return std::unexpected(failure(*path, written.error()));
}

}  // namespace mqtt::ui
