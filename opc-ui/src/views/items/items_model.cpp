// The subscription page's decisions: header fit, notes, toolbar, status line, filter, keys,
// change highlight, cells and inspector texts, and the actions queued.
#include "views/items/items_model.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <filesystem>
#include <numeric>
#include <unordered_set>

#include <fmt/format.h>
#include <fmt/ranges.h>

#include "korv/text/durations.hpp"
#include "korv/text/fold_case.hpp"
#include "korv/text/unicode.hpp"
#include "opc/codec/status_codes.hpp"
#include "opc/codec/value_number.hpp"
#include "actions/pages.hpp"
#include "tags/tag_addresses.hpp"
#include "model/texts.hpp"
#include "model/text/value_text.hpp"
#include "views/common/detail_rows.hpp"
#include "vantry/kit_fonts.hpp"

namespace opc::ui::views {

using vantry::Role;

namespace {
// These constants live for the whole run, so the string_view glyphs handed out in WatchButton and
// StatusIcon stay valid after the call that returned them.
constexpr auto glyph_file = vantry::icon_glyph("file-braces");
constexpr auto glyph_save = vantry::icon_glyph("save");
constexpr auto glyph_good = vantry::icon_glyph("check-circle-2");
constexpr auto glyph_uncertain = vantry::icon_glyph("alert-triangle");
constexpr auto glyph_bad = vantry::icon_glyph("circle-x");
}  // namespace

// A width of 0 stands for an absent part and also drops its 4-point gap. With tabs 300, add_items
// 90 and watch_button 120 the sum is 510 + 12 + 40, so Full needs 562; from 408 (300 + 108) up to
// there the result is IconButtons, and below 408 Compact. The order of the two tests matters, as a
// width that passes the first usually passes the second too.
HeaderFit header_fit(float tabs, float add_items, float watch_button, float width) {
  const int widths = (tabs > 0) + (add_items > 0) + (watch_button > 0);
  const float gaps = 4.0f * static_cast<float>(widths);
  if (tabs + add_items + watch_button + gaps + 40 <= width) return HeaderFit::Full;
  if (tabs + 108 <= width) return HeaderFit::IconButtons;
  return HeaderFit::Compact;
}

std::string path_title(std::string_view path) {
  // "lists/boiler.json" gives "boiler.json", while "lists/" has an empty filename and comes back
  // whole. The UTF-8 check is on the name alone; the fallback returns the path's bytes unchanged,
  // valid or not.
  const std::filesystem::path p{std::string(path)};
  const std::string name = p.filename().string();
  if (name.empty() || !korv::text::is_valid_utf8(name)) return std::string(path);
  return name;
}

WatchButton watch_button(const std::optional<std::string>& watch_list_path) {
  if (watch_list_path) return {glyph_file.view(), path_title(*watch_list_path)};
  return {glyph_save.view(), "Save as watch list"};
}

bool shows_no_items(const SubscriptionModel& sub) { return sub.live && sub.rows.empty(); }

std::string no_items_title(std::string_view name) { return std::string(name) + " has no items yet"; }

OpcUiAction add_items_action(const std::string& conn, std::uint32_t sub) { return action::OpenAddItems{conn, sub, {}}; }
OpcUiAction open_watch_list_action() { return action::OpenWatchList{}; }
OpcUiAction save_watch_list_action(const std::string& conn, std::uint32_t sub) {
  return action::SaveAsWatchList{conn, sub};
}
OpcUiAction open_watch_file_action(const std::string& path) { return action::OpenTarget{std::nullopt, path}; }
OpcUiAction copy_endpoint_action(const std::string& endpoint_url) {
  return action::CopyText{"Endpoint URL", endpoint_url};
}

std::vector<OpcUiAction> header_actions(const std::string& conn, const SubscriptionModel& sub, bool add_items,
                                        bool watch_list) {
  std::vector<OpcUiAction> out;
  if (add_items) out.push_back(add_items_action(conn, sub.id));
  // Branches on the same watch_list_path as watch_button, so the action agrees with the label: a
  // button naming a file opens that file, and "Save as watch list" saves. Keep the two in step.
  if (watch_list) {
    if (sub.watch_list_path) {
      out.push_back(open_watch_file_action(*sub.watch_list_path));
    } else {
      out.push_back(save_watch_list_action(conn, sub.id));
    }
  }
  return out;
}

std::uint8_t status_class(std::uint32_t status) {
  // The shift leaves 0 to 3, and both 2 and 3 count as Bad. For example 0x40900000 gives 1 and
  // 0x80000000 gives 2.
  const std::uint32_t top = status >> 30;
  return top == 0 ? 0 : top == 1 ? 1 : 2;
}

std::optional<NoteText> not_good_note(const SubscriptionModel& sub) {
  std::size_t n = 0;
  std::string entries;
  // The first few are named; the rest are counted, so a list of thousands keeps the note to a
  // line or two and the grid below in view.
  const auto name = [&](const SubscriptionRow& row) {
    // Both callers raise n before calling, so n is 1 for the first entry and the separator starts
    // with the second.
    if (n > 1) entries += " \xC2\xB7 ";
    if (row.caption) entries += *row.caption + " ";
    entries += row.display_name + " " + status_code_text(row.status);
  };
  // The prepared list is used only when it holds enough rows to name: with a count of 7 it needs
  // five, with a count of 2 it needs two. A shorter list falls through to the full scan below,
  // which gives the same kind of result at the cost of visiting the rows.
  if (sub.not_good && sub.not_good->first.size() >= std::min(sub.not_good->count, not_good_named)) {
    // Counted by the build: no row is looked at again each frame.
    for (std::size_t i : sub.not_good->first) {
      // The indices come from the build's summary rather than from this loop, so one past the end
      // of rows stops the naming instead of reading out of bounds.
      if (n >= not_good_named || i >= sub.rows.size()) break;
      ++n;
      name(sub.rows[i]);
    }
    // Until here n counted the named rows; from here it is the total, as the scan branch leaves
    // it. With a count of 7, five are named and the text ends in " and 2 more".
    n = sub.not_good->count;
  } else {
    for (const SubscriptionRow& row : sub.rows) {
      if (status_class(row.status) == 0) continue;
      // The increment happens even when the row is not named, so n ends as the full count while
      // entries stops growing after five.
      if (n++ >= not_good_named) continue;
      name(row);
    }
  }
  if (n == 0) return std::nullopt;
  if (n > not_good_named) entries += fmt::format(" and {} more", korv::group_digits(n - not_good_named));
  return NoteText{fmt::format("{} of {} items are not Good.", n, sub.rows.size()),
                  entries + ". Their values are shown but never as plain numbers."};
}

NoteText paused_note() {
  return {"Publishing is paused.", "The items keep sampling on the server; nothing is published until you resume."};
}

NoteText restarted_note(const SubscriptionModel& sub) {
  std::string title;
  switch (sub.recreated_after) {
    case SubscriptionRecreation::NewSession: title = "The server restarted: subscriptions were created again"; break;
    case SubscriptionRecreation::LinkLost: title = "The link to the server was lost: subscriptions were created again"; break;
    case SubscriptionRecreation::DroppedByServer: title = "The server dropped the subscription: it was created again"; break;
  }
  return {std::move(title), "Each value stays Uncertain until the server sends it again."};
}

bool restarted_note_shown(const SubscriptionModel& sub) {
  constexpr std::uint32_t uncertain_last_usable_value = 0x40900000u;
  // Compares the whole code, not its class, so a row that is Uncertain for another reason does not
  // hold the note up. The rows are scanned only while recreated is set, and the note goes once no
  // row carries this code.
  return sub.recreated && std::any_of(sub.rows.begin(), sub.rows.end(), [](const SubscriptionRow& r) {
           return r.status == uncertain_last_usable_value;
         });
}

NoteText outage_note(const LiveConnection& connection) {
  return {connection.state_label + ": the values are the last ones received.",
          "Nothing new arrives until the session is active again; the status is what the server said then."};
}

bool values_stale(const LiveConnection& connection) { return !connection.connected; }

std::span<const PublishChoice> publish_choices() {
  // Static, because the returned span points into it. The order must stay ascending by ms:
  // publish_menu finds the place of a foreign interval by the first choice that is not smaller.
  static constexpr std::array<PublishChoice, 5> choices{
      {{"100 ms", 100}, {"250 ms", 250}, {"500 ms", 500}, {"1 s", 1000}, {"5 s", 5000}}};
  return choices;
}

PublishMenu publish_menu(std::uint32_t publishing_ms) {
  PublishMenu menu;
  const std::uint32_t shown = publishing_ms == 0 ? 500 : publishing_ms;
  bool placed = false;
  for (const PublishChoice& c : publish_choices()) {
    // An interval of 300 passes 100 and 250 and stops at 500: current becomes 2, "300" is inserted
    // there and 500 follows at 3. An interval of 500 stops at the same place but inserts nothing.
    // Current is taken before the push so that it points at the entry about to be added, and
    // placed keeps later choices from matching again.
    if (!placed && shown <= c.ms) {
      placed = true;
      menu.current = menu.ms.size();
      if (shown != c.ms) {
        menu.labels.push_back(interval_ms_text(shown));
        menu.ms.push_back(shown);
      }
    }
    menu.labels.emplace_back(c.label);
    menu.ms.push_back(c.ms);
  }
  // Reached for an interval above the largest choice, such as 10000, which goes last with current
  // at 5.
  if (!placed) {
    menu.current = menu.ms.size();
    menu.labels.push_back(interval_ms_text(shown));
    menu.ms.push_back(shown);
  }
  return menu;
}

ToolbarFit toolbar_fit(float width, float pause_button, float read_button) {
  ToolbarFit fit;
  // The 350 is the 138 taken off below plus the filter's full 212, so the buttons keep their
  // labels exactly as long as the filter need not shrink. With buttons of 90 and 100 the switch
  // comes below 564, where the filter would get 564 - 138 - 190 - 24 = 212.
  fit.icon_only = width < pause_button + 350 + read_button + 24;
  fit.buttons = fit.icon_only ? 56.0f : pause_button + read_button;
  // With icons the filter keeps 212 down to a width of 430, then narrows to its floor of 96 at
  // 314. Below that it no longer gives way, so the row needs more than the width it was given.
  fit.filter = std::clamp(width - 138 - fit.buttons - 24, 96.0f, 212.0f);
  return fit;
}

std::string status_line(const SubscriptionModel& sub) {
  std::string line = fmt::format("subscription {} \xC2\xB7 {} \xC2\xB7 seq {}", sub.id,
                                 interval_ms_text(sub.revised_publishing_ms), sub.last_sequence);
  if (sub.republished != 0) line += fmt::format(" \xC2\xB7 {} republished", sub.republished);
  return line;
}

std::string rate_text(float values_per_second) { return fmt::format("{:.1f} values/s", values_per_second); }

OpcUiAction publishing_interval_action(const std::string& conn, std::uint32_t sub, std::uint32_t ms) {
  return action::SetPublishingInterval{conn, sub, ms};
}
OpcUiAction read_now_action(const std::string& conn, std::uint32_t sub) { return action::ReadNow{conn, sub}; }
OpcUiAction toggle_publishing_action() { return action::TogglePublishing{}; }
OpcUiAction notation_action(NodeNotation notation) { return action::SetNotation{notation}; }
OpcUiAction export_csv_action(const std::string& conn, const SubscriptionModel& sub,
                              std::span<const std::size_t> shown) {
  action::ExportItemsCsv a{conn, sub.id, {}};
  // Follows the order of shown, so a filtered grid exports just its visible rows. The action
  // carries handles because a position means something only for this rows vector.
  for (std::size_t i : shown)
    if (i < sub.rows.size()) a.handles.push_back(sub.rows[i].handle);
  return a;
}

// Folded the same way as item_search_text, which the plain substring search depends on. A filter
// of nothing but white space becomes an empty needle and so lists all rows.
std::string filter_needle(std::string_view filter) { return korv::fold_case(korv::text::trim_white_space(filter)); }

std::string item_search_text(const SubscriptionRow& row) {
  std::string text = row.display_name;
  // The separator keeps a match from running across two fields: a row named "Pump" with caption
  // "1" is not found by "pump1". A missing caption still leaves its separators.
  text += '\x1F';
  if (row.caption) text += *row.caption;
  text += '\x1F';
  text += node_id_text(row.node);
  text += '\x1F';
  text += status_code_text(row.status);
  return korv::fold_case(text);
}

std::vector<std::size_t> items_filter_match(std::span<const SubscriptionRow> rows, std::string_view needle,
                                            std::unordered_map<std::uint32_t, SearchText>& cache,
                                            std::uint64_t model_revision, std::size_t* rebuilt) {
  std::vector<std::size_t> shown;
  // Returns before touching the cache, so clearing the filter builds no texts and those already
  // built remain for the next needle.
  if (needle.empty()) {
    shown.resize(rows.size());
    std::iota(shown.begin(), shown.end(), std::size_t{0});
    return shown;
  }
  // The set of handles is worth building only when the cache holds more entries than there are
  // rows, which proves that some item has left. Until then a departed item's entry may stay
  // behind.
  if (cache.size() > rows.size()) {
    std::unordered_set<std::uint32_t> present;
    for (const SubscriptionRow& r : rows) present.insert(r.handle);
    std::erase_if(cache, [&](const auto& e) { return !present.contains(e.first); });
  }
  for (std::size_t i = 0; i < rows.size(); ++i) {
    if (needle.empty()) {
      shown.push_back(i);
      continue;
    }
    const SubscriptionRow& row = rows[i];
    auto it = cache.find(row.handle);
    // The row's own revision covers its changes, and model_revision discards the texts of all rows
    // at once. Both must be stored with the text, or a stale one would go on matching.
    if (it == cache.end() || it->second.revision != row.revision || it->second.model_revision != model_revision) {
      SearchText entry{item_search_text(row), row.revision, model_revision};
      if (rebuilt) ++*rebuilt;
      it = cache.insert_or_assign(row.handle, std::move(entry)).first;
    }
    // Rows are visited by index, so shown comes out ascending, as the binary search in
    // shown_position requires.
    if (it->second.text.find(needle) != std::string::npos) shown.push_back(i);
  }
  return shown;
}

void list_every_row(std::vector<std::size_t>& shown, std::size_t count, std::size_t room) {
  // Taken before the resize, which would hide how many entries were there. The first had entries
  // are trusted to equal their own index: with 3 present and a count of 5 only 3 and 4 are
  // written. A filtered list must be cleared first, as its entries would be kept as they are. When
  // count is smaller the list is just cut.
  const std::size_t had = std::min(shown.size(), count);
  // Room for every row the list will hold is taken while it is short: growing a list of a
  // million rows by doubling copies and first touches megabytes in a single frame.
  if (shown.capacity() < count) shown.reserve(std::max(count, room));
  shown.resize(count);
  std::iota(shown.begin() + static_cast<std::ptrdiff_t>(had), shown.end(), had);
}

std::optional<std::size_t> shown_position(std::span<const std::size_t> shown, std::size_t row) {
  // Needs ascending order. In {2, 5, 9} row 5 gives position 1, while row 6 stops at 9 and, being
  // unequal, gives none.
  const auto it = std::lower_bound(shown.begin(), shown.end(), row);
  if (it == shown.end() || *it != row) return std::nullopt;
  return static_cast<std::size_t>(it - shown.begin());
}

// Takes and returns row indices, not positions in shown. With {2, 5, 9}, down from 5 gives 9 and
// down from 9 stays, as there is no wrapping. From the hidden row 6, down gives 2 and up leaves 6
// selected.
std::size_t arrow_move(std::span<const std::size_t> shown, std::size_t selected, int step) {
  if (shown.empty()) return selected;
  const std::optional<std::size_t> at = shown_position(shown, selected);
  if (!at) return step > 0 ? shown.front() : selected;
  const std::size_t pos = *at;
  if (step < 0 && pos > 0) return shown[pos - 1];
  if (step > 0 && pos + 1 < shown.size()) return shown[pos + 1];
  return selected;
}

float flash_row(const SubscriptionRow& row, std::unordered_map<std::uint32_t, FlashEntry>& flash, double now,
                std::optional<double>& next_step) {
  auto it = flash.find(row.handle);
  // A row met for the first time records its value without flashing, so opening the page or adding
  // items lights nothing up.
  if (it == flash.end()) {
    FlashEntry entry;
    entry.handle = row.handle;
    entry.last_value = row.value;
    entry.seen_seq = row.revision;
    flash.emplace(row.handle, std::move(entry));
    return 0.0f;
  }
  FlashEntry& e = it->second;
  // The revision is the cheap test: values are compared only after it moved. A new revision with
  // an equal value, such as a change of status alone, does not flash. A further change during a
  // flash restarts it at full strength. The time is that of the call noticing the change, so a row
  // not asked about meanwhile starts flashing when it is next asked about.
  if (e.seen_seq != row.revision) {
    e.seen_seq = row.revision;
    if (e.last_value != row.value) {
      e.last_value = row.value;
      e.changed = true;
      e.changed_at = now;
    }
  }
  // A nanosecond of slack keeps the step boundaries where the clock says they are.
  const double elapsed = now - e.changed_at + 1e-9;
  if (!e.changed || elapsed < 0 || elapsed >= 0.9) return 0.0f;
  // For a change at 10.0 and a call at 10.35, step is 1, the strength 2/3 and the next step 10.6.
  // In the last step next is the end of the flash at 10.9, so the caller learns when to draw the
  // row unlit.
  const double step = std::floor(elapsed / 0.3);
  const double next = e.changed_at + (step + 1) * 0.3;
  // Keeps the earliest time over all rows sharing next_step, so the caller must start a frame with
  // it empty; flash_step does so with a new FlashFrame.
  if (!next_step || next < *next_step) next_step = next;
  return static_cast<float>(1.0 - step / 3.0);
}

FlashFrame flash_step(std::span<const SubscriptionRow> rows, std::unordered_map<std::uint32_t, FlashEntry>& flash,
                      double now) {
  FlashFrame frame;
  frame.strengths.assign(rows.size(), 0.0f);
  if (flash.size() > rows.size()) {
    std::unordered_set<std::uint32_t> present;
    for (const SubscriptionRow& r : rows) present.insert(r.handle);
    std::erase_if(flash, [&](const auto& e) { return !present.contains(e.first); });
  }
  for (std::size_t i = 0; i < rows.size(); ++i) frame.strengths[i] = flash_row(rows[i], flash, now, frame.next_step);
  return frame;
}

namespace {

const WireValue* scalar_of(const SubscriptionRow& row) { return row.value ? row.value->as_scalar() : nullptr; }

}  // namespace

ValueCell value_cell(const SubscriptionRow& row) {
  ValueCell cell;
  cell.text = value_cell_text(row).text;
  const std::uint8_t cls = status_class(row.status);
  const WireValue* scalar = scalar_of(row);
  // Status outranks type: the type colours apply to Good values alone. A Good array or an absent
  // value matches no branch and keeps the default faint colour.
  if (cls == 2) {
    cell.colour = Role::danger;
    cell.struck = true;
  } else if (cls == 1) {
    cell.colour = Role::warning;
    cell.italic = true;
  } else if (scalar) {
    if (scalar->tag() == WireValue::Boolean) {
      cell.colour = Role::value3;
    } else if (scalar->tag() == WireValue::String) {
      cell.colour = Role::value1;
    } else if (wire_number(*scalar)) {
      cell.colour = row.value_label ? Role::value3 : Role::value2;
      // A labelled number shows its own digits beside the label, exact beyond 2^53.
      if (row.value_label)
        if (auto number = wire_number_text(*scalar)) cell.number = CellPiece{" " + std::move(*number), Role::text_faint};
    }
  }
  return cell;
}

CellPiece handle_cell(const SubscriptionRow& row, bool selected) {
  return {fmt::format("{}", row.handle), selected ? Role::text : Role::text_faint};
}

std::optional<vantry::Role> handle_stripe(const SubscriptionRow& row) {
  switch (status_class(row.status)) {
    case 1: return Role::warning;
    case 2: return Role::danger;
    default: return std::nullopt;
  }
}

StatusIcon status_icon(const SubscriptionRow& row, bool stale) {
  switch (status_class(row.status)) {
    case 0: return {glyph_good.view(), stale ? Role::text_faint : Role::success};
    case 1: return {glyph_uncertain.view(), Role::warning};
    default: return {glyph_bad.view(), Role::danger};
  }
}

CellPiece status_cell(const SubscriptionRow& row) {
  const std::uint8_t cls = status_class(row.status);
  // Any status of the Good class reads "Good", even when its lower bits say more, as in
  // 0x00300000.
  if (cls == 0) return {"Good", Role::text_faint};
  return {status_code_text(row.status), cls == 1 ? Role::warning : Role::danger};
}

CellPiece source_time_cell(const SubscriptionRow& row) {
  if (row.gateway_last_change_ms)
    return {utc_clock_text(row.source_ms) + " \xC2\xB7 " + korv::age_text(*row.gateway_last_change_ms) + " ago", Role::text_faint};
  // The larger minus the smaller, so a source clock ahead of the server counts like one behind. A
  // gap of exactly 2000 ms is still faint; 2001 turns to warning.
  const std::int64_t diff = row.source_ms > row.server_ms ? row.source_ms - row.server_ms : row.server_ms - row.source_ms;
  return {utc_clock_ms_text(row.source_ms), diff <= 2000 ? Role::text_faint : Role::warning};
}

CellPiece sampling_cell(const SubscriptionRow& row) {
  const bool revised = row.granted_sampling_ms != row.requested_sampling_ms;
  return {interval_ms_text(row.granted_sampling_ms) + (revised ? "*" : ""), revised ? Role::warning : Role::text_faint};
}

std::string value_type_name(const std::optional<VariantValue>& value) {
  if (!value || value->is_null()) return "Null";
  if (const WireValue* s = value->as_scalar()) return std::string(variant_type_name(*s));
  if (const VariantArray* a = value->as_array()) {
    // A matrix names its dimensions ("Int32[2×3]"); a one-dimensional array only its kind.
    std::string out = std::string(builtin_type_name(a->element_type)) + "[";
    if (a->dimensions && a->dimensions->size() > 1) out += fmt::format("{}", fmt::join(*a->dimensions, "\xC3\x97"));
    return out + "]";
  }
  return "Null";
}

std::string node_notation_text(const LiveConnection& conn, const SubscriptionRow& row, NodeNotation notation) {
  if (notation == NodeNotation::NamespaceUri && conn.namespaces) {
    // Namespace 0 needs no URI, so its bare identifier is already the portable form. An index that
    // yields no URI text falls through to the index form at the end.
    if (row.node.namespace_index == 0) return identifier_text(row.node.identifier);
    if (auto nsu = node_id_nsu_text(*conn.namespaces, row.node)) return *nsu;
  }
  if (notation == NodeNotation::BrowsePath && !row.browse_path.empty()) return browse_path_text(row.browse_path);
  return node_index_text(row.node);
}

bool writable_here(const SubscriptionRow& row, const LiveConnection& conn) {
  return row.writable && conn.write_guard != WriteGuard::ReadOnly;
}

ItemInspectorTexts item_inspector_texts(const SubscriptionRow& row, const LiveConnection& conn) {
  ItemInspectorTexts t;
  t.title = row.display_name;
  t.second = row.caption;
  t.copy_text = node_notation_text(conn, row, NodeNotation::NamespaceUri);
  t.type_text = value_type_name(row.value);
  t.hint = writable_here(row, conn) ? "Double-click the value to write" : "Read only";
  return t;
}

OpcUiAction copy_node_action(const SubscriptionRow& row, const LiveConnection& conn) {
  return action::CopyText{"NodeId (Namespace URI)", node_notation_text(conn, row, NodeNotation::NamespaceUri)};
}

OpcUiAction open_node_action(const SubscriptionRow& row, const std::string& conn) {
  // The index form depends on the server's namespace table, so the connection travels with it;
  // copy_node_action uses the URI form because copied text leaves that context.
  return action::OpenTarget{conn, node_index_text(row.node)};
}

void request_write_focus(std::optional<NodeTarget>& focus, const std::string& conn, const NodeId& node) {
  // Replaces any request still pending. The target holds its own copies, so it does not depend on
  // the row staying in place.
  focus = NodeTarget{conn, node};
}

void open_write_dialog(std::optional<NodeTarget>& target, const std::string& conn, const NodeId& node) {
  target = NodeTarget{conn, node};
}

void double_click_row(std::size_t row, bool in_value_cell, std::span<const SubscriptionRow> rows,
                      const LiveConnection& conn, std::size_t& selected, std::optional<NodeTarget>& focus) {
  // An index past the end, as after rows were removed, leaves both the selection and the focus
  // request untouched.
  if (row >= rows.size()) return;
  selected = row;
  if (in_value_cell && writable_here(rows[row], conn)) request_write_focus(focus, conn.id, rows[row].node);
}

}  // namespace opc::ui::views
