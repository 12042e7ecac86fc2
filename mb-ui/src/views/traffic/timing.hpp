#pragma once
// The frame inspector's timing of one exchange: the round trip on a socket, or on a serial
// line the character time, the t3.5 silence and the time each frame took on the wire; and the
// note shown where a reply would be.
#include <optional>
#include <string>
#include <vector>

#include "mb/engine/model.hpp"
#include "mb/engine/profile.hpp"

namespace mb::ui {

struct TimingRow {
  enum class Colour : std::uint8_t { Value, Faint, Danger };
  std::string name;
  std::string value;
  Colour colour = Colour::Value;
  std::string note;
  bool operator==(const TimingRow&) const = default;
};

// Without line settings the rows of a socket, with them those of a serial line.
std::vector<TimingRow> timing_rows(const engine::FrameLogEntry& entry, const std::optional<engine::LineSettings>& line,
                                   const engine::ConnectionProfile& profile);
// "Broadcast: no unit replies to unit 0." or "No reply within {} ms. …".
std::string no_reply_note(const engine::FrameLogEntry& entry);

}  // namespace mb::ui
