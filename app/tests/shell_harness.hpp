#pragma once
// A headless application object: fake front ends, an injected wall clock and steady clock,
// memory secrets, and frames drawn by the kit's headless context.
#include <GLFW/glfw3.h>

#include <chrono>
#include <memory>
#include <thread>
#include <span>
#include <string>
#include <vector>

#include "app.hpp"
#include "korv/secrets.hpp"
#include "shell_fakes.hpp"
#include "vantry/headless.hpp"
#include "vantry/record.hpp"

namespace shell_test {

// The centre of a recorded paint's rectangle: where a click on it lands.
inline ImVec2 centre(const vantry::DrawRecord& r) {
  return ImVec2((r.min.x + r.max.x) / 2, (r.min.y + r.max.y) / 2);
}

struct Harness {
  vantry::HeadlessUi ui{ImVec2(1440, 834)};
  std::int64_t wall = 1'700'000'000'000;
  korvel::MonoTime mono = korvel::MonoTime(std::chrono::seconds(1000));
  korv::MemorySecrets secrets;
  Journal journal = std::make_shared<std::vector<std::string>>();
  std::unique_ptr<korvel::App> app;

  korvel::AppEnv env() {
    korvel::AppEnv e;
    e.wall_ms = [this] { return wall; };
    e.mono = [this] { return mono; };
    e.secrets = [this]() -> korv::SecretBackend& { return secrets; };
    e.repaint = [] {};
    e.install_fonts = false;
    return e;
  }
  // A fake (FakeFrontEnd or one derived from it) on the harness's journal, added to `cs`.
  template <class Fake = FakeFrontEnd>
  Fake* add(std::vector<korvel::Candidate>& cs, korv::ProtocolKind kind, std::string name) {
    auto fe = std::make_unique<Fake>(kind, std::move(name), journal);
    Fake* p = fe.get();
    cs.push_back({std::move(fe), false});
    return p;
  }
  // `count` (at most three) fakes for Modbus, OPC UA and MQTT in that order, named by `names`
  // or else "fe0", "fe1", ...
  template <class Fake = FakeFrontEnd>
  std::vector<Fake*> add_protocols(std::vector<korvel::Candidate>& cs, int count,
                                   std::span<const char* const> names = {}) {
    static constexpr korv::ProtocolKind kinds[] = {korv::kind_modbus, korv::kind_opcua, korv::kind_mqtt};
    std::vector<Fake*> out;
    for (int i = 0; i < count; ++i)
      out.push_back(add<Fake>(cs, kinds[i], names.empty() ? "fe" + std::to_string(i) : std::string(names[i])));
    return out;
  }
  void create(korvel::Settings settings, korvel::AppEnv e) {
    ImGui::SetCurrentContext(ui.context());
    app = korvel::App::create(std::move(settings), std::move(e));
  }
  // The application over env() with these front ends.
  void create_with(std::vector<korvel::Candidate> front_ends, korvel::Settings settings = {}) {
    korvel::AppEnv e = env();
    e.front_ends = std::move(front_ends);
    create(std::move(settings), std::move(e));
  }
  void frame(bool record = false) {
    ui.raw_frame([&] { app->update(); }, record);
  }
  // Frames while `busy` holds, bounded; false when it still held at the bound.
  template <typename Busy>
  bool frames_while(Busy busy, std::chrono::seconds bound) {
    const auto deadline = std::chrono::steady_clock::now() + bound;
    while (busy()) {
      if (std::chrono::steady_clock::now() > deadline) return false;
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
      frame();
    }
    return true;
  }
  // Frames until the project file being opened is in, bounded; false when it never came.
  bool frames_until_project_opened(std::chrono::seconds bound = std::chrono::seconds(120)) {
    return frames_while([&] { return app->project_load != nullptr; }, bound);
  }
  // Frames until the project's save, and any save waiting after it, are written.
  bool frames_until_project_saved(std::chrono::seconds bound = std::chrono::seconds(120)) {
    return frames_while([&] { return app->project_save != nullptr; }, bound);
  }
  void advance_ms(std::int64_t ms) {
    wall += ms;
    mono += std::chrono::milliseconds(ms);
    ui.advance(static_cast<double>(ms) / 1000.0);
  }
};

}  // namespace shell_test
