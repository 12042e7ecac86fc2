#include "mqtt/engine/map_entry.hpp"

#include <fmt/format.h>

#include <charconv>
#include <chrono>
#include <limits>
#include <nlohmann/json.hpp>

#include "korv/text/unicode.hpp"

namespace mqtt::engine {
namespace {

using nlohmann::json;

// One step of a path: an object key or an array index.
struct Step {
  std::string key;
  std::optional<std::size_t> index;
};

std::optional<std::size_t> index_of(std::string_view text) {
  if (!text.empty() && text.front() == '+') text.remove_prefix(1);
  if (text.empty()) return std::nullopt;
  std::size_t value = 0;
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (ec != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return value;
}

std::string_view strip_quotes(std::string_view text) {
  auto quote = [](char c) { return c == '\'' || c == '"'; };
  while (!text.empty() && quote(text.front())) text.remove_prefix(1);
  while (!text.empty() && quote(text.back())) text.remove_suffix(1);
  return text;
}

// The steps of a path after its "$"; none when a bracket is left open.
std::optional<std::vector<Step>> path_steps(std::string_view path) {
  std::vector<Step> steps;
  std::size_t i = 0;
  while (i < path.size()) {
    if (path[i] == '.') {
      ++i;
      continue;
    }
    if (path[i] == '[') {
      auto close = path.find(']', i + 1);
      if (close == std::string_view::npos) return std::nullopt;
      auto inside = strip_quotes(path.substr(i + 1, close - i - 1));
      steps.push_back(Step{std::string(inside), index_of(inside)});
      i = close + 1;
      continue;
    }
    auto end = path.find_first_of(".[", i);
    if (end == std::string_view::npos) end = path.size();
    steps.push_back(Step{std::string(path.substr(i, end - i)), std::nullopt});
    i = end;
  }
  return steps;
}

const json* walk(const json& root, const std::vector<Step>& steps) {
  const json* at = &root;
  for (const auto& step : steps) {
    if (step.index) {
      if (!at->is_array() || *step.index >= at->size()) return nullptr;
      at = &(*at)[*step.index];
    } else {
      if (!at->is_object()) return nullptr;
      auto it = at->find(step.key);
      if (it == at->end()) return nullptr;
      at = &*it;
    }
  }
  return at;
}

MapEntryReading failure(std::string note) {
  MapEntryReading r;
  r.note = std::move(note);
  return r;
}

}  // namespace

std::string map_age_text(std::int64_t age_ms) {
  if (age_ms < 60'000) return fmt::format("{} s", age_ms / 1000);
  if (age_ms < 3'600'000) return fmt::format("{} min", age_ms / 60'000);
  return fmt::format("{} h", age_ms / 3'600'000);
}

std::optional<std::int64_t> parse_record_time(std::string_view t) {
  auto num = [&](std::size_t at, std::size_t n) -> std::optional<int> {
    if (at + n > t.size()) return std::nullopt;
    int v = 0;
    for (std::size_t k = at; k < at + n; ++k) {
      if (t[k] < '0' || t[k] > '9') return std::nullopt;
      v = v * 10 + (t[k] - '0');
    }
    return v;
  };
  auto year = num(0, 4), month = num(5, 2), day = num(8, 2), hour = num(11, 2), minute = num(14, 2), second = num(17, 2);
  if (!year || !month || !day || !hour || !minute || !second || t[4] != '-' || t[7] != '-' ||
      (t[10] != 'T' && t[10] != 't' && t[10] != ' ') || t[13] != ':' || t[16] != ':')
    return std::nullopt;
  namespace chr = std::chrono;
  chr::year_month_day ymd{chr::year(*year), chr::month(static_cast<unsigned>(*month)),
                          chr::day(static_cast<unsigned>(*day))};
  if (!ymd.ok() || *hour > 23 || *minute > 59 || *second > 60) return std::nullopt;
  std::size_t at = 19;
  std::int64_t ms = 0;
  if (at < t.size() && t[at] == '.') {
    ++at;
    int digits = 0;
    while (at < t.size() && t[at] >= '0' && t[at] <= '9') {
      if (digits < 3) ms = ms * 10 + (t[at] - '0');
      ++digits, ++at;
    }
    if (digits == 0) return std::nullopt;
    for (int d = digits; d < 3; ++d) ms *= 10;
  }
  std::int64_t offset_min = 0;
  if (at < t.size() && (t[at] == 'Z' || t[at] == 'z')) {
    ++at;
  } else if (at < t.size() && (t[at] == '+' || t[at] == '-')) {
    auto oh = num(at + 1, 2), om = num(at + 4, 2);
    if (!oh || !om || t[at + 3] != ':' || *oh > 23 || *om > 59) return std::nullopt;
    offset_min = (*oh * 60 + *om) * (t[at] == '-' ? -1 : 1);
    at += 6;
  } else {
    return std::nullopt;
  }
  if (at != t.size()) return std::nullopt;
  auto days = chr::sys_days(ymd).time_since_epoch().count();
  std::int64_t seconds = days * 86'400 + *hour * 3600 + *minute * 60 + *second - offset_min * 60;
  return seconds * 1000 + ms;
}

MapEntryReading resolve_map_entry(const std::map<std::string, TopicEntry>& topics, std::string_view topic,
                                  std::string_view path, std::int64_t now_ms,
                                  std::optional<std::int64_t> stale_after_ms) {
  auto it = topics.find(std::string(topic));
  if (it == topics.end() || !it->second.last) return failure(fmt::format("Nothing received on {}", topic));
  const auto& last = *it->second.last;
  // Only the start of a large payload is kept: what it parses to, if anything, is not the message.
  if (last.cut > 0)
    return failure(fmt::format("the payload of {} is too large to evaluate: only its first {} KiB are kept", topic,
                               topic_payload_kept / 1024));
  json root = json::parse(last.payload.begin(), last.payload.end(), nullptr, false);
  if (root.is_discarded()) return failure(fmt::format("the payload of {} is not JSON", topic));

  auto rest = korv::text::trim_white_space(path);
  if (!rest.empty() && rest.front() == '$') rest = korv::text::trim_white_space(rest.substr(1));
  auto steps = path_steps(rest);
  const json* value = steps ? walk(root, *steps) : nullptr;
  if (!value) return failure(fmt::format("{} is not in the payload", path));

  MapEntryReading r;
  r.received_ms = last.time_ms;
  r.json = value->dump(-1, ' ', false, json::error_handler_t::replace);
  switch (value->type()) {
    case json::value_t::boolean:
      r.kind = MapValueKind::Boolean;
      r.flag = value->get<bool>();
      break;
    case json::value_t::number_integer:
      r.kind = MapValueKind::Integer;
      r.value = value->get<std::int64_t>();
      break;
    case json::value_t::number_unsigned: {
      auto u = value->get<std::uint64_t>();
      if (u <= static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())) {
        r.kind = MapValueKind::Integer;
        r.value = static_cast<std::int64_t>(u);
      } else {
        r.kind = MapValueKind::Number;
        r.value = static_cast<double>(u);
      }
      break;
    }
    case json::value_t::number_float:
      r.kind = MapValueKind::Number;
      r.value = value->get<double>();
      break;
    case json::value_t::string:
      r.kind = MapValueKind::Text;
      r.value = value->get<std::string>();
      break;
    case json::value_t::array:
    case json::value_t::object:
      r.kind = MapValueKind::Text;
      r.value = *r.json;
      break;
    default:
      break;  // null
  }
  if (root.is_object()) {
    if (auto ts = root.find("ts"); ts != root.end()) {
      if (ts->is_number_integer() && !ts->is_number_unsigned()) {
        r.has_source_time = true, r.source_time_ms = ts->get<std::int64_t>();
      } else if (ts->is_number_unsigned() && ts->get<std::uint64_t>() < (std::uint64_t{1} << 63)) {
        r.has_source_time = true, r.source_time_ms = static_cast<std::int64_t>(ts->get<std::uint64_t>());
      } else if (ts->is_string()) {
        if (auto t = parse_record_time(ts->get_ref<const std::string&>())) r.has_source_time = true, r.source_time_ms = *t;
      }
    }
  }
  auto age = now_ms - r.received_ms;
  if (stale_after_ms && age > *stale_after_ms) {
    r.stale = true;
    r.note = fmt::format("No message for {}", map_age_text(age));
  }
  r.found = true;
  return r;
}

}  // namespace mqtt::engine
