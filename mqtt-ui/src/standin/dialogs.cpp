// The open MQTT dialog until its own drawer is in: its kind with the fields its opener
// prepared, read only, and Close. It sends nothing.
#include <algorithm>

#include <fmt/format.h>
#include <imgui.h>

#include "lib/module.hpp"
#include "vantry/buttons.hpp"
#include "vantry/dialog.hpp"
#include "vantry/text.hpp"
#include "vantry/theme.hpp"

namespace mqtt::ui {
namespace {

struct Shown {
  std::string title;
  std::vector<std::pair<std::string, std::string>> fields;
};

template <class... F>
struct overloaded : F... {
  using F::operator()...;
};
template <class... F>
overloaded(F...) -> overloaded<F...>;

Shown shown(const MqttDialog& d) {
  return std::visit(
      overloaded{
          [](const PublishDialogState& s) {
            Shown out{"Publish", {{"Connection", s.connection}, {"Topic", s.topic}, {"Payload", s.payload},
                                  {"QoS", fmt::format("{}", s.qos)}, {"Retain", s.retain ? "on" : "off"}}};
            if (s.metric) out.fields.push_back({"Metric", fmt::format("{} = {}", s.metric->name, s.metric->value)});
            return out;
          },
          [](const RebirthDialogState& s) {
            return Shown{"Rebirth", {{"Connection", s.connection}, {"Group", s.group}, {"Edge node", s.node}}};
          },
          [](const SubscribeDialogState& s) { return Shown{"Subscribe", {{"Connection", s.connection}}}; },
          [](const MqttConnectionForm& f) {
            return Shown{f.editing ? "Edit connection" : "New connection",
                         {{"Name", f.texts.name}, {"Site", f.texts.site}, {"URL", f.texts.url}, {"Client id", f.texts.client_id}}};
          },
          [](const DiscoverDialogState&) { return Shown{"Find MQTT brokers", {}}; },
      },
      d);
}

}  // namespace

void MqttModule::connection_dialog(korv::DrawArea area, korv::Gui&) {
  if (!dialog) return;
  const Shown s = shown(*dialog);
  bool close_clicked = false;
  bool closed = false;
  vantry::DialogSettings settings;
  settings.id = "mqtt-dialog";
  settings.title = s.title;
  const float usable = area.width > 0 ? area.width : ImGui::GetIO().DisplaySize.x;
  settings.width = std::min(448.0f, usable - 32);
  const vantry::Palette pal = vantry::kit_theme();
  const vantry::ModalResponse response = vantry::kit_dialog(
      settings, close_clicked,
      [&] {
        for (const auto& [name, value] : s.fields)
          vantry::kit_paragraph(fmt::format("{}: {}", name, value), vantry::proportional(13), pal[vantry::Role::text]);
      },
      [&] {
        vantry::KitButton close;
        close.label = "Close";
        close.kind = vantry::ButtonKind::quiet;
        if (vantry::kit_button(close).clicked) closed = true;
      });
  if (closed || close_clicked || vantry::dialog_should_close(response)) dialog.reset();
}

}  // namespace mqtt::ui
