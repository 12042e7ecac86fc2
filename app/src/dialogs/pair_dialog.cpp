// The pair dialog, which adds or edits a gateway pair of the open project, and the
// confirmation shown before a tag or a pair is deleted.
#include <imgui.h>

#include <algorithm>
#include <cmath>

#include <fmt/format.h>

#include "app.hpp"
#include "dialogs/tag_dialogs.hpp"
#include "korv/text/unicode.hpp"
#include "korv/yaml/number.hpp"
#include "project/field_rules.hpp"
#include "vantry/buttons.hpp"
#include "vantry/choices.hpp"
#include "vantry/dialog.hpp"
#include "vantry/dialog_footer.hpp"
#include "vantry/inputs.hpp"
#include "vantry/rows.hpp"
#include "vantry/text.hpp"

namespace korvel {
namespace {

constexpr vantry::IconText kPairGlyph = vantry::icon_glyph("git-merge");
constexpr vantry::IconText kDeleteGlyph = vantry::icon_glyph("trash-2");
constexpr vantry::IconText kWarnGlyph = vantry::icon_glyph("alert-triangle");
// The escaped bytes are a middle dot in UTF-8. The text is appended to toast details, because
// these edits change the project in memory and not its file.
constexpr std::string_view kSaves = " \xC2\xB7 Ctrl S saves the project";

std::string trimmed(std::string_view text) { return std::string(korv::text::trim_white_space(text)); }

// The pair being edited does not block its own id, so an edit can keep it. Without `editing`, each
// existing id counts as taken.
bool pair_id_taken(const std::vector<Pair>& pairs, std::string_view id, const std::optional<std::string>& editing) {
  if (editing && *editing == id) return false;
  return std::any_of(pairs.begin(), pairs.end(), [&](const Pair& p) { return p.id == id; });
}

std::string replace_all(std::string text, std::string_view from, std::string_view to) {
  // The search goes on after the inserted text, so a replacement that contains `from` is not
  // replaced again and the loop ends. `from` must not be empty, as an empty text is found at every
  // position.
  for (std::size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
    text.replace(at, from.size(), to);
  return text;
}

}  // namespace

// Tries the plain form first and then counts from 2: for source "t1" it gives "t1.pair", then
// "t1.pair_2" if that is taken, then "t1.pair_3". While editing, the pair's own id counts as free,
// so it can be proposed again.
std::string proposed_pair_id(const std::vector<Pair>& pairs, std::string_view source,
                             const std::optional<std::string>& editing) {
  const std::string base = fmt::format("{}.pair", source);
  std::string id = base;
  for (unsigned n = 2; pair_id_taken(pairs, id, editing); ++n) id = fmt::format("{}_{}", base, n);
  return id;
}

// Checks everything before it touches the project: each failing check sets state.error and returns
// false with the pairs unchanged. True means that the pair was stored, the project marked as
// edited and a toast shown, and the caller then lets the dialog go. A refusal while a project is
// being opened also gives false, but sets no error text.
bool pair_dialog_save(App& app, PairDialogState& state) {
  auto fail = [&](std::string message) {
    state.error = std::move(message);
    return false;
  };
  // The dialog stays open with what was typed until the project being opened is in.
  if (app.refuse_while_opening()) return false;
  const auto& tags = app.project.project.tags;
  std::vector<Pair>& pairs = app.project.project.pairs;
  // The ids are looked up again in the current tags, since a set value alone does not prove that
  // its tag still exists.
  if (!state.source || korv::find_tag_by_id(tags, *state.source) == nullptr) return fail("Choose the source tag");
  if (!state.published || korv::find_tag_by_id(tags, *state.published) == nullptr)
    return fail("Choose the published tag");
  if (*state.source == *state.published) return fail("A pair joins two different tags");
  std::string id = trimmed(state.id);
  // An empty id is filled in before the checks below, so a proposed id passes through the same
  // validation as a typed one.
  if (id.empty()) id = proposed_pair_id(pairs, *state.source, state.editing);
  // Pair ids follow the rule for tag ids; only the wording of the message is changed from "tag" to
  // "pair".
  if (auto message = validate_tag_id(id)) return fail(replace_all(*message, "tag", "pair"));
  // The edited pair's unchanged id is let through first. Any other id is compared with all pairs,
  // so renaming a pair to another pair's id is refused.
  if (!(state.editing && *state.editing == id) && pair_id_taken(pairs, id, std::nullopt))
    return fail(fmt::format("The project has a pair {} already", id));
  std::optional<double> tolerance;
  const std::string tolerance_text = trimmed(state.tolerance);
  // An empty field means no tolerance, which is kept apart from a tolerance of 0. Text that is not
  // a number, an infinity, NaN or a negative value is refused.
  if (!tolerance_text.empty()) {
    tolerance = korv::yaml::parse_float_text(tolerance_text);
    if (!tolerance || !std::isfinite(*tolerance) || *tolerance < 0) return fail("The tolerance is a number, 0 or more");
    // "-0" passes the check above because minus zero is not less than 0; storing plain 0.0 keeps
    // the sign out of the project.
    if (*tolerance == 0) tolerance = 0.0;  // minus zero is zero
  }
  Pair pair;
  pair.tolerance = tolerance;
  pair.id = id;
  pair.label = trimmed(state.label);
  if (pair.label.empty()) pair.label = id;
  pair.source = *state.source;
  pair.published = *state.published;
  pair.via = trimmed(state.via);
  // Built before `pair` is moved into the list, because its source and published texts are read
  // here.
  const std::string detail = fmt::format("{} \xE2\x86\x92 {}{}", pair.source, pair.published, kSaves);
  const std::string glyph(kPairGlyph.view());
  // From here on nothing fails. The tags view is switched to pairs with this one selected, under
  // its new id if the edit changed it.
  app.tags_mode = TagsViewMode::pairs;
  app.tags_selected_pair = id;
  app.project.mark_edited();
  if (!state.editing) {
    pairs.push_back(std::move(pair));
    app.show_tab(korv::TabRef::make("tags"));
    app.toast("Pair added", detail, glyph, korv::ToastKind::good);
    return true;
  }
  // Dropped when an existing pair is edited, since a summary made for the old values would no
  // longer fit.
  app.pair_summary.reset();
  // Looked up by the id the pair had when editing began, not by the new one, so a changed id
  // replaces the pair in its place. If that pair has gone in the meantime, the edited one is
  // appended.
  auto it = std::find_if(pairs.begin(), pairs.end(), [&](const Pair& p) { return p.id == *state.editing; });
  if (it != pairs.end()) *it = std::move(pair);
  else pairs.push_back(std::move(pair));
  app.toast("Pair updated", detail, glyph, korv::ToastKind::good);
  return true;
}

// Takes `state` by value and puts it back into the App only when the dialog is to stay open. A
// successful save or a close simply lets it go.
void pair_dialog_apply(App& app, PairDialogState state, const PairDialogFrame& frame) {
  const auto& tags = app.project.project.tags;
  // Turns a list position back into a tag id. With no tags, position 0 is out of range and the
  // field is cleared, so the save check asks for a tag.
  auto follow = [&](std::optional<std::string>& field, std::optional<std::size_t> index) {
    if (index && *index < tags.size()) field = tags[*index].id;
    else field.reset();
  };
  follow(state.source, frame.source_index);
  follow(state.published, frame.published_index);
  // Save is tried before close is looked at. A failed save falls through, and the dialog returns
  // with its error unless it was closed in the same frame.
  if (frame.save && pair_dialog_save(app, state)) return;
  if (frame.close || frame.cancel) return;
  app.pair_dialog = std::move(state);
}

void pair_dialog(App& app) {
  if (!app.pair_dialog) return;
  // The state is taken out of the App for the frame, so the dialog shows again only if
  // pair_dialog_apply puts it back.
  PairDialogState state = std::move(*app.pair_dialog);
  app.pair_dialog.reset();
  const vantry::Palette pal = vantry::kit_theme();
  const auto& tags = app.project.project.tags;
  std::vector<std::string> options;
  options.reserve(tags.size());
  std::optional<std::size_t> source_at, published_at;
  for (std::size_t i = 0; i < tags.size(); ++i) {
    options.push_back(tags[i].id);
    if (!source_at && state.source && tags[i].id == *state.source) source_at = i;
    if (!published_at && state.published && tags[i].id == *state.published) published_at = i;
  }
  // A missing or unknown id falls back to the first tag. That shown choice becomes the real one
  // when the frame is applied, so what the select displays is what gets saved.
  const std::size_t source_index = source_at.value_or(0), published_index = published_at.value_or(0);
  // A pair joins two different tags, so the submit button stays disabled with fewer than two.
  // Choosing the same tag twice is caught on saving.
  const bool enough = tags.size() >= 2;
  PairDialogFrame frame;
  bool close_clicked = false;
  vantry::DialogSettings settings;
  settings.id = "korv-add-pair";
  settings.title = state.editing ? "Edit pair" : "Add pair";
  settings.glyph = vantry::DialogGlyph{std::string(kPairGlyph.view()), pal[vantry::Role::link]};
  settings.width = 560;
  const vantry::ModalResponse response = vantry::kit_dialog(
      settings, close_clicked,
      [&] {
        ImGui::PushStyleVar(ImGuiStyleVar_ItemSpacing, {8, 12});
        // The selects write to local copies, which are then handed to the frame. The ids in
        // `state` change only in pair_dialog_apply.
        std::size_t s = source_index, p = published_index;
        // Two selects without a caption of their own: each gets its own id, or they are one
        // widget to ImGui and the second never answers.
        ImGui::PushID("source");
        vantry::kit_select("", options, s, dialog_caption("Source"));
        ImGui::PopID();
        ImGui::PushID("published");
        vantry::kit_select("", options, p, dialog_caption("Published"));
        ImGui::PopID();
        frame.source_index = s;
        frame.published_index = p;
        vantry::kit_text_field(state.label, "Cold room 1 temperature", false, dialog_caption("Label"));
        vantry::kit_text_field(state.id, "from the source tag", true, dialog_caption("Id"));
        vantry::kit_text_field(state.via, "Line-A edge gateway \xC2\xB7 Modbus RTU over TCP \xE2\x86\x92 Sparkplug B",
                               false, dialog_caption("Via"));
        dialog_caption("Tolerance");
        vantry::kit_text_field(state.tolerance, "0.05", true, 120);
        dialog_footnote(state.error, "The gateway check compares the published tag with what the source held lately.");
        ImGui::PopStyleVar();
      },
      [&] {
        const vantry::CancelSubmitPress b = vantry::kit_cancel_submit({state.editing ? "Save pair" : "Add pair", vantry::ButtonKind::primary, enough});
        if (b.cancel) frame.cancel = true;
        if (b.submit) frame.save = true;
      });
  // Read after the dialog call, as both the header's close and the closing rule come from it.
  frame.close = close_clicked || vantry::dialog_should_close(response);
  pair_dialog_apply(app, std::move(state), frame);
}

// Gives nothing when the tag or pair no longer exists, which the caller takes as a reason to drop
// the question.
std::optional<DeleteTexts> delete_texts(const Project& project, const DeleteConfirmation& confirm) {
  if (!confirm.pair) {
    const korv::Tag* tag = korv::find_tag_by_id(project.tags, confirm.id);
    if (tag == nullptr) return std::nullopt;
    std::vector<std::string_view> users;
    // Pairs that read from the tag and pairs that publish to it both count, the same test that
    // carry_out_delete uses, so the question names the pairs that will go. The views point into
    // the project's labels and are used before it can change.
    for (const Pair& p : project.pairs)
      if (p.source == confirm.id || p.published == confirm.id) users.push_back(p.label);
    std::string consequence;
    if (users.empty()) consequence = "No pair uses it.";
    else if (users.size() == 1) consequence = fmt::format("The pair that uses it is deleted too: {}.", users[0]);
    else consequence = fmt::format("The pairs that use it are deleted too: {}.", fmt::join(users, ", "));
    return DeleteTexts{"Delete tag", fmt::format("Delete the tag {} ({}) from the project?", tag->label, tag->id),
                       std::move(consequence)};
  }
  for (const Pair& p : project.pairs)
    if (p.id == confirm.id)
      return DeleteTexts{"Delete pair", fmt::format("Delete the pair {} from the project?", p.label),
                         fmt::format("Its tags {} and {} stay.", p.source, p.published)};
  return std::nullopt;
}

// Removes a tag together with its pairs, or a single pair, and then clears App state that refers
// to what is gone. If nothing matches, it returns without marking the project as edited and
// without a toast.
void carry_out_delete(App& app, const DeleteConfirmation& confirm) {
  Project& project = app.project.project;
  const std::string glyph(kDeleteGlyph.view());
  if (!confirm.pair) {
    if (korv::find_tag_by_id(project.tags, confirm.id) == nullptr) return;
    std::erase_if(project.tags.edit(), [&](const korv::Tag& t) { return t.id == confirm.id; });
    // Runs for the tag's pairs as well, so no pair is left pointing at a missing tag. The number
    // removed picks the wording of the toast.
    const auto removed = std::erase_if(
        project.pairs, [&](const Pair& p) { return p.source == confirm.id || p.published == confirm.id; });
    if (app.tags_selected == confirm.id) app.tags_selected.reset();
    // The selected pair may be one of those just removed. It is checked against the pairs that
    // remain, so a selection of an unrelated pair survives.
    if (app.tags_selected_pair &&
        std::none_of(project.pairs.begin(), project.pairs.end(),
                     [&](const Pair& p) { return p.id == *app.tags_selected_pair; }))
      app.tags_selected_pair.reset();
    app.source_history.erase(confirm.id);
    app.pair_summary.reset();
    app.project.mark_edited();
    std::string detail;
    if (removed == 0) detail = confirm.id + std::string(kSaves);
    else if (removed == 1) detail = confirm.id + " and the pair that used it" + std::string(kSaves);
    else detail = fmt::format("{} and the {} pairs that used it{}", confirm.id, removed, kSaves);
    app.toast("Tag deleted", std::move(detail), glyph, korv::ToastKind::good);
    return;
  }
  // Tags are left alone when a pair is deleted; a count of 0 means that the pair had already gone.
  const auto removed = std::erase_if(project.pairs, [&](const Pair& p) { return p.id == confirm.id; });
  if (removed == 0) return;
  // Comparing an empty optional with an id gives false, so no separate test for a selection is
  // needed.
  if (app.tags_selected_pair == confirm.id) app.tags_selected_pair.reset();
  app.pair_summary.reset();
  app.project.mark_edited();
  app.toast("Pair deleted", confirm.id + std::string(kSaves), glyph, korv::ToastKind::good);
}

void delete_confirmation_dialog(App& app) {
  if (!app.delete_confirmation) return;
  // Taken out of the App like the pair dialog's state. The early return below therefore also ends
  // the question when its object has disappeared.
  const DeleteConfirmation confirm = std::move(*app.delete_confirmation);
  app.delete_confirmation.reset();
  const auto texts = delete_texts(app.project.project, confirm);
  if (!texts) return;
  const vantry::Palette pal = vantry::kit_theme();
  bool close_clicked = false, delete_clicked = false, cancel_clicked = false;
  vantry::DialogSettings settings;
  settings.id = "korv-confirm-delete";
  settings.title = texts->title;
  settings.glyph = vantry::DialogGlyph{std::string(kWarnGlyph.view()), pal[vantry::Role::danger]};
  settings.width = 460;
  const vantry::ModalResponse response = vantry::kit_dialog(
      settings, close_clicked,
      [&] {
        ImGui::PushStyleVar(ImGuiStyleVar_ItemSpacing, {8, 8});
        vantry::kit_paragraph(texts->question, vantry::proportional(13), pal[vantry::Role::text]);
        vantry::kit_paragraph(texts->consequence, vantry::proportional(12), pal[vantry::Role::text_muted]);
        vantry::kit_paragraph("Ctrl S saves the project; until then the file is unchanged.", vantry::proportional(12),
                              pal[vantry::Role::text_faint]);
        ImGui::PopStyleVar();
      },
      [&] {
        vantry::KitButton cancel;
        cancel.label = "Cancel";
        cancel.kind = vantry::ButtonKind::quiet;
        if (vantry::kit_button(cancel).clicked) cancel_clicked = true;
        ImGui::SameLine();
        vantry::KitButton del;
        del.label = texts->title;
        del.kind = vantry::ButtonKind::danger;
        if (vantry::kit_button(del).clicked) delete_clicked = true;
      });
  // Cancel, the header's close and the closing rule are merged into one flag, since all three mean
  // that nothing is deleted.
  delete_confirmation_apply(app, confirm,
                            {delete_clicked, close_clicked || cancel_clicked || vantry::dialog_should_close(response)});
}

void delete_confirmation_apply(App& app, DeleteConfirmation confirm, const DeleteFrame& frame) {
  // A delete click outranks a close in the same frame. If it is refused while a project is being
  // opened, control falls through and the question is kept unless it was also closed.
  if (frame.delete_clicked && !app.refuse_while_opening()) {
    carry_out_delete(app, confirm);
    return;
  }
  if (frame.close) return;
  app.delete_confirmation = std::move(confirm);
}

}  // namespace korvel
