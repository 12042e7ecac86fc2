#pragma once
// What the demo tests share: a shell context over owned state, a Gui that records its
// repaints, and the three demo front ends in a registry.
#include <chrono>
#include <memory>
#include <optional>
#include <vector>

#include "demo/demo_front_end.hpp"
#include "korv/secrets.hpp"
#include "korv_test/shell_context.hpp"
#include "registry/registry.hpp"

namespace demo_test {

// A shell context over owned state (no sites, connections or tab, memory secrets) whose
// clock the test may set before it takes the context.
struct Ctx : korv_test::ShellContext {
  Ctx() : korv_test::ShellContext(0) {}
  std::int64_t now = 0;

  korv::ShellCtx get() {
    korv::ShellCtx c = ctx;
    c.now = now;
    return c;
  }
};

struct RecordingGui : korv::Gui {
  std::vector<std::chrono::nanoseconds> repaints;
  double predicted_frame_interval() const override { return 0.016; }
  void repaint_after(std::chrono::nanoseconds after, std::source_location) override { repaints.push_back(after); }
  void request_repaint() override {}
};

inline korvel::DemoFrontEnd& demo(korv::ProtocolKind kind, std::unique_ptr<korvel::DemoFrontEnd>& holder,
                                  std::int64_t now = 0) {
  holder = std::make_unique<korvel::DemoFrontEnd>(kind, now);
  return *holder;
}

inline korvel::Registry demo_registry(std::int64_t now) {
  std::vector<korvel::Candidate> cs;
  for (korv::ProtocolKind k : {korv::kind_modbus, korv::kind_opcua, korv::kind_mqtt})
    cs.push_back({korvel::demo_front_end(k, now), true});
  return korvel::build_registry(std::move(cs));
}

template <class T>
std::vector<const T*> requests_of(const std::vector<korv::WorkbenchRequest>& rs) {
  std::vector<const T*> out;
  for (const auto& r : rs)
    if (const T* p = std::get_if<T>(&r)) out.push_back(p);
  return out;
}

}  // namespace demo_test
