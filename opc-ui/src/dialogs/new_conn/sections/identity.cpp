// The Identity section: the login kind the chosen endpoint offers, the user name and password
// (a saved one shown only as saved), or the certificate and key with its pass phrase.
#include <imgui.h>

#include "opc/ui/dialogs/new_conn/sections.hpp"
#include "vantry/choices.hpp"
#include "vantry/form_fields.hpp"
#include "vantry/kit_fonts.hpp"

namespace opc::ui {

std::string_view secret_storage_hint(std::optional<korv::SecretBackendKind> kind, bool password) {
  if (!kind)
    return password ? "Kept in the system credential store, never in the workspace file."
                    : "Kept in the system credential store.";
  switch (*kind) {
    case korv::SecretBackendKind::Keychain: return "Kept in the system keychain, never in the workspace file.";
    case korv::SecretBackendKind::EncryptedFile:
      return "No system keychain here: kept in an encrypted file in the config folder (weaker than a keychain), never "
             "in the workspace file.";
    default: return "Kept in memory for this run only.";
  }
}

void identity_section(ConnectionEditor& editor, EditorWork& work, const EditorContext& context, float width) {
  ConnectionForm& form = *editor.form;
  const vantry::Palette pal = vantry::kit_theme();
  static constexpr std::array<std::pair<LoginKind, std::string_view>, 3> kinds{{
      {LoginKind::Anonymous, "Anonymous"}, {LoginKind::UserName, "User name and password"}, {LoginKind::Certificate, "Certificate"}}};
  for (const auto& [kind, label] : kinds) {
    bool on = form.login_kind == kind;
    if (vantry::kit_checkbox(on, label, vantry::proportional(12), false, 24, true).clicked) {
      form.login_kind = kind;
      clear_test_outcome(work);
    }
  }
  if (form.login_kind == LoginKind::UserName) {
    editor_text_field(work, "User name", form.user, FormField::User, width);
    const bool saved = form.password_state == SecretState::Saved;
    editor_text_field(work, "Password", form.password, std::nullopt, width, true,
                      saved ? "\xE2\x80\xA2\xE2\x80\xA2\xE2\x80\xA2\xE2\x80\xA2\xE2\x80\xA2\xE2\x80\xA2\xE2\x80\xA2\xE2\x80\xA2 (saved)" : "");
  } else if (form.login_kind == LoginKind::Certificate) {
    editor_text_field(work, "Certificate file", form.cert_path, FormField::CertPath, width);
    editor_text_field(work, "Private key file", form.key_path, FormField::KeyPath, width);
    editor_text_field(work, "Key pass phrase", form.key_passphrase, std::nullopt, width, true,
                      form.passphrase_state == SecretState::Saved ? "\xE2\x80\xA2\xE2\x80\xA2\xE2\x80\xA2\xE2\x80\xA2 (saved)" : "");
  }
  if (const auto refusal = clear_text_guard(form))
    vantry::field_note(vantry::icon_glyph("alert-triangle").view(), *refusal, pal[vantry::Role::danger]);
  if (form.login_kind != LoginKind::Anonymous)
    vantry::field_note(vantry::icon_glyph("lock").view(),
                       secret_storage_hint(context.secret_store_kind, form.login_kind == LoginKind::UserName));
}

}  // namespace opc::ui
