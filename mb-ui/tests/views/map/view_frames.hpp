#pragma once
// Headless frames of a Modbus view: the engine model and queues a view is handed, a window of
// a chosen size, and the pointer and keys of a user who finds what to click by its label.
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include <imgui.h>

#include "store/store.hpp"
#include "views/views.hpp"
#include "views/common/workspace.hpp"
#include "vantry/headless.hpp"
#include "vantry/record.hpp"

namespace mb::ui::test {

// Whether a painted text holds `text` (a row may paint several values as one text).
inline bool shows(std::string_view text) {
  for (const auto& r : vantry::kit_recorded())
    if (r.kind == vantry::DrawKind::text && r.text.find(text) != std::string::npos) return true;
  return false;
}

// A store whose maps folder is `folder`, holding one map "pump.mbmap.json" titled Pump, and the
// state of a map tab on that file.
struct PumpMapTab {
  ModbusStore store;
  MapViewState view{"pump.mbmap.json", false, nullptr};
  explicit PumpMapTab(const std::filesystem::path& folder) {
    store.maps_dir = folder;
    DeviceMap map;
    map.title = "Pump";
    store.maps["pump.mbmap.json"] = MapEntry{std::make_shared<const DeviceMap>(map), std::nullopt};
  }
};

struct ViewFrames {
  vantry::HeadlessUi ui{{1400, 700}};
  engine::SharedModel model;
  std::vector<engine::ModbusEngineCommand> commands;
  std::vector<korv::WorkbenchRequest> requests;
  AddressNotation notation = AddressNotation::Protocol;
  float width = 1400;
  std::function<void(ModbusViewContext&)> draw;

  std::function<void()> body() {
    return [this] {
      ModbusViewContext ctx{model, vantry::palette_dark(), 2'000'000, notation, true, commands,
                            requests, nullptr, {}, nullptr, {}, [](const std::string&) {}, std::nullopt};
      ImGui::SetNextWindowPos({0, 0});
      ImGui::SetNextWindowSize({width, 700});
      ImGui::Begin("view", nullptr, ImGuiWindowFlags_NoDecoration);
      draw(ctx);
      ImGui::End();
    };
  }
  void frame() { ui.frame(body()); }
  // The centre of a drawn text, or a far corner when it is not drawn.
  ImVec2 at(std::string_view text) const {
    const auto* r = vantry::kit_find_text(text);
    return r ? ImVec2{(r->min.x + r->max.x) / 2, (r->min.y + r->max.y) / 2} : ImVec2{-100, -100};
  }
  void click(std::string_view text) {
    ui.click(at(text), body());
    frame();
  }
  void type(std::string_view text) {
    ImGui::SetCurrentContext(ui.context());
    ImGui::GetIO().AddInputCharactersUTF8(std::string(text).c_str());
    frame();
  }
};

}  // namespace mb::ui::test
