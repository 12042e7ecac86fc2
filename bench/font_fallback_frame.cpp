// Headless 1600 x 1000 frames (NewFrame and Render, the font atlas built, no GL) of 50 rows of
// 40 characters in Inter 13: first Latin rows (the idle frame), then rows of 2,000 distinct
// Chinese ideographs the atlas has never met. The frame that meets them draws the missing-glyph
// box and notes them; the glyphs are added to the atlas in steps before the frames after it (as
// the window loop makes them; timed with their frame), and the frames after the last step draw
// the ideographs themselves. The scenario runs several times, each in a fresh context, and
// keeps each figure's best run, the one least disturbed by other work on the machine.
// Prints start_ms (the context with its Latin atlas), first_meet_ms (the process's first, which
// opens the fallback faces) and meet_ms, the frames of the bake (their
// count, total and worst, each with its step), idle_ms, after_worst_ms, the atlas before and after
// (pixels and bytes: the alpha pixels, their copy before the glyph gamma, and the RGBA the
// renderer uploads), then `ratio R`, R the worst frame after the bake over the idle frame. It
// judges no time.
//
//   font_fallback_frame [--smoke]
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include <imgui.h>
#include <imgui_internal.h>

#include "vantry/headless.hpp"
#include "vantry/kit_fonts.hpp"
#include "vantry/paint.hpp"

namespace {

using Clock = std::chrono::steady_clock;

constexpr int kRows = 50, kColumns = 40;

std::string utf8(unsigned c) {
  char buf[5] = {};
  ImTextCharToUtf8(buf, c);
  return buf;
}

std::vector<std::string> latin_rows() {
  std::vector<std::string> rows;
  for (int r = 0; r < kRows; ++r) {
    std::string s;
    for (int c = 0; c < kColumns; ++c) s += static_cast<char>('A' + (r * kColumns + c) % 52 % 26 + ((c & 1) ? 32 : 0));
    rows.push_back(s);
  }
  return rows;
}

// 2,000 distinct ideographs from U+4E00 on.
std::vector<std::string> ideograph_rows() {
  std::vector<std::string> rows;
  for (int r = 0; r < kRows; ++r) {
    std::string s;
    for (int c = 0; c < kColumns; ++c) s += utf8(0x4E00 + static_cast<unsigned>(r * kColumns + c));
    rows.push_back(s);
  }
  return rows;
}

double ms_since(Clock::time_point t0) { return std::chrono::duration<double, std::milli>(Clock::now() - t0).count(); }

struct Run {
  double start_ms = 0, meet_ms = 0, bake_ms = 0, bake_frame_worst_ms = 0, idle_ms = 0, after_worst_ms = 0;
  int bake_frames = 0;
  vantry::FontAtlasFigures before, after;
};

Run run_once(int frames) {
  const auto start = Clock::now();
  vantry::HeadlessUi ui(ImVec2{1600, 1000});
  const double start_ms = ms_since(start);
  const auto latin = latin_rows();
  const auto ideographs = ideograph_rows();
  const std::vector<std::string>* shown = &latin;
  auto body = [&] {
    float y = 4;
    for (const auto& row : *shown) {
      vantry::Painter::window().text({4, y}, vantry::proportional(13), vantry::rgb(0xFFFFFF), row);
      y += 19;
    }
  };
  Run out;
  out.start_ms = start_ms;
  for (int i = 0; i < 3; ++i) ui.frame(body, false);
  std::vector<double> idle;
  for (int i = 0; i < frames; ++i) {
    const auto t0 = Clock::now();
    ui.frame(body, false);
    idle.push_back(ms_since(t0));
  }
  std::sort(idle.begin(), idle.end());
  out.idle_ms = idle[idle.size() / 2];
  out.before = vantry::kit_font_atlas_figures();

  shown = &ideographs;
  auto t0 = Clock::now();
  ui.frame(body, false);
  out.meet_ms = ms_since(t0);
  // As the window loop does: a step of the bake before each frame (inside the frame's time
  // here), until every ideograph is drawn as itself.
  while (vantry::kit_font_atlas_figures().fallback_glyphs < kRows * kColumns && out.bake_frames < 100) {
    t0 = Clock::now();
    ui.frame(body, false);
    const double frame = ms_since(t0);
    ++out.bake_frames;
    out.bake_ms += frame;
    out.bake_frame_worst_ms = std::max(out.bake_frame_worst_ms, frame);
  }
  out.after = vantry::kit_font_atlas_figures();
  for (int i = 0; i < frames; ++i) {
    t0 = Clock::now();
    ui.frame(body, false);
    out.after_worst_ms = std::max(out.after_worst_ms, ms_since(t0));
  }
  return out;
}

void print_atlas(const char* name, const vantry::FontAtlasFigures& f) {
  const double pixels = static_cast<double>(f.width) * f.height;
  std::printf("%s_atlas %dx%d fallback_glyphs %zu cpu_bytes %.0f gpu_bytes %.0f\n", name, f.width, f.height,
              f.fallback_glyphs, pixels * 6, pixels * 4);
}

}  // namespace

int main(int argc, char** argv) {
  bool smoke = false;
  for (int i = 1; i < argc; ++i) smoke |= std::strcmp(argv[i], "--smoke") == 0;
  const int runs = smoke ? 1 : 5, frames = smoke ? 5 : 40;
  Run best;
  double first_meet_ms = 0;  // the process's first: the fallback faces are opened in it
  for (int i = 0; i < runs; ++i) {
    Run r = run_once(frames);
    if (i == 0) {
      best = r;
      first_meet_ms = r.meet_ms;
      continue;
    }
    best.start_ms = std::min(best.start_ms, r.start_ms);
    best.meet_ms = std::min(best.meet_ms, r.meet_ms);
    best.bake_ms = std::min(best.bake_ms, r.bake_ms);
    best.bake_frame_worst_ms = std::min(best.bake_frame_worst_ms, r.bake_frame_worst_ms);
    best.idle_ms = std::min(best.idle_ms, r.idle_ms);
    best.after_worst_ms = std::min(best.after_worst_ms, r.after_worst_ms);
  }
  std::printf("start_ms %.3f\n", best.start_ms);
  std::printf("first_meet_ms %.3f\n", first_meet_ms);
  std::printf("meet_ms %.3f\n", best.meet_ms);
  std::printf("bake_frames %d\n", best.bake_frames);
  std::printf("bake_ms %.3f\n", best.bake_ms);
  std::printf("bake_frame_worst_ms %.3f\n", best.bake_frame_worst_ms);
  std::printf("idle_ms %.3f\n", best.idle_ms);
  std::printf("after_worst_ms %.3f\n", best.after_worst_ms);
  print_atlas("before", best.before);
  print_atlas("after", best.after);
  std::printf("ratio %.3f\n", best.idle_ms > 0 ? best.after_worst_ms / best.idle_ms : 0.0);
  return 0;
}
