// The project's tags: the Tags view, the tag dialog, a tag's view, a write and a delete.
#include "actions/tag_actions.hpp"

#include "app.hpp"
#include "dialogs/tag_dialogs.hpp"
#include "project/glyph_text.hpp"

namespace korvel {

void run(App& app, action::OpenTags& a) {
  app.tags_mode = a.mode;
  // Without a tag in the action, the earlier selection stays.
  if (a.tag) app.tags_selected = std::move(a.tag);
  app.show_tab(korv::TabRef::make("tags"));
}

void run(App& app, action::AddTag& a) {
  TagDialogState state;
  // The first connection is only a default, which a draft's connection replaces; with no
  // connections the field keeps its initial value.
  if (!app.registry.entries.empty()) state.connection = app.registry.entries.front().id;
  if (a.draft) {
    state.connection = a.draft->connection;
    fill_tag_form(app, state, *a.draft);
  }
  app.tag_dialog = std::move(state);
}

void run(App& app, action::EditTag& a) {
  // Points into the project's own tag list, so everything the dialog needs is copied into the
  // state.
  const korv::Tag* tag = korv::find_tag_by_id(app.project.project.tags, a.tag);
  if (tag == nullptr) return;
  TagDialogState state;
  state.connection = tag->connection;
  state.address = tag_address_text(app.registry, tag->connection, tag->address);
  // Pairs the stored address with the exact text the form starts with.
  state.picked = PickedAddress{tag->address, state.address};
  state.id = tag->id;
  state.label = tag->label;
  state.unit = tag->eu;
  state.editing = tag->id;
  state.id_touched = state.label_touched = state.scroll = true;
  app.tag_dialog = std::move(state);
}

// Opens nothing when the tag's connection has no owner or its front end offers no view for the
// tag.
void run(App& app, action::ShowTag& a) {
  const korv::Tag* tag = korv::find_tag_by_id(app.project.project.tags, a.tag);
  if (tag == nullptr) return;
  if (korv::FrontEnd* fe = app.registry.owner(tag->connection))
    if (auto tab = fe->tag_view(*tag)) app.show_tab(std::move(*tab));
}

// The front end is handed a copy of the tag and an empty value, along with the shell context.
void run(App& app, action::WriteTag& a) {
  const korv::Tag* tag = korv::find_tag_by_id(app.project.project.tags, a.tag);
  if (tag == nullptr) return;
  // Collects the reason from either path, the front end's refusal or a missing owner, so one toast
  // below serves both; it stays empty when the front end reports no error.
  std::optional<std::string> error;
  if (korv::FrontEnd* fe = app.registry.owner(tag->connection)) {
    korv::ShellCtx ctx = app.shell_ctx();
    error = fe->write_tag(korv::TagWrite{*tag, {}}, ctx);
  } else {
    error = tag->connection + " is not in this build";
  }
  if (error)
    app.toast(tag->label + " cannot be written", *error, glyph_text(vantry::icon_glyph("alert-triangle")),
              korv::ToastKind::warning);
}

// The false marks the id as a tag's; deleting a pair passes true through the same confirmation.
void run(App& app, action::ConfirmDeleteTag& a) { app.delete_confirmation = DeleteConfirmation{false, a.tag}; }

}  // namespace korvel
