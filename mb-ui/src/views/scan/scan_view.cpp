// The scan tab drawn: the header with the choice and the endpoint, the unit-ID scan's toolbar,
// banners, status and results, and the address probe's toolbar, chart and ranges.
#include "views/scan/scan_view.hpp"

#include <algorithm>

#include <fmt/format.h>
#include <imgui.h>

#include "mb/pdu.hpp"
#include "ops/ops.hpp"
#include "views/scan/range_probe.hpp"
#include "store/store.hpp"
#include "views/shared/glyph.hpp"
#include "vantry/buttons.hpp"
#include "vantry/choices.hpp"
#include "vantry/inputs.hpp"
#include "vantry/kit_fonts.hpp"
#include "vantry/paint.hpp"
#include "vantry/text.hpp"

namespace mb::ui {

using vantry::Role;

namespace {

void text_item(std::string_view text, vantry::FontId font, vantry::Color colour) {
  const vantry::Galley g = vantry::kit_layout_plain(text, font, colour);
  const ImVec2 at = ImGui::GetCursorScreenPos();
  vantry::paint_galley(vantry::Painter::window(), {at.x, at.y + std::max(0.0f, (24 - g.size.y) / 2)}, g);
  ImGui::Dummy({g.size.x, 24});
}

void cell(float x, std::string_view text, vantry::FontId font, vantry::Color colour) {
  ImGui::SameLine(x);
  text_item(text, font, colour);
}

std::string endpoint_text(const engine::TransportProfile& t) {
  const auto line = [&] {
    return fmt::format("{} {}{}{}", t.line.baud, t.line.data_bits,
                       t.line.parity == engine::Parity::Even ? 'E' : t.line.parity == engine::Parity::Odd ? 'O' : 'N',
                       t.line.stop_bits);
  };
  switch (t.kind) {
    case engine::TransportProfile::Kind::Tcp: return fmt::format("{}:{}", t.host, t.port);
    case engine::TransportProfile::Kind::RtuOverTcp: return fmt::format("{}:{} · {}", t.host, t.port, line());
    case engine::TransportProfile::Kind::Rtu: return fmt::format("{} · {}", t.path, line());
    case engine::TransportProfile::Kind::Simulator: return t.rtu ? fmt::format("{} · {}", t.tcp_bind, line()) : t.tcp_bind;
  }
  return {};
}

bool socket_line(const engine::TransportProfile& t) {
  return t.kind == engine::TransportProfile::Kind::Tcp || t.kind == engine::TransportProfile::Kind::Simulator;
}

std::map<std::string, const DeviceMap*> parsed_maps(const ModbusStore* store) {
  std::map<std::string, const DeviceMap*> out;
  if (!store) return out;
  for (const auto& [file, entry] : store->maps) out[file] = entry.map ? entry.map.get() : nullptr;
  return out;
}

const engine::ScanState* run_of(const engine::SharedModel& m, std::string_view connection, engine::ScanParams::Mode mode) {
  if (!m.scan || m.scan->connection_id != connection || m.scan->params.mode != mode) return nullptr;
  return &*m.scan;
}

bool scanning(const engine::SharedModel& m, std::string_view connection) {
  return m.scan && m.scan->connection_id == connection && m.scan->active;
}

void banner(const vantry::Palette& pal, std::string_view glyph, vantry::Color colour, std::string_view text) {
  ImGui::SetCursorPosX(ImGui::GetCursorPosX() + 12);
  text_item(glyph, vantry::kit_font_icons(14), colour);
  ImGui::SameLine(0, 8);
  text_item(text, vantry::proportional(12), pal[Role::text_muted]);
}

void unit_scan_results(ModbusViewContext& ctx, const engine::ConnectionState& connection, ScanViewState& state,
                       const engine::ScanState* run) {
  ScanPage& page = *state.page;
  const vantry::Palette& pal = ctx.palette;
  const std::size_t hits = run ? run->hits.size() : 0;
  if (!page.rows_built || page.rows_version != ctx.shared.version || page.rows_hits != hits) {
    std::vector<std::pair<std::uint8_t, std::string>> devices;
    for (const auto& d : connection.devices) devices.emplace_back(d.unit, d.name);
    page.rows = run ? unit_scan_rows(run->hits, devices, parsed_maps(ctx.store), run->params.function)
                    : std::vector<UnitScanRow>{};
    page.rows_version = ctx.shared.version;
    page.rows_hits = hits;
    page.rows_built = true;
  }
  const bool count_exceptions = run ? (run->params.flags & engine::ScanParams::exception_counts) != 0 : page.exceptions_count;
  std::vector<const UnitScanRow*> shown;
  for (const auto& r : page.rows) {
    if (r.hit.outcome == engine::UnitScanHit::Outcome::Reply || count_exceptions) shown.push_back(&r);
  }
  if (shown.empty()) {
    empty_state_with_icon(MB_GLYPH("radar"), run ? "No unit answered" : "No scan yet",
                          "Start probes every unit ID in the range with one read; a reply or an exception means a device "
                          "is there. Polling of this line pauses while it runs.");
    return;
  }
  const std::uint8_t function = run ? run->params.function : 3;
  const float x0 = ImGui::GetCursorPosX() + 12;
  ImGui::SetCursorPosX(x0);
  text_item("unit", vantry::proportional(11), pal[Role::text_faint]);
  cell(x0 + 70, "reply", vantry::proportional(11), pal[Role::text_faint]);
  cell(x0 + 300, "latency", vantry::proportional(11), pal[Role::text_faint]);
  cell(x0 + 388, probe_value_title(function), vantry::proportional(11), pal[Role::text_faint]);
  cell(x0 + 488, "map guess", vantry::proportional(11), pal[Role::text_faint]);
  for (const UnitScanRow* r : shown) {
    ImGui::PushID(r->hit.unit);
    ImGui::SetCursorPosX(x0);
    text_item(fmt::format("{}", r->hit.unit), vantry::monospace(12.5f), pal[Role::value2]);
    if (r->hit.outcome == engine::UnitScanHit::Outcome::Reply) {
      cell(x0 + 70, "ok", vantry::proportional(12), pal[Role::text]);
    } else {
      cell(x0 + 70, fmt::format("exception {:02} {} → present", r->hit.exception, exception_name(r->hit.exception)),
           vantry::proportional(12), pal[Role::text]);
    }
    cell(x0 + 300, fmt::format("{} ms", (r->hit.latency_us + 500) / 1000), vantry::monospace(12.5f), pal[Role::value2]);
    if (r->hit.value && r->hit.outcome == engine::UnitScanHit::Outcome::Reply) {
      cell(x0 + 388, fmt::format("0x{:04X}", *r->hit.value), vantry::monospace(12.5f), pal[Role::value2]);
    } else {
      cell(x0 + 388, "—", vantry::monospace(12.5f), pal[Role::text_faint]);
    }
    if (r->configured) {
      cell(x0 + 488, fmt::format("{} · configured", *r->configured), vantry::proportional(12), pal[Role::text_muted]);
    } else if (r->guess) {
      cell(x0 + 488, r->guess->file + "?", vantry::proportional(12), pal[Role::value3]);
      ImGui::SameLine(0, 6);
      text_item(r->guess->reason, vantry::proportional(12), pal[Role::text_faint]);
    } else {
      cell(x0 + 488, "unknown", vantry::monospace(12.5f), pal[Role::text_faint]);
    }
    ImGui::SameLine(0, 16);
    vantry::KitButton b;
    b.small = true;
    if (r->configured) {
      b.label = "Open";
      b.kind = vantry::ButtonKind::quiet;
      if (vantry::kit_button(b).clicked) page.open_device = r->hit.unit;
    } else {
      b.label = "Add as device";
      b.glyph = MB_GLYPH("plus");
      if (vantry::kit_button(b).clicked) {
        page.add_device = std::pair(r->hit.unit, r->guess ? std::optional<std::string>(r->guess->file) : std::nullopt);
      }
    }
    ImGui::PopID();
  }
}

void unit_id_scan_view(ModbusViewContext& ctx, const engine::ConnectionState& connection, ScanViewState& state) {
  ScanPage& page = *state.page;
  const vantry::Palette& pal = ctx.palette;
  const auto settings = read_unit_scan_settings(state.form[0], state.form[1], state.form[2]);
  const bool busy = scanning(ctx.shared, state.connection);
  ImGui::SetCursorPosX(ImGui::GetCursorPosX() + 12);
  ImGui::BeginDisabled(busy);
  vantry::kit_form_row("from", state.form[0], 92, false);
  ImGui::SameLine(0, 8);
  vantry::kit_form_row("to", state.form[1], 92, false);
  ImGui::SameLine(0, 8);
  vantry::kit_form_row("timeout", state.form[2], 104, false);
  ImGui::EndDisabled();
  ImGui::SameLine(0, 8);
  static const std::vector<std::string> probes = {"FC03 holding 0 × 1", "FC04 input 0 × 1", "FC01 coil 0 × 1"};
  vantry::kit_select("probe", probes, page.probe_choice, 214);
  // The rest of the toolbar starts a second row when the first has no room for it.
  if (ImGui::GetContentRegionAvail().x > 256 + 8 + 260 + 8 + 90) {
    ImGui::SameLine(0, 8);
  } else {
    ImGui::SetCursorPosX(ImGui::GetCursorPosX() + 12);
  }
  vantry::kit_switch(page.exceptions_count, "Exception counts as present");
  // The switch takes the row's width: the estimate and the button go on the next row.
  ImGui::SetCursorPosX(ImGui::GetCursorPosX() + 12);
  text_item("estimated ", vantry::proportional(12), pal[Role::text_faint]);
  ImGui::SameLine(0, 0);
  text_item(unit_scan_estimate(settings), vantry::monospace(12), pal[Role::value2]);
  ImGui::SameLine(0, 8);
  vantry::KitButton start;
  start.label = busy ? "Stop" : "Start";
  start.glyph = busy ? MB_GLYPH("square") : MB_GLYPH("play");
  start.kind = busy ? vantry::ButtonKind::secondary : vantry::ButtonKind::primary;
  if (vantry::kit_button(start).clicked) {
    if (busy) {
      ctx.commands.push_back(engine::cmd::StopScan{});
    } else if (!settings) {
      page.last_error = settings.error();
    } else {
      page.last_error.reset();
      ctx.commands.push_back(engine::cmd::RunScan{
          state.connection, engine::ScanParams::unit_scan(settings->from, settings->to,
                                                          page.exceptions_count ? engine::ScanParams::exception_counts : 0,
                                                          settings->timeout_ms, probe_function(page.probe_choice))});
    }
  }
  if (page.last_error) banner(pal, MB_GLYPH("alert-triangle"), pal[Role::warning], *page.last_error);

  const engine::ScanState* run = run_of(ctx.shared, state.connection, engine::ScanParams::Mode::UnitScan);
  // The status strip.
  ImGui::SetCursorPosX(ImGui::GetCursorPosX() + 12);
  const ImVec2 at = ImGui::GetCursorScreenPos();
  const float w = ImGui::GetContentRegionAvail().x - 12;
  auto painter = vantry::Painter::window();
  painter.fill_rect(at, {at.x + w, at.y + 4}, 2, vantry::kit_color_scale(pal[Role::text], 0.08f));
  if (run && run->total > 0) {
    const float f = std::min(1.0f, static_cast<float>(run->progress) / static_cast<float>(run->total));
    painter.fill_rect(at, {at.x + w * f, at.y + 4}, 2, pal[Role::accent]);
  }
  ImGui::Dummy({w, 6});
  ImGui::SetCursorPosX(ImGui::GetCursorPosX() + 12);
  text_item(unit_scan_status_text(run, ctx.shared.changed_at_us), vantry::proportional(12), pal[Role::text_muted]);
  if (run) {
    const bool count_exceptions = (run->params.flags & engine::ScanParams::exception_counts) != 0;
    std::size_t present = 0;
    for (const auto& h : run->hits) present += h.outcome == engine::UnitScanHit::Outcome::Reply || count_exceptions;
    ImGui::SameLine(0, 14);
    text_item(fmt::format("{}", present), vantry::monospace(12), pal[Role::value2]);
    ImGui::SameLine(0, 0);
    text_item(" present", vantry::proportional(12), pal[Role::text_muted]);
  }
  ImGui::SameLine(0, 14);
  text_item(unit_scan_cost_note(settings, socket_line(connection.profile.transport)), vantry::proportional(12),
            pal[Role::text_faint]);
  unit_scan_results(ctx, connection, state, run);
}

void range_probe_view(ModbusViewContext& ctx, const engine::ConnectionState& connection, ScanViewState& state) {
  ScanPage& page = *state.page;
  const vantry::Palette& pal = ctx.palette;
  if (connection.devices.empty()) {
    empty_state_with_icon(MB_GLYPH("radar"), "No devices", "Add a device to this connection, or find one with Unit IDs.");
    return;
  }
  if (state.probe_device >= connection.devices.size()) state.probe_device = 0;
  const engine::DeviceEntry& device = connection.devices[state.probe_device];
  std::vector<std::string> choices;
  for (const auto& d : connection.devices) choices.push_back(fmt::format("{} · {}", d.unit, d.name));
  const auto step = read_probe_step(state.form[3]);
  ImGui::SetCursorPosX(ImGui::GetCursorPosX() + 12);
  vantry::kit_select("unit", choices, state.probe_device, std::min(260.0f, ImGui::GetContentRegionAvail().x - 24));
  ImGui::SameLine(0, 8);
  vantry::kit_form_row("step", state.form[3], 86, false);
  ImGui::SameLine(0, 8);
  text_item(probe_line(step), vantry::proportional(12), pal[Role::text_faint]);
  ImGui::SameLine(0, 12);
  vantry::KitButton probe;
  probe.label = "Probe";
  probe.glyph = MB_GLYPH("radar");
  probe.kind = vantry::ButtonKind::primary;
  probe.enabled = step.has_value();
  if (vantry::kit_button(probe).clicked && step) {
    ctx.commands.push_back(engine::cmd::RunScan{state.connection, engine::ScanParams::probe(device.unit, 200, *step)});
  }
  if (device.status.kind == engine::DeviceStatus::Kind::NoReply) {
    empty_state_with_icon(MB_GLYPH("timer"), fmt::format("Unit {} does not answer", device.unit),
                          fmt::format("Every probe would cost {} ms of bus time. Bring it back first; the Bus tab shows its backoff.",
                                      connection.profile.timeout_ms));
    return;
  }
  const engine::ScanState* run = run_of(ctx.shared, state.connection, engine::ScanParams::Mode::Probe);
  if (!run || run->params.unit != device.unit) {
    empty_state_with_icon(MB_GLYPH("list-ordered"), "No probe yet",
                          "Probe reads each table of this unit in blocks and narrows the edges, so you see what the "
                          "device really answers and what its map is missing.");
    return;
  }
  const DeviceMap* map = nullptr;
  if (ctx.store) {
    if (auto it = ctx.store->maps.find(device.map_file); it != ctx.store->maps.end() && it->second.map) map = it->second.map.get();
  }
  if (!map && device.map) map = device.map.get();
  const auto rows = probe_rows(run->ranges, map);

  // The coverage chart: one track per table over addresses 0..199.
  const float x0 = ImGui::GetCursorPosX() + 12;
  const float track_w = std::max(40.0f, ImGui::GetContentRegionAvail().x - 224);
  for (const RegisterKind kind : {RegisterKind::Holding, RegisterKind::Input, RegisterKind::Coil, RegisterKind::Discrete}) {
    ImGui::SetCursorPosX(x0);
    text_item(fmt::format("{} FC{:02}", probe_table_name(kind), probe_table_function(kind)), vantry::proportional(12),
              pal[Role::text_muted]);
    ImGui::SameLine(x0 + 200);
    const ImVec2 top = ImGui::GetCursorScreenPos();
    auto painter = vantry::Painter::window();
    painter.fill_rect({top.x, top.y + 5}, {top.x + track_w, top.y + 19}, 3, vantry::kit_color_scale(pal[Role::text], 0.06f));
    for (const auto& r : rows) {
      if (r.kind != kind || r.nothing) continue;
      const float a = top.x + track_w * static_cast<float>(r.first) / 200.0f;
      const float b = std::max(a + 2, top.x + track_w * static_cast<float>(r.last + 1) / 200.0f);
      painter.fill_rect({a, top.y + 5}, {std::min(b, top.x + track_w), top.y + 19}, 2,
                        r.missing == 0 ? pal[Role::accent] : vantry::kit_color_scale(pal[Role::warning], 0.45f));
    }
    ImGui::Dummy({track_w, 24});
  }
  // The ranges.
  for (std::size_t i = 0; i < rows.size(); ++i) {
    const ProbeRow& r = rows[i];
    ImGui::PushID(static_cast<int>(i));
    ImGui::SetCursorPosX(x0);
    text_item(probe_table_name(r.kind), vantry::proportional(13), pal[Role::text]);
    const std::string range = r.nothing ? std::string("nothing answers")
                                        : r.first == r.last ? fmt::format("{}", r.first) : fmt::format("{}–{}", r.first, r.last);
    cell(x0 + 170, range, vantry::monospace(12.5f), r.nothing ? pal[Role::text_faint] : pal[Role::value2]);
    if (!r.nothing) cell(x0 + 330, fmt::format("{}", r.last - r.first + 1), vantry::monospace(12.5f), pal[Role::value2]);
    cell(x0 + 410, fmt::format("FC{:02}", probe_table_function(r.kind)), vantry::monospace(12.5f), pal[Role::value3]);
    if (r.nothing) {
      if (r.outcome == 1) {
        cell(x0 + 480, fmt::format("exception {:02} {}", r.code, exception_name(r.code)), vantry::proportional(12),
             pal[Role::text_faint]);
      }
    } else if (r.missing == 0) {
      cell(x0 + 480, "in map", vantry::proportional(12), pal[Role::success]);
    } else {
      const std::size_t count = r.last - r.first + 1u;
      cell(x0 + 480, count == r.missing ? range + " not in map" : fmt::format("{} · {} not in map", range, r.missing),
           vantry::proportional(12), pal[Role::warning]);
      ImGui::SameLine(0, 16);
      vantry::KitButton add;
      add.label = "Add to map";
      add.glyph = MB_GLYPH("plus");
      add.small = true;
      if (vantry::kit_button(add).clicked) page.add_to_map = ScanPage::AddToMap{device.map_file, r.kind, r.first, r.last};
    }
    ImGui::PopID();
  }
}

}  // namespace

void scan_view(ModbusViewContext& ctx, const engine::ConnectionState& connection, ScanViewState& state) {
  if (!state.page) state.page = std::make_shared<ScanPage>();
  const vantry::Palette& pal = ctx.palette;
  ImGui::Dummy({0, 6});
  ImGui::SetCursorPosX(ImGui::GetCursorPosX() + 8);
  std::uint8_t choice = state.show_probe ? 1 : 0;
  const std::vector<vantry::SegItem<std::uint8_t>> items = {
      {MB_GLYPH("hash"), std::nullopt, std::nullopt, std::nullopt, "Unit IDs", 0, true},
      {MB_GLYPH("list-ordered"), std::nullopt, std::nullopt, std::nullopt, "Address ranges", 1, true}};
  if (vantry::SegControl<std::uint8_t>::show(choice, items)) state.show_probe = choice == 1;
  ImGui::SameLine(0, 12);
  text_item(endpoint_text(connection.profile.transport), vantry::proportional(12), pal[Role::text_faint]);
  ImGui::Dummy({0, 4});
  if (state.show_probe) {
    range_probe_view(ctx, connection, state);
  } else {
    unit_id_scan_view(ctx, connection, state);
  }
}

AddToMapOutcome add_range_to_map(ModbusStore& store, const ScanPage::AddToMap& request) {
  const auto it = store.maps.find(request.map_file);
  if (it == store.maps.end() || !it->second.map) {
    return {ops_notice("No map to add to", request.map_file, MB_GLYPH("circle-x")), false};
  }
  const auto added = add_probe_range(*it->second.map, request.kind, request.first, request.last);
  if (auto saved = save_device_map(store, request.map_file, added.map); !saved) {
    return {ops_notice("Could not save the map", fmt::format("{}: {}", request.map_file, saved.error()), MB_GLYPH("circle-x")),
            false};
  }
  const std::string range =
      request.first == request.last ? fmt::format("{}", request.first) : fmt::format("{}–{}", request.first, request.last);
  return {ops_notice(fmt::format("Added {} registers to the map", added.added),
                     fmt::format("{} · {} {}", request.map_file, probe_table_name(request.kind), range), MB_GLYPH("plus")),
          true};
}

}  // namespace mb::ui
