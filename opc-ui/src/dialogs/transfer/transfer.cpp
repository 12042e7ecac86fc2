/*
 * Runs the dialog that writes saved connections to a JSON file or reads them from one, with the
 * slow work done in jobs that each frame polls. A frame first takes the answers of the file dialog
 * and the running job, then draws, then carries out the action the footer recorded. TransferRun
 * holds at most one job, and while it is set no other action starts. An import may go through a
 * password check before it is applied. The frame functions return false when the dialog is to
 * close.
 */
#include "dialogs/transfer/transfer.hpp"

#include <algorithm>
#include <array>
#include <filesystem>
#include <functional>
#include <string>

#include <fmt/format.h>
#include <imgui.h>

#include "korv/text/unicode.hpp"
#include "dialogs/fields.hpp"
#include "store/import_job.hpp"
#include "vantry/buttons.hpp"
#include "vantry/choices.hpp"
#include "vantry/dialog.hpp"
#include "vantry/form_fields.hpp"
#include "vantry/inputs.hpp"
#include "vantry/kit_fonts.hpp"

namespace opc::ui {
namespace {

// Stands in for an error text when a job's channel ends without an answer.
constexpr std::string_view background_failed = "The background work failed";

std::string trimmed(std::string_view text) { return std::string(korv::text::trim_white_space(text)); }

std::size_t selected_exports(const TransferDialog& d) {
  return static_cast<std::size_t>(std::count_if(d.export_rows.begin(), d.export_rows.end(), [](const ExportRow& r) { return r.selected; }));
}
std::size_t selected_imports(const TransferDialog& d) {
  return static_cast<std::size_t>(std::count_if(d.import_rows.begin(), d.import_rows.end(), [](const ImportRow& r) { return r.selected; }));
}

// Prepares the system file dialog from the path typed so far. With "/tmp/out.json", where "/tmp"
// is a folder, it starts in "/tmp" and an export proposes "out.json"; with "/tmp/" no file name is
// left and export_file_name is proposed.
korv::FileDialog browse_dialog(const TransferDialog& d) {
  korv::FileDialog f;
  f.filter_name = "JSON";
  f.extensions = {"json"};
  const std::filesystem::path typed{trimmed(d.path)};
  // Passing an error code keeps is_directory from throwing on a half-typed or unreadable path;
  // such a path then counts as no folder, and start_folder stays unset.
  std::error_code ec;
  if (!typed.empty() && std::filesystem::is_directory(typed, ec)) f.start_folder = typed;
  else if (!typed.parent_path().empty() && std::filesystem::is_directory(typed.parent_path(), ec)) f.start_folder = typed.parent_path();
  if (d.mode == TransferMode::Export) {
    f.title = "Export connections";
    f.save = true;
    const std::string name = typed.filename().string();
    f.default_name = name.empty() ? std::string(export_file_name) : name;
  } else {
    f.title = "Import connections";
  }
  return f;
}

// The rows `draw` lays out `gap` points apart in a scroll area as high as they are, at most
// `cap`. Their height is measured each frame for the next; before the first, rows of 24 points.
void scrolled_rows(const char* id, std::size_t rows, float gap, float cap, const std::function<void()>& draw) {
  // The storage and the ID are taken before BeginChild, so they belong to the surrounding window.
  // Inside the child both would differ, and the height saved at the end would not be found in the
  // next frame.
  ImGuiStorage* storage = ImGui::GetStateStorage();
  const ImGuiID measured = ImGui::GetID((std::string(id) + "#height").c_str());
  // There is one gap fewer than there are rows: 3 rows with a gap of 6 give 3 * 30 - 6 = 84. With
  // 10 rows the result is 294, which a cap of 180 cuts to 180.
  const float estimate = static_cast<float>(rows) * (24 + gap) - gap;
  const float height = std::min(storage->GetFloat(measured, estimate), cap);
  // The height is kept at 1 or more because ImGui reads a child height of 0 as "fill the remaining
  // space" and a negative one as a distance from the bottom.
  ImGui::BeginChild(id, {ImGui::GetContentRegionAvail().x, std::max(height, 1.0f)}, false);
  ImGui::PushStyleVar(ImGuiStyleVar_ItemSpacing, ImVec2(ImGui::GetStyle().ItemSpacing.x, gap));
  draw();
  ImGui::PopStyleVar();
  // The cursor stands one gap under the last row.
  const float used = ImGui::GetCursorPosY() - gap;
  ImGui::EndChild();
  storage->SetFloat(measured, used);
}

}  // namespace

// The last return covers TransferChecking; a further alternative in TransferJob would get that
// text too unless it is tested above. The views point at literals, so they outlive the job.
std::string_view transfer_progress_text(const TransferJob& job) {
  if (std::holds_alternative<TransferWriting>(job)) return "Writing the file\xE2\x80\xA6";
  if (std::holds_alternative<TransferReading>(job)) return "Reading the file\xE2\x80\xA6";
  return "Checking the saved passwords\xE2\x80\xA6";
}

// The label and the enabled state come from the same count: 3 ticked rows give "Export 3", and
// none give a disabled "Export 0". A running job disables the button in either mode.
std::pair<std::string, bool> transfer_primary(const TransferDialog& d, const TransferRun& run) {
  const bool idle = !run.job;
  if (d.mode == TransferMode::Export) {
    const std::size_t n = selected_exports(d);
    return {fmt::format("Export {}", n), n > 0 && idle};
  }
  // Without rows the button reads the file; once there are rows it imports them. From then on,
  // another file is read only when it is picked through the file dialog.
  if (d.import_rows.empty()) return {"Read file", idle};
  const std::size_t n = selected_imports(d);
  return {fmt::format("Import {}", n), n > 0 && idle};
}

// Does nothing when the mode is unchanged, which matters because it is called in each frame and
// would otherwise wipe the typed path. The rows of both modes and their ticks are kept.
void switch_transfer_mode(TransferDialog& d, TransferMode mode, std::string_view default_path) {
  if (d.mode == mode) return;
  d.mode = mode;
  d.status.reset();
  d.path = mode == TransferMode::Import ? std::string() : std::string(default_path);
}

// Polls without waiting. A true result keeps the dialog open, also after a failure, which is shown
// in the status; false follows a finished export or an import that was applied.
bool take_transfer_answers(TransferDialog& d, TransferRun& run, const TransferContext& context, bool& picked_for_import) {
  picked_for_import = false;
  if (auto answer = run.file_dialog.poll()) {
    if (!*answer) {
      d.status = answer->error() + ". Type the path instead.";
    } else if (answer->value() && run.file_dialog_mode == d.mode) {
      // Reached only with a chosen path and an unchanged mode. A cancelled file dialog changes
      // nothing, and a path picked for an export is dropped if the user has switched to Import
      // meanwhile.
      d.path = *answer->value();
      d.status.reset();
      picked_for_import = d.mode == TransferMode::Import;
    }
  }
  if (!run.job) return true;
  // The job is taken out first, so each branch that finishes leaves the run idle. A branch that is
  // still waiting must move the job back, or its receiver would be lost.
  TransferJob job = std::move(*run.job);
  run.job.reset();
  if (auto* writing = std::get_if<TransferWriting>(&job)) {
    auto answer = writing->answer.try_pop();
    // No answer yet and a channel that has not ended means the work is still going on; a channel
    // that ended without an answer is handled below as a failure.
    if (!answer && !writing->answer.ended()) {
      run.job = std::move(job);
      return true;
    }
    // The answer is an optional inside an optional: the outer one says whether the job answered,
    // the inner one holds an error text. An answer with an empty inner value is therefore the
    // success case.
    if (answer && !*answer) {
      if (context.notices != nullptr) {
        korv::request::Notice notice;
        notice.title = "Connections exported";
        notice.detail = trimmed(d.path) + " \xC2\xB7 no secrets";
        notice.glyph = std::string(vantry::icon_glyph("check-circle-2").view());
        notice.kind = korv::ToastKind::good;
        context.notices->push_back(std::move(notice));
      }
      return false;
    }
    d.status = "Could not export: " + (answer ? **answer : std::string(background_failed));
    return true;
  }
  if (auto* reading = std::get_if<TransferReading>(&job)) {
    auto answer = reading->answer.try_pop();
    if (!answer && !reading->answer.ended()) {
      run.job = std::move(job);
      return true;
    }
    if (!answer || !*answer) {
      d.status = "Could not read the file: " + (answer ? answer->error() : std::string(background_failed));
      return true;
    }
    // The old rows are dropped only once a new file has been read, so after a failed read the
    // earlier rows are still there.
    d.import_rows.clear();
    for (Profile& p : **answer) {
      ImportRow row;
      // A row conflicts when a saved profile has the same id, whatever its name. This is worked
      // out before the profile is moved into the row, as p.id cannot be relied on after that.
      // Without a store no row conflicts.
      row.conflict = context.store != nullptr &&
                     std::any_of(context.store->profiles.begin(), context.store->profiles.end(),
                                 [&](const Profile& s) { return s.id == p.id; });
      row.profile = std::move(p);
      d.import_rows.push_back(std::move(row));
    }
    if (d.import_rows.empty()) d.status = "The file holds no connections.";
    else d.status.reset();
    return true;
  }
  auto& checking = std::get<TransferChecking>(job);
  // Only the arrival of the answer matters here, not its content. The import also goes on when the
  // channel ended without one.
  if (!checking.answer.try_pop() && !checking.answer.ended()) {
    run.job = std::move(job);
    return true;
  }
  // Takes the notices when the caller gave no queue; they are then discarded.
  std::vector<korv::request::Notice> none;
  // Uses the profiles and choices kept when the check began, so ticks changed during the wait have
  // no effect. The result is inverted because apply_import reports success while this function
  // reports whether to stay open.
  return !apply_import(d, context.store, context.notices != nullptr ? *context.notices : none, std::move(checking.chosen),
                       checking.choices);
}

bool carry_out_transfer(TransferDialog& d, TransferRun& run, const TransferContext& context, bool picked_for_import) {
  // The action is taken out even if it cannot run now, so a request made during a job is dropped
  // and not carried out later.
  std::optional<TransferAction> action = std::exchange(run.action, std::nullopt);
  // A path picked for an import is read at once, without a press of "Read file"; an action from
  // the footer takes precedence.
  if (!action && picked_for_import) action = TransferAction::ReadFile;
  if (!action || run.job) return true;
  switch (*action) {
    case TransferAction::Export: {
      if (context.store == nullptr) return true;
      std::vector<std::string> ids;
      for (const ExportRow& r : d.export_rows)
        if (r.selected) ids.push_back(r.id);
      // The file's content is built here from the store, so only the finished bytes go to the
      // write job and it needs no access to the store.
      auto bytes = build_export_file(*context.store, ids);
      if (!bytes) {
        d.status = "Could not export: " + bytes.error();
        return true;
      }
      run.job = TransferWriting{start_write_job(d.path, std::move(*bytes), context.repaint)};
      return true;
    }
    case TransferAction::ReadFile: run.job = TransferReading{start_read_job(d.path, context.repaint)}; return true;
    case TransferAction::Import: {
      std::vector<Profile> chosen;
      for (const ImportRow& r : d.import_rows)
        if (r.selected) chosen.push_back(r.profile);
      const ImportChoices choices = import_choices(d.import_rows);
      if (context.store != nullptr && context.store->secrets) {
        auto ids = password_checks_needed(chosen, choices, *context.store);
        // With no ids to check the import is applied right away below. Otherwise the chosen rows
        // wait in the job, and take_transfer_answers applies them in a later frame.
        if (!ids.empty()) {
          // The sender goes into the secret job and the receiver stays in the run, which is how
          // the answer is recognised in a later frame.
          auto [tx, rx] = make_channel<PasswordsChecked>();
          run_secret_job(context.store->secrets, check_passwords_job(std::move(ids), std::move(tx), context.repaint));
          run.job = TransferChecking{std::move(rx), std::move(chosen), choices};
          return true;
        }
      }
      std::vector<korv::request::Notice> none;
      return !apply_import(d, context.store, context.notices != nullptr ? *context.notices : none, std::move(chosen), choices);
    }
  }
  return true;
}

// The order of the steps matters: answers are taken before drawing, so the body shows the new
// state, and the action runs after drawing, so the rows do not change while they are being drawn.
bool connections_transfer_dialog(TransferDialog& d, TransferRun& run, const TransferContext& context,
                                 const std::shared_ptr<korv::FileDialogRunner>& dialogs) {
  bool picked = false;
  if (!take_transfer_answers(d, run, context, picked)) return false;
  const vantry::Palette pal = vantry::kit_theme();
  bool close = false;
  vantry::DialogSettings settings;
  settings.id = "transfer";
  settings.title = "Import / export connections";
  settings.glyph = vantry::DialogGlyph{std::string(vantry::icon_glyph("arrow-left-right").view()), pal[vantry::Role::text_muted]};
  settings.width = 560;
  const auto body = [&] {
    const std::array<vantry::SegItem<std::uint8_t>, 2> modes{{
        {std::string(vantry::icon_glyph("upload").view()), std::nullopt, std::nullopt, std::nullopt, "Export", 0, true},
        {std::string(vantry::icon_glyph("download").view()), std::nullopt, std::nullopt, std::nullopt, "Import", 1, true},
    }};
    // The switch works on numbers that are cast to TransferMode and back, so the item values 0 and
    // 1 above must match its enumerators.
    std::uint8_t mode = static_cast<std::uint8_t>(d.mode);
    vantry::SegControl<std::uint8_t>::show(mode, modes);
    switch_transfer_mode(d, static_cast<TransferMode>(mode), context.default_path);
    dialog_field_label(d.mode == TransferMode::Export ? "Where to write the file" : "The connections file to read",
                       vantry::kit_font_medium(12), pal[vantry::Role::text]);
    if (path_field(d.path, "/path/to/connections.json", std::nullopt).browse && !run.file_dialog.pending()) {
      run.file_dialog = korv::FileDialogJob::start(dialogs, browse_dialog(d), context.repaint);
      // Remembers the mode the file dialog was opened for, so that its answer can be ignored if
      // the mode has changed by then.
      run.file_dialog_mode = d.mode;
    }
    if (d.mode == TransferMode::Export) {
      if (d.export_rows.empty()) {
        vantry::field_note(vantry::icon_glyph("info").view(), "There are no saved connections to export.");
      } else {
        // Worked out anew in each frame, so the box is ticked exactly when all the rows are. A
        // click leaves the new state in it, which is then copied to each row.
        bool all = std::all_of(d.export_rows.begin(), d.export_rows.end(), [](const ExportRow& r) { return r.selected; });
        if (vantry::kit_checkbox(all, "Select all", vantry::proportional(12), false, 24, true).clicked)
          for (ExportRow& r : d.export_rows) r.selected = all;
        scrolled_rows("export-rows", d.export_rows.size(), 6, 180, [&] {
          for (std::size_t i = 0; i < d.export_rows.size(); ++i) {
            // Connections may share a name, so the index gives each row its own ImGui ID;
            // otherwise two boxes with the same label would clash.
            ImGui::PushID(static_cast<int>(i));
            vantry::kit_checkbox(d.export_rows[i].selected, d.export_rows[i].name, vantry::proportional(13), false, 24, true);
            ImGui::PopID();
          }
        });
      }
    } else if (!d.import_rows.empty()) {
      scrolled_rows("import-rows", d.import_rows.size(), 8, 220, [&] {
        for (std::size_t i = 0; i < d.import_rows.size(); ++i) {
          ImportRow& row = d.import_rows[i];
          ImGui::PushID(static_cast<int>(i));
          vantry::kit_checkbox(row.selected, row.profile.name, vantry::proportional(13), false, 24, true);
          if (row.conflict) {
            ImGui::SameLine(0, 10);
            // Sized to its text, so the switch follows it inside the row.
            dialog_field_label("id is saved already:", vantry::proportional(11), pal[vantry::Role::warning]);
            ImGui::SameLine(0, 10);
            const std::array<vantry::SegItem<std::uint8_t>, 2> choices{{
                {std::nullopt, std::nullopt, std::nullopt, std::nullopt, "Rename", 0, true},
                {std::nullopt, std::nullopt, std::nullopt, std::nullopt, "Replace", 1, true},
            }};
            // The switch needs a number while the row keeps a bool: 0 is Rename and 1 is Replace.
            // It is shown only for conflicting rows.
            std::uint8_t replace = row.replace ? 1 : 0;
            vantry::SegControl<std::uint8_t>::show(replace, choices);
            row.replace = replace == 1;
          }
          ImGui::PopID();
        }
      });
    }
    if (run.job) vantry::field_note(vantry::icon_glyph("refresh-cw").view(), transfer_progress_text(*run.job));
    if (d.status) vantry::field_note(vantry::icon_glyph("alert-circle").view(), *d.status, pal[vantry::Role::danger]);
    vantry::field_note(vantry::icon_glyph("lock").view(),
                       "The file holds sites and profiles only: passwords stay in the credential store, so an imported "
                       "connection asks for its password.");
  };
  const auto footer = [&] {
    const auto [label, enabled] = transfer_primary(d, run);
    vantry::KitButton primary;
    primary.label = label;
    primary.kind = vantry::ButtonKind::primary;
    primary.enabled = enabled;
    // Only records the action. It runs after the dialog is drawn, and not at all if the dialog is
    // closed in the same frame.
    if (vantry::kit_button(primary).clicked) {
      if (d.mode == TransferMode::Export) run.action = TransferAction::Export;
      else run.action = d.import_rows.empty() ? TransferAction::ReadFile : TransferAction::Import;
    }
  };
  const vantry::ModalResponse response = vantry::kit_dialog(settings, close, body, footer);
  if (close || vantry::dialog_should_close(response)) return false;
  return carry_out_transfer(d, run, context, picked);
}

}  // namespace opc::ui
