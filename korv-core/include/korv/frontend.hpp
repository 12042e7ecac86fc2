#pragma once
// The protocol front-end interface: everything the shell shows or does for a protocol goes
// through these operations, in this order. The shell calls them on the GUI thread only.
//
// A front end must answer the pure operations (those with `= 0`); the others have defaults
// here that answer "nothing" (no children, no tab, an empty list) or refuse with one of the
// texts below, and need not be implemented.
//
// Most operations return records (korv/records.hpp) that the shell draws itself: the
// connections, notes, tab titles, breadcrumbs, status cells, actions, problems, panel
// buttons, project items, recordings, decoder formats and samples, and tag values. The
// operations given a DrawArea (explorer_children, explorer_children_filtered,
// connection_menu, tab_body, connection_dialog, browse_panel, certificates_panel,
// decode_view) draw into that area with the kit instead; `update` runs once a frame before
// any drawing, and the requests a front end queues on the shell context are carried out
// after the frame's drawing.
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

  // Identity: what the protocol is, its connections, and the frame's update.
  virtual ProtocolKind kind() const = 0;
  virtual std::string icon() const = 0;
  virtual std::string summary() const = 0;
  virtual std::vector<ConnectionEntry> connections() const = 0;
  virtual void update(ShellCtx& ctx, Gui& gui) = 0;

  // Explorer: the notes, children and menu of a connection's row.
  virtual std::vector<RowNote> row_notes(const ConnectionEntry& entry) const = 0;
  virtual void explorer_children(DrawArea area, const ConnectionEntry& entry, ShellCtx& ctx) = 0;
  virtual void explorer_children_filtered(DrawArea area, const ConnectionEntry& entry, std::string_view search,
                                          ShellCtx& ctx) {
    (void)search;
    explorer_children(area, entry, ctx);
  }
  virtual bool children_match(const ConnectionEntry&, std::string_view) const { return false; }
  virtual bool has_offline_children(std::string_view) const { return false; }
  virtual void connection_menu(ShellCtx& ctx, DrawArea menu, const ConnectionEntry& entry) = 0;

  // Tabs: the view a connection opens, its title and body.
  virtual std::optional<TabRef> default_view(std::string_view connection) const = 0;
  virtual std::optional<TabTitle> tab_title(const TabRef& tab) const = 0;
  virtual void tab_body(DrawArea area, const TabRef& tab, ShellCtx& ctx) = 0;
  virtual void tab_closed(const TabRef&) {}

  // Dialogs, actions, problems and the bars above and below the view.
  virtual void connection_dialog(DrawArea area, Gui& gui) = 0;
  virtual void run_action(ShellCtx& ctx, std::string_view action) = 0;
  virtual std::vector<Problem> problems() const = 0;
  virtual std::vector<Crumb> breadcrumbs(const TabRef& tab, const ShellCtx& ctx) const = 0;
  virtual StatusCells status_cells(const ConnectionEntry* connection, const TabRef& tab) const = 0;
  virtual std::optional<NotationChoice> notation_choice() const = 0;
  virtual void set_notation(std::string_view value) = 0;
  virtual std::vector<Action> actions() const = 0;

  // Side panel views: browsing, project files, certificates, recordings.
  virtual bool can_browse(const ConnectionEntry&) const { return false; }
  virtual void browse_panel(DrawArea, std::string_view, ShellCtx&) {}
  virtual std::vector<PanelButton> panel_buttons(SideView, bool) const { return {}; }
  virtual std::vector<ProjectItem> project_items() const = 0;
  virtual void certificates_panel(DrawArea, ShellCtx&) {}
  virtual std::vector<RecordingEntry> recordings() const = 0;

  // Transfer: editing, moving, exporting and importing connections; the simulator and
  // discovery offers.
  virtual void edit_connection(ShellCtx& ctx, std::optional<std::string_view> connection) = 0;
  virtual void new_connection_in_site(ShellCtx& ctx, std::string_view site) = 0;
  virtual std::optional<std::string> move_connection(ShellCtx&, std::string_view, std::string_view) {
    return std::string(refusal_move);
  }
  virtual std::vector<ConnectionRecord> export_connections() const { return {}; }
  virtual std::expected<AcceptedConnection, std::string> check_import(const ConnectionRecord&) const {
    return std::unexpected(std::string(refusal_import));
  }
  // Saves the accepted record as a new connection filed under `site` (the record's own site,
  // empty for none) and gives the id it was saved under, which none of ctx.connection_ids
  // holds; the next connections() lists it.
  virtual std::expected<std::string, std::string> import_connection(ShellCtx& ctx, const AcceptedConnection& accepted,
                                                                    std::string_view site) {
    (void)ctx;
    (void)accepted;
    (void)site;
    return std::unexpected(std::string(refusal_import));
  }
  virtual std::optional<Action> simulator_offer() const { return std::nullopt; }
  virtual std::optional<Action> discover_action() const = 0;

  // Decoder: formats, samples, detection and the decoded view.
  virtual std::vector<DecoderFormat> decoder_formats() const = 0;
  virtual std::vector<DecoderSample> decoder_samples() const = 0;
  virtual std::optional<FrameDetection> detect_frame(std::span<const std::uint8_t> bytes) const = 0;
  virtual void decode_view(DrawArea area, std::string_view format, std::span<const std::uint8_t> bytes,
                           ShellCtx& ctx) = 0;

  // Tags: live values, address texts and choices, writes, and the gateway pair checks.
  virtual std::optional<TagValue> tag_value(const Tag& tag, const ShellCtx& ctx) const = 0;
  virtual std::string address_label(const Tag& tag) const = 0;
  // The addresses the add-tag form offers for a connection, each naming that connection.
  virtual std::vector<TagDraft> address_choices(std::string_view connection) const {
    (void)connection;
    return {};
  }
  virtual std::expected<TagAddress, std::string> parse_address(std::string_view, std::string_view) const {
    return std::unexpected(std::string(refusal_parse));
  }
  virtual std::optional<TabRef> tag_view(const Tag&) const { return std::nullopt; }
  virtual std::optional<std::string> write_tag(const TagWrite&, ShellCtx&) {
    return std::string(refusal_write);
  }
  virtual std::optional<Action> goto_action() const { return std::nullopt; }
  virtual void pair_checks(const std::vector<PairCheckEntry>&) {}

  // Exit: called once, before the front end is released.
  virtual void on_exit() {}
};

}  // namespace korv
