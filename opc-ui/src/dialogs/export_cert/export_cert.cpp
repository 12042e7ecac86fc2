/*
 * Draws the dialog that exports our certificate and runs the work behind it. Each frame,
 * export_own_certificate first takes in what the file dialog and the writing job have answered,
 * then refreshes the path's preview, then draws, and last starts a job if one was asked for.
 * ExportCertificateState holds what the user sees, such as the path, the message and the replace
 * flag, while ExportCertificateRun holds the running work and the preview. A job in run.job blocks
 * a second one until its answer is taken.
 */
#include "dialogs/export_cert/export_cert.hpp"

#include <filesystem>

#include <fmt/format.h>

#include "korv/log.hpp"
#include "korv/text/unicode.hpp"

namespace opc::ui {
namespace {

std::string display(const std::filesystem::path& p) { return p.string(); }

// An empty path is no folder, and neither is one whose lookup fails: the error goes into ec, which
// is not read, and nothing is thrown.
bool is_folder(const std::filesystem::path& p) {
  std::error_code ec;
  return !p.empty() && std::filesystem::is_directory(p, ec);
}

}  // namespace

std::string exists_already_text(const std::vector<std::string>& paths) {
  std::string joined;
  // Joins the paths into one sentence: "a.der" and "a.pem" become "a.der and a.pem exists
  // already." followed by the two ways on.
  for (const std::string& p : paths) {
    if (!joined.empty()) joined += " and ";
    joined += p;
  }
  return fmt::format("{} exists already. Press Replace to overwrite it, or type another name.", joined);
}

void take_export_answers(ExportCertificateState& state, ExportCertificateRun& run) {
  // The outer test says whether the file dialog has answered, the next whether it failed, and the
  // last whether a path was chosen. Without a path, the typed one and its message stay.
  if (auto answer = run.file_dialog.poll()) {
    if (!*answer) {
      state.message = ExportMessage{false, answer->error() + ". Type the path instead."};
    } else if (answer->value()) {
      state.path = *answer->value();
      state.message.reset();
      state.replace = false;
    }
  }
  if (!run.job) return;
  auto answer = run.job->try_pop();
  if (!answer && !run.job->ended()) return;
  run.job.reset();
  // Cleared for every outcome and set again only when files exist, so a Replace holds for one
  // attempt and must be offered anew.
  state.replace = false;
  if (!answer) {
    state.message = ExportMessage{false, "The background work failed"};
  } else if (const auto* written = std::get_if<ExportWritten>(&*answer)) {
    state.message = ExportMessage{true, fmt::format("Wrote {} and {}.", display(written->paths.der), display(written->paths.pem))};
  } else if (const auto* exists = std::get_if<ExportExists>(&*answer)) {
    state.message = ExportMessage{false, exists_already_text(exists->paths)};
    state.replace = true;
  } else {
    state.message = ExportMessage{false, std::get<ExportFailed>(*answer).text};
  }
}

void refresh_export_preview(ExportCertificateState& state, ExportCertificateRun& run) {
  // Called in each frame, so the check is skipped while the path is the same. Files that appear on
  // disk meanwhile do not change the preview; the job reports those.
  if (state.preview_path && *state.preview_path == state.path && run.preview) return;
  run.preview = check_export_path(state.path);
  state.preview_path = state.path;
}

std::string_view export_primary_label(const ExportCertificateState& state) { return state.replace ? "Replace" : "Export"; }

// After a successful export there is nothing left to cancel, so the label changes; an error
// message leaves it at "Cancel".
std::string_view export_quiet_label(const ExportCertificateState& state) {
  return state.message && state.message->ok ? "Close" : "Cancel";
}

bool export_primary_enabled(const ExportCertificateRun& run, bool certificate_known) {
  return certificate_known && !run.job;
}

korv::FileDialog export_browse_dialog(std::string_view path) {
  korv::FileDialog d;
  d.title = "Export our certificate";
  d.save = true;
  d.filter_name = "Certificate";
  d.extensions = {"der", "pem", "crt", "cer"};
  const std::filesystem::path typed{std::string(korv::text::trim_white_space(path))};
  // For "/data/plant.pem" the name offered is "plant.pem", and the dialog starts in /data if that
  // is a folder. If neither the path nor its parent is one, start_folder is left unset.
  const std::string name = typed.filename().string();
  d.default_name = name.empty() ? std::string("opc-ui-client.pem") : name;
  if (is_folder(typed)) {
    d.start_folder = typed;
  } else if (is_folder(typed.parent_path())) {
    d.start_folder = typed.parent_path();
  }
  return d;
}

void start_certificate_export(ExportCertificateState& state, ExportCertificateRun& run, std::vector<std::uint8_t> der,
                              std::function<void()> repaint) {
  auto [tx, rx] = make_channel<ExportOutcome>();
  run.job = std::move(rx);
  // The job owns copies of the path and the replace flag as they were at the press, so typing on
  // while it runs does not change what it writes.
  auto started = spawn_job([typed = state.path, der = std::move(der), replace = state.replace, tx = std::move(tx),
                            repaint = std::move(repaint)]() mutable {
    export_certificate_job(std::move(typed), std::move(der), replace, std::move(tx), std::move(repaint));
  });
  // A failed start is only logged here. The receiver is already in run.job, and
  // take_export_answers drops it when the channel reports its end.
  if (!started) korv::log_warn("opc_ui::job", started.error());
}

}  // namespace opc::ui

// The dialog.
#include <imgui.h>

#include "dialogs/fields.hpp"
#include "vantry/buttons.hpp"
#include "vantry/dialog.hpp"
#include "vantry/form_fields.hpp"
#include "vantry/inputs.hpp"
#include "vantry/kit_fonts.hpp"
#include "vantry/paint.hpp"
#include "vantry/text.hpp"

namespace opc::ui {

// Copies the DER bytes into a vector of their own, so they do not depend on the model afterwards;
// none when the model has no certificate yet.
std::optional<OwnCertificate> own_certificate_of(const EngineModel& model) {
  if (!model.own_certificate) return std::nullopt;
  const CertificateSummary& c = *model.own_certificate;
  return OwnCertificate{std::vector<std::uint8_t>(c.der.begin(), c.der.end()), c.subject, c.sha1_thumbprint};
}

bool export_own_certificate(ExportCertificateState& state, ExportCertificateRun& run,
                            const std::optional<OwnCertificate>& certificate,
                            const std::shared_ptr<korv::FileDialogRunner>& dialogs, const std::function<void()>& repaint) {
  // Answers come before the preview, so a path picked in the file dialog is checked and shown in
  // the same frame.
  take_export_answers(state, run);
  refresh_export_preview(state, run);
  const vantry::Palette pal = vantry::kit_theme();
  // Wraps the text to the available width and reserves its measured size as one item; the width is
  // held at 1 or more for a very narrow dialog.
  const auto line = [&](std::string_view text, vantry::FontId font, vantry::Color colour) {
    const vantry::Galley g = vantry::kit_layout_wrapped(text, font, colour, std::max(ImGui::GetContentRegionAvail().x, 1.0f));
    const vantry::Response r =
        vantry::kit_allocate(g.size, ImGui::GetID(text.data(), text.data() + text.size()), vantry::Sense::hover);
    vantry::paint_galley(vantry::Painter::window(), r.rect.Min, g);
  };
  bool close = false, export_pressed = false;
  vantry::DialogSettings settings;
  settings.id = "export-cert";
  settings.title = "Export our certificate";
  settings.glyph = vantry::DialogGlyph{std::string(vantry::icon_glyph("upload").view()), pal[vantry::Role::text_muted]};
  settings.width = 560;
  const auto body = [&] {
    if (certificate) {
      // The subject centred in a row 1.45 times its size high.
      dialog_field_label(certificate->subject, vantry::proportional(12), pal[vantry::Role::text]);
      line("SHA-1 " + certificate->sha1, vantry::proportional(11), pal[vantry::Role::text_muted]);
    } else {
      vantry::field_note(vantry::icon_glyph("alert-circle").view(), no_own_certificate, pal[vantry::Role::danger]);
    }
    line("Where to write the files", vantry::proportional(12), pal[vantry::Role::text]);
    // Applies to the next item, the path field, so nothing may be drawn between the two. The
    // exchange clears the flag, which makes the request a single one.
    if (std::exchange(state.focus_pending, false)) ImGui::SetKeyboardFocusHere();
    const PathFieldResult picked = path_field(state.path, "/path/to/korvel-client", std::nullopt);
    const vantry::Response& field = picked.field;
    // The offer to replace was made for the files of the old path, so an edit withdraws it and the
    // button reads "Export" again.
    if (field.changed) {
      state.message.reset();
      state.replace = false;
    }
    // Enter submits only as it ends the editing of this field, not while the focus is elsewhere.
    if (field.lost_focus && ImGui::IsKeyPressed(ImGui::GetKeyIndex(ImGuiKey_Enter)) && certificate) export_pressed = true;
    // One file dialog at a time: further presses are ignored until the pending one has answered.
    if (picked.browse && !run.file_dialog.pending())
      run.file_dialog = korv::FileDialogJob::start(dialogs, export_browse_dialog(state.path), repaint);
    // The preview holds either the reason the path can't be used or the two files it leads to. It
    // was made before the field was drawn, so an edit shows here a frame later.
    if (run.preview) {
      if (const auto* error = std::get_if<std::string>(&*run.preview)) {
        vantry::field_note(vantry::icon_glyph("info").view(), *error);
      } else {
        const auto& paths = std::get<ExportPaths>(*run.preview);
        vantry::field_note(vantry::icon_glyph("info").view(),
                           fmt::format("Writes `{}` and `{}`.", paths.der.string(), paths.pem.string()));
      }
    }
    if (run.job) vantry::field_note(vantry::icon_glyph("refresh-cw").view(), "Writing the files\xE2\x80\xA6");
    if (state.message)
      vantry::field_note(state.message->ok ? vantry::icon_glyph("check-circle-2").view() : vantry::icon_glyph("alert-circle").view(),
                         state.message->text, state.message->ok ? pal[vantry::Role::success] : pal[vantry::Role::danger]);
    vantry::field_note(vantry::icon_glyph("lock").view(),
                       "Only the public certificate is written, never the private key. Add it to the server's list of "
                       "trusted client certificates.");
  };
  const auto footer = [&] {
    vantry::KitButton quiet, primary;
    quiet.label = std::string(export_quiet_label(state));
    quiet.kind = vantry::ButtonKind::quiet;
    primary.label = std::string(export_primary_label(state));
    primary.kind = vantry::ButtonKind::primary;
    primary.enabled = export_primary_enabled(run, certificate.has_value());
    if (vantry::kit_button(quiet).clicked) close = true;
    ImGui::SameLine();
    if (vantry::kit_button(primary).clicked) export_pressed = true;
  };
  const vantry::ModalResponse response = vantry::kit_dialog(settings, close, body, footer);
  // Tested before the start below, so closing in the same frame as a press of Export writes
  // nothing.
  if (close || vantry::dialog_should_close(response)) return false;
  // Repeats the button's conditions because Enter sets export_pressed without going through it; a
  // press during a running job is dropped, not kept for later.
  if (export_pressed && !run.job && certificate) start_certificate_export(state, run, certificate->der, repaint);
  return true;
}

}  // namespace opc::ui
