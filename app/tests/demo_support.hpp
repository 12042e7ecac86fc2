#pragma once
// What the demo tests share: a shell context over owned state, a Gui that records its
// repaints, and the three demo front ends in a registry.
#include <chrono>
#include <memory>
#include <optional>
#include <vector>

#include "demo/demo_front_end.hpp"
#include "korv/secrets.hpp"
#include "registry/registry.hpp"

namespace demo_test {

struct Ctx {
  std::vector<korv::Site> sites;
  std::vector<std::string> ids;
  std::vector<korv::Tag> tags;
  std::vector<korv::WorkbenchRequest> requests;
  std::optional<korv::TabRef> active;
  std::optional<std::string> selection;
  korv::MemorySecrets secrets;
  std::optional<std::filesystem::path> path, folder;
  std::optional<std::string> recording;
  std::int64_t now = 0;

  korv::ShellCtx get() {
    return korv::ShellCtx{sites, ids, tags, requests, active, now, selection, secrets, path, false, recording, folder};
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
