// The scan tab drawn: the header with the choice and the endpoint, the unit-ID scan's toolbar,
// banners, status and results, and the address probe's toolbar, chart and ranges.
#include "views/scan/scan_view.hpp"

#include <algorithm>
#include <array>
#include <cmath>

#include <fmt/format.h>
#include <imgui.h>

#include "mb/pdu.hpp"
#include "actions/ops.hpp"
#include "views/scan/range_probe.hpp"
#include "store/store.hpp"
#include "views/common/glyph.hpp"
#include "views/traffic/fmt.hpp"
#include "vantry/buttons.hpp"
#include "vantry/choices.hpp"
#include "vantry/inputs.hpp"
#include "vantry/kit_fonts.hpp"
#include "vantry/paint.hpp"
#include "vantry/rich_grid.hpp"
#include "vantry/text.hpp"

namespace mb::ui {

using vantry::Role;

namespace {

// Draws one line of text as an ImGui item 24 pt high and as wide as the text, so SameLine can
// chain several into one row. The painter reserves no space, so the Dummy is what moves the cursor
// on. A shorter text is centred in the 24 pt; a taller one starts at the item's top instead of
// above it.
void text_item(std::string_view text, vantry::FontId font, vantry::Color colour) {
  const vantry::Galley g = vantry::kit_layout_plain(text, font, colour);
  const ImVec2 at = ImGui::GetCursorScreenPos();
  vantry::paint_galley(vantry::Painter::window(), {at.x, at.y + std::max(0.0f, (24 - g.size.y) / 2)}, g);
  ImGui::Dummy({g.size.x, 24});
}

// The line behind the connection; a serial line is named by its port's device name.
std::string endpoint_text(const engine::TransportProfile& t, std::string_view port_label) {
  // The serial settings in the usual short form: 9600 baud, 8 data bits, even parity and 1 stop
  // bit read "9600 8E1". A parity that is neither Even nor Odd reads N. It is a lambda so that a
  // plain TCP endpoint never formats it.
  const auto line = [&] {
    return fmt::format("{} {}{}{}", t.line.baud, t.line.data_bits,
                       t.line.parity == engine::Parity::Even ? 'E' : t.line.parity == engine::Parity::Odd ? 'O' : 'N',
                       t.line.stop_bits);
  };
  switch (t.kind) {
    case engine::TransportProfile::Kind::Tcp: return fmt::format("{}:{}", t.host, t.port);
    case engine::TransportProfile::Kind::RtuOverTcp: return fmt::format("{}:{} · {}", t.host, t.port, line());
    case engine::TransportProfile::Kind::Rtu: return fmt::format("{} · {}", port_label, line());
    case engine::TransportProfile::Kind::Simulator: return t.rtu ? fmt::format("{} · {}", t.tcp_bind, line()) : t.tcp_bind;
  }
  // Reached just for a kind outside the four cases above; the switch has no default, so a new kind
  // needs its own case or its endpoint stays blank.
  return {};
}

// Tells unit_scan_cost_note which kind of line it prices. RTU over TCP is not counted here
// although it has a host and port: endpoint_text shows serial settings for it as well.
bool socket_line(const engine::TransportProfile& t) {
  return t.kind == engine::TransportProfile::Kind::Tcp || t.kind == engine::TransportProfile::Kind::Simulator;
}

// The result holds raw pointers into the store's entries, so it must not outlive them;
// unit_scan_results uses it within a single statement. A file whose map is absent keeps its key
// with a null pointer, so readers of the result have to check for null. Without a store the result
// is empty.
std::map<std::string, const DeviceMap*> parsed_maps(const ModbusStore* store) {
  std::map<std::string, const DeviceMap*> out;
  if (!store) return out;
  for (const auto& [file, entry] : store->maps) out[file] = entry.map ? entry.map.get() : nullptr;
  return out;
}

// The model holds one scan at a time, so a view has to check that it belongs to its connection and
// its mode before showing it. A finished run is still returned, which keeps its results on screen.
// The pointer leads into the model and is meant for the current frame.
const engine::ScanState* run_of(const engine::SharedModel& m, std::string_view connection, engine::ScanParams::Mode mode) {
  if (!m.scan || m.scan->connection_id != connection || m.scan->params.mode != mode) return nullptr;
  return &*m.scan;
}

// The mode is left out on purpose of the test: an active address probe on this connection also
// counts, so the unit-ID toolbar then shows Stop and locks its fields.
bool scanning(const engine::SharedModel& m, std::string_view connection) {
  return m.scan && m.scan->connection_id == connection && m.scan->active;
}

// Works in three stages: rebuilds the cached rows in the page when their source changed, filters
// them into a list of pointers, and lets the grid draw that list through a callback. Clicks change
// neither devices nor maps; they leave a request in open_device or add_device.
void unit_scan_results(ModbusViewContext& ctx, const engine::ConnectionState& connection, ScanViewState& state,
                       const engine::ScanState* run) {
  ScanPage& page = *state.page;
  const vantry::Palette& pal = ctx.palette;
  const std::size_t hits = run ? run->hits.size() : 0;
  // Matching hits with devices and map files is not repeated each frame. The rows are rebuilt when
  // the model's version or the number of hits differs from what they were built for; rows_built
  // forces the first build, when the stored version and count mean nothing yet.
  if (!page.rows_built || page.rows_version != ctx.shared.version || page.rows_hits != hits) {
    std::vector<std::pair<std::uint8_t, std::string>> devices;
    for (const auto& d : connection.devices) devices.emplace_back(d.unit, d.name);
    page.rows = run ? unit_scan_rows(run->hits, devices, parsed_maps(ctx.store), run->params.function)
                    : std::vector<UnitScanRow>{};
    page.rows_version = ctx.shared.version;
    page.rows_hits = hits;
    page.rows_built = true;
  }
  // A run is filtered by the flag it was started with, so flipping the switch afterwards does not
  // change which of its hits are listed.
  const bool count_exceptions = run ? (run->params.flags & engine::ScanParams::exception_counts) != 0 : page.exceptions_count;
  // Points into page.rows, so the rows must not be rebuilt between here and grid.show() at the
  // end.
  std::vector<const UnitScanRow*> shown;
  for (const auto& r : page.rows) {
    if (r.hit.outcome == engine::UnitScanHit::Outcome::Reply || count_exceptions) shown.push_back(&r);
  }
  // The list can be empty although the run has hits: when all of them are exceptions and the run
  // does not count exceptions as present.
  if (shown.empty()) {
    empty_state_with_icon(MB_GLYPH("radar"), run ? "No unit answered" : "No scan yet",
                          "Start probes every unit ID in the range with one read; a reply or an exception means a device "
                          "is there. Polling of this line pauses while it runs.");
    return;
  }
  const std::uint8_t function = run ? run->params.function : 3;
  const std::vector<vantry::GridColumn> columns = {
      {std::nullopt, "unit", 60, true, false},      {std::nullopt, "reply", 230, false, false},
      {std::nullopt, "latency", 88, true, false},   {std::nullopt, std::string(probe_value_title(function)), 100, false, false},
      {std::nullopt, "map guess", 380, false, true}, {std::nullopt, "", 150, false, false}};
  vantry::RichGrid grid;
  // The connection is part of the ID, so the grids of two connections do not share one.
  grid.id = ImGui::GetID(fmt::format("scan-units-{}", state.connection).c_str());
  grid.columns = columns;
  grid.row_count = shown.size();
  grid.theme = pal;
  const vantry::FontId mono = vantry::monospace(12.5f);
  // Captures locals such as shown and mono by reference, which holds because grid.show() is called
  // before this function returns.
  grid.cell_painter = [&](const vantry::GridCellCtx& cell) {
    if (cell.row >= shown.size()) return;
    const UnitScanRow& r = *shown[cell.row];
    const bool reply = r.hit.outcome == engine::UnitScanHit::Outcome::Reply;
    switch (cell.column) {
      case 0: vantry::grid_cell_text(cell, std::to_string(r.hit.unit), mono, pal[Role::value2]); break;
      case 1:
        if (reply) {
          vantry::grid_cell_status(cell, MB_GLYPH("check-circle-2"), pal[Role::success], "ok", pal[Role::text]);
        } else {
          // An exception is drawn in the success colour because a unit that refuses the read has
          // still answered. The code has at least two digits: 2 reads "exception 02 → present".
          vantry::grid_cell_status(cell, MB_GLYPH("alert-triangle"), pal[Role::success],
                                   fmt::format("exception {:02} \u2192 present", r.hit.exception),
                                   pal[Role::text]);
        }
        break;
      // Adding 500 before the integer division rounds to the nearest millisecond: 1499 µs gives 1
      // ms, 1500 µs gives 2 ms. A reply under 500 µs reads 0 ms.
      case 2: vantry::grid_cell_text(cell, fmt::format("{} ms", (r.hit.latency_us + 500) / 1000), mono, pal[Role::value2]); break;
      case 3:
        // A reply may come without a value, so both are checked before the value is read. A value
        // of 42 shows as 0x002A; an exception or a missing value shows a dash.
        if (reply && r.hit.value) {
          vantry::grid_cell_text(cell, fmt::format("0x{:04X}", *r.hit.value), mono, pal[Role::value2]);
        } else {
          vantry::grid_cell_text(cell, "\u2014", mono, pal[Role::text_faint]);
        }
        break;
      case 4:
        // A configured device wins over a guess: its name is known, while a guessed map file is
        // marked with a question mark and followed by the reason for it.
        if (r.configured) {
          vantry::grid_cell_text(cell, fmt::format("{} \u00B7 configured", *r.configured), vantry::proportional(12),
                                 pal[Role::text_muted]);
        } else if (r.guess) {
          const float file_w = vantry::grid_cell_text(cell, r.guess->file + "?", vantry::proportional(12), pal[Role::value3]);
          // The reason starts 6 pt after the file name and stops 10 pt before the cell's right
          // edge. In a cell from x 500 to 880 with a file name 90 pt wide, left is 606 and room is
          // 264. With 12 pt or less nothing legible would fit, so the reason is dropped.
          const float left = cell.rect.Min.x + 10 + file_w + 6, room = cell.rect.Max.x - 10 - left;
          if (room > 12) {
            vantry::TextJob job;
            job.add(r.guess->reason, vantry::proportional(12), pal[Role::text_faint]);
            const auto g = vantry::kit_layout(vantry::kit_one_line(std::move(job), room));
            vantry::paint_galley(cell.painter, {left, std::round((cell.rect.Min.y + cell.rect.Max.y) / 2 - g.size.y / 2)}, g);
          }
        } else {
          vantry::grid_cell_text(cell, "unknown", mono, pal[Role::text_faint]);
        }
        break;
      case 5: {
        // The row under the button was the last item: it lets the button take the pointer.
        ImGui::SetItemAllowOverlap();
        vantry::KitButton b;
        b.small = true;
        b.label = r.configured ? "Open" : "Add as device";
        b.kind = r.configured ? vantry::ButtonKind::quiet : vantry::ButtonKind::secondary;
        if (!r.configured) b.glyph = MB_GLYPH("plus");
        // Leaves 10 pt on each side of the cell: in a column 150 pt wide the button gets at most
        // 130. kit_button is not told this width, so the clip rectangle below is what cuts a
        // longer button off.
        const float bw = std::min(vantry::kit_button_width(b), cell.rect.GetWidth() - 20);
        ImGui::SetCursorScreenPos({cell.rect.Min.x + 10, std::round((cell.rect.Min.y + cell.rect.Max.y) / 2 - 11)});
        // The labels repeat from row to row, so the unit number keeps the buttons' ImGui IDs
        // apart; without it a click could not be told from one on another row.
        ImGui::PushID(static_cast<int>(r.hit.unit));
        ImGui::PushClipRect({cell.rect.Min.x + 10, cell.rect.Min.y}, {cell.rect.Min.x + 10 + bw, cell.rect.Max.y}, true);
        const bool clicked = vantry::kit_button(b).clicked;
        ImGui::PopClipRect();
        ImGui::PopID();
        if (clicked && r.configured) page.open_device = r.hit.unit;
        if (clicked && !r.configured) {
          // The guessed file goes along with the unit so that it can be offered as the new
          // device's map; without a guess the second part is empty.
          page.add_device = std::pair(r.hit.unit, r.guess ? std::optional<std::string>(r.guess->file) : std::nullopt);
        }
        break;
      }
      default: break;
    }
  };
  grid.show();
}

// A banner across the view: the tone's glyph in its colour and the wrapped message, over an
// optional fill, with a separator line along its bottom.
void scan_banner(const vantry::Palette& pal, std::string_view glyph, vantry::Color colour, std::optional<vantry::Color> fill,
                 std::string_view text) {
  const float w = std::max(ImGui::GetContentRegionAvail().x, 1.0f);
  // The text wraps in what the glyph and the side margins leave: a banner 600 pt wide wraps at
  // 558. The floor of 40 pt keeps the wrap width positive in a very narrow view.
  const auto g = vantry::kit_layout_text(text, vantry::proportional(12), pal[Role::text_muted], std::max(w - 20 - 22, 40.0f));
  const float h = std::max(28.0f, g.size.y + 8);
  const ImVec2 top = ImGui::GetCursorScreenPos();
  const vantry::Painter p = vantry::Painter::window();
  if (fill) p.fill_rect(top, {top.x + w, top.y + h}, 0, *fill);
  // Text higher than 20 pt is taken as wrapped, and the glyph then sits beside its first line, its
  // centre 11 pt below the banner's top. Lower text has the glyph centred on the banner's height.
  vantry::kit_paint_glyph(p, {top.x + 12 + 7, top.y + (g.size.y > 20 ? 4 + 7 : h / 2)}, glyph, 14, colour);
  vantry::paint_galley(p, {top.x + 12 + 22, std::round(top.y + std::max(4.0f, (h - g.size.y) / 2))}, g);
  p.hline(top.x, top.x + w, std::floor(top.y + h) - 0.5f, pal[Role::separator]);
  ImGui::Dummy({w, h});
}

// Runs from top to bottom in one pass: read the form, lay out and draw the toolbar, turn a click
// into a command or an error, then draw the banners, the status strip and the results. Commands
// are queued in ctx.commands, so their effect shows once the shared model reflects them.
void unit_id_scan_view(ModbusViewContext& ctx, const engine::ConnectionState& connection, ScanViewState& state) {
  ScanPage& page = *state.page;
  const vantry::Palette& pal = ctx.palette;
  // Read before the fields are drawn, so text typed in this frame counts from the next one. The
  // result is either settings or an error message; it is tested before each use of its values.
  const auto settings = read_unit_scan_settings(state.form[0], state.form[1], state.form[2]);
  const bool busy = scanning(ctx.shared, state.connection);
  // The toolbar's seven items flow left to right, 8 pt apart; an item that would pass the row's
  // end starts a new row. One row is 46 pt high, several are 40 pt each (the switch's 54 pt on
  // a view narrower than the switch).
  vantry::KitButton start;
  start.label = busy ? "Stop" : "Start";
  start.glyph = busy ? MB_GLYPH("square") : MB_GLYPH("play");
  start.kind = busy ? vantry::ButtonKind::secondary : vantry::ButtonKind::primary;
  const std::string estimate = unit_scan_estimate(settings);
  const auto est_caption = vantry::kit_layout_plain("estimated ", vantry::proportional(12), pal[Role::text_faint]);
  const auto est_value = vantry::kit_layout_plain(estimate, vantry::monospace(12), pal[Role::value2]);
  const float avail = std::max(ImGui::GetContentRegionAvail().x, 1.0f);
  const float inner = std::max(avail - 24, 1.0f);
  // The order is that of the place() calls below: from, to, timeout, probe, switch, estimate,
  // button. An item that is added or moved needs the same index in both.
  const std::array<float, 7> natural{92, 92, 104, 214, 256, est_caption.size.x + est_value.size.x,
                                     vantry::kit_button_width(start)};
  std::array<float, 7> x{}, width{};
  std::array<int, 7> row{};
  int rows = 1;
  {
    float at = 0;
    for (std::size_t i = 0; i < natural.size(); ++i) {
      width[i] = std::min(natural[i], inner);
      // With inner at 800, the first five items end at 790; an estimate 130 pt wide would then
      // start at 798 and pass the end, so it opens the second row. The test for at > 0 keeps an
      // item as wide as the whole row from leaving an empty row before it.
      if (at > 0 && at + width[i] > inner) {
        ++rows;
        at = 0;
      }
      x[i] = at;
      row[i] = rows - 1;
      at += width[i] + 8;
    }
  }
  const auto row_height = [&](int r) {
    if (rows == 1) return 46.0f;
    return r == row[4] && inner < 256 ? 54.0f : 40.0f;
  };
  const ImVec2 bar = ImGui::GetCursorScreenPos();
  // Adds up the heights of the rows above, since they can differ, then centres the item in its
  // row. The 1 pt taken off leaves the separator line out of the centring. For a 32-pt item in a
  // single 46-pt row that is 6.5 pt below the bar's top, before rounding.
  const auto place = [&](std::size_t i, float item_h) {
    float top = bar.y;
    for (int r = 0; r < row[i]; ++r) top += row_height(r);
    ImGui::SetCursorScreenPos({bar.x + 12 + x[i], std::round(top + (row_height(row[i]) - 1 - item_h) / 2)});
  };
  // Only the three fields are locked during a scan. The probe choice and the switch stay usable
  // because a run carries its own function and flags; changing them affects the next start.
  ImGui::BeginDisabled(busy);
  place(0, 32);
  vantry::kit_form_row("from", state.form[0], width[0], false);
  place(1, 32);
  vantry::kit_form_row("to", state.form[1], width[1], false);
  place(2, 32);
  vantry::kit_form_row("timeout", state.form[2], width[2], false);
  ImGui::EndDisabled();
  // The position in this list is the value kit_select stores in probe_choice and probe_function
  // turns into a function code, so the order here and there must agree.
  static const std::vector<std::string> probes = {"FC03 holding 0 × 1", "FC04 input 0 × 1", "FC01 coil 0 × 1"};
  place(3, 32);
  vantry::kit_select("probe", probes, page.probe_choice, width[3]);
  place(4, 24);
  // The switch takes the width it is given: a child area holds it to its item's.
  ImGui::BeginChild("##scan-switch", {width[4], 24}, false,
                    ImGuiWindowFlags_NoScrollbar | ImGuiWindowFlags_NoScrollWithMouse | ImGuiWindowFlags_NoBackground);
  vantry::kit_switch(page.exceptions_count, "Exception counts as present");
  ImGui::EndChild();
  {
    place(5, 24);
    const ImVec2 at = ImGui::GetCursorScreenPos();
    const vantry::Painter p = vantry::Painter::window();
    const float cy = at.y + 12;
    // The width is below the natural one just when the whole row is narrower than caption and
    // value together.
    if (width[5] >= natural[5]) {
      vantry::paint_galley(p, {at.x, std::round(cy - est_caption.size.y / 2)}, est_caption);
      vantry::paint_galley(p, {at.x + est_caption.size.x, std::round(cy - est_value.size.y / 2)}, est_value);
    } else {
      // Too narrow for both: the estimate alone, cut to the item.
      vantry::TextJob job;
      job.add(estimate, vantry::monospace(12), pal[Role::value2]);
      const auto g = vantry::kit_layout(vantry::kit_one_line(std::move(job), width[5]));
      vantry::paint_galley(p, {at.x, std::round(cy - g.size.y / 2)}, g);
    }
  }
  place(6, 28);
  const bool start_clicked = vantry::kit_button(start).clicked;
  float bar_h = 0;
  for (int r = 0; r < rows; ++r) bar_h += row_height(r);
  vantry::Painter::window().hline(bar.x, bar.x + avail, bar.y + bar_h - 0.5f, pal[Role::separator]);
  // The toolbar's items were placed by absolute position, so the cursor may stand in any row by
  // now. It is set under the last row by hand, and the empty item makes ImGui count that position
  // in the window's content.
  ImGui::SetCursorScreenPos({bar.x, bar.y + bar_h});
  ImGui::Dummy({avail, 0});
  if (start_clicked) {
    // Stop is tested before the settings, so a scan can be stopped even while the fields hold
    // something invalid.
    if (busy) {
      ctx.commands.push_back(engine::cmd::StopScan{});
    } else if (!settings) {
      // The message stays in the page and its banner is drawn in each later frame, until a start
      // with valid settings clears it.
      page.last_error = settings.error();
    } else {
      page.last_error.reset();
      page.unit_scan_started = true;
      // The range, timeout, flags and function are fixed in the command at this moment. The
      // exception flag stored here is what the count and the result list read back from the run
      // later.
      ctx.commands.push_back(engine::cmd::RunScan{
          state.connection, engine::ScanParams::unit_scan(settings->from, settings->to,
                                                          page.exceptions_count ? engine::ScanParams::exception_counts : 0,
                                                          settings->timeout_ms, probe_function(page.probe_choice))});
    }
  }
  if (page.last_error) {
    scan_banner(pal, MB_GLYPH("alert-triangle"), pal[Role::warning],
                vantry::kit_color_mix(pal[Role::warning], 0.09f, pal[Role::window]), *page.last_error);
  }
  // An FTDI adapter's latency timer delays every reply: say what the timeout must allow.
  if (page.port_info && page.port_info->ftdi) {
    std::vector<std::uint32_t> latencies;
    for (const auto& d : connection.devices) latencies.push_back(d.average_latency_us);
    // An unknown latency timer is taken as 16 ms, the FTDI default, and invalid settings pass a
    // timeout of 0. The hint is optional: without one no banner appears.
    if (auto hint = ftdi_latency_hint(latencies, page.port_info->latency_ms.value_or(16), settings ? settings->timeout_ms : 0)) {
      scan_banner(pal, MB_GLYPH("info"), pal[Role::link], std::nullopt, *hint);
    }
  }

  // The status strip and the result list share this pointer; it is null before the first unit-ID
  // scan and while the model's scan is a probe or belongs to another connection.
  const engine::ScanState* run = run_of(ctx.shared, state.connection, engine::ScanParams::Mode::UnitScan);
  // The status strip: inner margins of 12 pt at the sides and 8 at the top and bottom, 6 pt
  // between its rows.
  ImGui::Dummy({0, 8});
  ImGui::SetCursorPosX(ImGui::GetCursorPosX() + 12);
  const ImVec2 at = ImGui::GetCursorScreenPos();
  const float w = ImGui::GetContentRegionAvail().x - 12;
  auto painter = vantry::Painter::window();
  painter.fill_rect(at, {at.x + w, at.y + 4}, 2, vantry::kit_color_scale(pal[Role::text], 0.08f));
  // A total of 0 would make the division below meaningless, so no fill is drawn then. Otherwise 60
  // of 240 fills a quarter of the bar, and the cap at 1 keeps the fill inside its track.
  if (run && run->total > 0) {
    const float f = std::min(1.0f, static_cast<float>(run->progress) / static_cast<float>(run->total));
    painter.fill_rect(at, {at.x + w * f, at.y + 4}, 2, pal[Role::accent]);
  }
  ImGui::Dummy({w, 4 + 6});
  ImGui::SetCursorPosX(ImGui::GetCursorPosX() + 12);
  text_item(unit_scan_status_text(run, ctx.shared.changed_at_us), vantry::proportional(12), pal[Role::text_muted]);
  if (run) {
    const bool count_exceptions = (run->params.flags & engine::ScanParams::exception_counts) != 0;
    std::size_t present = 0;
    // Adds 1 for a hit that counts and 0 for one that does not. The test is the same as in
    // unit_scan_results, so the number agrees with the rows listed below.
    for (const auto& h : run->hits) present += h.outcome == engine::UnitScanHit::Outcome::Reply || count_exceptions;
    ImGui::SameLine(0, 14);
    text_item(fmt::format("{}", present), vantry::monospace(12), pal[Role::value2]);
    // No gap here: the space at the start of " present" separates the number from the word, as the
    // two are separate items in different fonts.
    ImGui::SameLine(0, 0);
    text_item(" present", vantry::proportional(12), pal[Role::text_muted]);
  }
  ImGui::SameLine(0, 14);
  text_item(unit_scan_cost_note(settings, socket_line(connection.profile.transport)), vantry::proportional(12),
            pal[Role::text_faint]);
  {
    ImGui::Dummy({0, 8});
    const ImVec2 under = ImGui::GetCursorScreenPos();
    const float full = std::max(ImGui::GetContentRegionAvail().x, 1.0f);
    vantry::Painter::window().hline(under.x, under.x + full, under.y + 0.5f, pal[Role::separator]);
    ImGui::Dummy({full, 1});
  }
  unit_scan_results(ctx, connection, state, run);
}

// The range's addresses in the notation: "40001–40010", a single address alone.
std::string probe_range_text(RegisterKind kind, std::uint16_t first, std::uint16_t last, AddressNotation notation) {
  std::string out;
  // Both ends belong to the range, so 0 and 9 give a count of 10. The count is 16 bits wide: first
  // must not be above last, and the full 65536 addresses would not fit.
  push_register_range(first, static_cast<std::uint16_t>(last - first + 1), kind, notation, out);
  return out;
}

// The chart draws its tracks in this order, so it should stay the display order that probe_rows
// uses; otherwise chart and grid would list the tables differently.
constexpr std::array<RegisterKind, 4> probe_tables{RegisterKind::Holding, RegisterKind::Input, RegisterKind::Coil,
                                                   RegisterKind::Discrete};

// Diagonal lines every 5 pt across the rectangle, clipped to it.
void hatch(const vantry::Painter& p, ImVec2 min, ImVec2 max, vantry::Color colour) {
  p.list()->PushClipRect(min, max, true);
  const float h = max.y - min.y;
  // Each line rises to the right by the rectangle's height, so the first one starts that far left
  // of it. Starting at the left edge would leave the upper left corner without lines. The clip
  // rectangle cuts off what sticks out.
  for (float x = min.x - h; x < max.x; x += 5) p.line({x, max.y}, {x + h, min.y}, 1.5f, colour);
  p.list()->PopClipRect();
}

// The coverage chart: a 16-pt row per table with its name, function code and a track over
// addresses 0..199 that shows each answering range, then the axis row.
void probe_chart(const ModbusViewContext& ctx, const std::vector<ProbeRow>& rows) {
  const vantry::Palette& pal = ctx.palette;
  const float w = std::max(ImGui::GetContentRegionAvail().x, 1.0f);
  const ImVec2 top = ImGui::GetCursorScreenPos();
  const vantry::Painter p = vantry::Painter::window();
  const float left = top.x + 12, right = top.x + w - 12;
  // The first 200 pt hold the table's name and function code. The track takes the rest, but at
  // least 40 pt, so the scale never becomes zero or negative.
  const float track_left = left + 200, track_w = std::max(right - track_left, 40.0f);
  // Maps an address to an x position: 0 is the track's left edge, 100 its middle and 200 its right
  // edge. The division is done in double, so single addresses are not lost to integer rounding.
  const auto at = [&](double address) { return track_left + track_w * static_cast<float>(address / 200.0); };
  float y = top.y + 8;
  for (const RegisterKind kind : probe_tables) {
    const float cy = y + 8;
    const auto name = vantry::kit_layout_plain(probe_table_name(kind), vantry::proportional(12), pal[Role::text_muted]);
    vantry::paint_galley(p, {left, std::round(cy - name.size.y / 2)}, name);
    const auto fc = vantry::kit_layout_plain(fmt::format("FC{:02}", probe_table_function(kind)), vantry::proportional(12),
                                             pal[Role::text_faint]);
    vantry::paint_galley(p, {left + name.size.x + 6, std::round(cy - fc.size.y / 2)}, fc);
    p.fill_rect({track_left, y + 1}, {track_left + track_w, y + 15}, 3, vantry::kit_color_scale(pal[Role::text], 0.06f));
    // A table can have several rows, one for each answering range; they are all drawn on the same
    // track.
    for (const auto& r : rows) {
      if (r.kind != kind) continue;
      if (r.nothing) {
        // Outcome 1 is the case with an exception code to show. A table with another outcome keeps
        // an empty track.
        if (r.outcome == 1) {
          const auto t = vantry::kit_layout_plain(fmt::format("exception {:02} {}", r.code, exception_name(r.code)),
                                                  vantry::proportional(10.5f), pal[Role::text_faint]);
          vantry::paint_galley(p, {track_left + 6, std::round(cy - t.size.y / 2)}, t);
        }
        continue;
      }
      const float a = at(r.first);
      // The bar ends where the address after the last one would begin, so the last address is
      // covered too: on a 400-pt track, 0 to 9 is 20 pt wide. A range is at least 2 pt wide to
      // stay visible, and it never passes the track's end.
      const float b = std::min(std::max(a + 2, at(r.last + 1.0)), track_left + track_w);
      // A single missing address is enough for the hatched warning look; the solid bar means the
      // map covers the whole range.
      if (r.missing == 0) {
        p.fill_rect({a, y + 1}, {b, y + 15}, 2, pal[Role::accent]);
      } else {
        p.fill_rect({a, y + 1}, {b, y + 15}, 2, vantry::kit_color_scale(pal[Role::warning], 0.45f));
        hatch(p, {a, y + 1}, {b, y + 15}, pal[Role::warning]);
      }
    }
    y += 16 + 6;
  }
  // The axis: five holding-register addresses, the first anchored left, the last right.
  const std::array<std::uint16_t, 5> marks{0, 50, 100, 150, 199};
  for (std::size_t i = 0; i < marks.size(); ++i) {
    const auto t = vantry::kit_layout_plain(format_register_address(marks[i], RegisterKind::Holding, ctx.notation),
                                            vantry::proportional(10.5f), pal[Role::text_faint]);
    // The last mark is pinned to the track's end, since at(199) would fall half a percent short of
    // it.
    const float x = i + 1 == marks.size() ? track_left + track_w : at(marks[i]);
    const float tx = i == 0 ? x : i + 1 == marks.size() ? x - t.size.x : x - t.size.x / 2;
    vantry::paint_galley(p, {std::round(tx), std::round(y + 8 - t.size.y / 2)}, t);
  }
  y += 16;
  // Everything above was painted without moving the cursor, so this one item reserves the chart's
  // whole height: 8 + 4 × 22 + 16 + 6 = 118 pt.
  ImGui::Dummy({w, y + 6 - top.y});
}

std::string_view strip_notation_name(AddressNotation n) {
  switch (n) {
    case AddressNotation::Protocol: return "protocol addresses";
    case AddressNotation::OneBased: return "1-based";
    case AddressNotation::Modicon: return "4xxxx notation";
  }
  // For a value outside the enumeration, which then reads like protocol addresses.
  return "protocol addresses";
}

// The strip that names the unit and its map file, and the notation when it fits.
void probe_unit_strip(const ModbusViewContext& ctx, const engine::DeviceEntry& device) {
  const vantry::Palette& pal = ctx.palette;
  const float w = std::max(ImGui::GetContentRegionAvail().x, 1.0f);
  const ImVec2 top = ImGui::GetCursorScreenPos();
  const vantry::Painter p = vantry::Painter::window();
  p.hline(top.x, top.x + w, std::floor(top.y) + 0.5f, pal[Role::separator]);
  const float y0 = top.y + 1, cy = y0 + 16;
  const float left = top.x + 12, right = top.x + w - 12;
  const auto unit = vantry::kit_layout_plain(fmt::format("Unit {} \u00B7 ", device.unit), vantry::proportional(12), pal[Role::text]);
  vantry::paint_galley(p, {left, std::round(cy - unit.size.y / 2)}, unit);
  const auto notation = vantry::kit_layout_plain(strip_notation_name(ctx.notation), vantry::proportional(12), pal[Role::text_faint]);
  const auto file_full = vantry::kit_layout_plain(device.map_file, vantry::monospace(12), pal[Role::text]);
  const float room = right - left - unit.size.x;
  // Measured with the uncut file name, so the notation gives way before the file name is
  // shortened. With 476 pt between the margins, a unit of 50, a file of 120 and a notation of 110
  // need 292 with the gap, and all are shown.
  const bool notation_fits = unit.size.x + file_full.size.x + 12 + notation.size.x <= right - left;
  vantry::TextJob file;
  file.add(device.map_file, vantry::monospace(12), pal[Role::text]);
  const auto g = vantry::kit_layout(vantry::kit_one_line(std::move(file), std::max(room, 0.0f)));
  vantry::paint_galley(p, {left + unit.size.x, std::round(cy - g.size.y / 2)}, g);
  if (notation_fits) vantry::paint_galley(p, {right - notation.size.x, std::round(cy - notation.size.y / 2)}, notation);
  // The half point puts the line on a pixel's centre, which keeps it sharp. With the line at the
  // top, the strip takes 1 + 32 pt, the height reserved below.
  p.hline(top.x, top.x + w, std::floor(y0 + 32 - 1) + 0.5f, pal[Role::separator]);
  ImGui::Dummy({w, 1 + 32});
}

// The answering ranges of each table, what of each the map lacks, and "Add to map".
void probe_ranges_grid(const ModbusViewContext& ctx, const ScanViewState& state, const engine::DeviceEntry& device,
                       const std::vector<ProbeRow>& rows, ScanPage& page) {
  const vantry::Palette& pal = ctx.palette;
  // Static because these titles are fixed; the unit-ID grid builds its columns each time, as one
  // title depends on the function read.
  static const std::vector<vantry::GridColumn> columns = {
      {std::nullopt, "kind", 170, false, false}, {std::nullopt, "range", 160, false, false},
      {std::nullopt, "count", 80, true, false},  {std::nullopt, "FC", 70, false, false},
      {std::nullopt, "map", 300, false, true},   {std::nullopt, "", 140, false, false}};
  vantry::RichGrid grid;
  grid.id = ImGui::GetID(fmt::format("scan-ranges-{}", state.connection).c_str());
  grid.columns = columns;
  grid.row_count = rows.size();
  grid.theme = pal;
  const vantry::Color attention = vantry::kit_color_mix(pal[Role::warning], 0.07f, pal[Role::window]);
  // Tints the rows whose range the map does not fully cover, the same rows that get an "Add to
  // map" chip. A table where nothing answers has nothing to add and stays plain.
  grid.row_colour = [&](std::uint64_t i) -> std::optional<vantry::Color> {
    if (i < rows.size() && !rows[i].nothing && rows[i].missing > 0) return attention;
    return std::nullopt;
  };
  const vantry::FontId mono = vantry::monospace(12.5f);
  grid.cell_painter = [&](const vantry::GridCellCtx& cell) {
    if (cell.row >= rows.size()) return;
    const ProbeRow& r = rows[cell.row];
    switch (cell.column) {
      case 0: vantry::grid_cell_text(cell, probe_table_name(r.kind), vantry::proportional(13), pal[Role::text]); break;
      case 1:
        if (r.nothing) {
          vantry::grid_cell_text(cell, "nothing answers", mono, pal[Role::text_faint]);
        } else {
          vantry::grid_cell_text(cell, probe_range_text(r.kind, r.first, r.last, ctx.notation), mono, pal[Role::value2]);
        }
        break;
      case 2:
        if (!r.nothing) vantry::grid_cell_text(cell, std::to_string(r.last - r.first + 1), mono, pal[Role::value2]);
        break;
      case 3: vantry::grid_cell_text(cell, fmt::format("FC{:02}", probe_table_function(r.kind)), mono, pal[Role::value3]); break;
      case 4:
        if (r.nothing) {
          if (r.outcome == 1) {
            vantry::grid_cell_text(cell, fmt::format("exception {:02} {}", r.code, exception_name(r.code)),
                                   vantry::proportional(12), pal[Role::text_faint]);
          }
        } else if (r.missing == 0) {
          vantry::grid_cell_status(cell, MB_GLYPH("check-circle-2"), pal[Role::success], "in map", pal[Role::text]);
        } else {
          const std::string range = probe_range_text(r.kind, r.first, r.last, ctx.notation);
          const std::size_t count = r.last - r.first + 1u;
          vantry::grid_cell_status(cell, MB_GLYPH("alert-triangle"), pal[Role::warning],
                                   count == r.missing ? range + " not in map" : fmt::format("{} \u00B7 {} not in map", range, r.missing),
                                   pal[Role::text]);
        }
        break;
      case 5:
        if (!r.nothing && r.missing > 0) {
          // The row under the chip was the last item: it lets the chip take the pointer.
          ImGui::SetItemAllowOverlap();
        }
        // The chip is drawn by the last part of this condition, so the first two keep it out of
        // rows with nothing to add.
        if (!r.nothing && r.missing > 0 &&
            vantry::kit_chip_button(vantry::CellArea{cell.rect, cell.id}, MB_GLYPH("plus"), "Add to map", false).clicked) {
          // Nothing is added while the grid is drawing; this leaves a request of the type
          // add_range_to_map takes. It names the whole range, as add_probe_range skips the
          // addresses already covered, and it carries the notation so that the notice can show the
          // range as it was displayed here.
          page.add_to_map = ScanPage::AddToMap{device.map_file, r.kind, r.first, r.last, ctx.notation};
        }
        break;
      default: break;
    }
  };
  grid.show();
}

// The toolbar is drawn before the checks for a silent unit and a missing run, so another unit can
// still be chosen under either message. Past those checks, the rows are worked out once and passed
// to both the chart and the grid, which therefore agree.
void range_probe_view(ModbusViewContext& ctx, const engine::ConnectionState& connection, ScanViewState& state) {
  ScanPage& page = *state.page;
  const vantry::Palette& pal = ctx.palette;
  if (connection.devices.empty()) {
    empty_state_with_icon(MB_GLYPH("radar"), "No devices", "Add a device to this connection, or find one with Unit IDs.");
    return;
  }
  // The stored index can outlast a device that was removed, so it falls back to the first one.
  // This needs the check for an empty list above it.
  if (state.probe_device >= connection.devices.size()) state.probe_device = 0;
  // Taken before the unit list is drawn, so a choice made in this frame shows from the next one;
  // until then button, run and map all refer to the same device.
  const engine::DeviceEntry& device = connection.devices[state.probe_device];
  std::vector<std::string> choices;
  for (const auto& d : connection.devices) choices.push_back(fmt::format("{} · {}", d.unit, d.name));
  const auto step = read_probe_step(state.form[3]);
  // The toolbar: one 46-pt row when everything fits, else 40-pt rows the items flow over.
  vantry::KitButton probe;
  probe.label = "Probe";
  probe.glyph = MB_GLYPH("radar");
  probe.kind = vantry::ButtonKind::primary;
  probe.enabled = step.has_value();
  const float button_w = vantry::kit_button_width(probe);
  const float avail = std::max(ImGui::GetContentRegionAvail().x, 1.0f);
  const float inner = avail - 24;
  const float select_w = std::max(std::min(inner, 260.0f), 40.0f);
  // 354 is the full-width unit list, a gap and the step field: 260 + 8 + 86. With a button 80 pt
  // wide, a single row therefore needs 442 pt.
  const bool one_row = inner >= 354 + 8 + button_w;
  const float row_h = one_row ? 46 : 40;
  const ImVec2 bar = ImGui::GetCursorScreenPos();
  const auto row_at = [&](int row, float x) { ImGui::SetCursorScreenPos({bar.x + 12 + x, bar.y + row * row_h + (row_h - 32) / 2}); };
  bool clicked = false;
  int rows_used = 1;
  row_at(0, 0);
  vantry::kit_select("unit", choices, state.probe_device, select_w);
  if (one_row) {
    row_at(0, select_w + 8);
    vantry::kit_form_row("step", state.form[3], 86, false);
    const float line_x = select_w + 8 + 86 + 8;
    // The explanation gets what is left between the step field and the button, less a 12-pt gap:
    // with inner at 700 and a button of 80 that is 700 − 362 − 80 − 12 = 246 pt. Under 40 pt it is
    // left out.
    const float room = inner - line_x - button_w - 12;
    if (room >= 40) {
      const auto g = vantry::kit_layout_text(probe_line(step), vantry::proportional(12), pal[Role::text_faint], room);
      vantry::paint_galley(vantry::Painter::window(), {bar.x + 12 + line_x, std::round(bar.y + row_h / 2 - g.size.y / 2)}, g);
    }
    row_at(0, inner - button_w);
    clicked = vantry::kit_button(probe).clicked;
  } else if (inner >= 354) {
    row_at(0, select_w + 8);
    vantry::kit_form_row("step", state.form[3], 86, false);
    row_at(1, 0);
    clicked = vantry::kit_button(probe).clicked;
    rows_used = 2;
  } else {
    row_at(1, 0);
    vantry::kit_form_row("step", state.form[3], 86, false);
    // The unit list has the first row to itself. The button joins the step field when both fit,
    // 174 pt for a button of 80, and otherwise takes a third row; rows_used must follow, as the
    // separator and the content below are placed by it.
    const bool beside = inner >= 86 + 8 + button_w;
    row_at(beside ? 1 : 2, beside ? 86 + 8 : 0);
    clicked = vantry::kit_button(probe).clicked;
    rows_used = beside ? 2 : 3;
  }
  const float bar_bottom = bar.y + rows_used * row_h + 1;
  vantry::Painter::window().hline(bar.x, bar.x + avail, bar_bottom - 0.5f, pal[Role::separator]);
  ImGui::SetCursorScreenPos({bar.x, bar_bottom});
  ImGui::Dummy({avail, 0});
  // The step is tested again because it is dereferenced here, whatever the button reports. The 200
  // addresses match the chart's scale of 0 to 199, so the two have to change together.
  if (clicked && step) {
    ctx.commands.push_back(engine::cmd::RunScan{state.connection, engine::ScanParams::probe(device.unit, 200, *step)});
  }
  if (device.status.kind == engine::DeviceStatus::Kind::NoReply) {
    empty_state_with_icon(MB_GLYPH("timer"), fmt::format("Unit {} does not answer", device.unit),
                          fmt::format("Every probe would cost {} ms of bus time. Bring it back first; the Bus tab shows its backoff.",
                                      connection.profile.timeout_ms));
    return;
  }
  const engine::ScanState* run = run_of(ctx.shared, state.connection, engine::ScanParams::Mode::Probe);
  // The model keeps one run, and its ranges hold for the unit that was probed. After choosing
  // another device its old results must not be compared with this one's map.
  if (!run || run->params.unit != device.unit) {
    empty_state_with_icon(MB_GLYPH("list-ordered"), "No probe yet",
                          "Probe reads each table of this unit in blocks and narrows the edges, so you see what the "
                          "device really answers and what its map is missing.");
    return;
  }
  const DeviceMap* map = nullptr;
  if (ctx.store) {
    // The store's map comes first, as it is the one add_range_to_map extends; the device's own
    // copy serves when the store has none. If both are absent the pointer stays null, and
    // probe_rows counts every address as missing.
    if (auto it = ctx.store->maps.find(device.map_file); it != ctx.store->maps.end() && it->second.map) map = it->second.map.get();
  }
  if (!map && device.map) map = device.map.get();
  const auto rows = probe_rows(run->ranges, map);
  probe_chart(ctx, rows);
  probe_unit_strip(ctx, device);
  probe_ranges_grid(ctx, state, device, rows, page);
}

}  // namespace

// The entry point for the tab: creates the page on the first draw, draws the header bar and hands
// over to one of the two views. The page is kept in the state, so cached rows, errors and pending
// requests last from frame to frame.
void scan_view(ModbusViewContext& ctx, const engine::ConnectionState& connection, ScanViewState& state) {
  if (!state.page) state.page = std::make_shared<ScanPage>();
  ScanPage& page = *state.page;
  const vantry::Palette& pal = ctx.palette;
  const auto& transport = connection.profile.transport;
  // The tab places its own gaps.
  ImGui::PushStyleVar(ImGuiStyleVar_ItemSpacing, {0, 0});
  // A serial port's description is worked out once per tab: it asks the file system.
  if (!page.port_info && transport.kind == engine::TransportProfile::Kind::Rtu) page.port_info = serial_port_label(transport.path);
  // The header bar: the choice, then the endpoint when there is room for it.
  const float w = std::max(ImGui::GetContentRegionAvail().x, 1.0f);
  const ImVec2 top = ImGui::GetCursorScreenPos();
  std::uint8_t choice = state.show_probe ? 1 : 0;
  const std::vector<vantry::SegItem<std::uint8_t>> items = {
      {MB_GLYPH("hash"), std::nullopt, std::nullopt, std::nullopt, "Unit IDs", 0, true},
      {MB_GLYPH("list-ordered"), std::nullopt, std::nullopt, std::nullopt, "Address ranges", 1, true}};
  // Adds up the items' full widths first, as the control must be told whether to be compact before
  // it is drawn. At 220 pt of items it turns compact in a view narrower than 306 pt.
  float items_w = 0;
  for (const auto& item : items) {
    items_w += vantry::SegControl<std::uint8_t>::item_layout(item, false, pal[Role::text], pal[Role::text_faint]).width;
  }
  const bool compact = items_w + 86 > w;
  ImGui::SetCursorScreenPos({top.x + 8, top.y + (35 - 28) / 2.0f});
  // The choice is written back when the control reports a change; the view below then switches in
  // this same frame.
  if (vantry::SegControl<std::uint8_t>::show(choice, items, compact)) state.show_probe = choice == 1;
  ImGui::SameLine(0, 12);
  // SameLine is used here to find where the control ended; the endpoint is painted from that x and
  // adds no item of its own.
  const float text_x = ImGui::GetCursorScreenPos().x;
  const float room = top.x + w - 12 - text_x - 12;
  if (room > 40) {
    // Filled for a serial line whose port was looked up above; endpoint_text uses it for that kind
    // alone, so an empty name does no harm to the others.
    const std::string port = page.port_info ? page.port_info->device : std::string();
    vantry::TextJob job;
    job.add(endpoint_text(transport, port), vantry::proportional(12), pal[Role::text_faint]);
    const auto g = vantry::kit_layout(vantry::kit_one_line(std::move(job), room));
    vantry::paint_galley(vantry::Painter::window(), {text_x, std::round(top.y + 17.5f - g.size.y / 2)}, g);
  }
  vantry::Painter::window().hline(top.x, top.x + w, top.y + 35.5f, pal[Role::separator]);
  // The bar's row ends 36 pt under its top, so what follows starts right under its line.
  ImGui::SetCursorScreenPos(top);
  ImGui::Dummy({w, 36});
  if (state.show_probe) {
    range_probe_view(ctx, connection, state);
  } else {
    unit_id_scan_view(ctx, connection, state);
  }
  // Matches the push at the top. The views may return early, but this function must not do so in
  // between, or the zero spacing would leak into whatever is drawn next.
  ImGui::PopStyleVar();
}

// Carries out a request the ranges grid left in the page. add_probe_range builds an extended copy,
// so the map in the store is not touched before saving. The flag in the result is true when the
// save succeeded; each failure returns a notice and false.
AddToMapOutcome add_range_to_map(ModbusStore& store, const ScanPage::AddToMap& request) {
  const auto it = store.maps.find(request.map_file);
  // Covers both a file the store does not list and one it lists without a map; the map is
  // dereferenced right after this.
  if (it == store.maps.end() || !it->second.map) {
    return {ops_notice("No map to add to", request.map_file, MB_GLYPH("circle-x")), false};
  }
  const auto added = add_probe_range(*it->second.map, request.kind, request.first, request.last);
  if (auto saved = save_device_map(store, request.map_file, added.map); !saved) {
    return {ops_notice("Could not save the map", fmt::format("{}: {}", request.map_file, saved.error()), MB_GLYPH("circle-x")),
            false};
  }
  const std::string range = probe_range_text(request.kind, request.first, request.last, request.notation);
  // The number is that of the registers really added, while the text below names the whole range
  // asked for: with 3 of 10 addresses missing, it says 3 registers beside the full range of 10.
  return {ops_notice(fmt::format("Added {} registers to the map", added.added),
                     fmt::format("{} · {} {}", request.map_file, probe_table_name(request.kind), range), MB_GLYPH("plus")),
          true};
}

}  // namespace mb::ui
