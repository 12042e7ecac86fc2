// The Endpoint section: the URL with Get endpoints, the endpoints the server offers as radio
// rows, and the note on the host the server advertises.
#include <fmt/format.h>
#include <imgui.h>

#include "opc/ui/dialogs/new_conn/sections.hpp"
#include "vantry/buttons.hpp"
#include "vantry/choices.hpp"
#include "vantry/form_fields.hpp"
#include "vantry/kit_fonts.hpp"

namespace opc::ui {

void endpoint_section(ConnectionEditor& editor, EditorWork& work, float width) {
  ConnectionForm& form = *editor.form;
  const vantry::Palette pal = vantry::kit_theme();
  if (editor_text_field(work, "Endpoint URL", form.url, FormField::Url, width, false, "opc.tcp://host:4840/path"))
    work.hint.reset();
  vantry::KitButton fetch;
  fetch.label = "Get endpoints";
  fetch.glyph = std::string(vantry::icon_glyph("refresh-cw").view());
  fetch.enabled = !work.endpoint_request;
  if (vantry::kit_button(fetch).clicked) work.action = EditorAction::FetchEndpoints;
  if (!form.discovered) return;
  const DiscoveredList& list = *form.discovered;
  const std::size_t n = list.endpoints.size();
  editor_label(fmt::format("{} {}", n, n == 1 ? "endpoint" : "endpoints"), vantry::kit_font_medium(12), pal[vantry::Role::text], width);
  if (list.advertised_host)
    vantry::field_note(vantry::icon_glyph("info").view(),
                       fmt::format("The server advertises the host `{}`.", *list.advertised_host), pal[vantry::Role::warning]);
  for (std::size_t i = 0; i < n; ++i) {
    const EndpointEntry& e = list.endpoints[i];
    bool chosen = form.endpoint_choice == i;
    std::string label = fmt::format("{} \xC2\xB7 level {}", endpoint_label(e), e.security_level);
    if (e.policy == "None") label += " \xC2\xB7 insecure";
    ImGui::PushID(static_cast<int>(i));
    if (vantry::kit_checkbox(chosen, label, vantry::proportional(12), false, 24, true).clicked) {
      select_endpoint(form, i);
      clear_test_outcome(work);
    }
    ImGui::PopID();
  }
}

}  // namespace opc::ui
