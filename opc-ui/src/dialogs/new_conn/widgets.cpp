// The editor's field widget: caption, field and the field's finding in the danger colour.
#include <algorithm>

#include <imgui.h>

#include "opc/ui/dialogs/new_conn/sections.hpp"
#include "vantry/inputs.hpp"
#include "vantry/kit_fonts.hpp"
#include "vantry/paint.hpp"
#include "vantry/text.hpp"

namespace opc::ui {

void editor_label(std::string_view text, vantry::FontId font, vantry::Color colour, float wrap) {
  const vantry::Galley g = vantry::kit_layout_wrapped(text, font, colour, std::max(wrap, 1.0f));
  const vantry::Response r =
      vantry::kit_allocate(g.size, ImGui::GetID(text.data(), text.data() + text.size()), vantry::Sense::hover);
  vantry::paint_galley(vantry::Painter::window(), r.rect.Min, g);
}

bool editor_text_field(EditorWork& work, std::string_view caption, std::string& text, std::optional<FormField> field,
                       float width, bool password, std::string_view hint, bool focus) {
  const vantry::Palette pal = vantry::kit_theme();
  const auto finding = field ? std::find_if(work.errors.begin(), work.errors.end(),
                                            [&](const FormError& e) { return e.field == *field; })
                             : work.errors.end();
  const bool invalid = finding != work.errors.end();
  ImGui::PushID(caption.data(), caption.data() + caption.size());
  editor_label(caption, vantry::proportional(12), pal[vantry::Role::text_muted], width);
  if (focus) ImGui::SetKeyboardFocusHere();
  const vantry::Response r = vantry::kit_text_field(text, hint, false, width, password, invalid);
  if (invalid) {
    editor_label(finding->message, vantry::proportional(12), pal[vantry::Role::danger], width);
  }
  ImGui::PopID();
  if (r.changed && field) std::erase_if(work.errors, [&](const FormError& e) { return e.field == *field; });
  return r.changed;
}

}  // namespace opc::ui
