/*
 * Turns a flat list of certificates into titled sections and draws them as clickable rows.
 * certificate_panel_sections groups the rows by store and settles each row's texts, colour and
 * click action up front, so the drawing needs neither the live model nor the certificate list.
 * draw_certificate_panel then walks the sections, and draw_row paints each row and picks up its
 * clicks. Actions gather in a local list during the drawing and reach the caller's queue after the
 * last section. Nothing is exported, reviewed or opened here; the code only queues requests.
 */
#include "views/certificates/certificates_panel.hpp"

#include <imgui.h>

#include "actions/slots.hpp"
#include "vantry/paint.hpp"
#include "vantry/popups.hpp"
#include "vantry/response.hpp"
#include "vantry/rows.hpp"
#include "vantry/text.hpp"
#include "vantry/theme.hpp"

namespace opc::ui {
namespace {

// The vertical offsets in draw_row (name centred at 14, detail at 31) are laid out for this
// height, so change them together.
constexpr float row_height = 44;
// Serves as the tooltip of the own certificate's section and, with an ellipsis added, as the label
// of its context menu entry.
constexpr std::string_view export_tooltip = "Export our certificate (DER and PEM)";

// The fixed look of a section. Its views point at string literals, which is why sections can carry
// them on without copying.
struct SectionKind {
  std::string_view title;
  // When true, the header shows the number of rows and `note` is ignored.
  bool counted;
  std::string_view glyph;
  std::optional<std::string_view> tooltip;
  std::string_view note = {};  // the header's note when the section is not counted
};

// Issuers is handled after the switch, so every path returns a value and a new store without its
// own case would look like Issuers.
SectionKind section_kind(CertificateStore store) {
  switch (store) {
    case CertificateStore::Own: return {"Application instance", false, "key-round", export_tooltip};
    case CertificateStore::Rejected: return {"Rejected", false, "shield-alert", "Review the certificate", "waiting for review"};
    case CertificateStore::Trusted: return {"Trusted servers", true, "badge-check", std::nullopt};
    case CertificateStore::Issuers: break;
  }
  return {"Issuers", true, "badge-check", std::nullopt};
}

// Review and opening the server page need a connection to aim at, so without one the row has no
// click. Export ignores the connection, and issuers have no click action.
std::optional<OpcUiAction> click_of(CertificateStore store, const std::optional<std::string>& connection) {
  switch (store) {
    case CertificateStore::Own: return action::ExportCertificate{};
    case CertificateStore::Rejected:
      if (connection) return action::ReviewCertificate{*connection};
      return std::nullopt;
    case CertificateStore::Trusted:
      if (connection) return action::OpenPage{ServerPage{*connection}};
      return std::nullopt;
    case CertificateStore::Issuers: break;
  }
  return std::nullopt;
}

constexpr vantry::IconText key_glyph = vantry::icon_glyph("key-round");
constexpr vantry::IconText shield_glyph = vantry::icon_glyph("shield-alert");
constexpr vantry::IconText badge_glyph = vantry::icon_glyph("badge-check");
constexpr vantry::IconText upload_glyph = vantry::icon_glyph("upload");

// Maps the names used in section_kind to the glyphs built above. Any other name gets the badge, so
// a new glyph there needs a line here as well.
std::string_view glyph_text(std::string_view name) {
  if (name == "key-round") return key_glyph.view();
  if (name == "shield-alert") return shield_glyph.view();
  return badge_glyph.view();
}

void draw_row(const CertificatePanelSection& section, const CertificatePanelRow& row, int index,
              std::vector<OpcUiAction>& local) {
  const vantry::Palette pal = vantry::kit_theme();
  const float width = std::max(0.0f, ImGui::GetContentRegionAvail().x);
  // The index tells apart rows under one title, and the title tells apart equal indices of
  // different sections. data() passes no length, so the title must be null-terminated, as the
  // literals from section_kind are.
  const ImGuiID id = vantry::kit_id(section.title.data(), index);
  const vantry::Response response = vantry::kit_allocate(ImVec2(width, row_height), id, vantry::Sense::click);
  // Only the painting depends on visibility; the space is already allocated, and tooltip, click
  // and menu are handled below in either case.
  if (response.visible) {
    const vantry::Painter painter = vantry::Painter::window();
    const ImVec2 min = response.rect.Min;
    if (response.hovered) painter.fill_rect(min, response.rect.Max, 0, pal[vantry::Role::row_hover]);
    const vantry::Color glyph_colour = row.attention ? pal[vantry::Role::warning] : pal[vantry::Role::text_muted];
    vantry::kit_paint_glyph(painter, ImVec2(min.x + 20, min.y + 14), glyph_text(section.glyph_name), 14, glyph_colour);
    // The 48 is the 36 left of the text plus a right margin of 12: a row 300 wide wraps its name
    // at 252.
    const vantry::Galley name =
        vantry::kit_layout_wrapped(row.name, vantry::monospace(12), pal[vantry::Role::text], std::max(0.0f, width - 48));
    vantry::paint_galley(painter, ImVec2(min.x + 36, min.y + 14 - name.size.y / 2), name);
    float detail_x = min.x + 36;
    // The colour square takes x 36 to 44, and the detail moves from 36 to 50 to clear it. In a row
    // 300 wide that leaves 300 - 12 - 50 = 238 for the detail.
    if (row.colour) {
      painter.fill_rect(ImVec2(min.x + 36, min.y + 27), ImVec2(min.x + 44, min.y + 35), 2,
                        vantry::Color::from_word(*row.colour));
      detail_x = min.x + 50;
    }
    const vantry::FontId detail_font =
        section.store == CertificateStore::Own ? vantry::monospace(11) : vantry::proportional(11);
    vantry::TextJob job;
    job.add(row.detail, detail_font, pal[vantry::Role::text_faint]);
    const float room = std::max(0.0f, response.rect.Max.x - 12 - detail_x);
    const vantry::Galley detail = vantry::kit_layout(vantry::kit_one_line(std::move(job), room));
    vantry::paint_galley(painter, ImVec2(detail_x, min.y + 31 - detail.size.y / 2), detail);
  }
  if (section.tooltip) vantry::kit_hover_tooltip(response, *section.tooltip);
  if (response.clicked && row.click) local.push_back(*row.click);
  if (section.store != CertificateStore::Own) return;
  // The index gives each own certificate a popup of its own. OpenPopup and BeginPopup must get the
  // same name, or the menu never appears.
  const std::string menu = "opc-own-certificate-menu-" + std::to_string(index);
  if (response.secondary_clicked) ImGui::OpenPopup(menu.c_str());
  if (ImGui::BeginPopup(menu.c_str())) {
    const std::string label = std::string(export_tooltip) + "\xE2\x80\xA6";
    if (vantry::kit_menu_item(upload_glyph.view(), label, std::nullopt, false, true,
                              vantry::MenuItemKind::command)
            .clicked) {
      local.push_back(action::ExportCertificate{});
      ImGui::CloseCurrentPopup();
    }
    // ImGui wants EndPopup only after a BeginPopup that returned true, so it stays inside this
    // block.
    ImGui::EndPopup();
  }
}

}  // namespace

std::vector<CertificatePanelSection> certificate_panel_sections(const std::vector<CertificateRow>& certificates,
                                                                const LiveModel& model) {
  std::vector<CertificatePanelSection> sections;
  // The order of this list is the order of the sections on the page.
  for (const CertificateStore store :
       {CertificateStore::Own, CertificateStore::Rejected, CertificateStore::Trusted, CertificateStore::Issuers}) {
    const SectionKind kind = section_kind(store);
    CertificatePanelSection section;
    section.store = store;
    section.title = kind.title;
    section.glyph_name = kind.glyph;
    section.tooltip = kind.tooltip;
    for (const CertificateRow& c : certificates) {
      if (c.kind != store) continue;
      CertificatePanelRow row;
      row.name = c.subject;
      row.detail = c.detail;
      row.attention = c.flag != 0;
      // `extra` is looked up as a connection id. If the model no longer holds that connection, the
      // row loses its colour square but keeps the click made from the id.
      if (c.extra) {
        if (const LiveConnection* live = find_connection(model, *c.extra)) row.colour = live->color;
      }
      row.click = click_of(store, c.extra);
      section.rows.push_back(std::move(row));
    }
    if (section.rows.empty()) continue;
    // Three trusted servers give the note "3", rejected certificates give "waiting for review",
    // and the own section has no note.
    if (kind.counted) section.note = std::to_string(section.rows.size());
    else if (!kind.note.empty()) section.note = std::string(kind.note);
    sections.push_back(std::move(section));
  }
  return sections;
}

void draw_certificate_panel(const std::vector<CertificatePanelSection>& sections, std::vector<OpcUiAction>& queued) {
  // Zero spacing makes bars and rows abut. The push must be matched by the pop below, so an early
  // return in between would unbalance ImGui's style stack.
  ImGui::PushStyleVar(ImGuiStyleVar_ItemSpacing, ImVec2(0, 0));
  std::vector<OpcUiAction> local;
  for (const CertificatePanelSection& section : sections) {
    vantry::kit_section_bar(section.title,
                            section.note ? std::optional<std::string_view>(*section.note) : std::nullopt, false);
    // Restarts in each section; draw_row combines it with the title to form the row's id.
    int index = 0;
    for (const CertificatePanelRow& row : section.rows) draw_row(section, row, index++, local);
  }
  ImGui::PopStyleVar();
  for (OpcUiAction& a : local) queued.push_back(std::move(a));
}

}  // namespace opc::ui
