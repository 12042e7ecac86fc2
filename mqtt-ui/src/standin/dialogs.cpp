// The discover dialog until its own drawer is in: its title and Close. It sends nothing.
#include <algorithm>

#include <fmt/format.h>
#include <imgui.h>

#include "dialogs/host.hpp"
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

Shown shown(const DiscoverDialogState&) { return Shown{"Find MQTT brokers", {}}; }

}  // namespace

// Draws the dialog for one frame and returns true while it should stay open. False means that it
// was closed, or that the state holds another kind of dialog, in which case nothing is drawn.
bool standin_connection_dialog(MqttDialog& dialog, korv::DrawArea area) {
  Shown s;
  if (auto* discover = std::get_if<DiscoverDialogState>(&dialog)) s = shown(*discover);
  else return false;
  bool close_clicked = false;
  bool closed = false;
  vantry::DialogSettings settings;
  settings.id = "mqtt-dialog";
  settings.title = s.title;
  // An area without a width falls back to the whole display.
  const float usable = area.width > 0 ? area.width : ImGui::GetIO().DisplaySize.x;
  // Keeps 32 free beside the dialog: 400 usable gives 368, and from 480 on it stays at 448.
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
  // The footer button, the dialog's own close and the response can each end it.
  return !(closed || close_clicked || vantry::dialog_should_close(response));
}

}  // namespace mqtt::ui
