// The register tables' fit ladders, the notation labels, the poll interval's choices and the
// saving of a unit's own interval.
#include <algorithm>

#include <fmt/format.h>

#include "views/device/registers/toolbar_model.hpp"
#include "store/store.hpp"

namespace mb::ui {

ToolbarFit toolbar_fit(float section_width, const ToolbarWidths& w, bool poll_controls) {
  const float avail = section_width - 24;
  float tabs_long = 6 + 4, tabs_short = 6 + 4, used = 0;
  std::size_t enabled = 0;
  for (const auto& t : w.tabs) {
    tabs_long += t.full;
    tabs_short += t.compact;
    if (t.enabled) {
      used += t.compact;
      ++enabled;
    }
  }
  const float tabs_used = used + 2.0f * static_cast<float>(enabled > 0 ? enabled - 1 : 0) + 4;
  constexpr float boxes_wide = 8 + 92 + 8 + 140;
  constexpr float boxes_narrow = 8 + 72 + 8 + 96;
  const float labelled = poll_controls ? w.poll_labelled + toolbar_select_width + w.read_labelled + 16 + 8 : 0;
  const float icons = poll_controls ? w.poll_icon + toolbar_select_width + w.read_icon + 16 + 8 : 0;
  using enum ToolbarMode;
  const auto fit = [&](ToolbarMode mode) { return ToolbarFit{mode, mode != enabled_tabs}; };
  if (avail >= tabs_long + boxes_wide + labelled) return fit(everything);
  if (poll_controls && avail >= tabs_long + boxes_wide + icons) return fit(icon_buttons);
  if (avail >= tabs_short + boxes_narrow + icons) return fit(short_tabs);
  if (avail >= tabs_short + icons) return fit(no_boxes);
  if (avail >= tabs_used + icons) return fit(enabled_tabs);
  return ToolbarFit{two_strips, tabs_short <= avail};
}

StatusFit status_fit(float region_width, const StatusWidths& w) {
  const float row = region_width - 22;
  const float count_w = w.count + 4 + w.kind_word;
  const float plan_w = w.plan + 12;
  const float reply_w = w.reply + 12;
  const float time_w = w.time > 0 ? w.time + 12 : 0;
  const float chip_w = w.notation + 16 + 30;
  const float full = time_w + reply_w + plan_w + count_w + 16 + chip_w;
  if (row >= w.export_labelled + 8 + full) return {4, true, true};
  if (row >= full + 32) return {4, true, false};
  if (row >= full - time_w + 32) return {3, true, false};
  if (row >= count_w + plan_w + 16 + chip_w + 32) return {2, true, false};
  if (row >= count_w + 16 + chip_w + 32) return {1, true, false};
  return {1, false, false};
}

std::string_view notation_label(AddressNotation notation) {
  switch (notation) {
    case AddressNotation::OneBased: return "1-based";
    case AddressNotation::Modicon: return "4xxxx";
    default: return "Protocol (0-based)";
  }
}

std::string interval_label(std::uint32_t ms) {
  if (ms % 1000 == 0) return fmt::format("{} s", ms / 1000);
  return fmt::format("{} ms", ms);
}

IntervalChoices poll_interval_choices(std::uint32_t current_ms) {
  IntervalChoices c;
  c.ms = {250, 1000, 2000, 5000};
  if (std::find(c.ms.begin(), c.ms.end(), current_ms) == c.ms.end()) {
    c.ms.insert(std::upper_bound(c.ms.begin(), c.ms.end(), current_ms), current_ms);
  }
  for (std::size_t i = 0; i < c.ms.size(); ++i) {
    c.labels.push_back(interval_label(c.ms[i]));
    if (c.ms[i] == current_ms) c.current = i;
  }
  return c;
}

std::uint32_t current_interval(const ModbusStore* store, const engine::ConnectionState& connection,
                               const engine::DeviceEntry& device) {
  if (store) {
    if (const ConnectionProfile* p = store->find_profile(connection.profile.id)) {
      for (const auto& d : p->devices) {
        if (d.unit == device.unit) return d.interval_ms.value_or(p->interval_ms);
      }
    }
  }
  return device.interval_ms;
}

IntervalSave save_unit_interval(ModbusStore& store, const engine::ConnectionProfile& engine_copy, std::uint8_t unit,
                                std::uint32_t interval_ms) {
  const ConnectionProfile* saved = store.find_profile(engine_copy.id);
  const std::optional<ConnectionProfile> before = saved ? std::optional<ConnectionProfile>(*saved) : std::nullopt;
  ConnectionProfile copy = saved ? *saved : engine_copy;
  const auto d = std::find_if(copy.devices.begin(), copy.devices.end(), [&](const auto& dev) { return dev.unit == unit; });
  if (d == copy.devices.end()) return {IntervalSave::Kind::NoDevice, {}};
  d->interval_ms = interval_ms;
  if (auto written = store.upsert_profile(std::move(copy)); !written) {
    const auto it = std::find_if(store.profiles.begin(), store.profiles.end(),
                                 [&](const ConnectionProfile& p) { return p.id == engine_copy.id; });
    if (it != store.profiles.end()) {
      if (before) {
        *it = *before;
      } else {
        store.profiles.erase(it);
      }
    }
    return {IntervalSave::Kind::Failed, written.error().message()};
  }
  return {IntervalSave::Kind::Saved, {}};
}

}  // namespace mb::ui
