// Headless frames (NewFrame and Render, the font atlas built, no GL) of a 900 x 600 table with
// five columns, one growing, scrolled to its middle row: the kit's rich grid over 10,000,
// 1,000,000 and 10,000,000 rows, and ImGui's own table with its list clipper over the same
// 1,000,000 rows and texts. Every cell text has the same length whatever the row count, so the
// cases draw the same glyphs and differ only in the rows behind them. Each case runs several
// times and keeps its fastest run, the one least disturbed by other work on the machine.
// Prints rows_ratio (the larger of 1,000,000 and 10,000,000 over 10,000 rows, expected close
// to 1), imgui_ratio (the rich grid over ImGui's table at 1,000,000 rows), then "ratio R" with
// R the larger of the two; it judges no time.
//
//   rich_grid_frame [--smoke] [google benchmark flags]
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "fastest_runs.hpp"
#include <imgui.h>
#include <imgui_internal.h>

#include "vantry/headless.hpp"
#include "vantry/rich_grid.hpp"

namespace {

const ImVec2 kArea{900, 600};

// Eight digits each: the same length from row 0 to row 9,999,999.
std::string_view cell_text(char (&buf)[32], std::uint64_t row, std::uint64_t col) {
  auto r = fmt::format_to_n(buf, sizeof buf - 1, "{:08}:{:08}", row * 7 + col, row);
  return {buf, r.size};
}

const std::vector<vantry::GridColumn>& columns() {
  static const std::vector<vantry::GridColumn> cols = {
      {std::nullopt, "time", 140, false, false}, {std::nullopt, "source", 160, false, true},
      {std::nullopt, "kind", 120, false, false}, {std::nullopt, "size", 100, true, false},
      {std::nullopt, "summary", 200, false, false}};
  return cols;
}

void rich_grid_case(benchmark::State& state, std::uint64_t rows) {
  vantry::HeadlessUi ui(kArea);
  vantry::Palette pal = vantry::palette_dark();
  std::optional<std::uint64_t> scroll = rows / 2;
  auto body = [&] {
    vantry::RichGrid g;
    g.id = ImGui::GetID("grid");
    g.columns = columns();
    g.row_count = rows;
    g.theme = pal;
    g.scroll_to_row = scroll;
    g.cell_painter = [&](const vantry::GridCellCtx& c) {
      char buf[32];
      vantry::grid_cell_text(c, cell_text(buf, c.row, c.column), vantry::monospace(12.5f), pal[vantry::Role::text]);
    };
    g.show();
  };
  ui.frame(body, false);
  ui.frame(body, false);
  scroll.reset();
  for (auto _ : state) ui.frame(body, false);
}

void imgui_table_case(benchmark::State& state, std::uint64_t rows) {
  vantry::HeadlessUi ui(kArea);
  int frame = 0;
  auto body = [&] {
    if (!ImGui::BeginTable("table", 5, ImGuiTableFlags_ScrollX | ImGuiTableFlags_ScrollY | ImGuiTableFlags_Borders,
                           ImGui::GetContentRegionAvail()))
      return;
    ImGui::TableSetupScrollFreeze(0, 1);
    for (const auto& c : columns())
      ImGui::TableSetupColumn(c.title.c_str(), c.grow ? ImGuiTableColumnFlags_WidthStretch : ImGuiTableColumnFlags_WidthFixed,
                              c.width);
    ImGui::TableHeadersRow();
    ImGuiListClipper clipper;
    clipper.Begin(static_cast<int>(rows));
    while (clipper.Step())
      for (int r = clipper.DisplayStart; r < clipper.DisplayEnd; ++r) {
        ImGui::TableNextRow();
        for (int c = 0; c < 5; ++c) {
          ImGui::TableNextColumn();
          char buf[32];
          auto t = cell_text(buf, static_cast<std::uint64_t>(r), static_cast<std::uint64_t>(c));
          ImGui::TextUnformatted(t.data(), t.data() + t.size());
        }
      }
    if (frame == 1) ImGui::SetScrollY(ImGui::GetScrollMaxY() / 2);
    ImGui::EndTable();
  };
  for (frame = 0; frame < 3; ++frame) ui.frame(body, false);
  for (auto _ : state) ui.frame(body, false);
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<char*> args = bench_frames::benchmark_args(argc, argv, "12");
  int n = static_cast<int>(args.size());
  benchmark::RegisterBenchmark("a_rich_grid_10k", rich_grid_case, 10000)->Unit(benchmark::kMicrosecond);
  benchmark::RegisterBenchmark("b_rich_grid_1m", rich_grid_case, 1000000)->Unit(benchmark::kMicrosecond);
  benchmark::RegisterBenchmark("c_rich_grid_10m", rich_grid_case, 10000000)->Unit(benchmark::kMicrosecond);
  benchmark::RegisterBenchmark("d_imgui_table_1m", imgui_table_case, 1000000)->Unit(benchmark::kMicrosecond);
  benchmark::Initialize(&n, args.data());
  bench_frames::FastestRuns rep;
  benchmark::RunSpecifiedBenchmarks(&rep);
  auto& t = rep.ns_per_frame;
  if (t.count("a_rich_grid_10k") && t.count("b_rich_grid_1m") && t.count("c_rich_grid_10m") &&
      t.count("d_imgui_table_1m")) {
    const double rows = std::max(t["b_rich_grid_1m"], t["c_rich_grid_10m"]) / t["a_rich_grid_10k"];
    std::printf("rows_ratio %.3f\n", rows);
    const double imgui = t["b_rich_grid_1m"] / t["d_imgui_table_1m"];
    std::printf("imgui_ratio %.3f\n", imgui);
    std::printf("ratio %.3f\n", std::max(rows, imgui));
  }
  benchmark::Shutdown();
  return 0;
}
