// The OPC UA front end's server search against node-opcua's own client walking the same tree,
// on one node-opcua server in the same run (ua-server.mjs --tree 1500, about 4,500 nodes, under
// the search's limit of 5,000; --tree 200 with --smoke). Ours is the real front end with its
// engine, driven frame by frame as an unthrottled window would be, timed from the search's
// start to its end; node-opcua's is tests/peers/ua-browse-walk.mjs with four Browses in flight,
// as the search keeps (ours names up to 64 nodes in each, node-opcua's walk one). Each side walks a fresh session three times (once with --smoke) and
// keeps its fastest walk. Prints both walks with their node counts and the Browse requests the
// server logged for ours; the last line is `ratio R`: node-opcua's time over ours.
#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <nlohmann/json.hpp>

#include "korv/gui.hpp"
#include "korv/secrets.hpp"
#include "korv_test/ports.hpp"
#include "korv_test/process.hpp"
#include "korv_test/temp_dir.hpp"
#include "actions/slots.hpp"
#include "module/opc_module.hpp"

namespace {

using namespace opc;
using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

struct HeadlessGui : korv::Gui {
  double predicted_frame_interval() const override { return 0; }
  void repaint_after(std::chrono::nanoseconds, std::source_location) override {}
  void request_repaint() override {}
};

struct Walk {
  std::uint64_t nodes = 0;
  std::uint64_t browses = 0;
  double ms = 0;
  std::uint64_t frames = 0;
  double frame_ms = 0;  // the frames' own time
};

std::size_t logged_browses(const std::filesystem::path& log) {
  std::size_t n = 0;
  std::ifstream in(log);
  for (std::string line; std::getline(in, line);) {
    const auto j = nlohmann::json::parse(line, nullptr, false);
    if (!j.is_discarded() && j.value("kind", "") == "request" && j.value("service", "") == "Browse") ++n;
  }
  return n;
}

// The front end over its own folders, with "tree" saved for the server and connected.
class FrontEnd {
 public:
  FrontEnd(const std::filesystem::path& dir, const std::string& url) {
    env_["OPC_UI_RECORDINGS_DIR"] = (dir / "recordings").string();
    module_ = std::make_unique<ui::OpcModule>(
        [this](const char* name) -> std::optional<std::string> {
          auto it = env_.find(name);
          if (it == env_.end()) return std::nullopt;
          return it->second;
        },
        ui::OpcFolders{dir / "config" / "opcua", dir / "data"}, [this] { repaint(); });
    ui::Profile p = ui::Profile::make_default();
    p.id = "tree";
    p.name = "Tree server";
    p.url = url;
    p.policy = "None";
    p.mode = ui::SecurityMode::None;
    module_->link().store.profiles.push_back(p);
    module_->queued_actions().push_back(ui::action::Connect{"tree"});
  }
  ~FrontEnd() { module_->on_exit(); }
  FrontEnd(const FrontEnd&) = delete;
  FrontEnd& operator=(const FrontEnd&) = delete;

  void frame() {
    const auto t = Clock::now();
    ++frames;
    struct Done {
      FrontEnd& f;
      Clock::time_point t;
      ~Done() { f.frame_time += Clock::now() - t; }
    } done{*this, t};
    std::vector<korv::WorkbenchRequest> out;
    korv::ShellCtx ctx{sites_, ids_, tags_, out, tab_, 0, selection_, secrets_, no_path_, false, recording_, no_path_};
    module_->update(ctx, gui_);
  }
  // Frames until `done` holds or `limit` passes, each as soon as the engine asks for one (or
  // a quarter of a millisecond after the last), as a window that is not held to the display's rate draws them.
  bool frames_until(const std::function<bool()>& done, Clock::duration limit) {
    const auto end = Clock::now() + limit;
    while (Clock::now() < end) {
      frame();
      if (done()) return true;
      std::unique_lock lock(mutex_);
      asked_.wait_for(lock, 250us, [&] { return repaint_asked_; });
      repaint_asked_ = false;
    }
    return false;
  }
  const ui::LiveConnection* connection() const { return ui::find_connection(module_->live_model(), "tree"); }
  ui::OpcModule& module() { return *module_; }
  std::uint64_t frames = 0;
  Clock::duration frame_time{};

 private:
  void repaint() {
    {
      std::lock_guard lock(mutex_);
      repaint_asked_ = true;
    }
    asked_.notify_one();
  }

  std::mutex mutex_;
  std::condition_variable asked_;
  bool repaint_asked_ = false;
  std::map<std::string, std::string> env_;
  korv::MemorySecrets secrets_;
  std::unique_ptr<ui::OpcModule> module_;
  HeadlessGui gui_;
  std::vector<korv::Site> sites_;
  std::vector<std::string> ids_;
  std::vector<korv::Tag> tags_;
  std::optional<korv::TabRef> tab_;
  std::optional<std::string> selection_, recording_;
  std::optional<std::filesystem::path> no_path_;
};

// One server search of a fresh session: from the frame that starts it to the one that sees it done.
std::optional<Walk> ours(const std::filesystem::path& dir, const std::string& url, const std::filesystem::path& log) {
  FrontEnd front(dir, url);
  if (!front.frames_until([&] { return front.connection() != nullptr && front.connection()->connected; }, 60s)) {
    std::fprintf(stderr, "our front end did not connect\n");
    return std::nullopt;
  }
  const std::size_t before = logged_browses(log);
  front.module().queued_actions().push_back(ui::action::SearchServer{"tree"});
  const auto t0 = Clock::now();
  front.frames = 0;
  front.frame_time = {};
  const bool ended = front.frames_until(
      [&] {
        const std::optional<ui::SearchState> state = front.connection()->search_state;
        return state && *state != ui::SearchState::Running;
      },
      300s);
  const double ms = std::chrono::duration<double, std::milli>(Clock::now() - t0).count();
  const std::optional<ui::SearchState> state = front.connection()->search_state;
  if (!ended || state != ui::SearchState::Complete) {
    std::fprintf(stderr, "our server search ended in state %d\n", state ? static_cast<int>(*state) : -1);
    return std::nullopt;
  }
  Walk w;
  w.nodes = front.connection()->node_index ? front.connection()->node_index->nodes.size() : 0;
  w.ms = ms;
  w.frames = front.frames;
  w.frame_ms = std::chrono::duration<double, std::milli>(front.frame_time).count();
  std::this_thread::sleep_for(200ms);  // the log's last lines
  w.browses = logged_browses(log) - before;
  return w;
}

std::optional<Walk> node_opcua(const std::string& url) {
  const auto r = korv_test::run_capture(
      {korv_test::node_program(), std::string(KORVEL_SOURCE_DIR) + "/tests/peers/ua-browse-walk.mjs", url, "4"}, {}, 300s);
  std::istringstream lines(r.out);
  for (std::string line; std::getline(lines, line);) {
    const auto j = nlohmann::json::parse(line, nullptr, false);
    if (j.is_discarded() || !j.is_object() || !j.contains("nodes")) continue;
    return Walk{j.value("nodes", std::uint64_t{0}), j.value("browses", std::uint64_t{0}), j.value("ms", 0.0)};
  }
  std::fprintf(stderr, "node-opcua's walk printed no count: %s\n", r.err.c_str());
  return std::nullopt;
}

}  // namespace

int main(int argc, char** argv) {
  const bool smoke = argc > 1 && std::string(argv[1]) == "--smoke";
  const int tree = smoke ? 200 : 1500;
  const int rounds = smoke ? 1 : 3;
  korv_test::TempDir dir("opc-server-search");
  const int port = korv_test::free_port();
  const auto log = dir / "requests.jsonl";
  korv_test::SpawnOptions options;
  options.stdout_file = dir / "server.out";
  options.stderr_file = dir / "server.err";
  korv_test::Process server({korv_test::node_program(), std::string(KORVEL_SOURCE_DIR) + "/tests/peers/ua-server.mjs", "--port",
                             std::to_string(port), "--pki", (dir / "server-pki").string(), "--tree",
                             std::to_string(tree), "--children", "0", "--vars", "0", "--request-log", log.string()},
                            options);
  const std::string ready = "ready " + std::to_string(port);
  const bool up = korv_test::wait_until(
      [&] {
        std::ifstream in(dir / "server.out");
        const std::string all((std::istreambuf_iterator<char>(in)), {});
        return all.find(ready) != std::string::npos || !server.running();
      },
      std::chrono::seconds(60));
  if (!up || !server.running()) {
    std::fprintf(stderr, "the node-opcua server did not start\n");
    return 1;
  }
  const std::string url = "opc.tcp://127.0.0.1:" + std::to_string(port);

  std::optional<Walk> a, b;
  for (int round = 0; round < rounds; ++round) {
    const auto x = ours(dir / ("front-" + std::to_string(round)), url, log);
    const auto y = x ? node_opcua(url) : std::nullopt;
    if (!x || !y) {
      server.stop(2000ms);
      return 1;
    }
    std::printf("round %d: ours %.1f ms (%llu frames taking %.1f ms), node-opcua %.1f ms\n", round + 1, x->ms,
                static_cast<unsigned long long>(x->frames), x->frame_ms, y->ms);
    if (!a || x->ms < a->ms) a = x;
    if (!b || y->ms < b->ms) b = y;
  }
  server.stop(2000ms);
  std::printf("our server search: %llu nodes in %.1f ms, %llu Browse requests logged by the server\n",
              static_cast<unsigned long long>(a->nodes), a->ms, static_cast<unsigned long long>(a->browses));
  std::printf("node-opcua's walk: %llu nodes in %.1f ms, %llu Browse calls\n", static_cast<unsigned long long>(b->nodes),
              b->ms, static_cast<unsigned long long>(b->browses));
  if (a->nodes != b->nodes) std::printf("the walks counted different nodes\n");
  std::printf("ratio %.2f\n", b->ms / std::max(a->ms, 1e-3));
  return 0;
}
