// The bus view's drawing: TCP's one banner and units, or a serial line's health tiles, unit
// banners with their buttons, the adapter advice and the devices.
#include <algorithm>

#include <fmt/format.h>
#include <imgui.h>

#include "mb/ui/bus/bus.hpp"
#include "mb/plan.hpp"
#include "mb/ui/device/banners.hpp"
#include "mb/ui/views.hpp"
#include "mb/ui/workspace.hpp"
#include "vantry/kit_fonts.hpp"
#include "vantry/metrics_strip.hpp"
#include "vantry/paint.hpp"
#include "vantry/text.hpp"

namespace mb::ui {

using vantry::Role;

// What the bus view keeps between frames.
struct BusPage {
  std::optional<SerialPortLabel> port;
  std::map<std::uint8_t, RecentTimeouts> recent;
  // Starts at the largest value so that the first draw finds a different counter and counts the
  // timeouts.
  std::uint64_t recent_counter = ~std::uint64_t{0};
  std::optional<std::uint8_t> selected_unit;
};

namespace {

std::string_view device_state_text(const engine::DeviceEntry& d) {
  // The enabled flag outranks the status: a unit switched off after a timeout reads "disabled",
  // not "not answering".
  if (!d.enabled || d.status.kind == engine::DeviceStatus::Kind::Disabled) return "disabled";
  switch (d.status.kind) {
    case engine::DeviceStatus::Kind::Ok: return "ok";
    case engine::DeviceStatus::Kind::NoReply: return "not answering";
    case engine::DeviceStatus::Kind::Exception: return "exception";
    default: return "idle";
  }
}

// Painting goes straight to the window's draw list, so the Dummy reserves the space that moves the
// cursor on. Lines are at least 18 points high, which keeps short texts evenly spaced.
void line_text(std::string_view text, vantry::FontId font, vantry::Color colour) {
  const auto g = vantry::kit_layout_plain(text, font, colour);
  vantry::paint_galley(vantry::Painter::window(), ImGui::GetCursorScreenPos(), g);
  ImGui::Dummy({g.size.x, std::max(g.size.y, 18.0f)});
}

// Only reads the selection, so mb_bus_view has to settle it before this is called.
void devices_list(ModbusViewContext& ctx, const engine::ConnectionState& c, BusPage& page) {
  ImGui::Dummy({0, 8});
  for (const auto& d : c.devices) {
    // Each Dummy returns the cursor to the left edge, so the indent is set again for every device.
    ImGui::SetCursorPosX(ImGui::GetCursorPosX() + 12);
    const bool selected = page.selected_unit == d.unit;
    line_text(fmt::format("{}unit {} \u00B7 {} \u00B7 {}", selected ? "\u25B8 " : "", d.unit, d.name, device_state_text(d)),
              vantry::proportional(13), ctx.palette[selected ? Role::text : Role::text_muted]);
  }
}

}  // namespace

// Settles the selection first, since both the TCP and the serial branch end in the devices list
// that shows it. TCP returns early; the serial branch then refreshes the page's port and timeouts
// before the tiles, banners and advice that use them.
void mb_bus_view(ModbusViewContext& ctx, BusViewState& state) {
  // The page is made on the first draw and then kept in the state, so the selection, port and
  // counts last from one draw to the next.
  if (!state.page) state.page = std::make_shared<BusPage>();
  BusPage& page = *state.page;
  const engine::ConnectionState* c = engine::find_connection_state(ctx.shared.connections, state.connection);
  if (!c) {
    empty_state_with_icon(std::string(vantry::icon_glyph("plug").view()), "This connection is not loaded", "");
    return;
  }
  // The selection falls to the first unit that does not answer, else the first unit.
  const auto has_unit = [&](std::uint8_t u) {
    return std::any_of(c->devices.begin(), c->devices.end(), [&](const auto& d) { return d.unit == u; });
  };
  if (!page.selected_unit || !has_unit(*page.selected_unit)) {
    // Clears a unit that has left the list; otherwise its number would block the fall back to the
    // first device below.
    page.selected_unit.reset();
    for (const auto& d : c->devices) {
      if (d.status.kind == engine::DeviceStatus::Kind::NoReply) {
        page.selected_unit = d.unit;
        break;
      }
    }
    if (!page.selected_unit && !c->devices.empty()) page.selected_unit = c->devices.front().unit;
  }

  const auto& t = c->profile.transport;
  if (t.kind == engine::TransportProfile::Kind::Tcp) {
    ImGui::Dummy({0, 4});
    (void)draw_device_banners(
        {DeviceBanner{Role::link, "Modbus TCP: no shared bus.",
                      fmt::format("Each unit is its own socket transaction to {}:{}, matched by MBAP transaction id; no "
                                  "t3.5, no line to share.",
                                  t.host, t.port),
                      BannerActions::None}},
        ctx.palette);
    devices_list(ctx, *c, page);
    return;
  }

  // Only a local RTU port has a path to look up. A label once held is kept, so the lookup is not
  // repeated on each draw.
  if (!page.port && t.kind == engine::TransportProfile::Kind::Rtu) page.port = serial_port_label(t.path);
  // The log is counted again only when the frame counter moves, not on every draw.
  if (page.recent_counter != c->frame_counter) {
    page.recent = recent_timeouts(*c, ctx.now_us);
    page.recent_counter = c->frame_counter;
  }
  std::optional<std::uint32_t> turnaround;
  std::uint64_t sum = 0, n = 0;
  for (const auto& d : c->devices) {
    // A latency of 0 means the unit has no measurement and would pull the mean down: 20,000,
    // 40,000 and 0 µs give 30,000. Each unit weighs the same, however many frames it had.
    if (d.average_latency_us != 0) {
      sum += d.average_latency_us;
      ++n;
    }
  }
  if (n > 0) turnaround = static_cast<std::uint32_t>(sum / n);
  std::uint32_t reads = 0;
  for (const auto& d : c->devices) {
    // Units that are off or have no map add no reads; maps planned as 3 and 2 reads make 5 per
    // cycle. The map test also guards the dereference below.
    if (d.enabled && d.status.kind != engine::DeviceStatus::Kind::Disabled && d.map) {
      reads += static_cast<std::uint32_t>(plan_map_reads(*d.map).size());
    }
  }
  const auto tiles = bus_tiles(*c, page.port, turnaround, reads);
  std::array<vantry::MetricTile, 6> kit;
  for (std::size_t i = 0; i < 6; ++i) {
    kit[i].label = tiles[i].label;
    kit[i].value = tiles[i].value;
    kit[i].sub = tiles[i].caption;
    kit[i].icon = tiles[i].icon;
    // A tile without a tone keeps the strip's default value colour.
    if (tiles[i].tone) kit[i].value_colour = ctx.palette[*tiles[i].tone];
  }
  vantry::metrics_strip(ImGui::GetID("bus-tiles"), kit);

  for (const auto& b : unit_banners(*c, page.recent, ctx.now_us)) {
    // The banners carry the same buttons, so the unit number keeps their ImGui ids apart; the
    // PopID at the loop's end must match.
    ImGui::PushID(b.unit);
    const auto clicks = draw_device_banners(
        {DeviceBanner{b.disabled ? Role::link : Role::danger, b.title, b.detail,
                      b.disabled ? BannerActions::UnitDisabled : BannerActions::UnitDown}},
        ctx.palette);
    // Clicks change nothing here. They are queued as commands for this connection and unit, and
    // the banner follows once the connection's state has changed.
    if (clicks.disable_unit) ctx.commands.push_back(engine::cmd::SetUnitEnabled{state.connection, b.unit, false});
    if (clicks.enable_unit) ctx.commands.push_back(engine::cmd::SetUnitEnabled{state.connection, b.unit, true});
    if (clicks.try_now) ctx.commands.push_back(engine::cmd::ReadUnitNow{state.connection, b.unit});
    ImGui::PopID();
  }
  if (const auto advice = adapter_latency_advice(*c, page.port)) {
    (void)draw_device_banners({DeviceBanner{Role::link, advice->first, advice->second, BannerActions::None}}, ctx.palette);
  }
  devices_list(ctx, *c, page);
}

}  // namespace mb::ui
