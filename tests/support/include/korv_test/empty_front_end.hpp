/*
 * Gives tests a do-nothing base for korv::FrontEnd, so that a fake has to spell out just the calls
 * its test depends on. Queries return fixed values and commands discard their arguments, and the
 * struct adds no fields, so the order of calls makes no difference. A fake that needs a command to
 * show up in a later query has to keep that state itself and override both sides.
 */
#pragma once
// A front end that answers every call it must implement with nothing: protocol kind 0, empty
// texts and lists, no tab, no value; the calls that draw or act do nothing. Fakes derive from
// it and override only what their test looks at; the calls with defaults keep them.
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "korv/frontend.hpp"

namespace korv_test {

struct EmptyFrontEnd : korv::FrontEnd {
  // A real protocol kind, not a neutral one: a fake standing in for another protocol must override
  // this.
  korv::ProtocolKind kind() const override { return korv::kind_modbus; }
  std::string icon() const override { return ""; }
  std::string summary() const override { return ""; }
  std::vector<korv::ConnectionEntry> connections() const override { return {}; }
  void update(korv::ShellCtx&, korv::Gui&) override {}
  std::vector<korv::RowNote> row_notes(const korv::ConnectionEntry&) const override { return {}; }
  void explorer_children(korv::DrawArea, const korv::ConnectionEntry&, korv::ShellCtx&) override {}
  void connection_menu(korv::ShellCtx&, korv::DrawArea, const korv::ConnectionEntry&) override {}
  // Empty braces make a disengaged optional here, not a default-built TabRef, so callers see "no
  // view" for whichever name they pass.
  std::optional<korv::TabRef> default_view(std::string_view) const override { return {}; }
  std::optional<korv::TabTitle> tab_title(const korv::TabRef&) const override { return {}; }
  void tab_body(korv::DrawArea, const korv::TabRef&, korv::ShellCtx&) override {}
  void connection_dialog(korv::DrawArea, korv::Gui&) override {}
  void run_action(korv::ShellCtx&, std::string_view) override {}
  std::vector<korv::Problem> problems() const override { return {}; }
  std::vector<korv::Crumb> breadcrumbs(const korv::TabRef&, const korv::ShellCtx&) const override { return {}; }
  // Unlike the optional results around it, this returns a StatusCells object built from empty
  // braces. The connection pointer is never read, so null is fine.
  korv::StatusCells status_cells(const korv::ConnectionEntry*, const korv::TabRef&) const override { return {}; }
  std::optional<korv::NotationChoice> notation_choice() const override { return {}; }
  // The choice is dropped: notation_choice() still returns nothing after this call.
  void set_notation(std::string_view) override {}
  std::vector<korv::Action> actions() const override { return {}; }
  std::vector<korv::ProjectItem> project_items() const override { return {}; }
  std::vector<korv::RecordingEntry> recordings() const override { return {}; }
  void edit_connection(korv::ShellCtx&, std::optional<std::string_view>) override {}
  void new_connection_in_site(korv::ShellCtx&, std::string_view) override {}
  std::optional<korv::Action> discover_action() const override { return {}; }
  std::vector<korv::DecoderFormat> decoder_formats() const override { return {}; }
  std::vector<korv::DecoderSample> decoder_samples() const override { return {}; }
  // No match for any bytes, an empty span included.
  std::optional<korv::FrameDetection> detect_frame(std::span<const std::uint8_t>) const override { return {}; }
  void decode_view(korv::DrawArea, std::string_view, std::span<const std::uint8_t>, korv::ShellCtx&) override {}
  std::optional<korv::TagValue> tag_value(const korv::Tag&, const korv::ShellCtx&) const override { return {}; }
  std::string address_label(const korv::Tag&) const override { return ""; }
};

}  // namespace korv_test
