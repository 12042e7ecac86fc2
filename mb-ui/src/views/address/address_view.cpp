// The address view: the toolbar of unit, function, address, quantity, Read, Poll and interval;
// the notice bands; the read's summary with its bit or 16-bit table and the 32-bit table; the
// write through the dialog and "Add to" the device's map.
#include <algorithm>
#include <chrono>

#include <fmt/format.h>
#include <imgui.h>

#include "korv/text/unicode.hpp"
#include "views/address/address_view.hpp"
#include "views/common/shared.hpp"
#include "views/common/workspace.hpp"
#include "views/common/glyph.hpp"
#include "vantry/banner_layout.hpp"
#include "vantry/buttons.hpp"
#include "vantry/choices.hpp"
#include "vantry/inputs.hpp"
#include "vantry/kit_fonts.hpp"
#include "vantry/paint.hpp"
#include "vantry/repaint.hpp"
#include "vantry/rows.hpp"
#include "vantry/text.hpp"

namespace mb::ui {

using vantry::Role;

namespace {

// Lays the text out, paints it at the cursor and then reserves its size with a dummy item, because
// painting alone does not move the ImGui cursor. A wrap above 0 breaks the text at that width; 0
// keeps it on one line. The 16-pt minimum height keeps short text from collapsing the row.
void label(std::string_view text, vantry::FontId font, vantry::Color colour, float wrap = 0) {
  vantry::Galley g;
  if (wrap > 0) {
    vantry::TextJob job;
    job.sections.push_back({std::string(text), font, colour});
    job.wrap_width = wrap;
    g = vantry::kit_layout(std::move(job));
  } else {
    g = vantry::kit_layout_plain(text, font, colour);
  }
  vantry::paint_galley(vantry::Painter::window(), ImGui::GetCursorScreenPos(), g);
  ImGui::Dummy({g.size.x, std::max(g.size.y, 16.0f)});
}

// The indent holds for the next item only, since ImGui puts the cursor back at the line's start
// after it. A second indented row needs its own call or its own SetCursorPosX.
void margin(float left, float top) {
  ImGui::Dummy({0, top});
  ImGui::SetCursorPosX(ImGui::GetCursorPosX() + left);
}

// A band across the width: glyph, title and body, and the banners' Connect button when asked;
// true when it was clicked.
bool notice_band(const vantry::Palette& pal, std::string_view glyph, vantry::Color colour, bool filled,
                 std::string_view title, std::string_view body, bool button) {
  const float width = ImGui::GetContentRegionAvail().x;
  const ImVec2 top = ImGui::GetCursorScreenPos();
  ImDrawList* list = ImGui::GetWindowDrawList();
  // The band's height is known only once its text is laid out, yet its fill must lie under that
  // text. So the content is drawn into channel 1 first, the fill goes into channel 0 afterwards,
  // and the merge puts channel 0 below.
  list->ChannelsSplit(2);
  list->ChannelsSetCurrent(1);
  ImGui::SetCursorScreenPos({top.x + vantry::banner_margin_left, top.y + 4});
  // The group makes glyph, texts and button one item, so that its rectangle gives the height of
  // the whole content further down.
  ImGui::BeginGroup();
  // The kit's banner rule: from 480 pt on the button keeps a 120-pt area at the right end.
  const vantry::BannerLayout layout = vantry::banner_layout(width, button ? 120.0f : 0.0f);
  // True when the button sits at the right end of the text's row; otherwise it goes on a row of
  // its own below the text.
  const bool side = layout.two_sided && button;
  label(glyph, vantry::kit_font_icons(14), colour);
  ImGui::SameLine(0, 8);
  // The text starts past the 14-pt glyph and its 8-pt gap.
  float room = std::max(40.0f, layout.note - 22);
  if (!title.empty()) {
    const vantry::Galley t = vantry::kit_layout_plain(title, vantry::proportional(12), pal[Role::text]);
    vantry::paint_galley(vantry::Painter::window(), ImGui::GetCursorScreenPos(), t);
    ImGui::Dummy({t.size.x, std::max(t.size.y, 28.0f)});
    ImGui::SameLine(0, 4);
    // The title and its 4-pt gap come off the body's wrap width: with 378 pt of room and a 100-pt
    // title the body wraps at 274. The floor of 40 keeps a long title from leaving a zero or
    // negative width.
    room = std::max(40.0f, room - t.size.x - 4);
  }
  vantry::TextJob job;
  job.sections.push_back({std::string(body), vantry::proportional(12), pal[Role::text_muted]});
  job.wrap_width = room;
  const vantry::Galley g = vantry::kit_layout(std::move(job));
  vantry::paint_galley(vantry::Painter::window(), ImGui::GetCursorScreenPos(), g);
  ImGui::Dummy({g.size.x, std::max(g.size.y, 28.0f)});
  bool clicked = false;
  if (button) {
    vantry::KitButton b;
    b.label = "Connect";
    b.glyph = MB_GLYPH("plug");
    b.kind = vantry::ButtonKind::primary;
    b.small = true;
    if (side) {
      const vantry::ButtonMeasure m = vantry::kit_button_layout(b);
      ImGui::SameLine(0, 0);
      // Measured before it is drawn, so that it can be right-aligned and centred in the 28-pt text
      // row: a 20-pt high button starts 4 pt below the row's top.
      ImGui::SetCursorScreenPos({top.x + width - vantry::banner_margin_right - m.width, top.y + 4 + (28 - m.height) / 2});
    } else {
      // Stacked layout: 22 pt in from the band's left edge and 4 pt under the text.
      ImGui::SetCursorScreenPos({top.x + 22, ImGui::GetCursorScreenPos().y + 4});
    }
    clicked = vantry::kit_button(b).clicked;
  }
  ImGui::EndGroup();
  // At least 36 pt, which is the 28-pt row with 4 pt above and below; a body that wraps to more
  // lines makes the band taller.
  const float bottom = std::max(ImGui::GetItemRectMax().y + 4, top.y + 36);
  // Back to the lower channel for the fill and the separator; the merge must follow before
  // anything else draws to this window's list.
  list->ChannelsSetCurrent(0);
  if (filled) vantry::Painter::window().fill_rect(top, {top.x + width, bottom}, 0, vantry::kit_color_mix(colour, 0.09f, pal[Role::window]));
  vantry::Painter::window().hline(top.x, top.x + width, bottom - 0.5f, pal[Role::separator]);
  list->ChannelsMerge();
  // The cursor was moved by hand, so the zero-height item at the new place makes ImGui count the
  // band in the window's content and start the next item at its lower edge.
  ImGui::SetCursorScreenPos({top.x, bottom});
  ImGui::Dummy({width, 0});
  return clicked;
}

// Widths are shares: a column gets its weight divided by the sum of all weights, times the table's
// width. `right` aligns both the title and the cells to the column's right edge.
struct Column {
  std::string_view title;
  float weight = 1;
  bool right = false;
};

// A table painted into one area: only when that area is visible.
void value_table(const vantry::Palette& pal, const std::vector<Column>& columns,
                 const std::vector<std::vector<std::string>>& rows) {
  const float width = ImGui::GetContentRegionAvail().x;
  const ImVec2 top = ImGui::GetCursorScreenPos();
  // One 22-pt title row and 22 pt for each value row, so 3 rows take 88 pt.
  const float height = 22.0f + 22.0f * static_cast<float>(rows.size());
  // The full height is reserved before any row is skipped, so the scroll range stays the same
  // whichever rows are painted.
  ImGui::Dummy({width, height});
  if (!ImGui::IsItemVisible()) return;
  float total = 0;
  for (const auto& c : columns) total += c.weight;
  // Keeps the divisions in `cell` away from zero when there are no columns or no weights.
  total = std::max(total, 0.001f);
  const auto painter = vantry::Painter::window();
  const ImVec2 clip_min = ImGui::GetWindowDrawList()->GetClipRectMin();
  const ImVec2 clip_max = ImGui::GetWindowDrawList()->GetClipRectMax();
  // Paints one text inside its column with 10 pt of padding, centred in the 22-pt row. With four
  // columns of weight 1 across 400 pt, column 2 spans 200 to 300, and a right-aligned text 30 pt
  // wide starts at 260.
  const auto cell = [&](std::size_t col, float y, std::string_view text, vantry::FontId font, vantry::Color colour) {
    if (text.empty()) return;
    float left = 0;
    for (std::size_t i = 0; i < col; ++i) left += columns[i].weight;
    const float x0 = top.x + left / total * width;
    const float w = columns[col].weight / total * width;
    const vantry::Galley g = vantry::kit_layout_plain(text, font, colour);
    const float x = columns[col].right ? x0 + w - 10 - g.size.x : x0 + 10;
    vantry::paint_galley(painter, {x, y + 11 - g.size.y / 2}, g);
  };
  for (std::size_t c = 0; c < columns.size(); ++c) cell(c, top.y, columns[c].title, vantry::proportional(11), pal[Role::text_faint]);
  // Only the rows inside the clip rectangle are laid out.
  const std::size_t first = clip_min.y > top.y + 22 ? static_cast<std::size_t>((clip_min.y - top.y - 22) / 22) : 0;
  // Starts at the row the clip rectangle's top edge cuts: with that edge 122 pt below the table's
  // top, (122 - 22) / 22 gives row 4, which spans 110 to 132 and is still partly visible.
  for (std::size_t r = first; r < rows.size(); ++r) {
    const float y = top.y + 22 + 22.0f * static_cast<float>(r);
    if (y > clip_max.y) break;
    painter.hline(top.x, top.x + width, y + 0.5f, pal[Role::band]);
    // Bounded by both counts, so a row with fewer cells than columns leaves the rest blank and
    // extra cells are ignored.
    for (std::size_t c = 0; c < columns.size() && c < rows[r].size(); ++c) {
      cell(c, y, rows[r][c], vantry::monospace(12), pal[c == 0 ? Role::text_muted : Role::value2]);
    }
  }
}

// Milliseconds of the system clock, never below 0. The view takes this once per frame and uses the
// same value for the send decision, the stored send time and the repaint delay, so the three
// agree.
std::int64_t wall_now_ms() {
  const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::system_clock::now().time_since_epoch()).count();
  return std::max<std::int64_t>(ms, 0);
}

// Null when there is no id or the log holds no entry with it. The result points into the log
// itself, so it must not be kept once the log can change; the view looks it up anew each frame.
const engine::ReadLogEntry* read_of(const std::deque<engine::ReadLogEntry>& reads, std::optional<std::uint64_t> id) {
  if (!id) return nullptr;
  const auto it = std::find_if(reads.begin(), reads.end(), [&](const engine::ReadLogEntry& e) { return e.request_id == *id; });
  return it == reads.end() ? nullptr : &*it;
}

// The toolbar's clicks.
struct ToolbarClicks {
  // Both flags are set only by a click on an enabled button.
  bool read = false;
  bool poll = false;
};

// The toolbar: unit, function, address, quantity, Read, Poll and the interval.
ToolbarClicks toolbar(const vantry::Palette& pal, AddressViewState& state, AddressPage& page, bool parsed, bool busy) {
  ToolbarClicks clicks;
  const float width = ImGui::GetContentRegionAvail().x;
  const ImVec2 top = ImGui::GetCursorScreenPos();
  // The 8-pt gap applies to the toolbar's own row; it is popped before the separator so that the
  // bands below join without a gap.
  ImGui::PushStyleVar(ImGuiStyleVar_ItemSpacing, {8, 0});
  ImGui::SetCursorScreenPos({top.x + 12, top.y + 6});
  ImGui::PushID("unit");
  vantry::kit_form_row("unit", state.unit_text, 76, false);
  ImGui::PopID();
  ImGui::SameLine();
  // The position in this list is what `page.function` stores and address_function_kind turns into
  // a table, so both must keep the same order.
  static const std::vector<std::string> functions{"FC03 holding registers", "FC04 input registers", "FC01 coils",
                                                  "FC02 discrete inputs"};
  ImGui::PushID("function");
  vantry::kit_select("function", functions, page.function, 230);
  ImGui::PopID();
  ImGui::SameLine();
  ImGui::PushID("address");
  vantry::kit_form_row("address", state.address_text, 130, false);
  ImGui::PopID();
  ImGui::SameLine();
  ImGui::PushID("quantity");
  vantry::kit_form_row("quantity", page.quantity_text, 100, false);
  ImGui::PopID();
  ImGui::SameLine();
  vantry::KitButton read;
  read.label = "Read";
  read.glyph = MB_GLYPH("refresh-cw");
  read.kind = vantry::ButtonKind::primary;
  // One read at a time: a second click waits until the pending read has finished.
  read.enabled = parsed && !busy;
  clicks.read = vantry::kit_button(read).clicked && read.enabled;
  ImGui::SameLine();
  vantry::KitButton poll;
  poll.label = page.polling ? "Polling" : "Poll";
  poll.glyph = page.polling ? MB_GLYPH("pause") : MB_GLYPH("play");
  // Stays enabled while polling even if the fields no longer parse, so that polling can be
  // switched off.
  poll.enabled = parsed || page.polling;
  clicks.poll = vantry::kit_button(poll).clicked && poll.enabled;
  ImGui::SameLine();
  // Indexed by `page.interval` and in step with address_interval_ms; the page's default of 2 is "1
  // s".
  static const std::vector<std::string> intervals{"250 ms", "500 ms", "1 s", "2 s", "5 s"};
  ImGui::PushID("every");
  vantry::kit_select("every", intervals, page.interval, 110);
  ImGui::PopID();
  ImGui::PopStyleVar();
  const float bottom = std::max(top.y + 46, ImGui::GetItemRectMax().y + 1);
  vantry::Painter::window().hline(top.x, top.x + width, bottom - 0.5f, pal[Role::separator]);
  ImGui::SetCursorScreenPos({top.x, bottom});
  ImGui::Dummy({width, 0});
  return clicks;
}

// Sends the read when it is due (asked for, or the poll's interval passed); an address that
// does not parse says why and stops the poll.
void send_due_read(ModbusViewContext& ctx, const AddressViewState& state, AddressPage& page,
                   const std::expected<AddressRequest, std::string>& request, bool asked, bool busy,
                   std::int64_t now_ms, std::uint64_t& read_counter) {
  // The band appears only for a typed address, so an empty field is not reported as an error.
  // Polling ends in either case and does not resume by itself when the fields parse again.
  if (!request) {
    if (!korv::text::trim_white_space(state.address_text).empty()) {
      notice_band(ctx.palette, MB_GLYPH("alert-triangle"), ctx.palette[Role::warning], true, "", request.error(), false);
    }
    page.polling = false;
    return;
  }
  if (!address_read_due(page, asked, busy, now_ms)) return;
  // Incremented first, so the id differs from the last one handed out. The counter belongs to the
  // caller and outlives this call.
  const std::uint64_t id = ++read_counter;
  // Made in place: a moved temporary's variant trips GCC's maybe-uninitialized check.
  ctx.commands.emplace_back(std::in_place_type<engine::cmd::SendRequest>, state.connection, request->unit, id,
                            engine::AdHocRead{request->kind, request->start, request->quantity});
  // From here the read counts as in flight until the log has a finished entry with this id, which
  // also holds back the next poll.
  page.pending_read = id;
  // The send time is taken from the frame's clock, and the next interval counts from it, not from
  // the answer.
  page.last_sent_ms = now_ms;
}

// The read's summary with its bit or 16-bit table and the 32-bit table, its failure, or the
// hint while there is none.
void read_results(ModbusViewContext& ctx, AddressPage& page, const engine::ReadLogEntry* shown, bool busy) {
  const vantry::Palette& pal = ctx.palette;
  // Also reached when the shown read's entry is no longer in the log.
  if (!shown) {
    margin(12, 10);
    label(busy ? "Reading\u2026" : "Type an address and Read. Nothing is written until you confirm a write.",
          vantry::proportional(12), pal[Role::text_faint]);
    ImGui::Dummy({0, 10});
    return;
  }
  vantry::kit_section_bar(address_read_summary(*shown, ctx.notation, ctx.shared.changed_at_us, local_now_secs()),
                          std::nullopt, false);
  // A failed read keeps its summary bar and shows the reason in place of the tables.
  if (shown->result.kind != engine::ReadResult::Kind::Ok) {
    margin(12, 6);
    label(MB_GLYPH("circle-x"), vantry::kit_font_icons(14), pal[Role::danger]);
    ImGui::SameLine(0, 8);
    label("Read failed: " + shown->result.text, vantry::proportional(12), pal[Role::danger]);
    ImGui::Dummy({0, 6});
    return;
  }
  const auto rows = address_value_rows(*shown, ctx.notation);
  if (shown->kind == RegisterKind::Coil || shown->kind == RegisterKind::Discrete) {
    value_table(pal, {{"address", 1, false}, {"bit", 1, true}, {"state", 1, true}}, rows);
    return;
  }
  value_table(pal, {{"address", 1, false}, {"hex", 1, true}, {"uint16", 1, true}, {"int16", 1, true}}, rows);
  // A 32-bit value needs two registers, so a read of one word has no second table.
  if (shown->result.words.size() < 2) return;
  vantry::kit_section_bar("32-bit, from each register", std::nullopt, false);
  margin(12, 4);
  // The chosen index is cast to WordOrder below, so this list must follow the order of that enum's
  // values.
  static const std::vector<std::string> orders{"ABCD", "CDAB", "BADC", "DCBA"};
  ImGui::PushID("word-order");
  vantry::kit_select("word order", orders, page.word_order, 170);
  ImGui::PopID();
  ImGui::Dummy({0, 4});
  // Limits the index to the four orders before the cast.
  const auto order = static_cast<WordOrder>(std::min<std::size_t>(page.word_order, 3));
  value_table(pal, {{"addresses", 1, false}, {"uint32", 1.2f, true}, {"int32", 1.2f, true}, {"float32", 1.2f, true}},
              address_pair_rows(*shown, order, ctx.notation));
}

// The value to write (a state for a coil, a type and a number for a register) and its Write
// button, which asks for the write dialog.
void write_controls(ModbusViewContext& ctx, const AddressViewState& state, AddressPage& page,
                    const engine::ConnectionState& c, const AddressRequest& request, const engine::ReadLogEntry* shown,
                    AddressViewAsks& asks) {
  const vantry::Palette& pal = ctx.palette;
  if (request.kind == RegisterKind::Coil) {
    static const std::vector<std::string> states{"OFF", "ON"};
    const std::string_view typed = korv::text::trim_white_space(page.value_text);
    std::size_t on = typed == "1" ? 1 : 0;
    // An empty value already shows as OFF; storing "0" makes the text agree with it and enables
    // the Write button.
    if (typed.empty()) page.value_text = "0";
    ImGui::PushID("coil-value");
    if (vantry::kit_select("value", states, on, 130)) page.value_text = on == 1 ? "1" : "0";
    ImGui::PopID();
  } else {
    static const std::vector<std::string> types{"uint16", "int16", "uint32", "int32", "float32"};
    ImGui::PushID("type");
    vantry::kit_select("type", types, page.write_type, 140);
    ImGui::PopID();
    ImGui::SameLine();
    ImGui::PushID("value");
    vantry::kit_form_row("value", page.value_text, 150, false);
    ImGui::PopID();
  }
  ImGui::SameLine();
  vantry::KitButton write;
  write.label = "Write " + format_register_address(request.start, request.kind, ctx.notation) + "\u2026";
  write.glyph = MB_GLYPH("send");
  // A live plant gets the danger style here, and the note under the button says what the dialog
  // will ask.
  write.kind = c.profile.live_plant ? vantry::ButtonKind::danger : vantry::ButtonKind::secondary;
  write.enabled = !korv::text::trim_white_space(page.value_text).empty();
  if (vantry::kit_button(write).clicked && write.enabled) {
    RegisterWriteState open;
    open.connection = state.connection;
    open.unit = request.unit;
    open.value_text = std::string(korv::text::trim_white_space(page.value_text));
    const MapRegister reg = address_write_register(request, page.write_type, page.word_order, ctx.notation);
    // The shown read may be missing or not fit the typed request; then the dialog gets an empty
    // list in place of current words.
    open.adhoc = AdhocRegister{reg, address_current_words(shown, request, reg).value_or(std::vector<std::uint16_t>{})};
    // Nothing is sent here: the ask goes back to the caller with the connection, unit, value and
    // register as they are in this frame.
    asks.write = std::move(open);
  }
  ImGui::SetCursorPosX(ImGui::GetCursorPosX() + 12);
  label(c.profile.live_plant ? c.profile.name + " is a live plant: the write asks you to type the address."
                             : "The write dialog shows the frame before anything is sent.",
        vantry::proportional(11), pal[Role::text_faint]);
}

// The Write section: why nothing can be written, or the write's controls; then "Add to" the
// unit's map when the connection has the unit.
void write_section(ModbusViewContext& ctx, const AddressViewState& state, AddressPage& page,
                   const engine::ConnectionState& c, const AddressRequest& request, const engine::ReadLogEntry* shown,
                   AddressViewAsks& asks) {
  const vantry::Palette& pal = ctx.palette;
  vantry::kit_section_bar("Write", std::nullopt, false);
  margin(12, 4);
  ImGui::PushStyleVar(ImGuiStyleVar_ItemSpacing, {8, 8});
  // Matched by the typed unit, and used only for the "Add to" button; the write controls work
  // without a known device.
  const auto device = std::find_if(c.devices.begin(), c.devices.end(),
                                   [&](const engine::DeviceEntry& d) { return d.unit == request.unit; });
  // The connection's own rule is tested before the table's, so a read-only connection gives that
  // reason even for coils and holding registers.
  if (c.profile.read_only) {
    label(c.profile.name + " is read-only: every write is hidden.", vantry::proportional(12), pal[Role::text_muted]);
  } else if (request.kind == RegisterKind::Discrete || request.kind == RegisterKind::Input) {
    label(fmt::format("{}s are read-only by the protocol.",
                      request.kind == RegisterKind::Discrete ? "Discrete input" : "Input register"),
          vantry::proportional(12), pal[Role::text_muted]);
  } else {
    write_controls(ctx, state, page, c, request, shown, asks);
  }
  // Outside the chain above, so the register can be added to the map even where writing is
  // refused.
  if (device != c.devices.end()) {
    ImGui::SetCursorPosX(ImGui::GetCursorPosX() + 12);
    vantry::KitButton add;
    add.label = "Add to " + device->map_file;
    add.glyph = MB_GLYPH("file-plus");
    add.kind = vantry::ButtonKind::quiet;
    add.small = true;
    if (vantry::kit_button(add).clicked) {
      // Only records the ask, with the type and word order as select positions; the map is not
      // touched here.
      asks.add_to_map = AddressAddToMap{device->map_file, request, page.write_type, page.word_order};
    }
  }
  ImGui::PopStyleVar();
}

// Why the view draws no toolbar: the connection is not loaded, or it is a simulator. True when
// it said so.
bool no_master_link(const vantry::Palette& pal, const engine::ConnectionState* c) {
  // The caller must stop when this returns true, because after a null connection there is nothing
  // to read a profile, log or status from.
  if (!c) {
    margin(12, 10);
    label("This connection is not loaded", vantry::proportional(13), pal[Role::text_muted]);
    return true;
  }
  if (c->profile.transport.kind != engine::TransportProfile::Kind::Simulator) return false;
  notice_band(pal, MB_GLYPH("info"), pal[Role::link], false, "The simulator has no master link.",
              "Read or write its addresses from a connection to it, or edit its values in the Simulator tab.", false);
  return true;
}

}  // namespace

// Draws one frame. The fields are parsed first, then the toolbar's clicks decide on a read, then
// the log is checked for a finished one, and last come the results and the write section. Reads
// and connects leave through `ctx.commands`, while writes and map additions leave through `asks`.
void address_view(ModbusViewContext& ctx, AddressViewState& state, std::uint64_t& read_counter, AddressViewAsks& asks) {
  // Created on the first frame and kept in the view's state, so the toolbar's choices and the
  // pending read survive between frames.
  if (!state.page) state.page = std::make_shared<AddressPage>();
  AddressPage& page = *state.page;
  const vantry::Palette& pal = ctx.palette;
  ImGui::PushStyleVar(ImGuiStyleVar_ItemSpacing, {0, 0});
  const engine::ConnectionState* c = engine::find_connection_state(ctx.shared.connections, state.connection);
  if (no_master_link(pal, c)) {
    ImGui::PopStyleVar();
    return;
  }
  // Parsed before the toolbar draws, so text edited in this frame takes effect in the next one,
  // and a click on Read sends what was parsed here.
  const auto request =
      parse_address_request(state.unit_text, page.function, state.address_text, page.quantity_text, ctx.notation);
  const std::int64_t now_ms = wall_now_ms();
  const bool busy = address_read_busy(page, c->read_log);

  const ToolbarClicks clicks = toolbar(pal, state, page, request.has_value(), busy);
  // Must be worked out before the toggle below, because it depends on polling still being off.
  // Switching Poll on while idle reads at once; switching it off asks for nothing, and switching
  // it on during a read waits for the interval.
  const bool asked = clicks.read || (clicks.poll && !page.polling && !busy);
  if (clicks.poll) page.polling = !page.polling;
  send_due_read(ctx, state, page, request, asked, busy, now_ms, read_counter);
  // Checked again because the call above may just have set a new pending id; the first value would
  // miss that read.
  const bool busy_now = address_read_busy(page, c->read_log);
  if (const auto after = address_repaint_after(page, request.has_value(), busy_now, now_ms)) {
    // A deadline of its own: adding the last frame's interval, as an animation's repaint does,
    // would push every poll late by however long the window last stood still.
    vantry::kit_request_repaint_after(static_cast<double>(*after) / 1000.0);
  }

  // The shown read changes only when the pending one has finished, whether it succeeded or failed.
  // Until then the previous result stays on screen, so polling does not flicker between values and
  // "Reading".
  if (const auto* pending = read_of(c->read_log, page.pending_read);
      pending && pending->result.kind != engine::ReadResult::Kind::Pending) {
    page.shown_read = page.pending_read;
  }
  const engine::ReadLogEntry* shown = read_of(c->read_log, page.shown_read);
  const bool down = c->status.kind == engine::ConnectionStatus::Kind::Disconnected ||
                    c->status.kind == engine::ConnectionStatus::Kind::Failed;
  // A lost link alone raises no band: a read must be waiting, or the shown one must have failed. A
  // good result from before the link dropped stays without a warning.
  if (down && (busy_now || (shown && shown->result.kind == engine::ReadResult::Kind::Failed))) {
    if (notice_band(pal, MB_GLYPH("alert-triangle"), pal[Role::warning], true, "Not connected.",
                    "Reads and writes wait for the link.", true)) {
      // Queues the connect only; the band goes away once the status changes or no read is waiting
      // or failed.
      ctx.commands.push_back(engine::cmd::ConnectConnection{state.connection});
    }
  }

  // Takes the remaining space, so long tables scroll here while the toolbar and bands stay in
  // place.
  ImGui::BeginChild("address-results", {0, 0}, false);
  read_results(ctx, page, shown, busy_now);
  // Follows the typed fields, not the shown read: after the address is changed, the tables still
  // show the old read while the write already targets the new address.
  if (request) write_section(ctx, state, page, *c, *request, shown, asks);
  // ImGui requires this call whatever BeginChild returned.
  ImGui::EndChild();
  ImGui::PopStyleVar();
}

}  // namespace mb::ui
