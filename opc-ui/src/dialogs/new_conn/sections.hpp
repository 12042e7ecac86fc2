#pragma once
// The connection editor's section pages: the page top with its notices, then General,
// Endpoint, Identity, Safety or Advanced, drawn on the form and the editor's working state.
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "dialogs/new_conn/driver.hpp"
#include "dialogs/new_conn/window.hpp"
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

// The "Protocol" row with OPC UA chosen: Modbus and MQTT are disabled and "fixed once saved"
// shown for a saved connection. True when the user picked another protocol into `protocol`.
bool protocol_picker_row(std::uint8_t& protocol, bool saved);

// One option of a radio choice list.
struct ChoiceRow {
  std::string title, description;
  std::optional<std::pair<std::string, bool>> badge;  // its text and the warning flag
  bool monospace = false;
  bool selectable = true;
};
// The framed list of options, `selected` marked; the row picked in this frame, never the one
// already selected nor one that is not selectable (those only react to hovering).
std::optional<std::size_t> radio_choice_list(std::string_view id, const std::vector<ChoiceRow>& rows,
                                             std::optional<std::size_t> selected, float width);

// The eight connection colours as swatches, the current one ringed; the one picked this frame.
std::optional<Rgb> color_swatches(Rgb current);

// The Endpoint section's row of one offered endpoint: title, badge and description.
ChoiceRow endpoint_choice_row(const EndpointEntry& entry);
// The Identity section's three choices; with an endpoint picked, those it does not offer carry
// "not offered" and cannot be selected.
std::vector<ChoiceRow> identity_choice_rows(const ConnectionForm& form);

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

// The fields of the Advanced page: each edit appends the field to `edited`, whose findings the
// page removes once it is drawn. A row shows its finding with the alert mark, else its help.
struct PairField {
  std::string& text;
  std::string_view hint;
  FormField field;
  std::optional<std::string_view> error;
};
void form_field_row(std::vector<FormField>& edited, std::string_view caption, const PairField& f, std::string_view help,
                    float width);
// Two fields in one row under one caption, the right one floor((width - 8) / 2) wide; under them
// the left field's finding, else the right one's, else the help.
void form_pair_row(std::vector<FormField>& edited, std::string_view caption, const PairField& left, const PairField& right,
                   std::string_view help, float width);
// The warning callout of the page holding a notice block: the glyph in its 16-by-18 cell and,
// beside it, the marked-up text in the muted colour with the block's own part (a switch or
// buttons, drawn by `own_part` at the given width) under it; on a narrow page the own part
// starts under the glyph.
void warning_notice(std::string_view glyph, std::string_view text, const std::function<void(float)>& own_part);

// A row of two columns floor((width - 14) / 2) wide, the right one 14 points after the left;
// each column's content takes the column as its available width. The cursor then goes under
// the taller column.
void two_column_row(float width, const std::function<void(float)>& left, const std::function<void(float)>& right);

// A caption in "inter-semibold" 12, muted, with an optional faint note beside it.
void caption_with_note(std::string_view caption, std::optional<std::string_view> note = std::nullopt);

}  // namespace opc::ui
