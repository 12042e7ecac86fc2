/*
 * Implements the whole front-end interface with almost no behaviour: queries return empty values
 * and the drawing and action hooks do nothing. The state that changes after construction is the
 * notation, replaced by set_notation(), and a counter raised by each update(). The kind is fixed
 * by the constructor and selects what icon(), summary() and notation_choice() answer.
 */
#pragma once
// The demo front end: stands in for a protocol this build lacks. It answers the kind's
// descriptors and notation choices, lists no connections and keeps the interface's defaults.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "korv/frontend.hpp"

namespace korvel {

class DemoModule final : public korv::FrontEnd {
 public:
  // kind 0 Modbus, 1 OPC UA, 2 MQTT; `now_ms` the construction time.
  DemoModule(korv::ProtocolKind kind, std::string notation, std::int64_t now_ms);

  korv::ProtocolKind kind() const override { return kind_; }
  std::string icon() const override;
  std::string summary() const override;
  std::vector<korv::ConnectionEntry> connections() const override { return {}; }
  // Neither argument is used; the call is only counted, and frames() gives the count back.
  void update(korv::ShellCtx&, korv::Gui&) override { ++frames_; }
  std::vector<korv::RowNote> row_notes(const korv::ConnectionEntry&) const override { return {}; }
  void explorer_children(korv::DrawArea, const korv::ConnectionEntry&, korv::ShellCtx&) override {}
  void connection_menu(korv::ShellCtx&, korv::DrawArea, const korv::ConnectionEntry&) override {}
  std::optional<korv::TabRef> default_view(std::string_view) const override { return std::nullopt; }
  std::optional<korv::TabTitle> tab_title(const korv::TabRef&) const override { return std::nullopt; }
  // Draws nothing, so when the active tab belongs to this front end the central area shows just
  // the background that tab_row() has filled.
  void tab_body(korv::DrawArea, const korv::TabRef&, korv::ShellCtx&) override {}
  // The workbench calls this on every front end each time it draws its dialogs, so the empty body
  // means that no form ever appears for this one.
  void connection_dialog(korv::DrawArea, korv::Gui&) override {}
  void run_action(korv::ShellCtx&, std::string_view) override {}
  std::vector<korv::Problem> problems() const override { return {}; }
  std::vector<korv::Crumb> breadcrumbs(const korv::TabRef&, const korv::ShellCtx&) const override { return {}; }
  korv::StatusCells status_cells(const korv::ConnectionEntry*, const korv::TabRef&) const override { return {}; }
  std::optional<korv::NotationChoice> notation_choice() const override;
  // The view is copied into a string of the object's own, so the caller's buffer may go away after
  // the call. The next notation_choice() returns the new value as current.
  void set_notation(std::string_view value) override { notation_ = std::string(value); }
  std::vector<korv::Action> actions() const override { return {}; }
  std::vector<korv::ProjectItem> project_items() const override { return {}; }
  std::vector<korv::RecordingEntry> recordings() const override { return {}; }
  void edit_connection(korv::ShellCtx&, std::optional<std::string_view>) override {}
  void new_connection_in_site(korv::ShellCtx&, std::string_view) override {}
  std::optional<korv::Action> discover_action() const override { return std::nullopt; }
  std::vector<korv::DecoderFormat> decoder_formats() const override { return {}; }
  std::vector<korv::DecoderSample> decoder_samples() const override { return {}; }
  std::optional<korv::FrameDetection> detect_frame(std::span<const std::uint8_t>) const override {
    return std::nullopt;
  }
  void decode_view(korv::DrawArea, std::string_view, std::span<const std::uint8_t>, korv::ShellCtx&) override {}
  std::optional<korv::TagValue> tag_value(const korv::Tag&, const korv::ShellCtx&) const override {
    return std::nullopt;
  }
  std::string address_label(const korv::Tag&) const override { return {}; }

  std::uint64_t frames() const { return frames_; }

 private:
  korv::ProtocolKind kind_;
  // Holds an option key from notation_choice(), for instance "0", "ns" or "decoded" as
  // demo_front_end() sets it, and not the text shown for it.
  std::string notation_;
  std::string text_;
  std::int64_t created_ms_;
  std::int64_t touched_ms_;
  // Starts at 0 and grows by one with each update(); nothing in the class resets it.
  std::uint64_t frames_ = 0;
};

// The three demo front ends, Modbus, OPC UA and MQTT, with their notations.
std::unique_ptr<korv::FrontEnd> demo_front_end(korv::ProtocolKind kind, std::int64_t now_ms);

// The descriptors of a kind: its glyph and its summary.
std::string protocol_glyph(korv::ProtocolKind kind);
std::string protocol_summary(korv::ProtocolKind kind);

}  // namespace korvel
