#pragma once
// The demo front end: stands in for a protocol this build lacks with canned sample connections
// that behave like live ones in every place the shell shows a front end's data. No engine,
// network, file or thread is behind it; its changes live in memory until the program ends.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "demo/decode_view.hpp"
#include "demo/demo_browse_list.hpp"
#include "demo/sample_data.hpp"
#include "korv/frontend.hpp"

namespace korvel {

struct DemoDialogState {
  std::string name;
  std::string address;
  std::optional<std::string> editing;  // none while adding
};

// One entry of a demo connection menu.
struct DemoMenuItem {
  enum class Effect : std::uint8_t { open_tab, toggle_recording, browse, edit, run, connect, disconnect, separator };
  Effect effect = Effect::separator;
  std::string glyph;
  std::string label;
  std::string argument;  // the view to open, or the action text to run
  bool danger = false;
};

// What an empty-state tab body shows.
struct DemoTabBody {
  std::string glyph;
  std::string title;
  std::string text;
};

// The view a TabRef resolves to.
struct DemoViewTitle {
  std::string glyph;
  std::string title;
};

class DemoFrontEnd final : public korv::FrontEnd {
 public:
  // `now_ms` the build time; the frame time takes over at the first update.
  DemoFrontEnd(korv::ProtocolKind kind, std::int64_t now_ms);

  korv::ProtocolKind kind() const override { return kind_; }
  std::string icon() const override;
  std::string summary() const override;
  std::vector<korv::ConnectionEntry> connections() const override;
  void update(korv::ShellCtx& ctx, korv::Gui& gui) override;

  std::vector<korv::RowNote> row_notes(const korv::ConnectionEntry& entry) const override;
  void explorer_children(korv::DrawArea area, const korv::ConnectionEntry& entry, korv::ShellCtx& ctx) override;
  void explorer_children_filtered(korv::DrawArea area, const korv::ConnectionEntry& entry, std::string_view search,
                                  korv::ShellCtx& ctx) override;
  void connection_menu(korv::ShellCtx& ctx, korv::DrawArea menu, const korv::ConnectionEntry& entry) override;

  std::optional<korv::TabRef> default_view(std::string_view connection) const override;
  std::optional<korv::TabTitle> tab_title(const korv::TabRef& tab) const override;
  void tab_body(korv::DrawArea area, const korv::TabRef& tab, korv::ShellCtx& ctx) override;

  void connection_dialog(korv::DrawArea area, korv::Gui& gui) override;
  void run_action(korv::ShellCtx& ctx, std::string_view action) override;
  std::vector<korv::Problem> problems() const override;
  std::vector<korv::Crumb> breadcrumbs(const korv::TabRef& tab, const korv::ShellCtx& ctx) const override;
  korv::StatusCells status_cells(const korv::ConnectionEntry* connection, const korv::TabRef& tab) const override;
  std::optional<korv::NotationChoice> notation_choice() const override;
  void set_notation(std::string_view value) override { notation_ = std::string(value); }
  std::vector<korv::Action> actions() const override;

  bool can_browse(const korv::ConnectionEntry& entry) const override;
  void browse_panel(korv::DrawArea area, std::string_view connection, korv::ShellCtx& ctx) override;
  std::vector<korv::ProjectItem> project_items() const override { return project_items_; }
  void certificates_panel(korv::DrawArea area, korv::ShellCtx& ctx) override;
  std::vector<korv::RecordingEntry> recordings() const override;

  void edit_connection(korv::ShellCtx& ctx, std::optional<std::string_view> connection) override;
  void new_connection_in_site(korv::ShellCtx& ctx, std::string_view site) override;
  std::optional<korv::Action> discover_action() const override;

  std::vector<korv::DecoderFormat> decoder_formats() const override;
  std::vector<korv::DecoderSample> decoder_samples() const override;
  std::optional<korv::FrameDetection> detect_frame(std::span<const std::uint8_t> bytes) const override;
  void decode_view(korv::DrawArea area, std::string_view format, std::span<const std::uint8_t> bytes,
                   korv::ShellCtx& ctx) override;
  std::optional<korv::TagValue> tag_value(const korv::Tag& tag, const korv::ShellCtx& ctx) const override;
  std::string address_label(const korv::Tag& tag) const override;

  // ---- The models behind the drawing (the tests read them) ----
  const std::vector<DemoSession>& sessions() const { return sessions_; }
  std::vector<DemoSession>& sessions() { return sessions_; }
  const DemoSession* session(std::string_view id) const;
  std::optional<DemoViewTitle> view_title(const korv::TabRef& tab) const;
  DemoTabBody tab_body_model(const korv::TabRef& tab) const;
  std::vector<DemoMenuItem> menu_items(std::string_view connection, const std::optional<std::string>& recording) const;
  // Carries out a menu item as a click on it would.
  void choose_menu_item(const DemoMenuItem& item, std::string_view connection, korv::ShellCtx& ctx);
  const std::optional<DemoDialogState>& dialog() const { return dialog_; }
  std::optional<DemoDialogState>& dialog() { return dialog_; }
  // The dialog's outcome after a frame: the picked kind and the clicks.
  void finish_dialog(DemoDialogState state, korv::ProtocolKind picked, bool save, bool dismissed);
  // Requests queued where no shell context was at hand (the dialog); handed on at the next update.
  std::vector<korv::WorkbenchRequest>& pending() { return pending_; }
  std::string& browse_search() { return browse_search_; }
  std::int64_t now_ms() const { return now_ms_; }
  std::int64_t started_ms() const { return started_ms_; }
  void set_clock(std::int64_t now_ms, std::int64_t started_ms) {
    now_ms_ = now_ms;
    started_ms_ = started_ms;
  }
  const std::string& notation() const { return notation_; }
  // "Modbus", "OPC UA" or "MQTT", and the source folder of the protocol's own front end.
  std::string protocol_name() const;
  std::string folder() const;
  void notice(std::vector<korv::WorkbenchRequest>& requests, std::string title) const;

 private:
  DemoSession* session_mut(std::string_view id);
  bool connected(std::string_view id) const;

  std::vector<DemoSession> sessions_;
  korv::ProtocolKind kind_;
  // The kind's canned lists, built once: the shell asks for some of them every frame.
  std::vector<korv::Problem> problems_;
  std::vector<korv::RecordingEntry> recordings_;
  std::vector<korv::ProjectItem> project_items_;
  std::string notation_;
  std::string browse_search_;
  std::optional<DemoDialogState> dialog_;
  std::vector<korv::WorkbenchRequest> pending_;
  std::int64_t now_ms_;
  std::int64_t started_ms_;
  std::uint64_t created_count_ = 0;
  // The decode the decoder page drew last: the page asks again every frame with the same bytes.
  struct DecodeCache {
    std::string format;
    std::vector<std::uint8_t> bytes;
    DecodeViewModel model;
  };
  std::optional<DecodeCache> decoded_;
};

// The three demo front ends' constructor for the registry: kind 0 Modbus, 1 OPC UA, 2 MQTT.
std::unique_ptr<korv::FrontEnd> demo_front_end(korv::ProtocolKind kind, std::int64_t now_ms);

// The descriptors of a kind: its glyph and its summary.
std::string protocol_glyph(korv::ProtocolKind kind);
std::string protocol_summary(korv::ProtocolKind kind);

// The sample tree of the Browse panel of a kind (empty for Modbus).
const std::vector<vantry::BrowseNode>& demo_browse_nodes(korv::ProtocolKind kind);

// The clock-driven sample values.
double demo_pump_speed(std::int64_t t_ms);
std::string double_variant_hex(double value);

}  // namespace korvel
