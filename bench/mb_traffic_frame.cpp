// Headless 1440 x 900 frames of the Modbus traffic tab over a synthetic engine model whose
// frame log holds 100 or 5,000 exchanges (both fill the view), with an unchanged change counter
// and filter, against the kit's bare rich grid over the same 5,000 rows with texts formatted
// beforehand, in the same run. Prints grid_ratio (traffic frame over bare grid frame),
// cache_ratio (frames whose match cache is rebuilt every frame over cached ones), flat_ratio
// (the 100-entry frame time over the 5,000-entry one: 1 when the cost does not grow with the
// log) and last `ratio R`, R the flat_ratio. It judges no time.
//
//   mb_traffic_frame [--smoke]
#include <chrono>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include <fmt/format.h>
#include <imgui.h>

#include "mb/frame.hpp"
#include "views/traffic/fmt.hpp"
#include "views/traffic/traffic_view.hpp"
#include "views/common/workspace.hpp"
#include "vantry/headless.hpp"
#include "vantry/rich_grid.hpp"

namespace {

using Clock = std::chrono::steady_clock;

mb::engine::SharedModel model_with(std::size_t frames) {
  mb::engine::SharedModel model;
  mb::engine::ConnectionState c;
  c.profile.id = "plc";
  c.profile.transport = mb::engine::TransportProfile::rtu_port("/dev/ttyUSB0", {});
  for (std::uint8_t u : {1, 2, 3}) {
    mb::engine::DeviceEntry d;
    d.unit = u;
    c.devices.push_back(std::move(d));
  }
  for (std::uint64_t s = 1; s <= frames; ++s) {
    mb::engine::FrameLogEntry e;
    e.seq = s;
    e.unit = static_cast<std::uint8_t>(1 + s % 3);
    e.function = 3;
    e.request = mb::rtu_frame_with_crc(e.unit, std::vector<std::uint8_t>{3, 0, 0, 0, 10});
    std::vector<std::uint8_t> reply{3, 20};
    for (int i = 0; i < 20; ++i) reply.push_back(static_cast<std::uint8_t>(s + i));
    e.reply = mb::rtu_frame_with_crc(e.unit, reply);
    e.sent_us = s * 20'000;
    e.done_us = e.sent_us + 14'000;
    c.frame_log.push_back(std::move(e));
  }
  c.frame_counter = frames;
  c.status = mb::engine::ConnectionStatus::connected();
  model.connections.push_back(std::move(c));
  model.version = 1;
  return model;
}

template <class F>
double ns_per_frame(int frames, F&& one) {
  const auto start = Clock::now();
  for (int i = 0; i < frames; ++i) one();
  return std::chrono::duration<double, std::nano>(Clock::now() - start).count() / frames;
}

double traffic_case(std::size_t entries, int frames, bool rebuild) {
  vantry::HeadlessUi ui(ImVec2(1440, 900));
  auto model = model_with(entries);
  std::vector<mb::engine::ModbusEngineCommand> commands;
  std::vector<korv::WorkbenchRequest> requests;
  mb::ui::TrafficViewState state;
  state.connection = "plc";
  const auto body = [&] {
    if (rebuild) ++model.version;
    mb::ui::ModbusViewContext ctx{model, vantry::palette_dark(), 200'000'000, mb::AddressNotation::Protocol, true, commands,
                                  requests, nullptr, {}, nullptr, {}, [](const std::string&) {}, std::nullopt};
    mb::ui::traffic_tab(ctx, state);
  };
  for (int i = 0; i < 4; ++i) ui.frame(body, false);
  return ns_per_frame(frames, [&] { ui.frame(body, false); });
}

double grid_case(int frames) {
  vantry::HeadlessUi ui(ImVec2(1440, 900));
  const auto model = model_with(5000);
  const auto& log = model.connections[0].frame_log;
  std::vector<std::array<std::string, 9>> texts(log.size());
  for (std::size_t i = 0; i < log.size(); ++i) {
    const auto& e = log[log.size() - 1 - i];
    std::string summary;
    mb::ui::frame_summary(e.request, e.unit, false, mb::AddressNotation::Protocol, nullptr, summary);
    texts[i] = {fmt::format("{}", e.sent_us), std::to_string(e.unit), "03 Read HR", summary, mb::ui::frame_hex(e.request),
                mb::ui::frame_hex(*e.reply), "8 \u2192 25", "14.0", "ok"};
  }
  std::vector<vantry::GridColumn> columns(9);
  for (auto& c : columns) c.width = 130;
  columns[3].grow = true;
  const auto body = [&] {
    vantry::RichGrid grid;
    grid.id = ImGui::GetID("##bare");
    grid.columns = columns;
    grid.row_count = texts.size();
    grid.theme = vantry::palette_dark();
    grid.cell_painter = [&](const vantry::GridCellCtx& cell) {
      vantry::grid_cell_text(cell, texts[cell.row][cell.column], vantry::monospace(12.5f), grid.theme[vantry::Role::text]);
    };
    grid.show();
  };
  for (int i = 0; i < 4; ++i) ui.frame(body, false);
  return ns_per_frame(frames, [&] { ui.frame(body, false); });
}

}  // namespace

int main(int argc, char** argv) {
  bool smoke = false;
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--smoke") == 0) smoke = true;
  }
  const int frames = smoke ? 30 : 300;
  const double small = traffic_case(100, frames, false);
  const double full = traffic_case(5000, frames, false);
  const double rebuilt = traffic_case(5000, frames, true);
  const double bare = grid_case(frames);
  std::printf("traffic_100_ns %.0f\ntraffic_5000_ns %.0f\ntraffic_5000_rebuilt_ns %.0f\nbare_grid_5000_ns %.0f\n", small, full,
              rebuilt, bare);
  const double flat = small / full;
  std::printf("grid_ratio %.3f\ncache_ratio %.3f\nflat_ratio %.3f\nratio %.3f\n", full / bare, rebuilt / full, flat, flat);
  return 0;
}
