// The ranges of the advanced settings and the notes that say what was changed.
#include "opc/engine/limits.hpp"

#include <fmt/format.h>

#include "korv/text/unicode.hpp"

namespace opc {

// Settings are brought into range in place, and a note is added for each number that had to
// change, so an empty list means the numbers were accepted as given. The fixed ranges come first,
// and the rules between two settings then work on clamped values. Locale ids are tidied without a
// note.
void clamp_profile_limit(std::vector<std::string>& notes, std::string_view label, std::string_view unit,
                         std::uint32_t& value, std::uint32_t lowest, std::uint32_t highest) {
  if (value >= lowest && value <= highest) return;
  const std::uint32_t old = value;
  value = old < lowest ? lowest : highest;
  const std::string_view sep = unit.empty() ? "" : " ";
  // With a unit the note reads "session timeout 5000 ms is outside 30000 to 86400000 ms; 30000 ms
  // is used"; without one the separator is empty too, so no double space appears.
  notes.push_back(fmt::format("{} {}{}{} is outside {} to {}{}{}; {}{}{} is used", label, old, sep, unit, lowest,
                              highest, sep, unit, value, sep, unit));
}

std::vector<std::string> normalise_advanced_settings(AdvancedSettings& s) {
  std::vector<std::string> notes;
  clamp_profile_limit(notes, "session timeout", "ms", s.session_timeout_ms, 30000, 86400000);
  clamp_profile_limit(notes, "request timeout", "ms", s.request_timeout_ms, 1000, 600000);
  clamp_profile_limit(notes, "publishing interval", "ms", s.publishing_ms, 1, 3600000);
  clamp_profile_limit(notes, "keep-alive count", "", s.keep_alive_count, 1, 1000000);
  // This must follow the keep-alive clamp: an unclamped count could wrap the 32-bit product and
  // give a far too small minimum. A keep-alive count of 10 needs a lifetime count of 30, so 20 is
  // raised to 30 while 50 stays.
  const std::uint32_t least_lifetime = 3 * s.keep_alive_count;  // at most 3,000,000 after the clamp
  if (s.lifetime_count < least_lifetime) {
    notes.push_back(fmt::format("lifetime count {} is below 3 x the keep-alive count (Part 4, 5.13.2); {} is used",
                                s.lifetime_count, least_lifetime));
    s.lifetime_count = least_lifetime;
  }
  clamp_profile_limit(notes, "largest message", "bytes", s.max_message_size, 1048576, 268435456);
  clamp_profile_limit(notes, "secure channel lifetime", "ms", s.channel_lifetime_ms, 10000, 86400000);
  clamp_profile_limit(notes, "first reconnect pause", "ms", s.reconnect_initial_ms, 100, 60000);
  clamp_profile_limit(notes, "longest reconnect pause", "ms", s.reconnect_max_ms, 100, 600000);
  // Both pauses are in range by now, and the first is at most 60000, so raising the longest to it
  // cannot leave the longest's own range of 100 to 600000.
  if (s.reconnect_max_ms < s.reconnect_initial_ms) {
    notes.push_back(fmt::format("the longest reconnect pause, {} ms, is below the first, {} ms; {} ms is used",
                                s.reconnect_max_ms, s.reconnect_initial_ms, s.reconnect_initial_ms));
    s.reconnect_max_ms = s.reconnect_initial_ms;
  }
  // Locale ids are sent as typed, less the white space around them; an empty one says nothing.
  std::vector<std::string> locales;
  // The trimmed views point into the old strings, so the copies are gathered in a separate list
  // before that one is replaced.
  for (const auto& id : s.locale_ids) {
    const std::string_view trimmed = korv::text::trim_white_space(id);
    if (!trimmed.empty()) locales.emplace_back(trimmed);
  }
  s.locale_ids = std::move(locales);
  return notes;
}

}  // namespace opc
