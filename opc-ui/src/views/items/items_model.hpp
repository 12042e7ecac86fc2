#pragma once
// What the subscription page's header and Items tab decide without drawing: the header's fit
// and buttons, the notes, the toolbar's choices and widths, the information strip's texts, the
// filter with its search-text cache, the arrow keys, the change highlight, the grid's cells,
// the inspector's texts and the actions the page queues.
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "actions/ui_action.hpp"
#include "model/model.hpp"
#include "views/items/page_state.hpp"
#include "vantry/theme.hpp"

namespace opc::ui::views {

// ---- header ----
enum class HeaderFit : std::uint8_t { Full, IconButtons, Compact };
// `tabs` is the four tab items' widths + 10; G counts 4 per width above 0.
HeaderFit header_fit(float tabs, float add_items, float watch_button, float width);

// The watch-list button: the file's name (the whole path when it has no valid UTF-8 name), or
// "Save as watch list" without a file.
struct WatchButton {
  std::string_view glyph;
  std::string label;
};
WatchButton watch_button(const std::optional<std::string>& watch_list_path);

// The file name part of a path when it has one that is valid UTF-8, else the whole path.
std::string path_title(std::string_view path);

// A live subscription without items shows the no-items state (a fixture one never does).
bool shows_no_items(const SubscriptionModel& sub);
std::string no_items_title(std::string_view name);
inline constexpr std::string_view no_items_text =
    "Add the nodes it monitors by NodeId, from the Address space (a node's menu, Add to), or open a watch list as "
    "a new subscription.";

// The actions of the header's two buttons, in the order they are queued.
std::vector<OpcUiAction> header_actions(const std::string& conn, const SubscriptionModel& sub, bool add_items,
                                        bool watch_list);
OpcUiAction add_items_action(const std::string& conn, std::uint32_t sub);
OpcUiAction open_watch_list_action();
OpcUiAction save_watch_list_action(const std::string& conn, std::uint32_t sub);
OpcUiAction open_watch_file_action(const std::string& path);
OpcUiAction copy_endpoint_action(const std::string& endpoint_url);

// ---- strips ----
// 0 Good, 1 Uncertain, 2 Bad, from the top two bits.
std::uint8_t status_class(std::uint32_t status);

struct NoteText {
  std::string title;
  std::string text;
};
// "n of N items are not Good." with the first `not_good_named` of them and how many more;
// none when all are Good.
inline constexpr std::size_t not_good_named = 5;
std::optional<NoteText> not_good_note(const SubscriptionModel& sub);
NoteText paused_note();
// The note over a subscription created again, saying why the server had lost it: it restarted
// (a new session was needed), the link was lost, or it dropped the subscription.
NoteText restarted_note(const SubscriptionModel& sub);
// Shown once a subscription was created again, while a row still holds the value of before
// (Uncertain_LastUsableValue): the server has not sent it again.
bool restarted_note_shown(const SubscriptionModel& sub);
// Shown while the connection has no active session (an outage, a reconnect): every value is
// the last one received, whatever its status said then.
NoteText outage_note(const LiveConnection& connection);
bool values_stale(const LiveConnection& connection);

struct PublishChoice {
  std::string_view label;
  std::uint32_t ms;
};
std::span<const PublishChoice> publish_choices();
// The publishing-interval menu of a subscription: the five choices, and the subscription's own
// interval in its place among them when it is another one (0, not known yet, shows "500 ms").
struct PublishMenu {
  std::vector<std::string> labels;
  std::vector<std::uint32_t> ms;
  std::size_t current = 0;
};
PublishMenu publish_menu(std::uint32_t publishing_ms);

struct ToolbarFit {
  bool icon_only = false;  // both buttons drawn icon-only, 56 pt together
  float buttons = 0;       // D
  float filter = 0;        // the filter field's width
};
ToolbarFit toolbar_fit(float width, float pause_button, float read_button);

inline constexpr std::string_view filter_hint_text = "Display name, NodeId, status";

// "subscription 7 · 500 ms · seq 12", then " · 3 republished" when any were.
std::string status_line(const SubscriptionModel& sub);
// "12.5 values/s".
std::string rate_text(float values_per_second);

OpcUiAction publishing_interval_action(const std::string& conn, std::uint32_t sub, std::uint32_t ms);
OpcUiAction read_now_action(const std::string& conn, std::uint32_t sub);
OpcUiAction toggle_publishing_action();
OpcUiAction notation_action(NodeNotation notation);
OpcUiAction export_csv_action(const std::string& conn, const SubscriptionModel& sub, std::span<const std::size_t> shown);

// ---- filter ----
// The typed filter trimmed of White_Space and lower-cased (full Unicode).
std::string filter_needle(std::string_view filter);
// label, caption, NodeId text and status text, lower-cased and joined by U+001F.
std::string item_search_text(const SubscriptionRow& row);
// The indices of the rows whose cached search text holds the needle, in order; every row for
// an empty needle. Texts are rebuilt only when a row's revision or `model_revision` changed;
// entries of rows that left are pruned.
std::vector<std::size_t> items_filter_match(std::span<const SubscriptionRow> rows, std::string_view needle,
                                            std::unordered_map<std::uint32_t, SearchText>& cache,
                                            std::uint64_t model_revision, std::size_t* rebuilt = nullptr);

// `shown`, which listed the first rows in order (or none), made to list each of `count` rows:
// only the rows it lacks are added. `room` is how many rows the list is known to grow to (the
// rows' own room): a list shorter than that is given it at once.
void list_every_row(std::vector<std::size_t>& shown, std::size_t count, std::size_t room = 0);

// Where `row` is among the shown rows, which are always in ascending order; none when hidden.
std::optional<std::size_t> shown_position(std::span<const std::size_t> shown, std::size_t row);

// ---- keys ----
// The selection after ArrowUp (-1) or ArrowDown (+1) among the shown rows. A selected item that
// the filter hides counts as before the first shown row: ArrowDown selects the first one.
std::size_t arrow_move(std::span<const std::size_t> shown, std::size_t selected, int step);

// ---- change highlight ----
struct FlashFrame {
  std::vector<float> strengths;       // one per row
  std::optional<double> next_step;    // GUI time of the earliest next step while any flashes
};
// Updates the flash entries (made on first sight, pruned when their item leaves) and gives
// the strengths: 1, 2/3, 1/3 in three 0.3 s steps after a change of value.
FlashFrame flash_step(std::span<const SubscriptionRow> rows, std::unordered_map<std::uint32_t, FlashEntry>& flash,
                      double now);
// The same for one row, as a grid that draws only the rows in view asks for them: its
// strength now, `next_step` lowered to its next step while it flashes.
float flash_row(const SubscriptionRow& row, std::unordered_map<std::uint32_t, FlashEntry>& flash, double now,
                std::optional<double>& next_step);

// ---- cells ----
struct CellPiece {
  std::string text;
  vantry::Role colour = vantry::Role::text_faint;
};
struct ValueCell {
  std::string text;
  vantry::Role colour = vantry::Role::text_faint;
  bool italic = false;  // Uncertain
  bool struck = false;  // Bad: a line in danger scaled to 60 %
  std::optional<CellPiece> number;  // a labelled number's raw value after the label
};
ValueCell value_cell(const SubscriptionRow& row);
CellPiece handle_cell(const SubscriptionRow& row, bool selected);
std::optional<vantry::Role> handle_stripe(const SubscriptionRow& row);
struct StatusIcon {
  std::string_view glyph;
  vantry::Role colour;
};
// `stale`: the connection is down, so a Good value is not known to be good now.
StatusIcon status_icon(const SubscriptionRow& row, bool stale = false);
CellPiece status_cell(const SubscriptionRow& row);
CellPiece source_time_cell(const SubscriptionRow& row);
CellPiece sampling_cell(const SubscriptionRow& row);
// "Null", the built-in type name, or the element type name and "[]".
std::string value_type_name(const std::optional<VariantValue>& value);
// The node in the chosen notation: 0 index form, 1 "nsu=" form, 2 browse path (each falling
// back to the index form).
std::string node_notation_text(const LiveConnection& conn, const SubscriptionRow& row, NodeNotation notation);
// Whether the name cell shows the pencil: a writable item on a connection that is not read-only.
bool writable_here(const SubscriptionRow& row, const LiveConnection& conn);

// ---- inspector ----
struct ItemInspectorTexts {
  std::string title;
  std::optional<std::string> second;
  std::string copy_text;  // the portable form
  std::string type_text;
  std::string hint;       // "Double-click the value to write" or "Read only"
};
ItemInspectorTexts item_inspector_texts(const SubscriptionRow& row, const LiveConnection& conn);
OpcUiAction copy_node_action(const SubscriptionRow& row, const LiveConnection& conn);
OpcUiAction open_node_action(const SubscriptionRow& row, const std::string& conn);

// The write panel's one-shot focus request and the write dialog's pending target: a
// connection and a node.
struct NodeTarget {
  std::string conn;
  NodeId node;
  friend bool operator==(const NodeTarget&, const NodeTarget&) = default;
};
void request_write_focus(std::optional<NodeTarget>& focus, const std::string& conn, const NodeId& node);
void open_write_dialog(std::optional<NodeTarget>& target, const std::string& conn, const NodeId& node);

// A double-click on a row: it selects the row; inside the value cell of a writable item on a
// connection that is not read-only it also asks the write panel for the focus.
void double_click_row(std::size_t row, bool in_value_cell, std::span<const SubscriptionRow> rows,
                      const LiveConnection& conn, std::size_t& selected, std::optional<NodeTarget>& focus);

}  // namespace opc::ui::views
