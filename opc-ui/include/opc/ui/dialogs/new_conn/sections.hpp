#pragma once
// The connection editor's section pages: the page top with its notices, then General,
// Endpoint, Identity, Safety or Advanced, drawn on the form and the editor's working state.
#include "opc/ui/dialogs/new_conn/driver.hpp"
#include "opc/ui/dialogs/new_conn/window.hpp"
#include "vantry/text.hpp"
#include "vantry/theme.hpp"

namespace opc::ui {

// The selected section's page; `width` is the page's inside width.
void section_pages(ConnectionEditor& editor, EditorWork& work, const EditorContext& context, float width, bool& close);

void general_section(ConnectionEditor& editor, EditorWork& work, const EditorContext& context, float width);
void endpoint_section(ConnectionEditor& editor, EditorWork& work, float width);
void identity_section(ConnectionEditor& editor, EditorWork& work, const EditorContext& context, float width);
void safety_section(ConnectionEditor& editor);
void advanced_section(ConnectionEditor& editor, EditorWork& work, float width);

// Where a typed password (or, with `password` false, the key's pass phrase) is kept, by the
// secret store's kind; none while the store is not yet determined.
std::string_view secret_storage_hint(std::optional<korv::SecretBackendKind> kind, bool password);

// A line of text in the page, wrapped at `wrap`.
void editor_label(std::string_view text, vantry::FontId font, vantry::Color colour, float wrap);

// A form field with its caption and, under it, the first finding of `field`; editing it
// removes that field's findings. True when the text changed. `focus` gives the field the
// keyboard focus in this frame.
bool editor_text_field(EditorWork& work, std::string_view caption, std::string& text, std::optional<FormField> field,
                       float width, bool password = false, std::string_view hint = {}, bool focus = false);

}  // namespace opc::ui
