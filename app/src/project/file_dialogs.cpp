// The five file dialogs and what their answers do.
#include "app.hpp"
#include "app/crash.hpp"
#include "frame/transfer/exchange.hpp"
#include "korv/write_file.hpp"
#include "platform/native_dialog.hpp"
#include "project/field_rules.hpp"
#include "project/glyph_text.hpp"
#include "project/tags_csv.hpp"
#include "project/writer.hpp"
#include "vantry/kit_fonts.hpp"

namespace korvel {

void App::open_file_dialog(FileDialogKind kind) {
  if (pending_dialog) return;
  std::optional<std::filesystem::path> folder;
  if (project.path) folder = project.path->parent_path();
  const std::string project_filter = "Korvel project";
  const std::string json_filter = "Connections (JSON)";
  // A save dialog proposes a name; the open dialogs start in the project's folder too.
  auto dialog = [&](std::string title, std::optional<std::string> name, std::string filter,
                    std::vector<std::string> extensions) {
    return korv::FileDialog{std::move(title), name.has_value(), std::move(name), folder, std::move(filter),
                            std::move(extensions)};
  };
  korv::FileDialog asked;
  switch (kind) {
    case FileDialogKind::open_project:
      asked = dialog("Open a project", std::nullopt, project_filter, {"yaml", "yml"});
      break;
    case FileDialogKind::save_project:
      asked = dialog("Save the project", project_display_name(project), project_filter, {"yaml", "yml"});
      break;
    case FileDialogKind::export_tags:
      asked = dialog("Export the tags", tags_csv_default_name(project_display_name(project)), "CSV", {"csv"});
      break;
    case FileDialogKind::export_connections:
      asked = dialog("Export connections", "connections.korv.json", json_filter, {"json"});
      break;
    case FileDialogKind::import_connections:
      asked = dialog("Import connections", std::nullopt, json_filter, {"json"});
      break;
  }
  pending_dialog = PendingDialog{kind, korv::FileDialogJob::start(env.dialogs, std::move(asked), env.repaint)};
}

void App::import_connections_request() { open_file_dialog(FileDialogKind::import_connections); }

void App::finish_file_dialog(FileDialogKind kind, const korv::FileDialogResult& result) {
  const std::string warning = glyph_text(vantry::icon_glyph("alert-triangle"));
  if (!result) {
    // A missing program is named in the heading itself; other failures give their reason.
    if (result.error() == platform::no_dialog_program) toast(result.error(), "", warning, korv::ToastKind::by_glyph);
    else toast("No file dialog", result.error(), warning, korv::ToastKind::by_glyph);
    return;
  }
  if (!*result) return;  // cancelled
  const std::filesystem::path path(**result);
  switch (kind) {
    case FileDialogKind::open_project:
      // Read on its worker; the answer is taken on a later frame (poll_project_load).
      open_project_file(path, false);
      return;
    case FileDialogKind::save_project:
      save_project_file(path);
      return;
    case FileDialogKind::export_tags: {
      auto written = korv::write_text_file(path, tags_csv_text(*this));
      if (!written) {
        toast("The tags could not be exported", written.error().message(), warning, korv::ToastKind::by_glyph);
        return;
      }
      toast("Tags exported", tilde_path(path, env.home), glyph_text(vantry::icon_glyph("download")), korv::ToastKind::by_glyph);
      return;
    }
    case FileDialogKind::export_connections: {
      // The outcome goes to the import and export dialog, which opens when it was closed; a
      // failure keeps the last export's line.
      if (!transfer_dialog) transfer_dialog = TransferDialog{};
      auto done = export_connections_file(*this, path);
      if (!done) {
        transfer_dialog->error = std::move(done.error());
        return;
      }
      transfer_dialog->exported = std::move(*done);
      transfer_dialog->error.reset();
      return;
    }
    case FileDialogKind::import_connections: {
      // A failure keeps the plan shown before; a new plan drops the last import's result.
      if (!transfer_dialog) transfer_dialog = TransferDialog{};
      auto plan = import_connections_file(*this, path);
      if (!plan) {
        transfer_dialog->error = std::move(plan.error());
        return;
      }
      transfer_dialog->plan = std::move(*plan);
      transfer_dialog->result.reset();
      transfer_dialog->error.reset();
      return;
    }
  }
}

}  // namespace korvel
