#pragma once
// The export of our own certificate as DER and PEM: the dialog's working part beside its state
// (the file dialog, the job, the preview), the answers taken each frame, the preview computed
// once per distinct path text, the button labels and the start of the export job.
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "korv/file_dialog.hpp"
#include "opc/engine/shared.hpp"
#include "dialogs/export_cert/export_certificate.hpp"
#include "korv/file_dialog_job.hpp"
#include "module/file_jobs.hpp"
#include "module/channel.hpp"

namespace opc::ui {

struct ExportCertificateRun {
  korv::FileDialogJob file_dialog;
  std::optional<Receiver<ExportOutcome>> job;
  std::optional<std::variant<ExportPaths, std::string>> preview;  // for the state's preview_path
};

inline constexpr std::string_view no_own_certificate =
    "The engine has no certificate of ours to export (this run has no engine).";

// "{} exists already. Press Replace to overwrite it, or type another name." with the paths
// joined by " and ".
std::string exists_already_text(const std::vector<std::string>& paths);

// The file dialog's and the job's answers, when they have come.
void take_export_answers(ExportCertificateState& state, ExportCertificateRun& run);
// Runs check_export_path when the path text differs from the one last checked.
void refresh_export_preview(ExportCertificateState& state, ExportCertificateRun& run);

// "Export" or "Replace"; "Close" after a success, else "Cancel".
std::string_view export_primary_label(const ExportCertificateState& state);
std::string_view export_quiet_label(const ExportCertificateState& state);
bool export_primary_enabled(const ExportCertificateRun& run, bool certificate_known);

// The dialog "Browse…" opens for the typed path.
korv::FileDialog export_browse_dialog(std::string_view path);

// Starts export_certificate_job on "opc-job" with the path as typed; a thread that did not
// start is logged and the job's channel then ends unanswered.
void start_certificate_export(ExportCertificateState& state, ExportCertificateRun& run, std::vector<std::uint8_t> der,
                              std::function<void()> repaint);

// Our certificate as the dialog shows and writes it, copied from the engine's shared state.
struct OwnCertificate {
  std::vector<std::uint8_t> der;
  std::string subject;
  std::string sha1;
};
std::optional<OwnCertificate> own_certificate_of(const EngineModel& model);

// The dialog "export-cert" for one frame; false when it closes. `certificate` is none without
// an engine or before it has made its own.
bool export_own_certificate(ExportCertificateState& state, ExportCertificateRun& run,
                            const std::optional<OwnCertificate>& certificate,
                            const std::shared_ptr<korv::FileDialogRunner>& dialogs, const std::function<void()>& repaint);

}  // namespace opc::ui
