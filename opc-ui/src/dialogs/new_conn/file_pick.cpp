// The open-file dialog of the Identity section: started for the certificate or the private key
// in the folder the typed paths point at, and its answer written into that field.
#include <filesystem>
#include <system_error>

#include <fmt/format.h>

#include "korv/text/unicode.hpp"
#include "dialogs/new_conn/driver.hpp"
#include "vantry/kit_fonts.hpp"

namespace opc::ui {
namespace {

// The folder a typed path names, or the folder it lies in; none when neither exists.
std::optional<std::filesystem::path> folder_of(std::string_view text) {
  const std::string trimmed(korv::text::trim_white_space(text));
  if (trimmed.empty()) return std::nullopt;
  std::error_code ec;
  const std::filesystem::path path(trimmed);
  if (std::filesystem::is_directory(path, ec)) return path;
  const std::filesystem::path parent = path.parent_path();
  if (!parent.empty() && std::filesystem::is_directory(parent, ec)) return parent;
  return std::nullopt;
}

}  // namespace

void pick_identity_file(ConnectionEditor& editor, EditorWork& work, EditorPort& port, FormField field) {
  if (work.file_pick) return;
  const ConnectionForm& form = *editor.form;
  const bool cert = field == FormField::CertPath;
  korv::FileDialog dialog;
  dialog.title = cert ? "Choose the user certificate" : "Choose the private key";
  dialog.start_folder = folder_of(cert ? form.cert_path : form.key_path);
  if (!dialog.start_folder) dialog.start_folder = folder_of(cert ? form.key_path : form.cert_path);
  if (cert) {
    dialog.filter_name = "Certificate";
    dialog.extensions = {"der", "pem", "crt", "cer"};
  } else {
    dialog.filter_name = "All files";
  }
  work.file_pick = FilePick{field, korv::FileDialogJob::start(port.file_dialogs(), std::move(dialog), port.repaint())};
}

void take_file_pick(ConnectionEditor& editor, EditorWork& work, EditorPort& port) {
  if (!work.file_pick) return;
  auto answer = work.file_pick->answer.poll();
  if (!answer) return;
  const FormField field = work.file_pick->field;
  work.file_pick.reset();
  if (!*answer) {
    port.notice("No file dialog", fmt::format("{} \xC2\xB7 type the path instead", answer->error()),
                vantry::icon_glyph("alert-triangle").view());
    return;
  }
  if (!answer->value()) return;  // cancelled
  (field == FormField::CertPath ? editor.form->cert_path : editor.form->key_path) = *answer->value();
  std::erase_if(work.errors, [&](const FormError& e) { return e.field == field; });
}

}  // namespace opc::ui
