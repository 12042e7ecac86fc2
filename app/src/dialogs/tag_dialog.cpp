// The tag dialog: a tag of the open project added or edited, its address picked from the
// connection's choices or typed, its id proposed from the label.
#include <imgui.h>

#include <algorithm>
#include <cmath>

#include <fmt/format.h>

#include "app.hpp"
#include "dialogs/tag_dialogs.hpp"
#include "frame/tags_parts.hpp"
#include "korv/protocol_name.hpp"
#include "korv/text/fold_case.hpp"
#include "korv/text/unicode.hpp"
#include "project/field_rules.hpp"
#include "vantry/buttons.hpp"
#include "vantry/choices.hpp"
#include "vantry/dialog.hpp"
#include "vantry/dialog_footer.hpp"
#include "vantry/inputs.hpp"
#include "vantry/paint.hpp"
#include "vantry/rows.hpp"
#include "vantry/text.hpp"

namespace korvel {
namespace {

constexpr vantry::IconText kTagGlyph = vantry::icon_glyph("tag");

std::string trimmed(std::string_view text) { return std::string(korv::text::trim_white_space(text)); }

// While a tag is edited, its own id counts as free, so a label change that leads back to the same
// id gets no number appended.
bool tag_id_taken(const std::vector<korv::Tag>& tags, std::string_view id, const std::optional<std::string>& editing) {
  if (editing && *editing == id) return false;
  return korv::find_tag_by_id(tags, id) != nullptr;
}

}  // namespace

float dialog_caption(std::string_view caption) {
  constexpr float caption_w = 84, gap = 6;
  const vantry::Palette pal = vantry::kit_theme();
  const ImVec2 start = ImGui::GetCursorScreenPos();
  // The field gets at least 40 points: with 100 available, 100 - 84 - 6 leaves 10, so 40 is
  // returned and the field runs past the row's end.
  const float width = std::max(ImGui::GetContentRegionAvail().x - caption_w - gap, 40.0f);
  // The caption is centred on the 32-point field's row.
  vantry::Galley g = vantry::kit_layout_plain(caption, vantry::proportional(12), pal[vantry::Role::text_muted]);
  vantry::paint_galley(vantry::Painter::window(), {start.x, std::round(start.y + 16 - g.size.y / 2)}, g);
  // The caption is painted straight onto the window, so the cursor is set by hand: back to the
  // row's top and 90 points (84 + 6) to the right, where the caller's next widget lands.
  ImGui::SetCursorScreenPos({start.x + caption_w + gap, start.y});
  return width;
}

void dialog_footnote(const std::string& error, std::string_view note) {
  const vantry::Palette pal = vantry::kit_theme();
  if (!error.empty()) vantry::kit_paragraph(error, vantry::proportional(12), pal[vantry::Role::danger]);
  else vantry::kit_paragraph(note, vantry::proportional(12), pal[vantry::Role::text_faint]);
}

std::string tag_address_text(const Registry& registry, std::string_view connection, const korv::TagAddress& address) {
  korv::FrontEnd* fe = registry.owner(connection);
  if (fe == nullptr) return {};
  // address_label takes a whole tag, so a temporary one is built with only the two fields known
  // here; its id, label and unit stay at their defaults.
  korv::Tag tag;
  tag.connection = std::string(connection);
  tag.address = address;
  return fe->address_label(tag);
}

// Builds the id one byte at a time from the trimmed label: "Cold Room 1.Temp °C" gives
// "cold_room_1.temp_c". An underscore in the label goes through the same run rule as a space, so
// "a__b" gives "a_b". The free id is then found against the tags passed in, leaving out the one
// being edited.
void suggest_tag_id(const std::vector<korv::Tag>& tags, TagDialogState& state) {
  if (state.id_touched) return;
  std::string base;
  bool in_run = false;
  for (char c : korv::text::trim_white_space(state.label)) {
    const bool keep = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '.';
    if (keep) {
      base.push_back(c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c);
      in_run = false;
      continue;
    }
    // One '_' for a run of anything else (a multi-byte character is one run), never after '.'.
    if (!in_run && !base.empty() && base.back() != '.' && base.back() != '_') base.push_back('_');
    else if (!in_run && base.empty()) base.push_back('_');
    in_run = true;
  }
  // A label such as "(pump)" has become "_pump_" by now; the separators at both ends go, leaving
  // "pump". A label of nothing but separators ends up empty and takes the "tag" fallback below.
  const auto strip = [](char c) { return c == '-' || c == '.' || c == '_'; };
  while (!base.empty() && strip(base.front())) base.erase(base.begin());
  while (!base.empty() && strip(base.back())) base.pop_back();
  if (base.empty()) base = "tag";
  std::string id = base;
  // The number goes on the unchanged base, not on the last attempt: with "pump" and "pump_2"
  // taken, the result is "pump_3", not "pump_2_3".
  for (unsigned n = 2; tag_id_taken(tags, id, state.editing); ++n) id = fmt::format("{}_{}", base, n);
  state.id = std::move(id);
}

// The address text is stored twice, in the field and in state.picked. As long as the two are equal
// the pick stands: shown_tag_choices then lists everything and tag_dialog_save takes the stored
// address without parsing. A single typed character makes them differ and ends both.
void fill_tag_form(const App& app, TagDialogState& state, const korv::TagDraft& choice) {
  const std::string text = tag_address_text(app.registry, choice.connection, choice.address);
  state.address = text;
  state.picked = PickedAddress{choice.address, text};
  // Asks for one scroll to the picked row: the next frame draws with it, and tag_dialog_apply
  // clears it before handling that frame's pick.
  state.scroll = true;
  // A label that came from an earlier pick is replaced by the new choice's name; a typed one stays
  // unless it is blank. The unit has no such flag, so whatever is in that field stays, wherever it
  // came from.
  if (korv::text::trim_white_space(state.label).empty() || !state.label_touched) state.label = choice.name;
  if (korv::text::trim_white_space(state.unit).empty()) state.unit = choice.unit;
  suggest_tag_id(app.project.project.tags, state);
}

// tag_dialog runs this every frame, so the front end is asked only when the connection differs
// from the one the list was fetched for.
void refresh_tag_choices(const App& app, TagDialogState& state) {
  if (state.connection == state.choices_for) return;
  state.choices.clear();
  if (state.connection)
    if (korv::FrontEnd* fe = app.registry.owner(*state.connection)) state.choices = fe->address_choices(*state.connection);
  // Recorded even when no front end was found or no connection is set; otherwise the lookup would
  // be repeated on each frame.
  state.choices_for = state.connection;
}

// The pointers lead into state.choices, so the result must not be kept past the next
// refresh_tag_choices, which clears or replaces that list.
std::vector<const korv::TagDraft*> shown_tag_choices(const TagDialogState& state) {
  const bool filter = !(state.picked && state.picked->text == state.address);
  const std::string query = korv::fold_case(korv::text::trim_white_space(state.address));
  std::vector<const korv::TagDraft*> shown;
  const std::span<const korv::TagDraft> all(state.choices);
  // The filter function returns the next index that fits, or the list's size when there is none,
  // so each search starts one past the last hit.
  for (std::size_t i = tag_choice_filter_next(all, 0, filter, query); i < all.size();
       i = tag_choice_filter_next(all, i + 1, filter, query))
    shown.push_back(&all[i]);
  return shown;
}

// All checks come before the first change to the project, so a refused save leaves the tags, pairs
// and history as they were. On success the tags view is set to the saved tag; the caller then
// drops the dialog state.
bool tag_dialog_save(App& app, TagDialogState& state) {
  auto fail = [&](std::string message) {
    state.error = std::move(message);
    return false;
  };
  // The dialog stays open with what was typed until the project being opened is in.
  if (app.refuse_while_opening()) return false;
  if (!state.connection) return fail("Choose a connection");
  korv::FrontEnd* fe = app.registry.owner(*state.connection);
  if (fe == nullptr) return fail("The connection is not in this build");
  korv::TagAddress address;
  // An untouched pick keeps its exact address, with no trip through the label text and
  // parse_address. Anything typed is parsed by the connection's front end, whose own error text
  // goes to the footnote.
  if (state.picked && state.picked->text == state.address) {
    address = state.picked->address;
  } else {
    const std::string typed = trimmed(state.address);
    if (typed.empty()) return fail("Pick or type an address");
    auto parsed = fe->parse_address(*state.connection, typed);
    if (!parsed) return fail(parsed.error());
    address = std::move(*parsed);
  }
  const std::string id = trimmed(state.id);
  if (auto message = validate_tag_id(id)) return fail(*message);
  // An edit that keeps its id would find itself in the list, so that case is let through first.
  // Editing "cr1.temp" and saving it as "cr1.temp" passes; renaming it to another tag's id is
  // refused.
  if (!(state.editing && *state.editing == id) && korv::find_tag_by_id(app.project.project.tags, id) != nullptr)
    return fail(fmt::format("The project has a tag {} already", id));

  korv::Tag tag;
  tag.id = id;
  tag.label = trimmed(state.label);
  // A blank label falls back to the id, so a saved tag has text to show.
  if (tag.label.empty()) tag.label = id;
  tag.connection = *state.connection;
  tag.eu = trimmed(state.unit);
  tag.address = std::move(address);
  const std::string glyph(kTagGlyph.view());
  if (!state.editing) {
    app.tags_mode = TagsViewMode::tags;
    app.tags_selected = id;
    app.project.project.tags.edit().push_back(std::move(tag));
    app.project.mark_edited();
    app.show_tab(korv::TabRef::make("tags"));
    app.toast("Tag added", id + " \xC2\xB7 Ctrl S saves the project", glyph, korv::ToastKind::good);
    return true;
  }
  // The id the tag had when the dialog opened; the pairs, the history and the tag list are all
  // still keyed by it at this point.
  const std::string& old_id = *state.editing;
  if (id != old_id) {
    // Pairs refer to tags by id on both sides, so a rename has to follow in source and in
    // published, or the pairs would point at a tag that no longer exists.
    for (Pair& p : app.project.project.pairs) {
      if (p.source == old_id) p.source = id;
      if (p.published == old_id) p.published = id;
    }
    // The history moves to the new id by re-keying its map node, without copying the samples. An
    // entry already under the new id is erased first, because inserting a node whose key is
    // present leaves the map unchanged and the moved history would be lost.
    if (auto node = app.source_history.extract(old_id)) {
      app.source_history.erase(id);
      node.key() = id;
      app.source_history.insert(std::move(node));
    }
  }
  app.tags_mode = TagsViewMode::tags;
  app.tags_selected = id;
  app.pair_summary.reset();
  std::vector<korv::Tag>& tags = app.project.project.tags.edit();
  // The search uses the old id because the list entry has not been renamed yet. If the tag is no
  // longer in the list, the edited one is appended instead of being dropped.
  auto it = std::find_if(tags.begin(), tags.end(), [&](const korv::Tag& t) { return t.id == old_id; });
  if (it != tags.end()) *it = std::move(tag);
  else tags.push_back(std::move(tag));
  app.project.mark_edited();
  app.toast("Tag updated", id + " \xC2\xB7 Ctrl S saves the project", glyph, korv::ToastKind::good);
  return true;
}

std::optional<korv::TagDraft> default_energy_total_choice(const Registry& registry, std::string_view connection) {
  korv::FrontEnd* fe = registry.owner(connection);
  if (fe == nullptr) return std::nullopt;
  for (auto& choice : fe->address_choices(connection))
    if (choice.detail.starts_with("unit 2 ") && choice.name.ends_with("energy_total")) return choice;
  return std::nullopt;
}

// Carries out a frame in a fixed order: connection, label, pick, then save, so the save sees
// everything else the frame brought. The state lives on only if the last line stores it back;
// every earlier return closes the dialog.
void tag_dialog_apply(App& app, TagDialogState state, TagDialogFrame frame) {
  const auto& entries = app.registry.entries;
  // The index arrives on each drawn frame, not only on a click, so a dialog opened without a
  // connection takes entry 0, the one the select shows. With no entries the bounds check fails and
  // the connection stays unset.
  if (frame.connection_index && *frame.connection_index < entries.size()) {
    const std::string& id = entries[*frame.connection_index].id;
    if (state.connection != id) state.connection = id;
  }
  // Only a change made by the user clears the address, since an address belongs to the connection
  // it was picked or typed for. The first frame's default to entry 0 leaves it alone.
  if (frame.connection_chosen) {
    state.address.clear();
    state.picked.reset();
  }
  state.scroll = false;
  if (frame.label_changed) {
    state.label_touched = true;
    suggest_tag_id(app.project.project.tags, state);
  }
  // Comes after the label step, so label_touched is already set when a label was typed in the same
  // frame and the pick does not overwrite it.
  if (frame.picked) fill_tag_form(app, state, *frame.picked);
  // The save goes before the close: when both come in one frame, a good save is kept. A refused
  // one falls through, and its message shows only if the dialog was not closed as well.
  if (frame.save && tag_dialog_save(app, state)) return;
  if (frame.close || frame.cancel) return;
  app.tag_dialog = std::move(state);
}

void tag_dialog(App& app) {
  if (!app.tag_dialog) return;
  TagDialogState state = std::move(*app.tag_dialog);
  // From here until tag_dialog_apply stores the state again, the App holds no tag dialog; a return
  // added in between would close it.
  app.tag_dialog.reset();
  // Runs before drawing, so a connection chosen in this frame gets its address list in the next
  // one.
  refresh_tag_choices(app, state);
  const vantry::Palette pal = vantry::kit_theme();
  const auto& entries = app.registry.entries;
  std::vector<std::string> options;
  options.reserve(entries.size());
  std::size_t index = 0;
  for (std::size_t i = 0; i < entries.size(); ++i) {
    options.push_back(fmt::format("{} \xC2\xB7 {}", korv::protocol_short_name(entries[i].kind), entries[i].name));
    if (state.connection && entries[i].id == *state.connection) index = i;
  }
  const bool has_connections = !entries.empty();
  TagDialogFrame frame;
  bool close_clicked = false;
  vantry::DialogSettings settings;
  settings.id = "korv-add-tag";
  settings.title = state.editing ? "Edit tag" : "Add tag";
  settings.glyph = vantry::DialogGlyph{std::string(kTagGlyph.view()), pal[vantry::Role::link]};
  settings.width = 580;
  const vantry::ModalResponse response = vantry::kit_dialog(
      settings, close_clicked,
      [&] {
        ImGui::PushStyleVar(ImGuiStyleVar_ItemSpacing, {8, 12});
        const float select_width = dialog_caption("Connection");
        std::size_t chosen = index;
        // Choosing the entry that is already selected does not count as a change, so the address
        // is kept.
        if (vantry::kit_select("", options, chosen, select_width) && chosen != index) frame.connection_chosen = true;
        frame.connection_index = chosen;
        const float address_width = dialog_caption("Address");
        if (vantry::kit_text_field(state.address, "pick below, or type it as the protocol writes it", true, address_width)
                .changed)
          state.error.clear();
        if (!state.choices.empty()) {
          // Worked out after the address field is drawn, so the list already follows what was
          // typed in this frame.
          const std::vector<const korv::TagDraft*> shown = shown_tag_choices(state);
          // The rows' scroll area, at most 168 points, plus the frame's own margins above and below.
          constexpr float frame_margin_y = 6;
          // Counts 26 points a row and keeps room for one when nothing matches: 0 rows give 26, 5
          // give 130, and 7 would give 182 but stop at 168. The margins then add 12.
          const float area = std::min(168.0f, std::max(26.0f * static_cast<float>(shown.size()), 26.0f));
          const float height = area + 2 * frame_margin_y;
          if (vantry::kit_panel_frame_begin("##tag-choices", {ImGui::GetContentRegionAvail().x, height},
                                            pal[vantry::Role::separator])) {
            // Without the zero spacing the gaps between rows would make the list taller than the
            // 26 points a row reckoned above.
            ImGui::PushStyleVar(ImGuiStyleVar_ItemSpacing, {0, 0});
            std::optional<korv::TagDraft> slot;
            const korv::TagAddress* current = state.picked ? &state.picked->address : nullptr;
            if (tag_picker_list(shown, current, state.scroll, slot)) frame.picked = std::move(slot);
            ImGui::PopStyleVar();
          }
          // Called whether or not the begin returned true, as with ImGui's own child windows.
          vantry::kit_panel_frame_end();
        }
        // Only a flag is set here; tag_dialog_apply works out the id after drawing, so the Id
        // field shows the new proposal in the next frame.
        if (vantry::kit_text_field(state.label, "cold_room_1.temp", true, dialog_caption("Label")).changed)
          frame.label_changed = true;
        if (vantry::kit_text_field(state.id, "cr1.temp", true, dialog_caption("Id")).changed) state.id_touched = true;
        dialog_caption("Unit");
        // The literal is split after the degree sign because C is a hex digit: written in one
        // piece, the escape would take it in as "\xB0C".
        vantry::kit_text_field(state.unit, "\xC2\xB0" "C, kWh, %", false, 160);
        dialog_footnote(state.error, "Saved in the project file with Ctrl S. OPC UA nodes are kept by namespace URI.");
        ImGui::PopStyleVar();
      },
      [&] {
        const vantry::CancelSubmitPress b = vantry::kit_cancel_submit({state.editing ? "Save tag" : "Add tag", vantry::ButtonKind::primary, has_connections});
        if (b.cancel) frame.cancel = true;
        if (b.submit) frame.save = true;
      });
  frame.close = close_clicked || vantry::dialog_should_close(response);
  tag_dialog_apply(app, std::move(state), std::move(frame));
}

}  // namespace korvel
