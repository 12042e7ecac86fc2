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
  // Which protocol this front end serves.
  virtual ProtocolKind kind() const = 0;
  // The protocol's glyph in the icon font (one glyph), for the tab row and the protocol picker.
  virtual std::string icon() const = 0;
  // One line saying what the protocol offers, for the protocol picker.
  virtual std::string summary() const = 0;
  // The protocol's connections as they are now, a fresh list each call.
  virtual std::vector<ConnectionEntry> connections() const = 0;
  // Brings the front end up to date once a frame, before any drawing: reads its engines'
  // results and queues its requests on `ctx`.
  virtual void update(ShellCtx& ctx, Gui& gui) = 0;

  // Explorer: the notes, children and menu of a connection's row.
  // The notes shown under the connection's row in the explorer.
  virtual std::vector<RowNote> row_notes(const ConnectionEntry& entry) const = 0;
  // Draws the children of the connection's expanded row when no search text is typed.
  virtual void explorer_children(DrawArea area, const ConnectionEntry& entry, ShellCtx& ctx) = 0;
  // Draws the children of the connection's expanded row while `search` is typed.
  virtual void explorer_children_filtered(DrawArea area, const ConnectionEntry& entry, std::string_view search,
                                          ShellCtx& ctx) {
    (void)search;
    explorer_children(area, entry, ctx);
  }
  // Whether some child of the connection matches `search`, which keeps its row in the filtered
  // tree.
  virtual bool children_match(const ConnectionEntry& entry, std::string_view search) const {
    (void)entry;
    (void)search;
    return false;
  }
  // Whether the explorer shows rows under the connection while it is not connected (what it
  // knows of the connection without a live link: saved devices, earlier sessions, a known
  // address space); only then is such a connection expanded like a connected one.
  virtual bool shows_children_offline(std::string_view connection) const {
    (void)connection;
    return false;
  }
  // Draws the entries of the connection row's context menu into `menu`.
  virtual void connection_menu(ShellCtx& ctx, DrawArea menu, const ConnectionEntry& entry) = 0;

  // Tabs: the view a connection opens, its title and body.
  // The tab that opening the connection opens; nullopt: nothing opens.
  virtual std::optional<TabRef> default_view(std::string_view connection) const = 0;
  // The tab's title; nullopt: the tab no longer has a view and closes at the next frame.
  virtual std::optional<TabTitle> tab_title(const TabRef& tab) const = 0;
  // Draws the body of the active tab.
  virtual void tab_body(DrawArea area, const TabRef& tab, ShellCtx& ctx) = 0;
  // Told after the shell closed one of this front end's tabs.
  virtual void tab_closed(const TabRef& tab) { (void)tab; }

  // Dialogs, actions, problems and the bars above and below the view.
  // Draws the front end's connection editor window every frame one is open.
  virtual void connection_dialog(DrawArea area, Gui& gui) = 0;
  // Carries out the action or panel button with the id `action` the user ran.
  virtual void run_action(ShellCtx& ctx, std::string_view action) = 0;
  // The problems to list now, also counted on the status bar.
  virtual std::vector<Problem> problems() const = 0;
  // The top bar's breadcrumbs for the active tab.
  virtual std::vector<Crumb> breadcrumbs(const TabRef& tab, const ShellCtx& ctx) const = 0;
  // The status bar's cells for the active tab and its connection (nullptr: none).
  virtual StatusCells status_cells(const ConnectionEntry* connection, const TabRef& tab) const = 0;
  // The address notations the status bar's selector offers, and the one chosen.
  virtual std::optional<NotationChoice> notation_choice() const = 0;
  // Takes the notation the user picked, by its value.
  virtual void set_notation(std::string_view value) = 0;
  // The front end's entries in the command palette's actions list.
  virtual std::vector<Action> actions() const = 0;

  // Side panel views: browsing, project files, certificates, recordings.
  // Whether the browse view can show the connection now.
  virtual bool can_browse(const ConnectionEntry& entry) const {
    (void)entry;
    return false;
  }
  // Draws the browse view of the chosen connection.
  virtual void browse_panel(DrawArea area, std::string_view connection, ShellCtx& ctx) {
    (void)area;
    (void)connection;
    (void)ctx;
  }
  // The buttons of the side panel's header in `panel`; `for_chosen_connection` is set when the
  // panel shows one chosen connection of this front end and clear when it lists them all.
  virtual std::vector<PanelButton> panel_buttons(SideView panel, bool for_chosen_connection) const {
    (void)panel;
    (void)for_chosen_connection;
    return {};
  }
  // The files of the front end listed in the project side view.
  virtual std::vector<ProjectItem> project_items() const = 0;
  // Draws the certificates side view and tab.
  virtual void certificates_panel(DrawArea area, ShellCtx& ctx) {
    (void)area;
    (void)ctx;
  }
  // The recordings listed in the recordings side view and tab.
  virtual std::vector<RecordingEntry> recordings() const = 0;

  // Transfer: editing, moving, exporting and importing connections; the simulator and
  // discovery offers.
  // Opens the connection editor on `connection`, or on a new connection when there is none.
  virtual void edit_connection(ShellCtx& ctx, std::optional<std::string_view> connection) = 0;
  // Opens the connection editor on a new connection preset to `site`.
  virtual void new_connection_in_site(ShellCtx& ctx, std::string_view site) = 0;
  // Files the connection under `site`; gives the reason as an error text when it cannot,
  // nullopt when it moved.
  virtual std::optional<std::string> move_connection(ShellCtx& ctx, std::string_view connection,
                                                     std::string_view site) {
    (void)ctx;
    (void)connection;
    (void)site;
    return std::string(refusal_move);
  }
  // The connections as records of the connections exchange file.
  virtual std::vector<ConnectionRecord> export_connections() const { return {}; }
  // Whether a record of an exchange file can be imported: the record accepted, or the reason.
  virtual std::expected<AcceptedConnection, std::string> check_import(const ConnectionRecord& record) const {
    (void)record;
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
  // The welcome page's offer to start the protocol's simulator; nullopt: none.
  virtual std::optional<Action> simulator_offer() const { return std::nullopt; }
  // The action that discovers the protocol's peers, for the discovery menu and the explorer.
  virtual std::optional<Action> discover_action() const = 0;

  // Decoder: formats, samples, detection and the decoded view.
  // The formats a pasted frame can be read as on the decoder page.
  virtual std::vector<DecoderFormat> decoder_formats() const = 0;
  // Sample frames the decoder page offers to paste.
  virtual std::vector<DecoderSample> decoder_samples() const = 0;
  // Which of this protocol's formats the pasted bytes are, with a short text; nullopt: none.
  virtual std::optional<FrameDetection> detect_frame(std::span<const std::uint8_t> bytes) const = 0;
  // Draws the fields of `bytes` decoded as `format`.
  virtual void decode_view(DrawArea area, std::string_view format, std::span<const std::uint8_t> bytes,
                           ShellCtx& ctx) = 0;

  // Tags: live values, address texts and choices, writes, and the gateway pair checks.
  // The live value of a tag whose connection is connected.
  virtual std::optional<TagValue> tag_value(const Tag& tag, const ShellCtx& ctx) const = 0;
  // The text of the tag's address, for tag lists, rows and actions.
  virtual std::string address_label(const Tag& tag) const = 0;
  // The addresses the add-tag form offers for a connection, each naming that connection.
  virtual std::vector<TagDraft> address_choices(std::string_view connection) const {
    (void)connection;
    return {};
  }
  // The address `text` (trimmed by the caller) names on the connection, or why it names none.
  virtual std::expected<TagAddress, std::string> parse_address(std::string_view connection,
                                                               std::string_view text) const {
    (void)connection;
    (void)text;
    return std::unexpected(std::string(refusal_parse));
  }
  // The tab that shows the tag's point; nullopt: the tag has no view to go to.
  virtual std::optional<TabRef> tag_view(const Tag& tag) const {
    (void)tag;
    return std::nullopt;
  }
  // Hands the write to the engine; gives the reason as an error text when it cannot, nullopt
  // when it was handed on.
  virtual std::optional<std::string> write_tag(const TagWrite& write, ShellCtx& ctx) {
    (void)write;
    (void)ctx;
    return std::string(refusal_write);
  }
  // The front end's entry in the shell's list of go-to actions; nullopt: none.
  virtual std::optional<Action> goto_action() const { return std::nullopt; }
  // Takes the gateway pair checks that concern this front end, each time they change.
  virtual void pair_checks(const std::vector<PairCheckEntry>& checks) { (void)checks; }

  // Exit: called once, before the front end is released; no other operation follows.
  virtual void on_exit() {}
};

}  // namespace korv
