#pragma once
// The protocol front-end interface: everything the shell shows or does for a protocol goes
// through these operations, in this slot order. The shell calls them on the GUI thread only.
// Operations with a default here need not be implemented.
#include <expected>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "korv/gui.hpp"
#include "korv/records.hpp"

namespace korv {

inline constexpr std::string_view refusal_move = "this protocol cannot move its connections";
inline constexpr std::string_view refusal_import = "this protocol cannot import connections";
inline constexpr std::string_view refusal_parse = "addresses of this protocol cannot be typed";
inline constexpr std::string_view refusal_write = "this protocol cannot write a tag";

class FrontEnd {
 public:
  virtual ~FrontEnd() = default;

  // Descriptors and connections.
  virtual ProtocolKind kind() const = 0;                           // 0
  virtual std::string icon() const = 0;                            // 1
  virtual std::string summary() const = 0;                         // 2
  virtual std::vector<ConnectionEntry> connections() const = 0;    // 3
  virtual void update(ShellCtx& ctx, Gui& gui) = 0;                // 4

  // Explorer.
  virtual std::vector<RowNote> row_notes(const ConnectionEntry& entry) const = 0;  // 5
  virtual void explorer_children(DrawArea area, const ConnectionEntry& entry, ShellCtx& ctx) = 0;  // 6
  virtual void explorer_children_filtered(DrawArea area, const ConnectionEntry& entry, std::string_view search,
                                          ShellCtx& ctx) {  // 7
    (void)search;
    explorer_children(area, entry, ctx);
  }
  virtual bool children_match(const ConnectionEntry&, std::string_view) const { return false; }  // 8
  virtual bool has_offline_children(std::string_view) const { return false; }                     // 9
  virtual void connection_menu(ShellCtx& ctx, DrawArea menu, const ConnectionEntry& entry) = 0;   // 10

  // Tabs and the central view.
  virtual std::optional<TabRef> default_view(std::string_view connection) const = 0;  // 11
  virtual std::optional<TabTitle> tab_title(const TabRef& tab) const = 0;             // 12
  virtual void tab_body(DrawArea area, const TabRef& tab, ShellCtx& ctx) = 0;         // 13
  virtual void tab_closed(const TabRef&) {}                                           // 14

  // Dialogs and actions.
  virtual void connection_dialog(DrawArea area, Gui& gui) = 0;                 // 15
  virtual void run_action(ShellCtx& ctx, std::string_view action) = 0;        // 16
  virtual std::vector<Problem> problems() const = 0;                          // 17
  virtual std::vector<Crumb> breadcrumbs(const TabRef& tab, const ShellCtx& ctx) const = 0;  // 18
  virtual StatusCells status_cells(const ConnectionEntry* connection, const TabRef& tab) const = 0;  // 19
  virtual std::optional<NotationChoice> notation_choice() const = 0;          // 20
  virtual void set_notation(std::string_view value) = 0;                      // 21
  virtual std::vector<Action> actions() const = 0;                            // 22

  // Side panel views.
  virtual bool can_browse(const ConnectionEntry&) const { return false; }                      // 23
  virtual void browse_panel(DrawArea, std::string_view, ShellCtx&) {}                          // 24
  virtual std::vector<PanelButton> panel_buttons(std::uint8_t, bool) const { return {}; }      // 25
  virtual std::vector<ProjectItem> project_items() const = 0;                                 // 26
  virtual void certificates_panel(DrawArea, ShellCtx&) {}                                      // 27
  virtual std::vector<RecordingEntry> recordings() const = 0;                                 // 28

  // Connections and project.
  virtual void edit_connection(ShellCtx& ctx, std::optional<std::string_view> connection) = 0;  // 29
  virtual void new_connection_in_site(ShellCtx& ctx, std::string_view site) = 0;               // 30
  virtual std::optional<std::string> move_connection(ShellCtx&, std::string_view, std::string_view) {  // 31
    return std::string(refusal_move);
  }
  virtual std::vector<ConnectionRecord> export_connections() const { return {}; }  // 32
  virtual std::expected<AcceptedConnection, std::string> check_import(const ConnectionRecord&) const {  // 33
    return std::unexpected(std::string(refusal_import));
  }
  virtual std::expected<void, std::string> import_connection(const AcceptedConnection&, std::string_view) {  // 34
    return std::unexpected(std::string(refusal_import));
  }
  virtual std::optional<Action> simulator_offer() const { return std::nullopt; }  // 35
  virtual std::optional<Action> discover_action() const = 0;                      // 36

  // Decoder and tags.
  virtual std::vector<DecoderFormat> decoder_formats() const = 0;                                  // 37
  virtual std::vector<DecoderSample> decoder_samples() const = 0;                                  // 38
  virtual std::optional<FrameDetection> detect_frame(std::span<const std::uint8_t> bytes) const = 0;  // 39
  virtual void decode_view(DrawArea area, std::string_view format, std::span<const std::uint8_t> bytes,
                           ShellCtx& ctx) = 0;                                                     // 40
  virtual std::optional<TagValue> tag_value(const Tag& tag, const ShellCtx& ctx) const = 0;        // 41
  virtual std::string address_label(const Tag& tag) const = 0;                                     // 42
  virtual std::vector<AddressChoice> address_choices(std::string_view) const { return {}; }        // 43
  virtual std::expected<TagAddress, std::string> parse_address(std::string_view, std::string_view) const {  // 44
    return std::unexpected(std::string(refusal_parse));
  }
  virtual std::optional<TabRef> tag_view(const Tag&) const { return std::nullopt; }  // 45
  virtual std::optional<std::string> write_tag(const TagWrite&, ShellCtx&) {         // 46
    return std::string(refusal_write);
  }
  virtual std::optional<Action> goto_action() const { return std::nullopt; }  // 47
  virtual void pair_checks(const std::vector<PairCheckEntry>&) {}             // 48

  // Life cycle.
  virtual void on_exit() {}  // 49
};

}  // namespace korv
