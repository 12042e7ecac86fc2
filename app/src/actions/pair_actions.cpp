// The project's pairs: the pair dialog and a delete.
#include "actions/pair_actions.hpp"

#include "app.hpp"
#include "korv/text/shortest_decimal.hpp"

namespace korvel {

void run(App& app, action::AddPair& a) {
  PairDialogState state;
  const auto& tags = app.project.project.tags;
  // The source stays empty only when none was given and the project has no tags.
  state.source = a.source ? a.source : (tags.empty() ? std::nullopt : std::optional(tags.front().id));
  // Picks the first tag that differs from the source: with tags 1, 2, 3 and source 1 it is 2, with
  // source 2 it is 1. A project whose only tag is the source leaves published unset.
  for (const auto& t : tags)
    if (!state.source || t.id != *state.source) {
      state.published = t.id;
      break;
    }
  app.pair_dialog = std::move(state);
}

void run(App& app, action::EditPair& a) {
  for (const auto& p : app.project.project.pairs) {
    if (p.id != a.pair) continue;
    PairDialogState state;
    state.source = p.source;
    state.published = p.published;
    state.id = p.id;
    state.label = p.label;
    state.via = p.via;
    // The dialog holds the tolerance as text; a pair without one keeps the field's default.
    if (p.tolerance) state.tolerance = korv::text::shortest_decimal(*p.tolerance);
    state.editing = p.id;
    app.pair_dialog = std::move(state);
    return;
  }
}

void run(App& app, action::ConfirmDeletePair& a) { app.delete_confirmation = DeleteConfirmation{true, a.pair}; }

}  // namespace korvel
