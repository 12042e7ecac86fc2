#pragma once
// The project's tag and pair dialogs, the confirmation before a tag or a pair is deleted, and
// the connections import and export dialog: their turns in the dialog pass, and the steps each
// takes after it is drawn, apart so that they can be run without a frame.
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "frame/transfer/import_plan.hpp"
#include "actions/app_action.hpp"
#include "project/project.hpp"
#include "registry/registry.hpp"

namespace korvel {

class App;

// ---- shared by the dialogs ----

// A form row: the caption in its 84 x 20 box, 6 points, and the cursor left at the field,
// whose width (the rest of the row) is returned.
float dialog_caption(std::string_view caption);
// The footnote: the error in danger when there is one, else the note in faint.
void dialog_footnote(const std::string& error, std::string_view note);

// ---- tag dialog ----

// The address as the connection's front end labels it; empty when no front end lists it.
std::string tag_address_text(const Registry& registry, std::string_view connection, const korv::TagAddress& address);
// Proposes the id from the label unless the id was typed.
void suggest_tag_id(const std::vector<korv::Tag>& tags, TagDialogState& state);
// Takes a choice: its address and text, its label (unless one was typed), its unit when the
// Unit is empty, and the id proposed again.
void fill_tag_form(const App& app, TagDialogState& state, const korv::TagDraft& choice);
// Asks the connection's front end for its choices when the connection changed since.
void refresh_tag_choices(const App& app, TagDialogState& state);
// The choices the list shows: all of them while the picked text stands in the Address field,
// else those whose label or detail holds the trimmed, lower-cased text.
std::vector<const korv::TagDraft*> shown_tag_choices(const TagDialogState& state);
// The save's checks and, when they pass, the change to the project; false with `error` set.
bool tag_dialog_save(App& app, TagDialogState& state);
// The first choice of the connection whose detail starts "unit 2 " and whose label ends with
// "energy_total".
std::optional<korv::TagDraft> default_energy_total_choice(const Registry& registry, std::string_view connection);

struct TagDialogFrame {
  bool close = false, cancel = false, save = false;
  bool label_changed = false;
  std::optional<std::size_t> connection_index;  // the select's index this frame
  bool connection_chosen = false;               // the user chose another entry
  std::optional<korv::TagDraft> picked;
};
void tag_dialog_apply(App& app, TagDialogState state, TagDialogFrame frame);
void tag_dialog(App& app);

// ---- pair dialog and delete confirmation ----

// The id of a pair left without one: "{source}.pair", then "{source}.pair_2", … while taken.
std::string proposed_pair_id(const std::vector<Pair>& pairs, std::string_view source,
                             const std::optional<std::string>& editing);
bool pair_dialog_save(App& app, PairDialogState& state);

struct PairDialogFrame {
  bool close = false, cancel = false, save = false;
  std::optional<std::size_t> source_index, published_index;
};
void pair_dialog_apply(App& app, PairDialogState state, const PairDialogFrame& frame);
void pair_dialog(App& app);

struct DeleteTexts {
  std::string title, question, consequence;
};
// None when the tag or pair is gone.
std::optional<DeleteTexts> delete_texts(const Project& project, const DeleteConfirmation& confirm);
void carry_out_delete(App& app, const DeleteConfirmation& confirm);
struct DeleteFrame {
  bool delete_clicked = false;
  bool close = false;  // Cancel, the header's close button or the closing rule
};
// A click on Delete deletes whatever else happened in the frame; else a close drops it.
void delete_confirmation_apply(App& app, DeleteConfirmation confirm, const DeleteFrame& frame);
void delete_confirmation_dialog(App& app);

// ---- connections import and export ----

// "{verb} {n} connection{s}".
std::string connections_count_text(std::string_view verb, std::size_t n);
// "Imported {n} connection{s}", ", {k} skipped" when some were, and ".".
std::string import_result_line(const ImportResult& result);
// Saves every chosen entry through its front end, each seeing the ids saved before it; adds
// the file's sites that the imported connections use, opens their branches, and toasts.
ImportResult import_chosen_connections(App& app, ImportPlan plan);
void connections_transfer_dialog(App& app);

}  // namespace korvel
