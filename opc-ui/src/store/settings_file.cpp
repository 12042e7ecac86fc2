/*
 * Loads and saves the settings as JSON and falls back to defaults when the file cannot be used.
 * load_settings_file hands the content to read_settings_text; if reading or parsing fails, it
 * moves the file aside and returns defaults with a notice. It fills `settings.path` when the file
 * was loaded, was absent or was moved away, and leaves it unset when the move failed, so that the
 * unreadable file is not overwritten.
 */
#include "store/settings_file.hpp"

#include <array>
#include <cmath>
#include <system_error>

#include <fmt/format.h>

#include "korv/file_moves.hpp"
#include "korv/json/record.hpp"
#include "korv/json/string.hpp"
#include "korv/log.hpp"
#include "korv/read_file.hpp"
#include "korv/write_file.hpp"
#include "store/profile_json.hpp"

namespace opc::ui {
namespace {

namespace json = korv::json;

// "sim_operator_password" is the name files written before kept the password under.
constexpr std::array<std::string_view, 6> settings_keys = {"dark",         "side_width",          "inspector_width",
                                                           "recent_watch", "operator_password", "sim_operator_password"};

// The shortest text that reads back to the same float, always with a fraction or an exponent.
std::string width_text(float width, float fallback) {
  // JSON has no notation for infinity or NaN, so such a width is replaced before formatting.
  if (!std::isfinite(width)) width = fallback;
  std::string text = fmt::format("{}", width);
  // A whole number printed as 240 becomes 240.0, while 320.5 and 1e+20 stay as they are.
  if (text.find_first_of(".eE") == std::string::npos) text += ".0";
  return text;
}

// The system's own text of a read failure ("<path>: <text>" from the reader).
std::string reason_of(const std::string& error, const std::filesystem::path& path) {
  // For the path /a/s.json the error "/a/s.json: Permission denied" becomes "Permission denied"; a
  // text without that prefix is returned whole.
  const std::string prefix = path.string() + ": ";
  return error.starts_with(prefix) ? error.substr(prefix.size()) : error;
}

// Decides both whether the password is written and whether the file gets the narrow mode, so the
// two cannot disagree.
bool holds_password(const Settings& s) {
  return !s.operator_password.empty() && s.operator_password != default_operator_password;
}

}  // namespace

std::expected<Settings, std::string> read_settings_text(std::string_view text) {
  auto tree = json::parse_tree(text, {.max_depth = profile_max_depth});
  if (!tree) return std::unexpected(tree.error().text(text));
  auto record = json::Record::open(*tree, "struct Settings", settings_keys);
  if (!record) return std::unexpected(record.error().text(text));
  json::Fields f(*record);
  Settings s;
  s.dark = f.or_default(0, s.dark, json::read_bool);
  s.side_width = f.or_default(1, s.side_width, json::read_f32);
  s.inspector_width = f.or_default(2, s.inspector_width, json::read_f32);
  s.recent_watch = f.or_default(3, std::vector<std::string>{}, read_string_list);
  // An empty text keeps the default: the bench always has a password.
  std::string password = f.or_default(4, std::string(), json::read_string);
  // The older name counts only when the current one is missing or empty; with both present,
  // "operator_password" wins.
  if (password.empty()) password = f.or_default(5, std::string(), json::read_string);
  if (!password.empty()) s.operator_password = std::move(password);
  // Type faults gather in `f` while defaults stand in, so this check has to follow the last field.
  // Without it a mistyped key would pass as its default.
  if (f.error) return std::unexpected(f.error->text(text));
  return s;
}

SettingsRead load_settings_file(const std::filesystem::path& path, std::chrono::system_clock::time_point now) {
  SettingsRead out;
  std::error_code ec;
  // symlink_status does not follow a link, so a link to a missing target is not taken for an
  // absent file but goes on to the read below. An absent file is no fault and gives defaults
  // without a notice.
  if (std::filesystem::symlink_status(path, ec).type() == std::filesystem::file_type::not_found) {
    out.settings.path = path;
    return out;
  }
  std::string fault;
  if (auto text = korv::read_whole_file(path)) {
    auto settings = read_settings_text(*text);
    if (settings) {
      out.settings = std::move(*settings);
      out.settings.path = path;
      return out;
    }
    fault = std::move(settings.error());
  } else {
    fault = reason_of(text.error(), path);
  }
  auto kept = korv::keep_broken_file(path, now);
  if (kept) korv::log_warn("store", fmt::format("kept the unreadable {} as {}", path.filename().string(),
                                                kept->filename().string()));
  else korv::log_warn("store", fmt::format("the unreadable {} could not be kept aside: {}", path.filename().string(),
                                           kept.error().message()));
  if (kept) {
    out.kept = *kept;
    // The old file has left this name, so the defaults may be saved under it.
    out.settings.path = path;
    out.notice = fmt::format("The OPC UA settings could not be read ({}). The file was kept as {} and the defaults are used.",
                             fault, kept->string());
  } else {
    out.notice = fmt::format(
        "The OPC UA settings could not be read ({}), and the file could not be moved aside ({}). The defaults are "
        "used and the settings are not saved in this run.",
        fault, kept.error().message());
  }
  return out;
}

std::string settings_json_text(const Settings& s) {
  std::string out = "{\n  \"dark\": ";
  out += s.dark ? "true" : "false";
  out += ",\n  \"side_width\": " + width_text(s.side_width, default_side_width);
  out += ",\n  \"inspector_width\": " + width_text(s.inspector_width, default_inspector_width);
  out += ",\n  \"recent_watch\": ";
  write_string_array(out, s.recent_watch, 1);
  // The comma comes with the optional member, so the text is valid with or without it. When the
  // key is left out, reading keeps the password Settings starts with.
  if (holds_password(s)) {
    out += ",\n  \"operator_password\": ";
    korv::append_json_string(out, s.operator_password);
  }
  out += "\n}";
  return out;
}

void save_settings_file(const Settings& settings, const std::filesystem::path& path) {
  korv::WriteOptions options;
  // Mode 0600 lets only the owner read and write the file; it is asked for only when the text
  // holds a password.
  if (holds_password(settings)) options.mode = 0600;
  (void)korv::write_text_file(path, settings_json_text(settings), options);
}

}  // namespace opc::ui
