// The device page's banners: the connection banner chosen from the link and the unit's status,
// the device summary built from the alarm registers, and the full-width bands that draw them.
#include "views/device/banners.hpp"

#include <algorithm>

#include <fmt/format.h>
#include <imgui.h>

#include "views/device/registers/rows.hpp"
#include "views/common/workspace.hpp"
#include "mb/engine/failed_reads.hpp"
#include "mb/value.hpp"
#include "views/device/text/galley_memo.hpp"
#include "views/device/text/section_paint.hpp"
#include "vantry/banner_layout.hpp"
#include "vantry/buttons.hpp"
#include "vantry/chart.hpp"
#include "vantry/kit_fonts.hpp"
#include "vantry/paint.hpp"
#include "vantry/text.hpp"

namespace mb::ui {

using vantry::Role;

// Copies the glyph into a string of its own, as the button and glyph helpers below hand strings
// around.
#define MB_ICON(name) std::string(::vantry::icon_glyph(name).view())

// Rounds up, so a wait that is still running does not read as 0 s: 1,200,000 µs left gives 2. A
// time already past gives 0, and the comparison keeps the unsigned subtraction from wrapping.
std::uint64_t backoff_seconds(std::uint64_t next_try_us, std::uint64_t now_us) {
  const std::uint64_t left = next_try_us > now_us ? next_try_us - now_us : 0;
  return (left + 999'999) / 1'000'000;
}

// Feeds the held_failure argument of connection_banner. A failure is stored, Connecting leaves the
// stored one alone, and any other status clears it. Without this the failure banner would vanish
// during each redial and come back when it fails.
void hold_failure(std::optional<engine::ConnectionStatus>& held, const engine::ConnectionStatus& status) {
  using Status = engine::ConnectionStatus::Kind;
  if (status.kind == Status::Failed) {
    held = status;
  } else if (status.kind != Status::Connecting) {
    held.reset();
  }
}

// The checks run from the link to the unit and the first match returns, so a page gets at most one
// banner from here. A failed or missing link is reported before a silent unit, since the unit
// cannot answer without it.
std::optional<DeviceBanner> connection_banner(const engine::ConnectionState& connection, const engine::DeviceEntry& device,
                                              std::uint64_t now_us, std::int64_t local_now_secs,
                                              const engine::ConnectionStatus* held_failure) {
  using Status = engine::ConnectionStatus::Kind;
  const auto& transport = connection.profile.transport;
  const bool simulator = transport.kind == engine::TransportProfile::Kind::Simulator;
  // A dial that follows a failure keeps that failure on the page until the dial ends.
  const engine::ConnectionStatus& status =
      connection.status.kind == Status::Connecting && held_failure != nullptr && held_failure->kind == Status::Failed
          ? *held_failure
          : connection.status;
  // The ssh settings are part of the condition because the title reads host and port from them. A
  // changed key without them falls through to the general failure banner.
  if (status.kind == Status::Failed && status.failure == engine::FailureKind::HostKeyChanged && transport.ssh) {
    // The change is the bastion's: named with it, and the message holds both fingerprints.
    DeviceBanner b{Role::danger,
                   fmt::format("SSH host key of the bastion {}:{} changed.", transport.ssh->host, transport.ssh->port),
                   {},
                   BannerActions::ConnectFailed};
    // A last try of 0 means none was recorded, and the time of the status itself is used instead.
    const std::uint64_t tried = connection.last_try_us != 0 ? connection.last_try_us : status.at_us;
    b.detail = fmt::format("{}. Last try {}; nothing is polled until it connects.", status.message,
                           attempt_age_text(now_us, tried));
    if (status.hint) b.detail += " " + *status.hint;
    return b;
  }
  if (status.kind == Status::Failed) {
    // Kept in a local because the headline is given a string_view of it, which must stay valid
    // during the call. Without an endpoint the headline is asked for with no target.
    const auto target = connection_endpoint(transport);
    DeviceBanner b{Role::danger,
                   fmt::format("{}.", connection_error_headline(status.failure,
                                                                target ? std::optional<std::string_view>(*target) : std::nullopt)),
                   {},
                   BannerActions::ConnectFailed};
    const std::uint64_t tried = connection.last_try_us != 0 ? connection.last_try_us : status.at_us;
    b.detail = fmt::format("Last try {}; nothing is polled until it connects.", attempt_age_text(now_us, tried));
    if (status.hint) b.detail += " " + *status.hint;
    return b;
  }
  // Connecting is no reason for a banner: the dial is under way.
  if (!simulator && status.kind == Status::Disconnected) {
    // A simulator link is left out of this case and goes on to the unit's own status below.
    return DeviceBanner{Role::warning, "Not connected.",
                        fmt::format("{} is not connected: nothing is polled, and the values below are the last read, if any.",
                                    connection.profile.name),
                        BannerActions::Connect};
  }
  // The causes are told apart from the most specific to the plainest: late replies, unusable
  // replies, no read since the link was lost, then plain timeouts. The order matters, because the
  // last text would otherwise also cover units that do reply.
  if (device.status.kind == engine::DeviceStatus::Kind::NoReply) {
    // The newest time over all registers, as they need not be read together. It stays 0 when no
    // register has a reading, and the text then says "none yet".
    std::uint64_t newest = 0;
    for (const auto& r : device.readings) {
      if (r) newest = std::max(newest, r->time_us);
    }
    const std::string last = newest == 0 ? std::string("none yet") : last_reading_text(newest, now_us, local_now_secs);
    const auto backoff = backoff_seconds(device.status.backoff_until_us, now_us);
    // A unit whose replies come after the timeout is sent to the timeout, not to its wiring.
    if (device.status.late_reply_ms != 0)
      return DeviceBanner{Role::danger, fmt::format("Unit {} answers too late.", device.unit),
                          fmt::format("Its replies come after the {} ms timeout: {} ms; polling backs off and tries again "
                                      "in {} s. Values below are the last good read, {}.",
                                      connection.profile.timeout_ms, device.status.late_reply_ms, backoff, last),
                          BannerActions::NotAnswering};
    // A unit whose replies come but cannot be taken is told apart from one that is silent.
    if (engine::answers_badly(device.status))
      return DeviceBanner{Role::danger, fmt::format("Unit {} answers, but its replies cannot be used.", device.unit),
                          fmt::format("{} in a row; polling backs off and tries again in {} s. Values below are the "
                                      "last good read, {}.",
                                      engine::failed_reads_text(device.status, connection.profile.timeout_ms), backoff,
                                      last),
                          BannerActions::NotAnswering};
    // With no timeouts counted there is no count or wait to report, so this text leaves out both.
    if (device.status.no_replies == 0)
      return DeviceBanner{Role::danger, fmt::format("Unit {} is not answering.", device.unit),
                          fmt::format("No read since the connection was lost. Values below are the last good read, {}.", last),
                          BannerActions::NotAnswering};
    return DeviceBanner{
        Role::danger, fmt::format("Unit {} is not answering.", device.unit),
        fmt::format("{} timeouts of {} ms in a row; polling backs off and tries again in {} s. Values below are the "
                    "last good read, {}.",
                    device.status.no_replies, connection.profile.timeout_ms, backoff, last),
        BannerActions::NotAnswering};
  }
  return std::nullopt;
}

// Gathers the alarm code, the set status bits and the room temperature in one pass over the map.
// An alarm or a set bit is needed for a summary; the room temperature alone gives none and serves
// as context.
std::optional<DeviceSummary> device_summary(const engine::DeviceEntry& device, const DeviceMap& map) {
  std::optional<std::string> alarm;
  std::vector<std::pair<std::size_t, std::string>> bits;
  std::string room;
  bool room_seen = false;
  for (std::size_t i = 0; i < map.registers.size(); ++i) {
    const MapRegister& reg = map.registers[i];
    // Readings are matched to the map's registers by index. A register past the end of the
    // readings, not yet read or read with no words is skipped.
    if (i >= device.readings.size() || !device.readings[i] || device.readings[i]->count == 0) continue;
    const auto& reading = *device.readings[i];
    // The span covers the words actually read, capped at 16, rather than the whole buffer.
    const RegisterText text =
        register_value_text(reg, std::span<const std::uint16_t>(reading.words.data(), std::min<std::size_t>(reading.count, 16)));
    if (reg.type.kind == DataTypeKind::Bits && text.value.kind == TypedValue::Kind::Bits) {
      for (std::size_t b = 0; b < reg.extras->bits.size(); ++b) {
        // The position in the list of names is the bit number: the entry at index 3 tests mask
        // 0x0008. Names other than these two are ignored even when their bit is set.
        if ((reg.extras->bits[b] == "door_open" || reg.extras->bits[b] == "alarm") && ((text.value.word >> (b % 16)) & 1U) != 0) {
          bits.emplace_back(b, reg.extras->bits[b]);
        }
      }
    }
    if (reg.type.kind == DataTypeKind::Enum && reg.name == "alarm_code" && text.value.kind == TypedValue::Kind::Enum &&
        text.value.i != 0) {
      // Code 0 means no alarm and does not get here. A code the map has no label for still shows,
      // for example as "alarm_code 5: unknown."
      const auto label = reg.extras->enum_labels.find(text.value.i);
      alarm = fmt::format("{} {}: {}.", reg.name, text.value.i,
                          label != reg.extras->enum_labels.end() ? label->second : std::string("unknown"));
    }
    if (reg.name == "temp_room" && !room_seen) {
      // Set before the value is looked at, so the first temp_room with a reading decides, even if
      // it yields no number.
      room_seen = true;
      if (const auto number = text.value.number()) {
        room = "Room at ";
        vantry::chart_value_text(room, *number, value_decimals(reg));
        room += " " + reg.unit;
        // The trend compares the newest sample with the one ten before it, so it takes 11 samples;
        // the size check also keeps the index from wrapping below zero. A change within 0.05
        // either way counts as steady: -18.6 to -18.4 is a rise of 0.2 and reads "and rising".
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
  // The room and bit parts end in "; " so they can be joined in any mix. The last separator is cut
  // here and replaced by a full stop, as in "Room at 4.0 °C and rising; status bit 3 alarm is
  // set."
  if (detail.ends_with("; ")) detail.resize(detail.size() - 2);
  detail += ".";
  // The title is empty when bits are set without an alarm code.
  return DeviceSummary{alarm.value_or(std::string{}), std::move(detail)};
}

namespace {

// The label is a view of a string literal from banner_buttons and doubles as the key by which
// take_click knows the button.
struct BannerButton {
  std::string_view label;
  std::optional<std::string> glyph;
  vantry::ButtonKind kind = vantry::ButtonKind::secondary;
};

// The buttons of a set, in drawing order: the wide layout puts the first at the right edge.
std::vector<BannerButton> banner_buttons(BannerActions actions) {
  switch (actions) {
    case BannerActions::Connect: return {{"Connect", MB_ICON("plug"), vantry::ButtonKind::primary}};
    // In the wide layout "Edit connection" stands at the right edge with "Retry" to its left; in
    // the narrow one the same order runs from the left.
    case BannerActions::ConnectFailed: return {{"Edit connection", MB_ICON("pencil")}, {"Retry", MB_ICON("refresh-cw")}};
    case BannerActions::NotAnswering: return {{"Bus", std::nullopt}, {"Try now", MB_ICON("refresh-cw")}};
    case BannerActions::UnitDown: return {{"Disable unit", MB_ICON("ban")}, {"Try now", MB_ICON("refresh-cw")}};
    case BannerActions::UnitDisabled: return {{"Enable unit", std::nullopt}};
    case BannerActions::ChangedOnDisk: return {{"Reload from disk", MB_ICON("refresh-cw")}, {"Overwrite", MB_ICON("save")}};
    case BannerActions::None: break;
  }
  return {};
}

// Roles other than danger and warning get the info glyph.
std::string kind_glyph(Role colour) {
  if (colour == Role::danger) return MB_ICON("circle-x");
  if (colour == Role::warning) return MB_ICON("alert-triangle");
  return MB_ICON("info");
}

// Matches on the label text, so a label renamed in banner_buttons must be renamed here too or its
// click is lost. Flags are set and not cleared, which lets one result gather the clicks of all
// banners.
void take_click(std::string_view label, BannerClicks& clicks) {
  if (label == "Connect" || label == "Retry") clicks.connect = true;
  if (label == "Edit connection") clicks.edit_connection = true;
  if (label == "Try now") clicks.try_now = true;
  if (label == "Bus") clicks.bus = true;
  if (label == "Disable unit") clicks.disable_unit = true;
  if (label == "Enable unit") clicks.enable_unit = true;
  if (label == "Overwrite") clicks.overwrite = true;
  if (label == "Reload from disk") clicks.reload_from_disk = true;
}

}  // namespace

// Measures the buttons first, then the text in the width they leave, then the height, and paints
// after that. The banners stack from the cursor down, and their clicks are merged without telling
// which banner was clicked.
BannerClicks draw_device_banners(const std::vector<DeviceBanner>& banners, vantry::Palette pal) {
  BannerClicks clicks;
  for (std::size_t i = 0; i < banners.size(); ++i) {
    const DeviceBanner& b = banners[i];
    // Two banners can carry the same button, such as "Try now"; the index in the ID stack keeps
    // their widgets apart.
    ImGui::PushID(static_cast<int>(i));
    const float width = ImGui::GetContentRegionAvail().x;
    const ImVec2 top = ImGui::GetCursorScreenPos();
    const auto buttons = banner_buttons(b.actions);
    std::vector<vantry::KitButton> kit(buttons.size());
    float buttons_width = 0;
    for (std::size_t k = 0; k < buttons.size(); ++k) {
      kit[k].label = std::string(buttons[k].label);
      kit[k].glyph = buttons[k].glyph;
      kit[k].kind = buttons[k].kind;
      kit[k].small = true;
      // Adds the 6-pt gap between buttons but not before the first: widths of 90 and 70 give 166.
      // The drawing code below must use the same gap.
      buttons_width += vantry::kit_button_width(kit[k]) + (k > 0 ? 6 : 0);
    }
    // Content inside margins of 12 left, 8 right, 4 top and bottom; the chip's text starts past
    // its 14-pt glyph cell and an 8-pt gap.
    const float left = top.x + 12, right = top.x + width - 8;
    const float text_x = left + 22;
    // The kit's banner rule: from 480 pt on the buttons are laid out first, 8 pt from the note.
    const vantry::BannerLayout layout = vantry::banner_layout(width, buttons_width, 8);
    const bool narrow = !layout.two_sided;
    // The note's width includes the 22 pt of the glyph cell and its gap, which the text cannot
    // use. The floor of 40 keeps some room to wrap in on a very narrow page.
    const float text_width = std::max(layout.note - 22, 40.0f);
    // The title and the detail as one label: the detail follows the title 4 pt after it and
    // the whole wraps within the text width.
    vantry::TextJob job;
    if (!b.title.empty()) job.add(b.title, vantry::kit_font_medium(12), pal[Role::text]);
    job.add(b.detail, vantry::proportional(12), pal[Role::text_muted], b.title.empty() ? 0 : 4);
    job.wrap_width = text_width;
    const vantry::Galley& label = memo_layout(job);
    const ImVec2 text_size = label.size;
    const float row = std::max(28.0f, text_size.y);
    const float actions_height = narrow && !buttons.empty() ? 4 + 28 : 0;
    // Text 16 pt high gives a row of 28 and a band of 36, or 68 in the narrow layout with buttons
    // below. Text 45 pt high gives 53 and 85.
    const float height = 4 + row + actions_height + 4;

    const vantry::Painter painter = vantry::Painter::window();
    if (b.tinted) {
      // Filled before the glyph and text are painted, since later painting covers earlier.
      painter.fill_rect(top, {top.x + width, top.y + height}, 0, vantry::kit_color_mix(pal[b.colour], 0.09f, pal[Role::window]));
    }
    const float row_mid = top.y + 4 + row / 2;
    const auto& glyph = memo_layout_plain(kind_glyph(b.colour), vantry::kit_font_icons(14), pal[b.colour]);
    // Centres the glyph in its 14-pt cell, 7 pt being half of it, so glyphs of different widths
    // line up.
    vantry::paint_galley(painter, {left + 7 - glyph.size.x / 2, row_mid - glyph.size.y / 2}, glyph);
    const float text_top = row_mid - text_size.y / 2;
    paint_by_section(painter, {text_x, text_top}, label);

    if (!buttons.empty()) {
      if (narrow) {
        // The buttons go on a line of their own, 4 pt under the row and flush with the text;
        // actions_height has made room for them.
        ImGui::SetCursorScreenPos({text_x, top.y + 4 + row + 4});
        for (std::size_t k = 0; k < kit.size(); ++k) {
          if (k > 0) ImGui::SameLine(0, 6);
          if (vantry::kit_button(kit[k]).clicked) take_click(buttons[k].label, clicks);
        }
      } else {
        float x = right;
        for (std::size_t k = 0; k < kit.size(); ++k) {
          // Works leftwards from the right margin, stepping back by a button's width before
          // placing it. With right at 600 and widths of 90 and 70, the first starts at 510 and the
          // second at 434.
          x -= vantry::kit_button_width(kit[k]);
          ImGui::SetCursorScreenPos({x, row_mid - 14});
          if (vantry::kit_button(kit[k]).clicked) take_click(buttons[k].label, clicks);
          x -= 6;
        }
      }
    }
    painter.hline(top.x, top.x + width, top.y + height - 0.5f, pal[Role::separator]);
    // The buttons have moved the cursor, so it goes back to the top and one item of the band's
    // full size is laid down. The next banner then starts right under this one in either layout.
    ImGui::SetCursorScreenPos(top);
    ImGui::Dummy({width, height});
    ImGui::PopID();
  }
  return clicks;
}

}  // namespace mb::ui
