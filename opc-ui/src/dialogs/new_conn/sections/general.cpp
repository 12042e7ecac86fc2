// The General section: the connection's name and site.
#include <utility>

#include <imgui.h>

#include "opc/ui/dialogs/new_conn/sections.hpp"
#include "vantry/form_fields.hpp"

namespace opc::ui {

void general_section(ConnectionEditor& editor, EditorWork& work, const EditorContext& context, float width) {
  ConnectionForm& form = *editor.form;
  // A new connection's name takes the keyboard focus once.
  const bool focus = std::exchange(editor.is_new, false);
  editor_text_field(work, "Name", form.name, FormField::Name, width, false, "Line 3 PLC", focus);
  editor_text_field(work, "Site", form.site, std::nullopt, width, false, "Unsorted");
  if (!context.site_names.empty()) {
    if (const auto chosen = vantry::choice_row("nc-site", form.site, false, context.site_names))
      form.site = context.site_names[*chosen];
  }
}

}  // namespace opc::ui
