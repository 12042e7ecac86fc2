/*
 * Runs the export of our certificate apart from its drawing. A file dialog and a background job
 * answer through channels held in the run; take_export_answers polls both without waiting and
 * turns the answers into the path, the message and the replace flag. start_certificate_export
 * sends the path, the DER bytes and that flag to the job. When the job finds files in the way, the
 * flag is set, the primary label becomes "Replace", and the next start may overwrite them.
 */
#include "opc/ui/dialogs/export_cert.hpp"

#include <filesystem>

#include <fmt/format.h>

#include "korv/log.hpp"
#include "korv/text/unicode.hpp"

namespace opc::ui {
namespace {

std::string display(const std::filesystem::path& p) { return p.string(); }

// The error_code overload makes a path that can't be examined count as no folder instead of
// throwing.
bool is_folder(const std::filesystem::path& p) {
  std::error_code ec;
  return !p.empty() && std::filesystem::is_directory(p, ec);
}

}  // namespace

std::string exists_already_text(const std::vector<std::string>& paths) {
  std::string joined;
  for (const std::string& p : paths) {
    if (!joined.empty()) joined += " and ";
    joined += p;
  }
  return fmt::format("{} exists already. Press Replace to overwrite it, or type another name.", joined);
}

void take_export_answers(ExportCertificateState& state, ExportCertificateRun& run) {
  if (run.file_dialog) {
    if (auto answer = recv_file_dialog_result(*run.file_dialog)) {
      run.file_dialog.reset();
      // Three outcomes: an error becomes a message, a path replaces the typed one, and an answer
      // without a path leaves the state alone.
      if (!*answer) {
        state.message = ExportMessage{false, answer->error() + ". Type the path instead."};
      } else if (answer->value()) {
        state.path = *answer->value();
        state.message.reset();
        state.replace = false;
      }
    }
  }
  if (!run.job) return;
  auto answer = run.job->try_pop();
  // Nothing has arrived and the job still runs, so a later call looks again. A job that ended
  // without an answer goes on to the failure text.
  if (!answer && !run.job->ended()) return;
  run.job.reset();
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
  // The path is checked again only when it differs from the one last checked.
  if (state.preview_path && *state.preview_path == state.path && run.preview) return;
  run.preview = check_export_path(state.path);
  state.preview_path = state.path;
}

std::string_view export_primary_label(const ExportCertificateState& state) { return state.replace ? "Replace" : "Export"; }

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
  const std::string name = typed.filename().string();
  // "/tmp/" has no file name, so the default name is offered, and the dialog starts in /tmp/ if
  // that folder exists.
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
  auto started = spawn_job([typed = state.path, der = std::move(der), replace = state.replace, tx = std::move(tx),
                            repaint = std::move(repaint)]() mutable {
    export_certificate_job(std::move(typed), std::move(der), replace, std::move(tx), std::move(repaint));
  });
  // run.job stays set here; take_export_answers clears it once the channel reports its end.
  if (!started) korv::log_warn("opc_ui::job", started.error());
}

}  // namespace opc::ui
