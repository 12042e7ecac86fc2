#include "app/settings.hpp"

#include <cmath>
#include <limits>
#include <set>
#include <utility>

#include <nlohmann/json.hpp>

#include <fmt/format.h>

#include "korv/file_moves.hpp"
#include "korv/log.hpp"
#include "korv/read_file.hpp"
#include "korv/text/shortest_decimal.hpp"
#include "korv/text/unicode.hpp"
#include "korv/write_file.hpp"

namespace korvel {
namespace {

using nlohmann::json;

// Builds the document while refusing a key that appears twice in one object (at any depth),
// which nlohmann's own parser would silently let the last one win.
class StrictBuilder {
 public:
  json root;

  bool null() { return put(json(nullptr)); }
  bool boolean(bool v) { return put(json(v)); }
  bool number_integer(json::number_integer_t v) { return put(json(v)); }
  bool number_unsigned(json::number_unsigned_t v) { return put(json(v)); }
  bool number_float(json::number_float_t v, const json::string_t&) { return put(json(v)); }
  bool string(json::string_t& v) { return put(json(std::move(v))); }
  bool binary(json::binary_t&) { return false; }

  bool start_object(std::size_t) { return open(json::object()); }
  bool key(json::string_t& k) {
    if (!keys_.back().insert(k).second) return false;
    pending_ = &(*stack_.back())[k];
    return true;
  }
  bool end_object() { return close(); }
  bool start_array(std::size_t) { return open(json::array()); }
  bool end_array() { return close(); }
  bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception&) { return false; }

 private:
  bool put(json value) { return place(std::move(value)) != nullptr; }

  // An object or array placed like any value, then the one new values go into.
  bool open(json container) {
    json* slot = place(std::move(container));
    if (slot == nullptr) return false;
    stack_.push_back(slot);
    keys_.emplace_back();
    return true;
  }
  bool close() {
    stack_.pop_back();
    keys_.pop_back();
    return true;
  }

  // Puts a value where the document expects the next one and returns where it landed.
  json* place(json value) {
    if (stack_.empty()) {
      root = std::move(value);
      return &root;
    }
    json* top = stack_.back();
    if (top->is_array()) {
      top->push_back(std::move(value));
      return &top->back();
    }
    if (pending_ == nullptr) return nullptr;
    *pending_ = std::move(value);
    json* slot = pending_;
    pending_ = nullptr;
    return slot;
  }

  std::vector<json*> stack_;
  std::vector<std::set<std::string>> keys_;
  json* pending_ = nullptr;
};

// A JSON number as the nearest 32-bit float; values that round beyond the float range
// become infinities (the conversion itself is not defined there).
float to_float(const json& v) {
  double d = v.get<double>();
  constexpr double max = std::numeric_limits<float>::max();
  constexpr double overflow = max + 0x1p103;  // half a unit in the last place above the largest float
  double magnitude = std::fabs(d);
  if (magnitude >= overflow) return d > 0 ? std::numeric_limits<float>::infinity() : -std::numeric_limits<float>::infinity();
  if (magnitude > max) return d > 0 ? std::numeric_limits<float>::max() : -std::numeric_limits<float>::max();
  return static_cast<float>(d);
}

// The known keys, in the file's order, which is also the order of the array form.
enum class Field { dark, side, side_visible, side_width, window, maximized, last_project, recent_projects };
constexpr std::pair<std::string_view, Field> fields[] = {
    {"dark", Field::dark},
    {"side", Field::side},
    {"side_visible", Field::side_visible},
    {"side_width", Field::side_width},
    {"window", Field::window},
    {"maximized", Field::maximized},
    {"last_project", Field::last_project},
    {"recent_projects", Field::recent_projects},
};

// Takes one field's value; false when it has the wrong type.
bool take(Settings& s, Field field, const json& v) {
  switch (field) {
    case Field::dark:
      if (!v.is_boolean()) return false;
      s.dark = v.get<bool>();
      return true;
    case Field::side:
      if (!v.is_string()) return false;
      s.side = v.get<std::string>();
      return true;
    case Field::side_visible:
      if (!v.is_boolean()) return false;
      s.side_visible = v.get<bool>();
      return true;
    case Field::side_width:
      if (!v.is_number()) return false;
      s.side_width = to_float(v);
      return true;
    case Field::window:
      if (!v.is_array() || v.size() != 2 || !v[0].is_number() || !v[1].is_number()) return false;
      s.window = {to_float(v[0]), to_float(v[1])};
      return true;
    case Field::maximized:
      if (!v.is_boolean()) return false;
      s.maximized = v.get<bool>();
      return true;
    case Field::last_project:
      if (v.is_null()) {
        s.last_project.reset();
        return true;
      }
      if (!v.is_string()) return false;
      s.last_project = v.get<std::string>();
      return true;
    case Field::recent_projects: {
      if (!v.is_array()) return false;
      std::vector<std::string> list;
      for (const auto& item : v) {
        if (!item.is_string()) return false;
        list.push_back(item.get<std::string>());
      }
      s.recent_projects = std::move(list);
      return true;
    }
  }
  return false;
}

// The shortest decimal that reads back to the same float, with ".0" on whole numbers, so that
// the file keeps them floats.
std::string float_text(float v) {
  std::string text = korv::text::shortest_decimal(v);
  if (text.find('.') == std::string::npos) text += ".0";
  return text;
}

// A float member; a value that is not finite would make the file unreadable, so the
// field's default is written in its place.
std::string float_value(float v, float fallback) { return float_text(std::isfinite(v) ? v : fallback); }

std::string string_value(const std::string& text) {
  return json(text).dump(-1, ' ', false, json::error_handler_t::replace);
}

}  // namespace

std::optional<Settings> Settings::parse(std::string_view text) {
  if (!korv::text::is_valid_utf8(text)) return std::nullopt;
  if (text.starts_with("\xEF\xBB\xBF")) return std::nullopt;  // a byte-order mark is not JSON
  StrictBuilder builder;
  bool ok = json::sax_parse(text.begin(), text.end(), &builder, json::input_format_t::json, true, false);
  if (!ok) return std::nullopt;

  Settings s;
  const json& root = builder.root;
  if (root.is_object()) {
    for (const auto& [key, value] : root.items()) {
      for (const auto& [name, field] : fields) {
        if (key == name) {
          if (!take(s, field, value)) return std::nullopt;
          break;
        }
      }
    }
    return s;
  }
  if (root.is_array()) {
    if (root.size() > std::size(fields)) return std::nullopt;
    for (std::size_t i = 0; i < root.size(); ++i)
      if (!take(s, fields[i].second, root[i])) return std::nullopt;
    return s;
  }
  return std::nullopt;
}

Settings Settings::load(const std::filesystem::path& path) {
  auto text = korv::read_whole_file(path);
  if (!text) return Settings{};
  return parse(*text).value_or(Settings{});
}

SettingsStart Settings::load_for_start(const std::filesystem::path& path, std::chrono::system_clock::time_point now) {
  SettingsStart start;
  std::error_code ec;
  if (!std::filesystem::exists(std::filesystem::symlink_status(path, ec))) return start;
  auto text = korv::read_whole_file(path);
  std::optional<Settings> parsed = text ? parse(*text) : std::nullopt;
  if (parsed) {
    start.settings = std::move(*parsed);
    return start;
  }
  const std::string name = path.filename().string();
  // The read's error names the whole path; the problem names the file and says why.
  const std::string reason = text ? "it is not a valid settings file" : korv::read_error_reason(path, text.error());
  korv::Problem problem;
  problem.title = "The shell settings could not be read";
  problem.detail = name;
  problem.severity = korv::Severity::error;
  auto kept = korv::keep_broken_file(path, now);
  if (kept) {
    korv::log_warn("settings", fmt::format("kept the unreadable {} as {}", name, kept->filename().string()));
    problem.more.push_back(fmt::format("kept as {}", kept->filename().string()));
  } else {
    korv::log_warn("settings", fmt::format("the unreadable {} could not be kept aside: {}", name, kept.error().message()));
    problem.more.push_back(fmt::format("the file could not be kept aside ({}), so it is left as it is and changes "
                                       "are not saved",
                                       kept.error().message()));
    start.can_save = false;
  }
  problem.more.push_back(fmt::format("{}: {}; the defaults are used", name, reason));
  start.problem = std::move(problem);
  return start;
}

std::string Settings::to_json() const {
  const Settings defaults;
  std::string out = "{\n";
  out += "  \"dark\": ";
  out += dark ? "true" : "false";
  out += ",\n  \"side\": " + string_value(side);
  out += ",\n  \"side_visible\": ";
  out += side_visible ? "true" : "false";
  out += ",\n  \"side_width\": " + float_value(side_width, defaults.side_width);
  out += ",\n  \"window\": [\n    " + float_value(window[0], defaults.window[0]) + ",\n    " +
         float_value(window[1], defaults.window[1]) + "\n  ]";
  out += ",\n  \"maximized\": ";
  out += maximized ? "true" : "false";
  out += ",\n  \"last_project\": " + (last_project ? string_value(*last_project) : std::string("null"));
  out += ",\n  \"recent_projects\": ";
  if (recent_projects.empty()) {
    out += "[]";
  } else {
    out += "[\n";
    for (std::size_t i = 0; i < recent_projects.size(); ++i) {
      out += "    " + string_value(recent_projects[i]);
      out += i + 1 < recent_projects.size() ? ",\n" : "\n";
    }
    out += "  ]";
  }
  out += "\n}";
  return out;
}

std::expected<void, std::error_code> Settings::save(const std::filesystem::path& path) const {
  return korv::write_text_file(path, to_json());
}

}  // namespace korvel
