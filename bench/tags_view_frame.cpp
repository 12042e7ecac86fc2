// Headless 1440 x 900 frames of the Tags view over a fake front end: 5,000 tags on ten
// connections scrolled to the middle, 2,500 gateway pairs, the same at ten times the size, and
// File mode over a 20,000-tag project; each timed against frames of ImGui's demo window in the
// same run, in three rounds, the fastest block of frames of each case kept. Prints tags_ratio, pairs_ratio and file_ratio (demo frame time over the view's;
// higher is faster), rows_ratio (the 5,000-tag frame over a 50-tag one), tags_50k_ratio and
// pairs_50k_ratio (the frame at 50,000 tags over the one at 5,000), each expected close to 1,
// and last `ratio R`, the largest of those three. It judges no time. It also prints what the
// shell's check of every pair costs at both sizes, alone (pair_checks) and with the sampling of
// the sources in the start of a frame (sampling_frame_start), made every 250 ms in any view.
//
//   tags_view_frame [--smoke] [--case NAME [FRAMES]]
//
// --case draws only the named case (tags, few, pairs, file, tags_50k, pairs_50k) for FRAMES
// frames (2,000 unless given) and prints its time, for a profiler; pair_checks and
// pair_checks_50k make the shell's check FRAMES times.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <memory>
#include <string>
#include <string_view>

#include <imgui.h>
#include <imgui_internal.h>

#include "app.hpp"
#include "fusion/tags_view.hpp"
#include "korv/secrets.hpp"
#include "korv_test/empty_front_end.hpp"
#include "vantry/headless.hpp"

namespace {

using Clock = std::chrono::steady_clock;
constexpr std::int64_t kNow = 1'700'000'000'000;

class BenchFrontEnd : public korv_test::EmptyFrontEnd {
 public:
  korv::ProtocolKind kind() const override { return korv::kind_modbus; }
  std::vector<korv::ConnectionEntry> connections() const override {
    std::vector<korv::ConnectionEntry> out;
    for (int i = 0; i < 10; ++i) {
      korv::ConnectionEntry e;
      e.id = "line" + std::to_string(i);
      e.name = "Line " + std::to_string(i);
      e.color = "#2AACB8";
      e.kind = korv::kind_modbus;
      e.status = korv::ConnStatus::connected;
      out.push_back(e);
    }
    return out;
  }
  std::optional<korv::TagValue> tag_value(const korv::Tag& tag, const korv::ShellCtx&) const override {
    korv::TagValue v;
    v.value = static_cast<double>(tag.id.size()) * 1.25;
    v.time_ms = kNow - 1500;
    v.decodings = {{"ABCD", 1.25}, {"CDAB", 3.5e-12}};
    return v;
  }
  std::string address_label(const korv::Tag& tag) const override {
    const auto& m = std::get<korv::ModbusAddress>(tag.address.value);
    return "unit " + std::to_string(m.unit) + " \xC2\xB7 " + std::to_string(m.reg);
  }
};

korvel::Project generated(std::size_t tags, std::size_t pairs) {
  korvel::Project p;
  p.name = "Bench";
  for (std::size_t i = 0; i < tags; ++i) {
    korv::Tag t;
    t.id = "t" + std::to_string(i);
    t.label = "cold_room_" + std::to_string(i) + ".temp";
    t.connection = "line" + std::to_string(i % 10);
    t.eu = "\xC2\xB0" "C";
    t.address = korv::TagAddress{korv::ModbusAddress{1, static_cast<std::uint16_t>(i % 60000)}};
    p.tags.edit().push_back(std::move(t));
  }
  for (std::size_t i = 0; i < pairs; ++i) {
    korvel::Pair q;
    q.id = "g" + std::to_string(i);
    q.label = "Pair " + std::to_string(i);
    q.source = "t" + std::to_string(2 * i);
    q.published = "t" + std::to_string(2 * i + 1);
    q.via = "Line-A edge gateway";
    q.tolerance = 0.1;
    p.pairs.push_back(std::move(q));
  }
  return p;
}

struct Bench {
  vantry::HeadlessUi ui{ImVec2(1440, 900)};
  korv::MemorySecrets secrets;
  std::unique_ptr<korvel::App> app;
  std::int64_t now = kNow;  // the wall clock the application reads

  Bench(korvel::Project project, korvel::TagsViewMode mode) {
    ImGui::SetCurrentContext(ui.context());
    korvel::AppEnv env;
    env.wall_ms = [this] { return now; };
    env.mono = [] { return korvel::MonoTime(std::chrono::seconds(1000)); };
    env.secrets = [this]() -> korv::SecretBackend& { return secrets; };
    env.repaint = [] {};
    env.install_fonts = false;
    std::vector<korvel::Candidate> fronts;
    fronts.push_back({std::make_unique<BenchFrontEnd>(), false});
    env.front_ends = std::move(fronts);
    app = korvel::App::create({}, std::move(env));
    app->project.project = std::move(project);
    app->tags_mode = mode;
  }
  void frame() {
    ui.frame(
        [&] {
          app->frame_begin();
          korvel::tags_view(*app, ImRect({0, 0}, {1440, 900}));
        },
        false);
  }
  // The tallest scrolling window, moved to the middle of its range.
  void scroll_to_middle() {
    ImGuiWindow* tallest = nullptr;
    for (ImGuiWindow* w : ImGui::GetCurrentContext()->Windows)
      if (tallest == nullptr || w->ScrollMax.y > tallest->ScrollMax.y) tallest = w;
    if (tallest != nullptr) ImGui::SetScrollY(tallest, tallest->ScrollMax.y / 2);
  }
};

// The mean of the fastest block of 20 frames (or fewer) among `frames`, so that a burst of
// other work on the machine lands on one block, not on the figure.
template <class F>
double ns_per_frame(int frames, F&& one) {
  constexpr int block = 20;
  double best = 0;
  for (int done = 0; done < frames;) {
    const int n = std::min(block, frames - done);
    const auto start = Clock::now();
    for (int i = 0; i < n; ++i) one();
    const double t = std::chrono::duration<double, std::nano>(Clock::now() - start).count() / n;
    if (done == 0 || t < best) best = t;
    done += n;
  }
  return best;
}

double view_case(korvel::Project project, korvel::TagsViewMode mode, int frames) {
  Bench b(std::move(project), mode);
  b.frame();
  b.frame();
  b.scroll_to_middle();
  b.frame();
  b.frame();
  return ns_per_frame(frames, [&] { b.frame(); });
}

// The shell's check of every pair, made every 250 ms whichever view is shown: the check alone
// and the start of a frame that samples the sources and makes it, the fastest of a few each, in
// nanoseconds.
struct PairTick {
  double checks = 0, frame_start = 0;
};
PairTick pair_tick_case(korvel::Project project, int runs) {
  Bench b(std::move(project), korvel::TagsViewMode::pairs);
  b.frame();
  PairTick best;
  for (int i = 0; i < runs; ++i) {
    const double checks = ns_per_frame(1, [&] { (void)b.app->collect_pair_checks(); });
    b.now += 250;
    const double start = ns_per_frame(1, [&] { b.app->frame_begin(); });
    if (i == 0 || checks < best.checks) best.checks = checks;
    if (i == 0 || start < best.frame_start) best.frame_start = start;
  }
  return best;
}

double demo_case(int frames) {
  vantry::HeadlessUi ui(ImVec2(1440, 900));
  auto body = [] { ImGui::ShowDemoWindow(); };
  for (int i = 0; i < 3; ++i) ui.raw_frame(body, false);
  return ns_per_frame(frames, [&] { ui.raw_frame(body, false); });
}

korvel::Project case_project(std::string_view name) {
  if (name == "few") return generated(50, 0);
  if (name == "pairs") return generated(5000, 2500);
  if (name == "file") return generated(20000, 0);
  if (name == "tags_50k") return generated(50000, 0);
  if (name == "pairs_50k") return generated(50000, 25000);
  return generated(5000, 0);
}

korvel::TagsViewMode case_mode(std::string_view name) {
  if (name.starts_with("pairs")) return korvel::TagsViewMode::pairs;
  if (name == "file") return korvel::TagsViewMode::file;
  return korvel::TagsViewMode::tags;
}

}  // namespace

int main(int argc, char** argv) {
  bool smoke = false;
  std::optional<std::string_view> only;
  int only_frames = 2000;
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--smoke") == 0) smoke = true;
    else if (std::strcmp(argv[i], "--case") == 0 && i + 1 < argc) {
      only = argv[++i];
      if (i + 1 < argc && std::atoi(argv[i + 1]) > 0) only_frames = std::atoi(argv[++i]);
    }
  }
  if (only && only->starts_with("pair_checks")) {
    const PairTick t = pair_tick_case(case_project(*only == "pair_checks" ? "pairs" : "pairs_50k"), only_frames);
    std::printf("%.*s %.0f ns, sampling_frame_start %.0f ns\n", static_cast<int>(only->size()), only->data(), t.checks,
                t.frame_start);
    return 0;
  }
  if (only) {
    const double t = view_case(case_project(*only), case_mode(*only), only_frames);
    std::printf("%.*s %.0f ns/frame\n", static_cast<int>(only->size()), only->data(), t);
    return 0;
  }
  const int frames = smoke ? 5 : 200;
  // Three rounds of every case, the fastest of each kept: a slow spell of the machine falls on
  // one round of a case, not on its ratio.
  const int rounds = smoke ? 1 : 3;
  double demo = 0, tags = 0, few = 0, pairs = 0, file = 0, tags_50k = 0, pairs_50k = 0;
  const auto keep = [](double& best, double t) {
    if (best == 0 || t < best) best = t;
  };
  for (int round = 0; round < rounds; ++round) {
    keep(demo, demo_case(frames));
    keep(tags, view_case(generated(5000, 0), korvel::TagsViewMode::tags, frames));
    keep(few, view_case(generated(50, 0), korvel::TagsViewMode::tags, frames));
    keep(pairs, view_case(generated(5000, 2500), korvel::TagsViewMode::pairs, frames));
    keep(file, view_case(generated(20000, 0), korvel::TagsViewMode::file, frames));
    keep(tags_50k, view_case(generated(50000, 0), korvel::TagsViewMode::tags, frames));
    keep(pairs_50k, view_case(generated(50000, 25000), korvel::TagsViewMode::pairs, frames));
  }
  std::printf("demo_window %.0f ns/frame\ntags %.0f ns/frame\npairs %.0f ns/frame\nfile %.0f ns/frame\n", demo, tags,
              pairs, file);
  std::printf("tags_50k %.0f ns/frame\npairs_50k %.0f ns/frame\n", tags_50k, pairs_50k);
  const int runs = smoke ? 1 : 5;
  const PairTick tick = pair_tick_case(generated(5000, 2500), runs);
  const PairTick tick_50k = pair_tick_case(generated(50000, 25000), runs);
  std::printf("pair_checks %.0f ns\npair_checks_50k %.0f ns\n", tick.checks, tick_50k.checks);
  std::printf("sampling_frame_start %.0f ns\nsampling_frame_start_50k %.0f ns\n", tick.frame_start,
              tick_50k.frame_start);
  const double tags_ratio = demo / tags, pairs_ratio = demo / pairs, file_ratio = demo / file;
  const double rows_ratio = tags / few, tags_50k_ratio = tags_50k / tags, pairs_50k_ratio = pairs_50k / pairs;
  std::printf("tags_ratio %.3f\npairs_ratio %.3f\nfile_ratio %.3f\nrows_ratio %.3f\n", tags_ratio, pairs_ratio,
              file_ratio, rows_ratio);
  std::printf("tags_50k_ratio %.3f\npairs_50k_ratio %.3f\n", tags_50k_ratio, pairs_50k_ratio);
  std::printf("ratio %.3f\n", std::max({rows_ratio, tags_50k_ratio, pairs_50k_ratio}));
  return 0;
}
