// The Endpoint section: the URL with Get endpoints, the note on the host the server advertises,
// and the endpoints the server offers as radio rows.
#include <algorithm>
#include <vector>

#include <fmt/format.h>
#include <fmt/ranges.h>
#include <imgui.h>

#include "dialogs/fields.hpp"
#include "dialogs/markup.hpp"
#include "dialogs/new_conn/sections.hpp"
#include "vantry/buttons.hpp"
#include "vantry/choices.hpp"
#include "vantry/form_fields.hpp"
#include "vantry/inputs.hpp"
#include "vantry/kit_fonts.hpp"

namespace opc::ui {
namespace {

// Draws the page on which a server address is typed, the server is asked for its endpoints and one
// of them is chosen. The address is edited straight in the form, and an edit drops its finding,
// the hint and the test outcome. Fetching is only requested, through work.action; the rest of the
// page depends on form.discovered and ends with a prompt while that is empty. Each endpoint then
// becomes a radio row, and a picked row goes to select_endpoint. The constant is the least width
// the URL field may have beside its button.
constexpr float narrowest_url_field = 160;

}  // namespace

// The match is exact and case-sensitive, on the short policy name; an unlisted name gets the last
// sentence. The views point at string literals, so they stay valid after `policy` is gone.
std::string_view policy_description(std::string_view policy) {
  if (policy == "None") return "No signing, no encryption. Anyone on the network can read and change the traffic.";
  if (policy == "Basic128Rsa15") return "Deprecated since 1.04: SHA-1 and PKCS#1 v1.5. Only for old devices that offer nothing else.";
  if (policy == "Basic256") return "Deprecated since 1.04: SHA-1 signatures.";
  if (policy == "Basic256Sha256") return "AES-256-CBC, HMAC-SHA256, RSA-OAEP keys. The common baseline.";
  if (policy == "Aes128_Sha256_RsaOaep") return "AES-128-CBC, HMAC-SHA256, RSA-OAEP.";
  if (policy == "Aes256_Sha256_RsaPss") return "AES-256-CBC, HMAC-SHA256, RSA-PSS signatures. The strongest RSA policy.";
  return "A policy this version of Korvel does not describe.";
}

ChoiceRow endpoint_choice_row(const EndpointEntry& e) {
  static constexpr std::array<std::string_view, 3> modes{"None", "Sign", "Sign & Encrypt"};
  // Indexed by the token type's numeric value, so the order is fixed. identity_choice_rows relies
  // on the same numbering for its three rows.
  static constexpr std::array<std::string_view, 4> tokens{"Anonymous", "UserName", "Certificate", "IssuedToken"};
  ChoiceRow row;
  const auto mode = static_cast<std::size_t>(e.mode);
  // The mode's numeric value is the index: 2 with Basic256Sha256 gives "Basic256Sha256 · Sign &
  // Encrypt". A value past the table reads as "None" instead of indexing out of bounds.
  row.title = fmt::format("{} \xC2\xB7 {}", e.policy, mode < modes.size() ? modes[mode] : modes[0]);
  row.monospace = true;
  if (e.policy == "None") row.badge = std::pair<std::string, bool>{"insecure", true};
  else if (e.policy == "Basic256" || e.policy == "Basic128Rsa15") row.badge = std::pair<std::string, bool>{"deprecated", true};
  else row.badge = std::pair<std::string, bool>{fmt::format("level {}", e.security_level), false};
  // A server offers one token type under several policies (a UserName for each security
  // policy it encrypts passwords with): each type is named once, where it first comes.
  std::vector<std::string_view> named;
  for (const TokenPolicy& t : e.token_policies) {
    const auto type = static_cast<std::size_t>(t.type);
    // A type beyond the table counts as IssuedToken, so several unknown types collapse into that
    // one name below.
    const std::string_view name = type < tokens.size() ? tokens[type] : tokens[3];
    // The linear search keeps the server's order, which a sorted set would lose: UserName,
    // Anonymous, UserName becomes "UserName, Anonymous".
    if (std::find(named.begin(), named.end(), name) == named.end()) named.push_back(name);
  }
  const std::string names = fmt::format("{}", fmt::join(named, ", "));
  row.description = fmt::format("{} Tokens: {}.", policy_description(e.policy), names);
  return row;
}

void endpoint_section(ConnectionEditor& editor, EditorWork& work, float width) {
  ConnectionForm& form = *editor.form;
  const vantry::Palette pal = vantry::kit_theme();
  const auto url_error = std::find_if(work.errors.begin(), work.errors.end(),
                                      [](const FormError& e) { return e.field == FormField::Url; });
  // The view is made from an entry of work.errors that an edit erases further down, so after that
  // point it may be read only when the text did not change.
  const std::optional<std::string_view> url_message =
      url_error != work.errors.end() ? std::optional<std::string_view>(url_error->message) : std::nullopt;
  // The address and Get endpoints side by side; the address's finding or its help under them.
  dialog_field_label("Endpoint URL", vantry::kit_font_medium(12), pal[vantry::Role::text]);
  vantry::KitButton fetch;
  fetch.label = "Get endpoints";
  fetch.glyph = std::string(vantry::icon_glyph("radar").view());
  // One request at a time: the button is greyed while one is pending. Enter does not pass through
  // the button, so the same condition is tested again where the action is set.
  fetch.enabled = !work.endpoint_request;
  // A page too narrow for both keeps the whole width for the address and puts the button under it.
  const FieldAreas areas = dialog_text_field(vantry::kit_button_width(fetch));
  // With 160 or more left for the field the two share a line; at 159 the field takes the full
  // `width` and the button drops below.
  const bool beside = areas.field.GetWidth() >= narrowest_url_field;
  const vantry::Response url = vantry::kit_text_field(form.url, "opc.tcp://host:4840/path", true,
                                                      beside ? areas.field.GetWidth() : width, false, url_message.has_value());
  // This asks about the last item drawn, so it must directly follow the field. Losing focus by a
  // click elsewhere also deactivates the field; the key test leaves only Enter.
  const bool url_enter = ImGui::IsItemDeactivated() && ImGui::IsKeyPressed(ImGui::GetKeyIndex(ImGuiKey_Enter));
  if (url.changed) {
    std::erase_if(work.errors, [](const FormError& e) { return e.field == FormField::Url; });
    // What the last test or answer said was about the old address.
    work.hint.reset();
    clear_test_outcome(work);
  }
  if (beside) ImGui::SameLine(0, 8);
  if ((vantry::kit_button(fetch).clicked || url_enter) && !work.endpoint_request) work.action = EditorAction::FetchEndpoints;
  // Testing url.changed keeps the erased finding from being read; the help already replaces it in
  // the frame of the edit.
  if (url_message && !url.changed)
    dialog_hint(vantry::icon_glyph("alert-circle").view(), *url_message, pal[vantry::Role::danger], width);
  else
    dialog_hint(vantry::icon_glyph("info").view(),
                "`opc.tcp://host:port/path`, port 4840 by default. Get endpoints asks the server which security it "
                "offers; nothing secure is sent yet.", std::nullopt, width);
  if (!form.discovered) {
    dialog_hint(vantry::icon_glyph("radar").view(),
                "Get endpoints to see what the server offers; Test and Save ask the server first.", std::nullopt);
    return;
  }
  const DiscoveredList& list = *form.discovered;
  if (list.advertised_host) {
    warning_notice(vantry::icon_glyph("alert-triangle").view(),
                   fmt::format("**The server advertises `{}`,** a host name that is not the address you typed. Common "
                               "on PLCs that only know their own name.",
                               *list.advertised_host),
                   [&](float) {
                     vantry::kit_switch(form.keep_typed_host, "Keep the address I typed",
                                        fmt::format("Connect to {}; take only the security settings from the endpoint",
                                                    url_authority(form.url)));
                   });
  }
  const std::size_t n = list.endpoints.size();
  editor_label(fmt::format("{} {}", n, n == 1 ? "endpoint" : "endpoints"), vantry::kit_font_medium(12), pal[vantry::Role::text], width);
  if (!list.server_texts[0].empty() || !list.server_texts[1].empty()) {
    ImGui::SameLine(0, 8);
    editor_label(fmt::format("{} \xC2\xB7 {}", list.server_texts[0], list.server_texts[1]), vantry::proportional(12),
                 pal[vantry::Role::text_muted], width);
  }
  std::vector<ChoiceRow> rows;
  // One row per endpoint in the list's own order, because the picked row number is handed to
  // select_endpoint as the endpoint's index. Filtering or sorting the rows alone would select the
  // wrong endpoint.
  for (const EndpointEntry& e : list.endpoints) rows.push_back(endpoint_choice_row(e));
  if (const auto picked = radio_choice_list("nc-endpoints", rows, form.endpoint_choice, width)) {
    select_endpoint(form, *picked);
    clear_test_outcome(work);
  }
}

}  // namespace opc::ui
