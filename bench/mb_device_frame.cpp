// Headless 1440 x 900 frames of the Modbus device page's Registers section over maps of 200
// and 2,000 holding registers, and of the bus view of a serial line over frame logs of 100 and
// 5,000 exchanges (each pair fills the view), all with an unchanged engine version, against
// the kit's bare styled grid over the same 2,000 rows with texts formatted beforehand, in the
// same run, the page's own register grid alone in the bare grid's window, and the kit's grid
// with the page's nine columns, every cell's style made beforehand. Prints grid_ratio
// (Registers section over the bare grid), columns_ratio (the register grid alone over the bare
// grid: what the register table's columns cost by themselves), same_grid_ratio (the section
// over the nine-column grid), registers_flat and bus_flat (the small case's frame time over
// the large one's: 1 when the cost does not grow with the map or the log), flat_ratio (the
// smaller of the two) and last `ratio R`, R the grid_ratio: the cost the section adds to the
// grid it draws. It judges no time.
//
//   mb_device_frame [--smoke] [Google Benchmark flags]
#include <algorithm>
#include <array>
#include <cstdio>
#include <string>
#include <vector>

#include <fmt/format.h>
#include <imgui.h>

#include "fastest_runs.hpp"
#include "mb/frame.hpp"
#include "views/bus/bus_view.hpp"
#include "views/device/device_view.hpp"
#include "views/device/registers/grids.hpp"
#include "views/device/registers/rows.hpp"
#include "views/views.hpp"
#include "views/common/workspace.hpp"
#include "vantry/headless.hpp"
#include "vantry/styled_grid.hpp"

namespace {

constexpr std::uint64_t now_us = 200'000'000;

vantry::HeadlessUi& ui() {
  static vantry::HeadlessUi headless({1440, 900});
  return headless;
}

mb::engine::SharedModel registers_model(std::size_t count) {
  mb::engine::SharedModel model;
  mb::engine::ConnectionState c;
  c.profile.id = "plc";
  c.profile.transport = mb::engine::TransportProfile::tcp("127.0.0.1", 1502);
  auto map = std::make_shared<mb::DeviceMap>();
  map->max_per_read = 125;
  mb::engine::DeviceEntry d;
  d.unit = 1;
  d.name = "Bench controller";
  d.map_file = "bench.mbmap.json";
  d.interval_ms = 1000;
  d.status.kind = mb::engine::DeviceStatus::Kind::Ok;
  for (std::size_t i = 0; i < count; ++i) {
    mb::MapRegister r;
    r.address = static_cast<std::uint16_t>(i);
    r.name = fmt::format("reg_{:04}", i);
    r.type = mb::DataType::of(i % 3 == 0 ? mb::DataTypeKind::I16 : mb::DataTypeKind::U16);
    if (i % 3 == 0) r.scale = mb::Scale::mul(0.1);
    r.unit = i % 3 == 0 ? "\u00B0C" : "";
    map->registers.push_back(std::move(r));
    mb::engine::Reading reading;
    reading.words[0] = static_cast<std::uint16_t>(200 + i);
    reading.count = 1;
    reading.time_us = now_us - 500'000;
    d.readings.emplace_back(reading);
  }
  d.map = map;
  c.devices.push_back(std::move(d));
  c.status = mb::engine::ConnectionStatus::connected();
  model.connections.push_back(std::move(c));
  model.version = 1;
  return model;
}

mb::engine::SharedModel bus_model(std::size_t frames) {
  mb::engine::SharedModel model;
  mb::engine::ConnectionState c;
  c.profile.id = "bus";
  mb::engine::LineSettings line;
  line.baud = 19200;
  line.parity = mb::engine::Parity::Even;
  c.profile.transport = mb::engine::TransportProfile::rtu_port("/dev/ttyUSB0", line);
  for (std::uint8_t u : {1, 2, 3, 7}) {
    mb::engine::DeviceEntry d;
    d.unit = u;
    d.name = fmt::format("Device {}", u);
    d.map_file = fmt::format("d{}.mbmap.json", u);
    d.status.kind = u == 7 ? mb::engine::DeviceStatus::Kind::NoReply : mb::engine::DeviceStatus::Kind::Ok;
    c.devices.push_back(std::move(d));
  }
  // One exchange every 20 ms, the newest ending now: the last 2 s hold 100 of them.
  for (std::size_t i = 0; i < frames; ++i) {
    mb::engine::FrameLogEntry e;
    e.seq = i + 1;
    e.unit = static_cast<std::uint8_t>(std::array{1, 2, 3, 7}[i % 4]);
    e.function = 3;
    e.request = mb::rtu_frame_with_crc(e.unit, std::vector<std::uint8_t>{3, 0, 0, 0, 10});
    e.sent_us = now_us - (frames - i) * 20'000;
    e.done_us = e.sent_us + 14'000;
    if (e.unit == 7) {
      e.outcome = mb::ExchangeOutcome::no_reply();
    } else {
      std::vector<std::uint8_t> reply{3, 20};
      for (int k = 0; k < 20; ++k) reply.push_back(static_cast<std::uint8_t>(i + k));
      e.reply = mb::rtu_frame_with_crc(e.unit, reply);
    }
    c.frame_log.push_back(std::move(e));
  }
  c.frame_counter = frames;
  c.stats.units = {{300, 30, 1}, {200, 20, 2}, {200, 20, 3}, {100, 10, 7}};
  c.status = mb::engine::ConnectionStatus::connected();
  model.connections.push_back(std::move(c));
  model.version = 1;
  return model;
}

void registers_case(benchmark::State& state, const mb::engine::SharedModel* model) {
  std::vector<mb::engine::ModbusEngineCommand> commands;
  std::vector<korv::WorkbenchRequest> requests;
  mb::ui::DeviceViewState view;
  view.connection = "plc";
  view.unit = 1;
  const auto body = [&] {
    mb::ui::ModbusViewContext ctx{*model, vantry::palette_dark(), now_us, mb::AddressNotation::Protocol, true, commands,
                                  requests, nullptr, {}, nullptr, {}, [](const std::string&) {}, std::nullopt};
    mb::ui::mb_device_view(ctx, view);
    commands.clear();
    requests.clear();
  };
  for (int i = 0; i < 4; ++i) ui().frame(body, false);
  for (auto _ : state) ui().frame(body, false);
}

void bus_case(benchmark::State& state, const mb::engine::SharedModel* model) {
  std::vector<mb::engine::ModbusEngineCommand> commands;
  std::vector<korv::WorkbenchRequest> requests;
  mb::ui::BusViewState view;
  view.connection = "bus";
  const auto body = [&] {
    mb::ui::ModbusViewContext ctx{*model, vantry::palette_dark(), now_us, mb::AddressNotation::Protocol, true, commands,
                                  requests, nullptr, {}, nullptr, {}, [](const std::string&) {}, std::nullopt};
    mb::ui::mb_bus_view(ctx, view);
  };
  for (int i = 0; i < 4; ++i) ui().frame(body, false);
  for (auto _ : state) ui().frame(body, false);
}

// The peer: the kit's styled grid over the same 2,000 rows, every text made before the run.
void bare_grid_case(benchmark::State& state, const mb::engine::SharedModel* model) {
  const auto& map = *model->connections[0].devices[0].map;
  std::vector<std::array<std::string, 6>> texts;
  for (const auto& r : map.registers) {
    texts.push_back({fmt::format("{}", r.address), r.name, "int16", fmt::format("{:04X}", 200 + r.address),
                     fmt::format("{}", 200 + r.address), r.unit});
  }
  std::vector<vantry::GridColumn> columns(6);
  const float widths[] = {110, 180, 120, 130, 170, 70};
  for (std::size_t i = 0; i < 6; ++i) columns[i].width = widths[i];
  columns[1].grow = true;
  const auto body = [&] {
    vantry::StyledGrid grid;
    grid.id = ImGui::GetID("##bare");
    grid.columns = columns;
    grid.row_count = texts.size();
    grid.theme = vantry::palette_dark();
    grid.selected_row = 0;
    grid.cell_style = [&](vantry::CellStyle& cell) { cell.text = texts[cell.row][cell.column]; };
    (void)grid.show();
  };
  for (int i = 0; i < 4; ++i) ui().frame(body, false);
  for (auto _ : state) ui().frame(body, false);
}

// The page's own register grid (its nine columns, status icons and suffixes) over the same
// 2,000 rows in the same full window as the bare grid, rows built before the run: with each
// cell from the page's cell painter, the floor under the section (its ratio to the bare grid is
// what the columns the register table must show cost by themselves); with every cell's style
// made before the run, the like-for-like peer of the section.
void register_grid_case(benchmark::State& state, const mb::engine::SharedModel* model, bool styles_beforehand) {
  const auto& device = model->connections[0].devices[0];
  mb::ui::RegisterRows rows;
  mb::ui::build_register_rows(rows, model->version, mb::AddressNotation::Protocol, mb::RegisterKind::Holding, device,
                              *device.map);
  const auto columns = mb::ui::register_grid_columns(64);
  const mb::ui::GridCells cells{rows, *device.map, 0, true, vantry::palette_dark()};
  std::vector<vantry::CellStyle> styles;
  for (std::uint64_t r = 0; styles_beforehand && r < rows.rows.size(); ++r) {
    for (std::uint64_t c = 0; c < columns.size(); ++c) {
      vantry::CellStyle s = vantry::styled_grid_default_style(r, c, vantry::palette_dark());
      mb::ui::register_grid_cell(s, cells);
      styles.push_back(std::move(s));
    }
  }
  const auto body = [&] {
    vantry::StyledGrid grid;
    grid.id = ImGui::GetID(styles_beforehand ? "##same" : "##registers");
    grid.columns = columns;
    grid.row_count = rows.rows.size();
    grid.theme = vantry::palette_dark();
    grid.selected_row = 0;
    grid.cell_style = [&](vantry::CellStyle& cell) {
      if (styles_beforehand) {
        cell = styles[cell.row * columns.size() + cell.column];
      } else {
        mb::ui::register_grid_cell(cell, cells);
      }
    };
    (void)grid.show();
  };
  for (int i = 0; i < 4; ++i) ui().frame(body, false);
  for (auto _ : state) ui().frame(body, false);
}

void painted_grid_case(benchmark::State& state, const mb::engine::SharedModel* model) {
  register_grid_case(state, model, false);
}
void same_grid_case(benchmark::State& state, const mb::engine::SharedModel* model) { register_grid_case(state, model, true); }

}  // namespace

int main(int argc, char** argv) {
  std::vector<char*> args = bench_frames::benchmark_args(argc, argv, "8");
  int n = static_cast<int>(args.size());
  const auto small_map = registers_model(200);
  const auto large_map = registers_model(2000);
  const auto short_log = bus_model(100);
  const auto long_log = bus_model(5000);
  benchmark::RegisterBenchmark("a_registers_200", registers_case, &small_map)->Unit(benchmark::kMicrosecond);
  benchmark::RegisterBenchmark("b_registers_2000", registers_case, &large_map)->Unit(benchmark::kMicrosecond);
  benchmark::RegisterBenchmark("c_bus_100", bus_case, &short_log)->Unit(benchmark::kMicrosecond);
  benchmark::RegisterBenchmark("d_bus_5000", bus_case, &long_log)->Unit(benchmark::kMicrosecond);
  benchmark::RegisterBenchmark("e_bare_grid_2000", bare_grid_case, &large_map)->Unit(benchmark::kMicrosecond);
  benchmark::RegisterBenchmark("f_register_grid_2000", painted_grid_case, &large_map)->Unit(benchmark::kMicrosecond);
  benchmark::RegisterBenchmark("g_same_grid_2000", same_grid_case, &large_map)->Unit(benchmark::kMicrosecond);
  benchmark::Initialize(&n, args.data());
  bench_frames::FastestRuns rep;
  benchmark::RunSpecifiedBenchmarks(&rep);
  auto& t = rep.ns_per_frame;
  int status = 1;
  if (t.count("a_registers_200") && t.count("b_registers_2000") && t.count("c_bus_100") && t.count("d_bus_5000") &&
      t.count("e_bare_grid_2000") && t.count("f_register_grid_2000") && t.count("g_same_grid_2000")) {
    const double grid = t["b_registers_2000"] / t["e_bare_grid_2000"];
    const double registers = t["a_registers_200"] / t["b_registers_2000"];
    const double bus = t["c_bus_100"] / t["d_bus_5000"];
    std::printf("grid_ratio %.3f\n", grid);
    std::printf("columns_ratio %.3f\n", t["f_register_grid_2000"] / t["e_bare_grid_2000"]);
    std::printf("same_grid_ratio %.3f\n", t["b_registers_2000"] / t["g_same_grid_2000"]);
    std::printf("registers_flat %.3f\n", registers);
    std::printf("bus_flat %.3f\n", bus);
    std::printf("flat_ratio %.3f\n", std::min(registers, bus));
    std::printf("ratio %.3f\n", grid);
    status = 0;
  }
  benchmark::Shutdown();
  return status;
}
