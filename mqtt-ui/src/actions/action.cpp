/*
 * Turns an id such as "topic:c1:a:b" into one typed action by matching the text before the first
 * colon against a constant table and handing the rest to that row's function. Rows that need two
 * parts split the rest once more, so a later colon stays in the last part: here connection "c1"
 * and topic "a:b". No state is kept and no action is carried out here; an id that names nothing
 * gives an empty optional, which the caller must test.
 */
#include "actions/action.hpp"

#include <array>
#include <charconv>
#include <utility>

namespace mqtt::ui {
namespace {

using Made = std::optional<MqttAction>;
using Make = Made (*)(std::string_view argument);

// "a:b:c" gives ("a", "b:c"); none without a colon.
std::optional<std::pair<std::string, std::string>> split_first(std::string_view text) {
  const auto colon = text.find(':');
  if (colon == std::string_view::npos) return std::nullopt;
  return std::pair{std::string(text.substr(0, colon)), std::string(text.substr(colon + 1))};
}

// An unsigned 32-bit decimal with an optional "+"; none for anything else.
std::optional<std::uint32_t> subscription_number(std::string_view text) {
  // One sign at most is dropped, since from_chars takes no "+" itself: "+7" gives 7, while "+",
  // "++7" and "-7" give none.
  if (!text.empty() && text.front() == '+') text.remove_prefix(1);
  if (text.empty()) return std::nullopt;
  std::uint32_t n = 0;
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), n);
  // Both checks are needed: "12x" reads as 12 but stops before the end, and 4294967296 reaches the
  // end but is out of range.
  if (ec != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return n;
}

// A row of the table below. The table's size is written out, so it must change with the rows: a
// spare row would have an empty name and a null make, and an empty id would match it.
struct Verb {
  std::string_view name;
  Make make;
  bool needs_colon = false;  // an id without one names nothing, not an empty argument
};

// The verbs; an argument a verb does not read is ignored. Without a colon the argument is empty.
constexpr std::array<Verb, 17> verbs{{
    {"map", [](std::string_view a) -> Made { return action::OpenTopicMap{std::string(a)}; }},
    {"sim", [](std::string_view) -> Made { return action::StartSimulator{}; }},
    {"subs",
     [](std::string_view a) -> Made {
       auto pair = split_first(a);
       if (!pair) return std::nullopt;
       // Only a missing colon refuses the id. "subs:c1:x" still opens the page for "c1", with no
       // identifier.
       return action::OpenSubscriptions{std::move(pair->first), subscription_number(pair->second)};
     }},
    {"open",
     [](std::string_view a) -> Made {
       auto pair = split_first(a);
       if (!pair) return std::nullopt;
       auto kind = page_kind_from_name(pair->second);
       if (!kind) return std::nullopt;
       return action::OpenPage{std::move(pair->first), *kind};
     }},
    {"edit", [](std::string_view a) -> Made { return action::EditConnection{std::string(a)}; }},
    {"topic",
     [](std::string_view a) -> Made {
       auto pair = split_first(a);
       if (!pair) return std::nullopt;
       return action::OpenTopic{std::move(pair->first), std::move(pair->second)};
     }},
    {"delete", [](std::string_view a) -> Made { return action::DeleteConnection{std::string(a)}; }},
    {"record", [](std::string_view a) -> Made { return action::ToggleRecording{std::string(a)}; }},
    {"connect", [](std::string_view a) -> Made { return action::Connect{std::string(a)}; }},
    {"session", [](std::string_view a) -> Made { return action::OpenPage{std::string(a), PageKind::session}; }},
    {"publish", [](std::string_view a) -> Made { return action::Publish{std::string(a)}; }},
    {"rebirth",
     [](std::string_view a) -> Made {
       auto pair = split_first(a);
       if (!pair) return std::nullopt;
       return action::Rebirth{std::move(pair->first), std::move(pair->second)};
     }},
    {"discover", [](std::string_view) -> Made { return action::Discover{}; }},
    {"sparkplug",
     [](std::string_view a) -> Made {
       auto pair = split_first(a);
       if (!pair) return std::nullopt;
       return action::OpenSparkplug{std::move(pair->first), std::move(pair->second)};
     }},
    {"disconnect", [](std::string_view a) -> Made { return action::Disconnect{std::string(a)}; }},
    {"certs", [](std::string_view) -> Made { return action::ShowCertificates{}; }},
    // A recording is named by its folder, which the id must carry.
    {"recording", [](std::string_view a) -> Made { return action::OpenRecording{std::string(a)}; }, true},
}};

}  // namespace

std::optional<MqttAction> parse_action(std::string_view id) {
  const auto colon = id.find(':');
  // Without a colon this takes the whole id, because substr accepts npos as a length, so plain
  // "sim" is found.
  const std::string_view verb = id.substr(0, colon);
  const std::string_view argument = colon == std::string_view::npos ? std::string_view() : id.substr(colon + 1);
  // Names are compared whole, so "recording:x" does not stop at the "record" row.
  for (const Verb& v : verbs)
    if (v.name == verb) {
      // "recording" gives none here, while "recording:" passes and gives an empty folder.
      if (v.needs_colon && colon == std::string_view::npos) return std::nullopt;
      return v.make(argument);
    }
  return std::nullopt;
}

}  // namespace mqtt::ui
