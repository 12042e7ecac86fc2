// The Block write section: one card per block with its value cells, raw words, frame preview,
// checks and outcome; the live-plant confirmation; the footer with Add block and the write
// button; and the banner when anything fails validation.
#include <algorithm>
#include <cmath>

#include <fmt/format.h>
#include <imgui.h>
#include <imgui_internal.h>

#include "mb/frame.hpp"
#include "views/device/block/block_write.hpp"
#include "views/device/device_view.hpp"
#include "views/device/details/panel.hpp"
#include "views/common/draw_shared.hpp"
#include "views/common/shared.hpp"
#include "views/views.hpp"
#include "views/common/workspace.hpp"
#include "views/common/glyph.hpp"
#include "vantry/buttons.hpp"
#include "vantry/choices.hpp"
#include "vantry/cell_field.hpp"
#include "vantry/kit_fonts.hpp"
#include "vantry/paint.hpp"
#include "vantry/repaint.hpp"
#include "vantry/text.hpp"

namespace mb::ui {

using vantry::Role;

namespace {

// Draws the block write section in immediate mode: in each frame block_write_section prepares the
// state, checks it, lays out one card per block with a footer below, and only then acts on what
// was clicked. Cards and buttons report clicks by setting fields of one shared BlockWriteFlags,
// which act_on_block_flags applies after the drawing, so a click does not change the block list
// while the loop walks it. Cell text is edited in place instead, and since the checks are computed
// before the cards, an edit reaches them in the next frame. Painting takes up no layout space, so
// painted text is paired with a Dummy that reserves its room.
void paint_job(vantry::TextJob job, float wrap) {
  job.wrap_width = std::max(40.0f, wrap);
  const vantry::Galley g = vantry::kit_layout(std::move(job));
  vantry::paint_galley(vantry::Painter::window(), ImGui::GetCursorScreenPos(), g);
  ImGui::Dummy({g.size.x, std::max(g.size.y, 14.0f)});
}

// Rounding and adding a half puts the line on the middle of a pixel row, so it stays sharp: a
// cursor at 100.3 gives 100.5. The Dummy then takes one unit of height, so what follows starts
// below the line.
void band_line(const vantry::Palette& pal, float left, float width) {
  const float y = std::round(ImGui::GetCursorScreenPos().y) + 0.5f;
  vantry::Painter::window().hline(left, left + width, y, pal[Role::band]);
  ImGui::Dummy({width, 1});
}

// What the cards of one frame have in common; the data that differs per block goes to block_card
// as arguments. It holds references, so it must not outlive the frame that built it.
struct CardInput {
  const vantry::Palette& pal;
  const DeviceMap& map;
  const engine::ConnectionState& connection;
  const BlockWriteState& state;
  float width = 0;
};

// Finds the block's outcome in the write log by the id of the current request and lays out three
// pieces side by side: a 14-wide mark, the outcome line and the fainter detail, with gaps of 8.
void block_outcome_row(const CardInput& in, const WriteBlock& block) {
  const vantry::Palette& pal = in.pal;
  const BlockOutcome o = block_outcome(in.connection.write_log, in.state.request_id, block);
  const ImVec2 at = ImGui::GetCursorScreenPos();
  const auto painter = vantry::Painter::window();
  if (o.state == BlockOutcome::State::Pending) {
    paint_spinner(painter, {at.x + 7, at.y + 8}, 5, pal[Role::link]);
  } else {
    // Pending was dealt with above, so any state other than Answered gets the cross and the danger
    // colour.
    const bool ok = o.state == BlockOutcome::State::Answered;
    const std::string glyph = ok ? MB_GLYPH("check-circle-2") : MB_GLYPH("circle-x");
    const vantry::Galley g = vantry::kit_layout_plain(glyph, vantry::kit_font_icons(14), pal[ok ? Role::success : Role::danger]);
    // The icon is centred on the same point as the spinner, (7, 8), which is the middle of the 14
    // by 16 box reserved below. The text therefore does not shift when the spinner gives way to an
    // icon.
    vantry::paint_galley(painter, {at.x + 7 - g.size.x / 2, at.y + 8 - g.size.y / 2}, g);
  }
  ImGui::Dummy({14, 16});
  ImGui::SameLine(0, 8);
  const vantry::Galley line =
      vantry::kit_layout_plain(block_outcome_line(block, o), vantry::monospace(12), pal[Role::text]);
  vantry::paint_galley(painter, ImGui::GetCursorScreenPos(), line);
  ImGui::Dummy({line.size.x, std::max(line.size.y, 16.0f)});
  ImGui::SameLine(0, 8);
  const vantry::Galley detail = vantry::kit_layout_plain(o.detail, vantry::proportional(12), pal[Role::text_faint]);
  vantry::paint_galley(painter, ImGui::GetCursorScreenPos(), detail);
  ImGui::Dummy({detail.size.x, std::max(detail.size.y, 16.0f)});
}

// One block's card; reports Remove and the clock switch.
void block_card(const CardInput& in, std::size_t n, WriteBlock& block, const BlockCheckRow& check, bool clock_driven,
                bool use_computer_time, BlockWriteFlags& flags) {
  // Everything below is placed from the card's top left corner, and n counts from 1, as in the
  // printed title. The card changes only the text of its cells itself; Remove and the clock switch
  // go out through flags.
  const vantry::Palette& pal = in.pal;
  const float width = in.width;
  const ImVec2 top = ImGui::GetCursorScreenPos();
  const float left = top.x;
  const auto painter = vantry::Painter::window();
  // Cards repeat the same widgets, so the block number goes into the ID stack to keep their ImGui
  // IDs apart.
  ImGui::PushID(static_cast<int>(n));
  // The group measures the card: its height depends on the number of values and on wrapped text,
  // and is known only once EndGroup has run.
  ImGui::BeginGroup();
  // With no vertical item spacing, the heights passed to the Dummy calls add up exactly, for
  // instance 25 for each value row.
  ImGui::PushStyleVar(ImGuiStyleVar_ItemSpacing, {8, 0});

  // Header band.
  painter.fill_rect(top, {left + width, top.y + 34}, 6, pal[Role::panel], ImDrawFlags_RoundCornersTop);
  painter.hline(left, left + width, std::round(top.y + 34) - 0.5f, pal[Role::separator]);
  ImGui::SetCursorScreenPos({left + 12, top.y});
  {
    const vantry::Galley g = vantry::kit_layout_plain(fmt::format("Block {}", n), vantry::kit_font(12), pal[Role::text]);
    vantry::paint_galley(painter, {left + 12, top.y + 17 - g.size.y / 2}, g);
    vantry::TextJob title;
    title.sections.push_back({block.title, vantry::proportional(12), pal[Role::text_faint]});
    // Leaves 190 for the header's other contents, so a card 400 wide wraps its title at 210.
    title.wrap_width = std::max(0.0f, width - 190);
    const vantry::Galley t = vantry::kit_layout(std::move(title));
    vantry::paint_galley(painter, {left + 12 + g.size.x + 8, top.y + 17 - t.size.y / 2}, t);
  }
  // The first block has no Remove button. The flag carries no block number, so the code that acts
  // on it learns only that a removal was asked for.
  if (n >= 2) {
    vantry::KitButton remove;
    remove.label = "Remove";
    remove.glyph = MB_GLYPH("x");
    remove.kind = vantry::ButtonKind::quiet;
    remove.small = true;
    // The button is measured before it is drawn, because its left edge follows from its width: it
    // ends 10 short of the card's right edge.
    const vantry::ButtonMeasure m = vantry::kit_button_layout(remove);
    ImGui::SetCursorScreenPos({left + width - 10 - m.width, top.y + 17 - m.height / 2});
    if (vantry::kit_button(remove).clicked) flags.remove_block = true;
  } else if (block.is_clock) {
    ImGui::SetCursorScreenPos({left + width - 10 - 190, top.y + 7});
    // The checkbox works on a copy, so a click leaves the real setting as it is for the rest of
    // the frame and only raises toggle_clock.
    bool on = use_computer_time;
    if (vantry::kit_checkbox(on, "Use this computer's time", vantry::proportional(13), false, 20, true).clicked) {
      flags.toggle_clock = true;
    }
  }
  // The header controls moved the cursor, so it is set back to the left edge, 4 below the 34-high
  // band, whichever control was drawn.
  ImGui::SetCursorScreenPos({left, top.y + 34 + 4});

  // Column heads.
  const float head_y = ImGui::GetCursorScreenPos().y + 11;
  // Columns are shares of the card width with a 12 inset. At a width of 600, addr starts at 12,
  // name at 120, value ends at 498 and raw ends at 588; the rows below use the same formulas and
  // must change with these.
  paint_text_aligned(painter, left + 12, head_y, 0, "addr", vantry::proportional(11), pal[Role::text_faint]);
  paint_text_aligned(painter, left + 0.18f * width + 12, head_y, 0, "name", vantry::proportional(11), pal[Role::text_faint]);
  paint_text_aligned(painter, left + 0.85f * width - 12, head_y, 2, "value", vantry::proportional(11), pal[Role::text_faint]);
  paint_text_aligned(painter, left + width - 12, head_y, 2, "raw", vantry::proportional(11), pal[Role::text_faint]);
  ImGui::Dummy({width, 22});

  // One row per value.
  for (std::size_t j = 0; j < block.values.size(); ++j) {
    const float y = ImGui::GetCursorScreenPos().y;
    painter.hline(left, left + width, std::round(y) + 0.5f, pal[Role::band]);
    // Keeps the label within the 16-bit address range: with a start of 65534 the third value would
    // be 65536 and is shown as 65535.
    const std::uint32_t address = std::min<std::uint32_t>(block.start + static_cast<std::uint32_t>(j), 65535);
    // Null when no holding register of the map covers the address; the name column then shows a
    // question mark.
    const MapRegister* reg = holding_covering(in.map, address);
    const float mid = y + 12.5f;
    paint_text_aligned(painter, left + 12, mid, 0, fmt::format("{}", address), vantry::monospace(12.5f), pal[Role::text]);
    paint_text_aligned(painter, left + 0.18f * width + 12, mid, 0, reg ? std::string_view(reg->name) : "?",
                       vantry::monospace(12.5f), pal[Role::text]);
    const float box_right = left + 0.85f * width - 12;
    ImGui::SetCursorScreenPos({box_right - 64, mid - 10});
    // The cells of a card differ only by their row, so the row index is needed to tell their IDs
    // apart.
    ImGui::PushID(static_cast<int>(j));
    vantry::CellField cell;  // 64 × 20, centred on the 25-pt row
    // While the computer's time drives the block, its cells are shown but cannot be typed into.
    cell.editable = !clock_driven;
    vantry::kit_cell_field(block.values[j], cell);
    ImGui::PopID();
    // Parsed after the field has run, so the raw column shows the text as it stands now. A word of
    // 255 prints as 00FF, and text that does not parse prints as a dash.
    const auto word = parse_register_word(block.values[j]);
    paint_text_aligned(painter, left + width - 12, mid, 2, word ? fmt::format("{:04X}", *word) : "\u2014",
                       vantry::monospace(12.5f), pal[Role::value4]);
    // Going back to the top of the row before reserving 25 makes the row height independent of
    // where the cell field left the cursor.
    ImGui::SetCursorScreenPos({left, y});
    ImGui::Dummy({width, 25});
  }

  ImGui::Dummy({width, 4});
  band_line(pal, left, width);

  // The frame this block would send.
  {
    // Built anew from the cell values in each frame, so the preview follows the edits without any
    // stored copy that could go stale.
    const engine::BlockWrite words = block_words(block);
    const auto frame = encode_rtu_frame(block.unit, ModbusRequest::write_multiple_registers(words.start, words.values));
    ImGui::Dummy({width, 6});
    ImGui::SetCursorScreenPos({left + 12, ImGui::GetCursorScreenPos().y});
    paint_job(hex_bytes_layout(frame, pal, 11.5f), width - 24);
    ImGui::Dummy({width, 6});
  }
  band_line(pal, left, width);

  // The checks.
  {
    ImGui::Dummy({width, 6});
    ImGui::SetCursorScreenPos({left + 12, ImGui::GetCursorScreenPos().y});
    bool first = true;
    // The checks are walked by address, which also lets the wrap test below recognise the first
    // one.
    for (const BlockCheckItem* c : {&check.unit_check, &check.count_check, &check.register_check}) {
      const vantry::Color colour = pal[c->ok ? Role::success : Role::danger];
      if (!first) ImGui::SameLine(0, 14);
      first = false;
      const vantry::Galley glyph =
          vantry::kit_layout_plain(c->ok ? MB_GLYPH("check") : MB_GLYPH("circle-x"), vantry::kit_font_icons(12), colour);
      vantry::TextJob text;
      text.sections.push_back({c->text, vantry::proportional(11), colour});
      // A text longer than a whole line wraps within itself, as moving it to a new line would not
      // be enough.
      text.wrap_width = std::max(40.0f, width - 24 - glyph.size.x - 4);
      const vantry::Galley g = vantry::kit_layout(std::move(text));
      // A check that does not fit the rest of the line starts a new one.
      if (ImGui::GetCursorScreenPos().x + glyph.size.x + 4 + g.size.x > left + width - 12 && c != &check.unit_check) {
        ImGui::NewLine();
        ImGui::SetCursorScreenPos({left + 12, ImGui::GetCursorScreenPos().y});
      }
      const ImVec2 at = ImGui::GetCursorScreenPos();
      vantry::paint_galley(painter, {at.x, at.y + 1}, glyph);
      vantry::paint_galley(painter, {at.x + glyph.size.x + 4, at.y}, g);
      ImGui::Dummy({glyph.size.x + 4 + g.size.x, std::max(g.size.y, 14.0f)});
    }
    ImGui::Dummy({width, 8});
  }

  if (in.state.awaiting_readback) {
    band_line(pal, left, width);
    const float y0 = ImGui::GetCursorScreenPos().y;
    const BlockOutcome o = block_outcome(in.connection.write_log, in.state.request_id, block);
    // The tint is painted before the row so that the text lies on top of it. Its height of 28 is
    // the padding of 6, the 16-high row and another 6; change them together.
    if (o.state == BlockOutcome::State::Answered) {
      painter.fill_rect({left, y0}, {left + width, y0 + 28}, 0, vantry::kit_color_scale(pal[Role::success], 0.07f));
    }
    ImGui::Dummy({width, 6});
    ImGui::SetCursorScreenPos({left + 12, ImGui::GetCursorScreenPos().y});
    block_outcome_row(in, block);
    ImGui::Dummy({width, 6});
  }

  ImGui::PopStyleVar();
  ImGui::EndGroup();
  // Must directly follow EndGroup, because it reads the rectangle of the last item, which is the
  // whole group only at this point.
  const ImVec2 bottom = ImGui::GetItemRectMax();
  const vantry::Color border =
      check.valid() ? pal[Role::separator] : vantry::kit_color_mix(pal[Role::danger], 0.55f, pal[Role::separator]);
  // The outline comes last, when the height is known, and so lies over the header fill and the row
  // lines that reach the card's edges.
  painter.stroke_rect_inside(top, {left + width, bottom.y}, 6, 1, border);
  ImGui::PopID();
}

}  // namespace

void block_write_section(ModbusViewContext& ctx, DeviceViewState& view, DevicePage& page,
                         const engine::ConnectionState& connection, const engine::DeviceEntry& device,
                         const DeviceMap& map) {
  // Created on the first draw and kept by the page, so typed values survive from one frame to the
  // next.
  if (!page.block_write) page.block_write = std::make_shared<BlockWriteState>();
  BlockWriteState& state = *page.block_write;
  // Reading block_extra_once also clears it, so a request for the extra block counts for a single
  // frame.
  const BlockWriteFrameInput in{connection.profile, device, map, local_now_secs(), std::exchange(view.block_extra_once, false)};
  // Has to run before the checks, which read the state it leaves behind.
  prepare_block_write(state, in);
  const BlockWriteChecks checks = block_write_checks(state, in);
  const vantry::Palette& pal = ctx.palette;
  BlockWriteFlags flags;

  ImGui::BeginChild("block-write", {0, 0}, false);
  // An available width of 1000 gives 968 and is cut to 760; one of 300 gives 268 and is raised to
  // 400, wider than the room there is.
  const float width = std::clamp(ImGui::GetContentRegionAvail().x - 32, 400.0f, 760.0f);
  ImGui::SetCursorPos({ImGui::GetCursorPosX() + 16, ImGui::GetCursorPosY() + 16});
  ImGui::BeginGroup();
  ImGui::PushStyleVar(ImGuiStyleVar_ItemSpacing, {8, 12});

  {
    vantry::TextJob intro;
    intro.sections.push_back({"Registers that must change together go out in one ", vantry::proportional(12), pal[Role::text_muted]});
    intro.sections.push_back({"FC16", vantry::kit_font(12), pal[Role::text]});
    intro.sections.push_back({" frame per block. Every block is validated before any byte reaches the bus; one bad block "
                              "rejects the whole request.",
                              vantry::proportional(12), pal[Role::text_muted]});
    paint_job(std::move(intro), width);
  }

  const CardInput card{pal, map, connection, state, width};
  // The cards of one layout: laid out again, their boxes are new ones.
  ImGui::PushID(static_cast<int>(state.layout & 0x7FFFFFFF));
  // The rows were computed from the state before drawing; the double bound stops at the shorter
  // list, so neither is read past its end.
  for (std::size_t i = 0; i < state.blocks.size() && i < checks.validation.rows.size(); ++i) {
    const bool clock_driven = i == 0 && state.blocks[i].is_clock && state.use_computer_time;
    block_card(card, i + 1, state.blocks[i], checks.validation.rows[i], clock_driven, state.use_computer_time, flags);
  }
  ImGui::PopID();

  // The confirmation appears only for a live plant, with valid blocks and no request waiting for
  // its readback. The checks were computed earlier in the frame, so text typed here can count only
  // from the next one.
  if (connection.profile.live_plant && !state.awaiting_readback && checks.validation.all_valid) {
    ImGui::PushID("confirm");
    connection_identity_badge(connection.profile.name, connection.profile.color, checks.expected, state.confirm_text);
    ImGui::PopID();
  }

  // Footer.
  {
    // The start of the footer is saved because the Add button or the note moves the cursor down,
    // and the write button must return to the same line.
    const float y = ImGui::GetCursorScreenPos().y;
    const float left = ImGui::GetCursorScreenPos().x;
    if (!state.extra_block) {
      vantry::KitButton add;
      add.label = "Add block";
      add.glyph = MB_GLYPH("plus");
      if (vantry::kit_button(add).clicked) flags.add_block = true;
    } else {
      vantry::TextJob note;
      note.sections.push_back({extra_block_note(device.unit), vantry::proportional(11), pal[Role::text_faint]});
      // Keeps 140 free on the right for the write button.
      note.wrap_width = std::max(40.0f, width - 140);
      const vantry::Galley g = vantry::kit_layout(std::move(note));
      vantry::paint_galley(vantry::Painter::window(), ImGui::GetCursorScreenPos(), g);
      ImGui::Dummy({g.size.x, std::max(g.size.y, 16.0f)});
    }
    vantry::KitButton write;
    write.label = block_write_button_label(state.blocks.size());
    write.glyph = MB_GLYPH("send");
    write.kind = connection.profile.live_plant ? vantry::ButtonKind::danger : vantry::ButtonKind::primary;
    write.enabled = checks.write_enabled;
    const vantry::ButtonMeasure m = vantry::kit_button_layout(write);
    ImGui::SetCursorScreenPos({left + width - m.width, y});
    if (vantry::kit_button(write).clicked) flags.write_blocks = true;
  }

  if (!checks.validation.all_valid) {
    std::vector<DeviceBanner> banner{DeviceBanner{Role::danger, "Nothing was sent.",
                                                  "Fix the blocks marked in red; validation runs before the bus mutex is taken.",
                                                  BannerActions::None}};
    draw_device_banners(banner, pal);
  }

  ImGui::PopStyleVar();
  ImGui::EndGroup();
  ImGui::Dummy({0, 16});
  ImGui::EndChild();

  // Runs once all widgets are drawn and the child window is closed, with the same input and checks
  // the frame was drawn from.
  act_on_block_flags(state, flags, checks, in);
  // The spinner turns while an outcome is pending.
  if (state.awaiting_readback) vantry::request_repaint_after_animation(0.05);
}

}  // namespace mb::ui
