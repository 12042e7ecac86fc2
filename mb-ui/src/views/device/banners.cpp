// The device page's banners: the connection banner chosen from the link and the unit's status,
// the device summary built from the alarm registers, and the full-width bands that draw them.
#include "mb/ui/device/banners.hpp"

#include <fmt/format.h>
#include <imgui.h>

#include "mb/ui/device/rows.hpp"
#include "mb/ui/workspace.hpp"
#include "mb/value.hpp"
#include "vantry/buttons.hpp"
#include "vantry/chart.hpp"
#include "vantry/kit_fonts.hpp"
#include "vantry/paint.hpp"
#include "vantry/text.hpp"

namespace mb::ui {

using vantry::Role;

std::uint64_t backoff_seconds(std::uint64_t next_try_us, std::uint64_t now_us) {
  const std::uint64_t left = next_try_us > now_us ? next_try_us - now_us : 0;
  return (left + 999'999) / 1'000'000;
}

std::optional<DeviceBanner> connection_banner(const engine::ConnectionState& connection, const engine::DeviceEntry& device,
                                              std::uint64_t now_us, std::int64_t local_now_secs) {
  using Status = engine::ConnectionStatus::Kind;
  const auto& transport = connection.profile.transport;
  const bool simulator = transport.kind == engine::TransportProfile::Kind::Simulator;
  if (connection.status.kind == Status::Failed) {
    const auto target = connection_endpoint(transport);
    DeviceBanner b{Role::danger,
                   fmt::format("{}.", connection_error_headline(connection.status.message,
                                                                target ? std::optional<std::string_view>(*target) : std::nullopt)),
                   {},
                   BannerActions::ConnectFailed};
    const std::uint64_t tried = connection.last_try_us != 0 ? connection.last_try_us : connection.status.at_us;
    b.detail = fmt::format("Last try {}; nothing is polled until it connects.", attempt_age_text(now_us, tried));
    if (connection.status.hint) b.detail += " " + *connection.status.hint;
    return b;
  }
  if (!simulator && (connection.status.kind == Status::Disconnected || connection.status.kind == Status::Connecting)) {
    return DeviceBanner{Role::warning, "Not connected.",
                        fmt::format("{} is not connected: nothing is polled, and the values below are the last read, if any.",
                                    connection.profile.name),
                        BannerActions::Connect};
  }
  if (device.status.kind == engine::DeviceStatus::Kind::NoReply) {
    std::uint64_t newest = 0;
    for (const auto& r : device.readings) {
      if (r) newest = std::max(newest, r->time_us);
    }
    const std::string last = newest == 0 ? std::string("none yet") : last_reading_text(newest, now_us, local_now_secs);
    return DeviceBanner{
        Role::danger, fmt::format("Unit {} is not answering.", device.unit),
        fmt::format("{} timeouts of {} ms in a row; polling backs off and tries again in {} s. Values below are the "
                    "last good read, {}.",
                    device.status.no_replies, connection.profile.timeout_ms,
                    backoff_seconds(device.status.backoff_until_us, now_us), last),
        BannerActions::NotAnswering};
  }
  return std::nullopt;
}

namespace {

double typed_number(const TypedValue& v) {
  switch (v.kind) {
    case TypedValue::Kind::Bool: return v.flag ? 1 : 0;
    case TypedValue::Kind::Integer:
    case TypedValue::Kind::Enum: return static_cast<double>(v.i);
    case TypedValue::Kind::Number: return v.number;
    case TypedValue::Kind::Bits:
    case TypedValue::Kind::TimeOfDay: return v.word;
    case TypedValue::Kind::Text: return 0;
  }
  return 0;
}

}  // namespace

std::optional<DeviceSummary> device_summary(const engine::DeviceEntry& device, const DeviceMap& map) {
  std::optional<std::string> alarm;
  std::vector<std::pair<std::size_t, std::string>> bits;
  std::string room;
  bool room_seen = false;
  for (std::size_t i = 0; i < map.registers.size(); ++i) {
    const MapRegister& reg = map.registers[i];
    if (i >= device.readings.size() || !device.readings[i] || device.readings[i]->count == 0) continue;
    const auto& reading = *device.readings[i];
    const RegisterText text =
        register_value_text(reg, std::span<const std::uint16_t>(reading.words.data(), std::min<std::size_t>(reading.count, 16)));
    if (reg.type.kind == DataTypeKind::Bits && text.value.kind == TypedValue::Kind::Bits) {
      for (std::size_t b = 0; b < reg.bits.size(); ++b) {
        if ((reg.bits[b] == "door_open" || reg.bits[b] == "alarm") && ((text.value.word >> (b % 16)) & 1U) != 0) {
          bits.emplace_back(b, reg.bits[b]);
        }
      }
    }
    if (reg.type.kind == DataTypeKind::Enum && reg.name == "alarm_code" && text.value.kind == TypedValue::Kind::Enum &&
        text.value.i != 0) {
      const auto label = reg.enum_labels.find(text.value.i);
      alarm = fmt::format("{} {}: {}.", reg.name, text.value.i,
                          label != reg.enum_labels.end() ? label->second : std::string("unknown"));
    }
    if (reg.name == "temp_room" && !room_seen) {
      room_seen = true;
      if (text.value.kind != TypedValue::Kind::Text) {
        room = "Room at ";
        vantry::chart_value_text(room, typed_number(text.value), value_decimals(reg));
        room += " " + reg.unit;
        if (i < device.history.size() && device.history[i].size() >= 11) {
          const auto& h = device.history[i];
          const double d = static_cast<double>(h[h.size() - 1]) - static_cast<double>(h[h.size() - 11]);
          if (d > 0.05) room += " and rising";
          if (d < -0.05) room += " and falling";
        }
        room += "; ";
      }
    }
  }
  if (!alarm && bits.empty()) return std::nullopt;
  std::string detail = room;
  for (const auto& [index, name] : bits) detail += fmt::format("status bit {} {} is set; ", index, name);
  if (detail.ends_with("; ")) detail.resize(detail.size() - 2);
  detail += ".";
  return DeviceSummary{alarm.value_or(std::string{}), std::move(detail)};
}

BannerClicks draw_device_banners(const std::vector<DeviceBanner>& banners, vantry::Palette pal) {
  BannerClicks clicks;
  for (std::size_t i = 0; i < banners.size(); ++i) {
    const DeviceBanner& b = banners[i];
    ImGui::PushID(static_cast<int>(i));
    const float width = ImGui::GetContentRegionAvail().x;
    const ImVec2 top = ImGui::GetCursorScreenPos();
    const float height = 52;
    vantry::Painter::window().fill_rect(top, {top.x + width, top.y + height}, 0,
                                        vantry::kit_color_mix(pal[b.colour], 0.14f, pal[Role::panel]));
    const auto title = vantry::kit_layout_plain(b.title, vantry::kit_font(13), pal[Role::text]);
    const auto detail = vantry::kit_layout_text(b.detail, vantry::proportional(12), pal[Role::text_muted], std::max(width - 300, 120.0f));
    vantry::paint_galley(vantry::Painter::window(), {top.x + 12, top.y + 8}, title);
    vantry::paint_galley(vantry::Painter::window(), {top.x + 12, top.y + 28}, detail);
    // The buttons at the right, in one row.
    std::vector<std::string> labels;
    switch (b.actions) {
      case BannerActions::Connect: labels = {"Connect"}; break;
      case BannerActions::ConnectFailed: labels = {"Edit connection", "Retry"}; break;
      case BannerActions::NotAnswering: labels = {"Try now", "Bus"}; break;
      case BannerActions::UnitDown: labels = {"Try now", "Disable unit"}; break;
      case BannerActions::UnitDisabled: labels = {"Enable unit"}; break;
      case BannerActions::None: break;
    }
    float buttons = 0;
    std::vector<vantry::KitButton> kit(labels.size());
    for (std::size_t k = 0; k < labels.size(); ++k) {
      kit[k].label = labels[k];
      kit[k].small = true;
      buttons += vantry::kit_button_width(kit[k]) + 8;
    }
    const float x0 = ImGui::GetCursorPosX() + width - 12 - buttons;
    ImGui::SetCursorPos({x0, ImGui::GetCursorPosY() + 12});
    for (std::size_t k = 0; k < kit.size(); ++k) {
      if (k > 0) ImGui::SameLine(0, 8);
      if (!vantry::kit_button(kit[k]).clicked) continue;
      const std::string& l = labels[k];
      if (l == "Connect" || l == "Retry") clicks.connect = true;
      if (l == "Edit connection") clicks.edit_connection = true;
      if (l == "Try now") clicks.try_now = true;
      if (l == "Bus") clicks.bus = true;
      if (l == "Disable unit") clicks.disable_unit = true;
      if (l == "Enable unit") clicks.enable_unit = true;
    }
    ImGui::SetCursorScreenPos({top.x, top.y + height + 6});
    ImGui::Dummy({width, 0});
    ImGui::PopID();
  }
  return clicks;
}

}  // namespace mb::ui
