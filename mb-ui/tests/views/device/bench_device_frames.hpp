#pragma once
// Headless frames of a Modbus page over one connected bench PLC: the engine model and queues a
// view is handed, the PLC and its unit 1 controller, and the clicks of a user who finds a
// control by its label.
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include <imgui.h>

#include "views/common/workspace.hpp"
#include "vantry/headless.hpp"
#include "vantry/record.hpp"

namespace mb::ui::test {

// The connected "Bench PLC" (id "plc"), with no devices yet.
inline engine::ConnectionState bench_plc() {
  engine::ConnectionState c;
  c.profile.id = "plc";
  c.profile.name = "Bench PLC";
  c.status = engine::ConnectionStatus::connected();
  return c;
}

// Unit 1, "Bench controller", read from bench.mbmap.json and answering.
inline engine::DeviceEntry bench_controller(std::shared_ptr<DeviceMap> map) {
  engine::DeviceEntry d;
  d.unit = 1;
  d.name = "Bench controller";
  d.map_file = "bench.mbmap.json";
  d.map = std::move(map);
  d.status.kind = engine::DeviceStatus::Kind::Ok;
  return d;
}

// A reading of one word.
inline engine::Reading one_word(std::uint16_t word, std::uint64_t time_us = 0) {
  engine::Reading r;
  r.words[0] = word;
  r.count = 1;
  r.time_us = time_us;
  return r;
}

// The centre of a drawn record.
inline ImVec2 centre(const vantry::DrawRecord& r) { return {(r.min.x + r.max.x) / 2, (r.min.y + r.max.y) / 2}; }

// A page's frames: each fixture says what one frame draws in `body`.
struct BenchFrames {
  vantry::HeadlessUi ui;
  engine::SharedModel model;
  std::vector<engine::ModbusEngineCommand> commands;
  std::vector<korv::WorkbenchRequest> requests;

  explicit BenchFrames(ImVec2 display) : ui(display) {}
  BenchFrames(const BenchFrames&) = delete;
  BenchFrames& operator=(const BenchFrames&) = delete;
  virtual ~BenchFrames() = default;

  virtual std::function<void()> body() = 0;

  // Puts the connection in the model the page reads.
  void show(engine::ConnectionState c) {
    model.connections.push_back(std::move(c));
    model.version = 1;
  }
  // What the workbench hands a view in one frame.
  ModbusViewContext context(std::function<void(const std::string&)> set_clipboard = [](const std::string&) {}) {
    return ModbusViewContext{model,   vantry::palette_dark(), 2'000'000, AddressNotation::Protocol,
                             true,    commands,               requests,  nullptr,
                             {},      nullptr,                {},        std::move(set_clipboard),
                             std::nullopt};
  }
  void frame() { ui.frame(body()); }
  // The centre of the first text drawn with that label, optionally of a role.
  std::optional<ImVec2> centre_of(std::string_view text, std::string_view role = {}) const {
    for (const auto& r : vantry::kit_recorded()) {
      if (r.kind == vantry::DrawKind::text && r.text == text && (role.empty() || r.role == role)) return centre(r);
    }
    return std::nullopt;
  }
  // Clicks the first text drawn with that label and draws the answer; false when none is drawn.
  bool click(std::string_view text) {
    const auto at = centre_of(text);
    if (!at) return false;
    ui.click(*at, body());
    frame();
    return true;
  }
  // The commands of one kind the page queued, in order.
  template <class C>
  std::vector<C> sent_of() const {
    std::vector<C> out;
    for (const auto& c : commands) {
      if (const auto* one = std::get_if<C>(&c)) out.push_back(*one);
    }
    return out;
  }
};

}  // namespace mb::ui::test
