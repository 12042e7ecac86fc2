#pragma once
// The OPC UA part of the workbench's certificates page as a model: the own certificate, the
// rejected ones waiting for review, the trusted servers and the issuers, each row with its
// glyph, colour square, tooltip and the action its click queues.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "actions/ui_action.hpp"
#include "model/model.hpp"

namespace opc::ui {

struct CertificatePanelRow {
  std::string name;
  std::string detail;
  bool attention = false;
  std::optional<std::uint32_t> colour;  // the connection's colour, when it is in the live model
  std::optional<OpcUiAction> click;     // what a click queues
};

struct CertificatePanelSection {
  CertificateStore store = CertificateStore::Own;
  std::string_view title;
  std::optional<std::string> note;
  std::string_view glyph_name;
  std::optional<std::string_view> tooltip;
  std::vector<CertificatePanelRow> rows;
};

// The sections that have rows, in store order.
std::vector<CertificatePanelSection> certificate_panel_sections(const std::vector<CertificateRow>& certificates,
                                                                const LiveModel& model);

// Draws the sections at the cursor and appends what the user chose to `queued`.
void draw_certificate_panel(const std::vector<CertificatePanelSection>& sections, std::vector<OpcUiAction>& queued);

}  // namespace opc::ui
