#pragma once
// The device page's status banners: which appear, in which order, with which colour, title,
// detail and buttons, the device summary of alarms and room temperature, and their drawing.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "mb/engine/model.hpp"
#include "vantry/theme.hpp"

namespace mb::ui {

// The buttons of a banner; UnitDown and UnitDisabled are the bus view's unit banners,
// ChangedOnDisk the map editor's.
enum class BannerActions : std::uint8_t {
  None = 0, Connect = 1, ConnectFailed = 2, NotAnswering = 3, UnitDown = 4, UnitDisabled = 5, ChangedOnDisk = 6
};

struct DeviceBanner {
  vantry::Role colour = vantry::Role::warning;
  std::string title;
  std::string detail;
  BannerActions actions = BannerActions::None;
  bool tinted = true;  // 9 % of the colour over the window; the bus view's information banners have no fill
  bool operator==(const DeviceBanner&) const = default;
};

// The back-off until the next try in whole seconds, rounded up; 0 for a time past.
std::uint64_t backoff_seconds(std::uint64_t next_try_us, std::uint64_t now_us);
// The page's memory of the connection's last failure: taken from a failed status, kept while the
// connection dials again (the engine's reconnect after a lost link, or Retry), dropped by any
// other status, so a short dial does not take the failure banner away for a frame or two.
void hold_failure(std::optional<engine::ConnectionStatus>& held, const engine::ConnectionStatus& status);
// The connection banner, if any: not connected, the failed connection, or the unit that does
// not answer; none while the connection dials, except that a dial after a failure shows
// `held_failure` (what hold_failure kept) until it ends.
std::optional<DeviceBanner> connection_banner(const engine::ConnectionState& connection, const engine::DeviceEntry& device,
                                              std::uint64_t now_us, std::int64_t local_now_secs,
                                              const engine::ConnectionStatus* held_failure = nullptr);

struct DeviceSummary {
  std::string title;
  std::string detail;
  bool operator==(const DeviceSummary&) const = default;
};
// The device's alarms in one line: an alarm_code's label, door_open and alarm bits, with the
// room temperature and its trend in front; none when nothing is raised.
std::optional<DeviceSummary> device_summary(const engine::DeviceEntry& device, const DeviceMap& map);

// What the banners' buttons asked for this frame.
struct BannerClicks {
  bool connect = false;  // Connect or Retry
  bool edit_connection = false;
  bool bus = false;
  bool try_now = false;
  bool disable_unit = false;
  bool enable_unit = false;
  bool overwrite = false;
  bool reload_from_disk = false;
};
// Draws the banners in order, full width; gives the clicks of their buttons.
BannerClicks draw_device_banners(const std::vector<DeviceBanner>& banners, vantry::Palette palette);

}  // namespace mb::ui
