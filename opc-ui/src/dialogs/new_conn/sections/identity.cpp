// The Identity section: the login kinds the chosen endpoint offers ("not offered" otherwise),
// the user name and password (a saved one shown only as saved), or the certificate and key
// files with "Browse…" and the key's pass phrase.
#include <fmt/format.h>
#include <imgui.h>

#include "dialogs/fields.hpp"
#include "dialogs/markup.hpp"
#include "dialogs/new_conn/sections.hpp"
#include "vantry/buttons.hpp"
#include "vantry/choices.hpp"
#include "vantry/form_fields.hpp"
#include "vantry/kit_fonts.hpp"

namespace opc::ui {
namespace {

// The narrowest path field that still stands beside its "Browse…" in a column.
constexpr float min_path_width = 120;

// Passed as the hint of a secret field, never as its text, so the form's string stays empty until
// the user types. The number of dots is fixed and tells nothing of the secret's length.
constexpr std::string_view saved_dots = "\xE2\x80\xA2\xE2\x80\xA2\xE2\x80\xA2\xE2\x80\xA2\xE2\x80\xA2\xE2\x80\xA2\xE2\x80\xA2\xE2\x80\xA2 (saved)";

// The earliest entry for the field wins. The result is a copy, so it outlives the removal of the
// entry from work.errors.
std::optional<std::string> first_error(const EditorWork& work, FormField field) {
  for (const FormError& e : work.errors)
    if (e.field == field) return std::string(e.message);
  return std::nullopt;
}

}  // namespace

// `password` changes the wording only while the kind is undetermined; once it is known, passwords
// and pass phrases get the same sentence.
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

// The token policy is tested first because it encrypts the password itself, whatever the channel
// does. With policy None only Sign & Encrypt protects it, so None with a merely signed channel
// gives the last sentence. The backticks around the policy are markup, which identity_choice_rows
// strips.
std::string password_transport_note(const ConnectionForm& form) {
  const std::string policy = token_security_policy(form);
  if (policy != "None") return fmt::format("Encrypted with the server's certificate (policy `{}`) before it is sent.", policy);
  if (form.mode == SecurityMode::SignAndEncrypt) return "Sent inside the encrypted channel.";
  return "Not sent on this endpoint: the token policy is None and the channel is not Sign & Encrypt.";
}

std::vector<ChoiceRow> identity_choice_rows(const ConnectionForm& form) {
  // This general sentence stands while another login kind is selected; the note for the actual
  // endpoint replaces it once UserName is.
  std::string transport = "The password is encrypted with the server's certificate when the endpoint's token policy allows it.";
  if (form.login_kind == LoginKind::UserName) {
    transport = password_transport_note(form);
    std::erase(transport, '`');
  }
  // The row order is a contract: a row's index is compared with the token type's number here and
  // cast to LoginKind in identity_section. Reordering the rows breaks both.
  std::vector<ChoiceRow> rows{
      {"Anonymous", "No user. The server decides what an anonymous session may do.", std::nullopt, false, true},
      {"User name and password", std::move(transport), std::nullopt, false, true},
      {"User certificate", "An X.509 certificate and private key; the server maps it to a role.", std::nullopt, false, true},
  };
  // Without a chosen endpoint there is nothing to compare with, and all three rows stay
  // selectable.
  if (const EndpointEntry* chosen = chosen_endpoint(form)) {
    for (std::size_t i = 0; i < rows.size(); ++i) {
      // If the endpoint offers types 0 and 1, row 2 is marked and locked. Type 3 matches no row,
      // so an endpoint offering only that locks all three. The login kind already in the form is
      // left as it is.
      const bool offered = std::any_of(chosen->token_policies.begin(), chosen->token_policies.end(),
                                       [&](const TokenPolicy& t) { return static_cast<std::size_t>(t.type) == i; });
      if (offered) continue;
      rows[i].badge = std::pair<std::string, bool>{"not offered", false};
      rows[i].selectable = false;
    }
  }
  return rows;
}

void identity_section(ConnectionEditor& editor, EditorWork& work, const EditorContext& context, float width) {
  ConnectionForm& form = *editor.form;
  const vantry::Palette pal = vantry::kit_theme();
  if (editor.opening_note)
    dialog_callout(*editor.opening_note, pal[vantry::Role::warning], vantry::icon_glyph("alert-triangle").view(), 0.12f);
  const auto selected = static_cast<std::size_t>(form.login_kind);
  if (const auto picked = radio_choice_list("nc-identity", identity_choice_rows(form), selected, width)) {
    // The branches below read the new kind, so its fields appear in this same frame, while the
    // rows above were built from the old one.
    form.login_kind = static_cast<LoginKind>(*picked);
    clear_test_outcome(work);
  }
  if (form.login_kind == LoginKind::Certificate) {
    // The certificate and the key side by side, each with its "Browse…" in its own column.
    const auto path_column = [&](std::string_view caption, std::string& path, std::string_view hint, FormField field) {
      // The caption as ID scope keeps the equal widgets of the two columns apart. Both ends are
      // passed because a string_view need not be null-terminated.
      ImGui::PushID(caption.data(), caption.data() + caption.size());
      dialog_field_label(caption, vantry::kit_font_medium(12), pal[vantry::Role::text]);
      const PathFieldResult r = path_field(path, hint, first_error(work, field));
      if (r.field.changed) std::erase_if(work.errors, [&](const FormError& e) { return e.field == field; });
      // Only records which path is wanted; no file dialog is opened here.
      if (r.browse) work.pick = field;
      ImGui::PopID();
    };
    const auto certificate = [&](float) {
      path_column("Certificate", form.cert_path, "~/certs/ops-user.der", FormField::CertPath);
    };
    const auto key = [&](float) { path_column("Private key", form.key_path, "~/certs/ops-user.pem", FormField::KeyPath); };
    // A column too narrow for a path beside its "Browse…" stacks the two across the page.
    vantry::KitButton browse;
    // This button is never drawn; it exists to measure the width that decides the layout.
    browse.label = "Browse\xE2\x80\xA6";
    browse.glyph = std::string(vantry::icon_glyph("folder-open").view());
    browse.kind = vantry::ButtonKind::secondary;
    // With a button 90 wide a column needs 120 + 8 + 90 = 218, which a page of 450 just gives:
    // floor((450 - 14) / 2) = 218.
    if (field_column_width(width) >= min_path_width + 8 + vantry::kit_button_width(browse)) {
      two_column_row(width, certificate, key);
    } else {
      certificate(width);
      key(width);
    }
    // No FormField is passed, so this field shows no finding and editing it removes none.
    editor_text_field(work, "Key passphrase", form.key_passphrase, std::nullopt, width, true,
                      form.passphrase_state == SecretState::Saved ? saved_dots : "only if the key is encrypted");
    dialog_hint(vantry::icon_glyph("lock").view(), secret_storage_hint(context.secret_store_kind, false), std::nullopt, width);
  } else if (form.login_kind == LoginKind::UserName) {
    const float column = field_column_width(width);
    ImGui::BeginGroup();
    editor_text_field(work, "User name", form.user, FormField::User, column, false, "operator");
    ImGui::EndGroup();
    // The 14 is the gap field_column_width leaves: a page of 500 splits into 243 + 14 + 243. The
    // groups make each column one item, so the second starts level with the first one's top.
    ImGui::SameLine(0, 14);
    ImGui::BeginGroup();
    editor_text_field(work, "Password", form.password, std::nullopt, column, true,
                      form.password_state == SecretState::Saved ? saved_dots : "");
    // Inside the password's column, clear of the page's edge.
    dialog_hint(vantry::icon_glyph("lock").view(), secret_storage_hint(context.secret_store_kind, true), std::nullopt, column);
    ImGui::EndGroup();
    // Drawn after both groups have closed, so the callout spans the page under the two columns.
    if (const auto refusal = clear_text_guard(form))
      dialog_callout(*refusal, pal[vantry::Role::danger], vantry::icon_glyph("alert-circle").view(), 0.1f);
  }
}

}  // namespace opc::ui
