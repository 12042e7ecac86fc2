// The connection form's body: the protocol chooser, the error banner and the five sections
// (General, the transport page, SSH tunnel, Safety, Advanced).
#include <imgui.h>
#include <imgui_internal.h>

#include <algorithm>
#include <cmath>

#include <fmt/format.h>

#include "dialogs/map_choice/map_files.hpp"
#include "dialogs/new_conn/draw.hpp"
#include "dialogs/new_conn/widgets.hpp"
#include "dialogs/new_conn/form_model.hpp"
#include "dialogs/new_conn/port_picker.hpp"
#include "dialogs/new_conn/ports.hpp"
#include "dialogs/new_conn/save.hpp"
#include "platform/desktop_dialogs.hpp"
#include "views/common/file_choice.hpp"
#include "views/common/glyph.hpp"
#include "vantry/buttons.hpp"
#include "vantry/choices.hpp"
#include "vantry/form_fields.hpp"
#include "vantry/inputs.hpp"
#include "vantry/menu_panel.hpp"
#include "vantry/paint.hpp"
#include "vantry/placement.hpp"
#include "vantry/rows.hpp"
#include "vantry/text.hpp"

namespace mb::ui {
namespace {

using vantry::Role;
using form::field_label;
using form::form_text_field;

std::string glyph(vantry::IconText icon) { return std::string(icon.view()); }

// Draws `f` in a column from x of the given width, starting at `top`; the column's bottom.
template <class F>
float column_at(float x, float top, float width, F&& f) {
  ImGuiWindow* w = ImGui::GetCurrentWindow();
  // Widgets inside the column measure their width from these two right edges, so both are narrowed
  // for the call and put back after it. Without that, a field would run on across the neighbouring
  // column.
  const float work = w->WorkRect.Max.x, region = w->ContentRegionRect.Max.x;
  w->WorkRect.Max.x = w->ContentRegionRect.Max.x = x + width;
  ImGui::SetCursorScreenPos({x, top});
  // The group turns everything the callback draws into one item, which is what makes
  // GetItemRectMax below give the column's bottom rather than that of its last widget.
  ImGui::BeginGroup();
  ImGui::PushItemWidth(width);
  f();
  ImGui::PopItemWidth();
  ImGui::EndGroup();
  w->WorkRect.Max.x = work;
  w->ContentRegionRect.Max.x = region;
  return ImGui::GetItemRectMax().y;
}

// Columns of a row side by side, 14 pt apart; the cursor continues under the taller one.
template <class Left, class Right>
void columns(float left_width, float right_width, Left&& left, Right&& right) {
  const ImVec2 top = ImGui::GetCursorScreenPos();
  const float a = column_at(top.x, top.y, left_width, left);
  const float b = column_at(top.x + left_width + 14, top.y, right_width, right);
  // The cursor returns to the top left and one Dummy covers both columns, so the layout sees a
  // single item. With widths 346 and 140 it is 500 wide, and as tall as the taller column.
  ImGui::SetCursorScreenPos({top.x, top.y});
  ImGui::Dummy({left_width + 14 + right_width, std::max(a, b) - top.y});
}

// Two columns, each floor((W - 14) / 2) wide.
template <class Left, class Right>
void two_columns(Left&& left, Right&& right) {
  // At 415 pt available, (415 - 14) / 2 = 200.5 becomes 200, and the point left over stays unused
  // at the right. Whole widths keep the second column on a whole offset.
  const float col = std::floor((ImGui::GetContentRegionAvail().x - 14) / 2);
  columns(col, col, left, right);
}

// A labelled column group (label, input, note, 6 pt apart), under an id of its label: the
// kit names a text field by its hint, and two fields of a page may share one.
template <class F>
void field_group(std::string_view label, F&& input) {
  // The begin and end form is needed because a string_view need not end in a null character.
  ImGui::PushID(label.data(), label.data() + label.size());
  ImGui::BeginGroup();
  ImGui::PushStyleVar(ImGuiStyleVar_ItemSpacing, ImVec2(8, 6));
  field_label(label);
  input();
  ImGui::PopStyleVar();
  ImGui::EndGroup();
  ImGui::PopID();
}

// Gives the index of the entry picked this frame, not its value, and nothing when none was picked.
// The `current` text is what the closed row shows and need not be among the choices.
std::optional<std::size_t> choice_field(std::string_view id, std::string_view current, const std::vector<Choice>& choices,
                                        bool mono = false) {
  std::vector<std::string> labels;
  for (const auto& c : choices) labels.push_back(c.label);
  return vantry::choice_row(id, current, mono, labels);
}

// A segmented control under an id of its own, so two controls of one page never share ids.
template <class T>
bool segments(const char* id, T& current, const std::vector<vantry::SegItem<T>>& items, float min_width = 0) {
  ImGui::PushID(id);
  const bool changed = vantry::SegControl<T>::show(current, items, false, min_width);
  ImGui::PopID();
  return changed;
}

void info_note(std::string_view text) { vantry::field_note(vantry::icon_glyph("info").view(), text); }

// ---- Protocol chooser and banner ----------------------------------------------------------

void protocol_row(ModbusDialogContext& ctx, ConnectionDialogState& state, bool& open) {
  const vantry::Palette pal = ctx.theme;
  // A form that edits a saved connection keeps its protocol: the other two segments are disabled
  // and a short note says so.
  const bool fixed = state.form->edited.has_value();
  ImGui::PushStyleVar(ImGuiStyleVar_ItemSpacing, ImVec2(10, 0));
  // The label in a cell at least 84 pt wide, the control 10 pt (the row's spacing) after it.
  const ImVec2 row = ImGui::GetCursorScreenPos();
  const float row_top = row.y;
  vantry::kit_paragraph("Protocol", vantry::proportional(12), pal[Role::text_muted]);
  const float label_width = vantry::kit_layout_plain("Protocol", vantry::proportional(12), {}).size.x;
  ImGui::SameLine();
  // A label 50 wide still puts the control at row.x + 94, as the cell is at least 84; a wider
  // label pushes the control right instead of running under it.
  ImGui::SetCursorScreenPos({row.x + std::max(84.0f, label_width) + 10, row_top});
  // Starts as Modbus every frame, since this form serves no other protocol. Another choice is
  // never kept here; it leaves through switch_protocol below.
  korv::ProtocolKind current = korv::kind_modbus;
  const std::vector<vantry::SegItem<korv::ProtocolKind>> items = {
      {glyph(vantry::icon_glyph("activity")), std::nullopt, std::nullopt, std::nullopt, "Modbus", korv::kind_modbus, true},
      {glyph(vantry::icon_glyph("share-2")), std::nullopt, std::nullopt, std::nullopt, "OPC UA", korv::kind_opcua, !fixed},
      {glyph(vantry::icon_glyph("radio-tower")), std::nullopt, std::nullopt, std::nullopt, "MQTT", korv::kind_mqtt, !fixed},
  };
  const bool changed = segments("##protocol", current, items);
  // At least 28 pt are counted for the row, so a lower control does not pull the rule below it up.
  const float chooser_bottom = std::max(ImGui::GetItemRectMax().y, row_top + 28);
  if (fixed) {
    ImGui::SameLine();
    vantry::kit_paragraph("fixed once saved", vantry::proportional(11), pal[Role::text_faint]);
  }
  ImGui::PopStyleVar();
  // Hands the chosen protocol over and asks for the form to close. The rest of the body is still
  // drawn in this frame, so the state must stay valid until form_body returns.
  if (changed && current != korv::kind_modbus && !fixed) {
    if (ctx.switch_protocol) *ctx.switch_protocol = current;
    open = false;
  }
  // 12 pt under the chooser, the 1-pt rule across the body.
  ImGui::SetCursorScreenPos({ImGui::GetCursorScreenPos().x, chooser_bottom + 12});
  const ImVec2 at = ImGui::GetCursorScreenPos();
  vantry::Painter::window().hline(at.x, at.x + ImGui::GetContentRegionAvail().x, at.y, pal[Role::band]);
  ImGui::Dummy({1, 1});
}

// The form-level error over every section: a box of the danger colour at a tenth, its glyph
// on the first line and the text wrapped beside it.
void error_banner(const ConnectionDialogState& state, vantry::Palette pal) {
  if (!state.form_error) return;
  constexpr float line = 17.4f;
  const float width = ImGui::GetContentRegionAvail().x;
  vantry::TextJob job;
  job.add(*state.form_error, vantry::proportional(12), pal[Role::danger]);
  job.sections.back().line_height = line;
  // Takes off 12 pt of padding on each side and 22 pt for the glyph's column: a 400-pt banner
  // wraps its text at 354. The floor of 1 keeps a very narrow window from giving a zero or
  // negative width.
  job.wrap_width = std::max(width - 24 - 22, 1.0f);
  const vantry::Galley text = vantry::kit_layout(std::move(job));
  const ImVec2 at = ImGui::GetCursorScreenPos();
  // The text gets 8 pt above and below, so a single line of 17.4 gives a box 33.4 pt high.
  const float height = std::max(text.size.y, line) + 16;
  // Reserves the space in the layout; the painter calls below draw at fixed positions and don't
  // move the cursor.
  ImGui::Dummy({width, height});
  const vantry::Painter p = vantry::Painter::window();
  p.fill_rect(at, {at.x + width, at.y + height}, 6, vantry::kit_color_scale(pal[Role::danger], 0.1f));
  // The position is the glyph's centre: 12 pt of padding plus half its 14-pt size across, and the
  // middle of the first line down. With wrapped text it therefore stays beside the first line.
  vantry::kit_paint_glyph(p, {at.x + 12 + 7, at.y + 8 + line / 2}, vantry::icon_glyph("alert-circle").view(), 14,
                          pal[Role::danger]);
  vantry::paint_galley(p, {at.x + 12 + 22, at.y + 8}, text);
}

// ---- General -----------------------------------------------------------------------------

// The Site field with its chevron over the right end, which toggles a popup of the known sites.
void site_field(ModbusDialogContext& ctx, ConnectionForm& f) {
  const vantry::Palette pal = ctx.theme;
  const float width = ImGui::GetContentRegionAvail().x;
  const ImVec2 at = ImGui::GetCursorScreenPos();
  constexpr float field_height = 32;
  // The chevron takes the pointer before the field under it, so it is laid out first.
  ImGui::SetCursorScreenPos({at.x + width - 20, at.y});
  const vantry::Response chevron = vantry::kit_allocate({30, field_height}, ImGui::GetID("##site-chevron"), vantry::Sense::click);
  ImGui::SetCursorScreenPos(at);
  const vantry::Response field = vantry::kit_text_field(f.site, "Bench", false, width);
  vantry::kit_paint_glyph(vantry::Painter::window(), chevron.rect.GetCenter(),
                          vantry::icon_glyph("chevron-down").view(), 12, pal[chevron.hovered ? Role::text : Role::text_muted]);
  const ImGuiID popup = ImGui::GetID("##site-popup");
  // Read before the click is handled, so one press of the chevron either closes or opens the
  // popup, never both in one frame.
  const bool open = ImGui::IsPopupOpen(popup, 0);
  if (chevron.clicked) {
    if (open) {
      ImGui::ClosePopupToLevel(0, true);
    } else {
      ImGui::OpenPopupEx(popup);
    }
  }
  std::vector<std::string> values;
  // Each profile and each engine connection adds its site text, so the same site can appear many
  // times in the list handed to site_choices.
  for (const auto& p : ctx.store.profiles) values.push_back(p.site);
  for (const auto& c : ctx.engine_connections) values.push_back(c.site);
  const auto sites = site_choices(ctx.sites, values);
  vantry::kit_place_next_popup(popup, field.rect, 2);
  // A height of 0 lets ImGui fit the popup to the number of sites.
  ImGui::SetNextWindowSize({field.rect.GetWidth() + 20, 0});
  if (vantry::kit_menu_panel_begin(popup, 6, 8)) {
    vantry::kit_menu_heading("Sites");
    for (std::size_t i = 0; i < sites.size(); ++i) {
      // Every row has the same icon and its text comes from data, so the index keeps the rows' ids
      // apart.
      ImGui::PushID(static_cast<int>(i));
      if (vantry::kit_menu_item(vantry::icon_glyph("folder").view(), sites[i], std::nullopt, false, true,
                                vantry::MenuItemKind::command)
              .clicked) {
        // The form holds the site's text, so a pick simply replaces what was typed in the field.
        f.site = sites[i];
        ImGui::CloseCurrentPopup();
      }
      ImGui::PopID();
    }
    vantry::kit_menu_panel_end();
  }
}

void general_section(ModbusDialogContext& ctx, ConnectionDialogState& state) {
  ConnectionForm& f = *state.form;
  const vantry::Palette pal = ctx.theme;
  two_columns(
      [&] {
        field_group("Name", [&] {
          if (state.focus_name) {
            // Focus goes to the next widget submitted, so this must stand directly before the name
            // field. The flag is cleared at once; otherwise every frame would pull the focus back
            // here.
            ImGui::SetKeyboardFocusHere();
            state.focus_name = false;
          }
          // The stored message speaks about the old text, so the first edit drops it. The other
          // checked fields follow the same pattern.
          if (form_text_field(f.name, "Cold rooms, line B", false, message_of(state, FieldTag::Name)).changed)
            drop_messages(state, FieldTag::Name);
        });
      },
      [&] {
        field_group("Site", [&] { site_field(ctx, f); });
      });
  field_group("Color", [&] {
    vantry::Painter p = vantry::Painter::window();
    for (std::size_t i = 0; i < std::size(colour_swatches); ++i) {
      if (i) ImGui::SameLine(0, 6);
      const std::uint32_t c = colour_swatches[i];
      ImGui::PushID(static_cast<int>(i));
      vantry::Response r = vantry::kit_allocate({22, 22}, ImGui::GetID("##swatch"), vantry::Sense::click);
      ImGui::PopID();
      // The low byte is shifted out and the upper three form the RGB value: 0x3366CCFF gives
      // 0x3366CC. The comparison and the stored colour use the full 32 bits.
      const vantry::Color colour = vantry::rgb(c >> 8);
      // The chosen swatch is painted in layers: a 30-pt square in its colour, a 26-pt one in the
      // window colour, then the 22-pt swatch. That leaves a 2-pt ring with a 2-pt gap. It reaches
      // 4 pt beyond the cell, within the 6 pt between swatches.
      if (c == f.colour) {
        const ImVec2 mid = r.rect.GetCenter();
        p.fill_rect({mid.x - 15, mid.y - 15}, {mid.x + 15, mid.y + 15}, 9, colour);
        p.fill_rect({mid.x - 13, mid.y - 13}, {mid.x + 13, mid.y + 13}, 7, pal[Role::window]);
      }
      p.fill_rect(r.rect.Min, r.rect.Max, 5, colour);
      if (r.hovered) ImGui::SetMouseCursor(ImGuiMouseCursor_Hand);
      if (r.clicked) f.colour = c;
    }
    info_note("Tints the toolbar, the tab underline and the status bar, so a live plant never looks like the bench.");
  });
  field_group("Transport", [&] {
    if (f.transport == TransportKind::Simulator) {
      // A simulator keeps its kind: one line in place of the control, never wrapped.
      const vantry::Painter p = vantry::Painter::window();
      const vantry::Response cell = vantry::kit_allocate({14, 14}, ImGui::GetID("##sim-glyph"), vantry::Sense::hover);
      vantry::kit_paint_glyph(p, cell.rect.GetCenter(), vantry::icon_glyph("flask-conical").view(), 14, pal[Role::text_faint]);
      ImGui::SameLine(0, 7);
      const vantry::Galley note = vantry::kit_layout_plain(
          "Simulator: serves RTU on a virtual serial pair and TCP on localhost. Its endpoints are set in the Simulator tab.",
          vantry::proportional(12), pal[Role::text_muted]);
      // The cell takes the note's measured size, at least 14 high to match the glyph, and the text
      // is centred in it by height.
      const vantry::Response line =
          vantry::kit_allocate({note.size.x, std::max(note.size.y, 14.0f)}, ImGui::GetID("##sim-note"), vantry::Sense::hover);
      vantry::paint_galley(p, {line.rect.Min.x, line.rect.GetCenter().y - note.size.y / 2}, note);
      // Leaves only this lambda; field_group still closes its group and pops its id and style.
      return;
    }
    // The control edits a copy, so the form still holds the old transport when change_transport is
    // called with the new one.
    TransportKind kind = f.transport;
    const std::vector<vantry::SegItem<TransportKind>> items = {
        {glyph(vantry::icon_glyph("usb")), std::nullopt, std::nullopt, std::nullopt, "Serial RTU", TransportKind::Rtu, true},
        {glyph(vantry::icon_glyph("ethernet-port")), std::nullopt, std::nullopt, std::nullopt, "Modbus TCP", TransportKind::Tcp,
         true},
        {glyph(vantry::icon_glyph("ethernet-port")), std::nullopt, std::nullopt, std::nullopt, "RTU over TCP",
         TransportKind::RtuOverTcp, true},
    };
    if (segments("##transport", kind, items)) change_transport(state, kind);
    // By kind: serial RTU, Modbus TCP, RTU over TCP.
    static constexpr const char* notes[] = {
        "A USB or built-in RS-485 adapter on this computer. One master per bus; every device on it shares the line "
        "and answers in turn.",
        "MBAP header, no CRC, port 502. The TCP/IP stack does the framing; there is no shared bus timing.",
        "RTU frames, CRC included, sent raw over a TCP socket to a serial-to-Ethernet converter. Not Modbus TCP: no "
        "MBAP header."};
    // The enum's number picks the note, so the strings must keep the order of TransportKind. A
    // higher value is capped at the last note instead of reading past the array.
    info_note(notes[std::min<std::size_t>(static_cast<std::size_t>(f.transport), 2)]);
  });
}

// ---- Transport ---------------------------------------------------------------------------

void timeout_field(ConnectionDialogState& state, std::string_view hint) {
  ConnectionForm& f = *state.form;
  field_group("Response timeout", [&] {
    // The list depends on the transport and on the current value, so it is built anew each frame,
    // and the index picked belongs to this frame's list.
    const auto choices = timeout_choices(f.transport, f.timeout_ms);
    if (auto i = choice_field("##timeout", fmt::format("{} ms", f.timeout_ms), choices)) {
      f.timeout_ms = choices[*i].value;
      // A test result holds only for the settings it was run with, so a changed timeout returns
      // the test to idle. The other fields that reset the test do it for the same reason.
      state.test = TestIdle{};
    }
    info_note(hint);
  });
}

void inter_frame_field(ConnectionForm& f, std::string_view hint) {
  field_group("Inter-frame delay", [&] {
    const auto choices = inter_frame_choices(f);
    std::vector<std::string> labels;
    for (const auto& c : choices) labels.push_back(c.label);
    if (auto i = vantry::choice_row("##inter-frame", inter_frame_label(f), false, labels)) {
      // Both members are written on every pick: inter_frame_given tells whether the choice is a
      // fixed delay, and inter_frame_us takes the entry's own number. Writing only one would leave
      // a mix of the old and the new choice.
      f.inter_frame_given = choices[*i].fixed ? 1 : 0;
      f.inter_frame_us = choices[*i].us;
    }
    info_note(hint);
  });
}

// Shared by the serial page and the page for a converter. The flag changes nothing but the note
// under the baud rate; the same form members are edited in both cases.
void line_settings(ConnectionDialogState& state, bool converter) {
  ConnectionForm& f = *state.form;
  two_columns(
      [&] {
        field_group("Baud rate", [&] {
          std::vector<std::string> labels;
          for (auto b : baud_rates) labels.push_back(std::to_string(b));
          // The row shows the form's number as text, so a rate outside the list is still displayed
          // and stays until another is picked.
          if (auto i = vantry::choice_row("##baud", std::to_string(f.baud), false, labels)) {
            f.baud = baud_rates[*i];
            state.test = TestIdle{};
          }
          if (converter) info_note("The converter's RS-485 side; used for timing and the expected reply time.");
        });
      },
      [&] {
        field_group("Framing", [&] {
          // The control works on a copy, and the form takes it only when the control reports a
          // change. The caption below then already describes the new framing.
          std::string framing = f.line_preset;
          // Each framing names its bits in its tooltip.
          std::vector<vantry::SegItem<std::string>> items;
          for (const char* key : {"8N1", "8E1", "8O1", "8N2"})
            items.push_back({std::nullopt, std::nullopt, std::nullopt, framing_caption(key), key, key, true});
          // As wide as its column at least.
          if (segments("##framing", framing, items, std::floor(ImGui::GetContentRegionAvail().x))) {
            f.line_preset = framing;
            state.test = TestIdle{};
          }
          vantry::kit_paragraph(framing_caption(f.line_preset), vantry::proportional(11), vantry::kit_theme()[Role::text_faint]);
        });
      });
}

void devices_section(ModbusDialogContext& ctx, ConnectionDialogState& state) {
  ConnectionForm& f = *state.form;
  const vantry::Palette pal = ctx.theme;
  // The two modes edit different members: a saved connection changes device_maps, one entry per
  // device, while a new one fills in unit, map_file and device_name for its optional first device.
  if (f.edited) {
    // A saved connection's devices are edited in its workspace tab; here only their units.
    form::section_heading("Devices");
    const float width = std::max(ImGui::GetContentRegionAvail().x, 1.0f);
    const vantry::Galley g = vantry::kit_layout(
        vantry::note_text_job(devices_summary_text(*f.edited), 12, pal[Role::text_muted], pal[Role::text_muted], width));
    const vantry::Response r = vantry::kit_allocate({std::max(g.size.x, 1.0f), std::max(g.size.y, 1.0f)},
                                                    ImGui::GetID("##devices-summary"), vantry::Sense::hover);
    vantry::paint_galley(vantry::Painter::window(), r.rect.Min, g);
    // Each unit's register map, chosen again from the maps folder; Save applies it.
    const MapFileChoices choices = map_file_choices(ctx.store.maps);
    // Entry i of device_maps belongs to device i of the saved profile. The loop stops at the
    // shorter of the two, so a mismatch in length never reads past either.
    for (std::size_t i = 0; i < f.edited->devices.size() && i < f.device_maps.size(); ++i) {
      ImGui::PushID(static_cast<int>(i));
      field_group(fmt::format("Unit {} register map", f.edited->devices[i].unit), [&] {
        std::string& map = f.device_maps[i];
        if (auto pick = vantry::choice_row("##device-map", map_file_label(choices, map, "No map"), true, choices.labels)) {
          // Only the form's copy changes; the profile in f.edited keeps its map, so closing
          // without saving loses nothing but the choice.
          map = choices.files[*pick];
        }
      });
      ImGui::PopID();
    }
    return;
  }
  const FirstDeviceTexts texts = first_device_texts(f.transport);
  const MapFileChoices choices = map_file_choices(ctx.store.maps);
  // A new device reads by the first map that parses; one that does not is never the default.
  if (f.map_file.empty()) f.map_file = default_map_file(choices);
  form::section_heading(texts.heading, "optional");
  two_columns(
      [&] {
        field_group(texts.unit_label, [&] {
          if (form_text_field(f.unit, texts.unit_hint, true, message_of(state, FieldTag::Unit)).changed) {
            drop_messages(state, FieldTag::Unit);
            state.test = TestIdle{};
          }
        });
      },
      [&] {
        field_group("Register map", [&] {
          if (auto i = vantry::choice_row("##map", map_file_label(choices, f.map_file, "No map files"), true, choices.labels)) {
            f.map_file = choices.files[*i];
          }
        });
      });
  std::string hint = "Cold room 1 controller";
  // The map's title is suggested as the device name only when the file is in the index, was parsed
  // and has a title; otherwise the sample text stays. It is a hint only, so f.device_name remains
  // empty until someone types.
  if (const auto it = ctx.store.maps.find(f.map_file); it != ctx.store.maps.end() && it->second.map && !it->second.map->title.empty()) {
    hint = it->second.map->title;
  }
  field_group("Device name", [&] { form_text_field(f.device_name, hint, false, nullptr); });
  info_note(texts.note);
}

// A chip whose right edge stands at `right`: an optional dot or icon, then the text; gives the x
// 8 pt left of it.
float status_chip(const vantry::Painter& p, float right, float top, std::optional<vantry::Color> dot,
                  std::optional<std::string> icon, std::string_view text, vantry::Color text_colour,
                  std::optional<vantry::Color> fill, const vantry::Palette& pal) {
  const vantry::Galley g = vantry::kit_layout_plain(text, vantry::kit_font_medium(11), text_colour);
  const bool lead = dot || icon;
  // There are 6 pt of padding on each side, and 13 more when a dot or icon leads. Text 60 wide
  // with a dot makes a chip of 85; with its right edge at 400 it starts at 315 and the function
  // returns 307.
  const float width = g.size.x + 12 + (lead ? 13 : 0);
  const float left = right - width;
  p.fill_rect({left, top}, {right, top + 18}, 4, fill ? *fill : vantry::kit_color_scale(pal[Role::text], 0.07f));
  if (dot) p.fill_rect({left + 6, top + 5}, {left + 14, top + 13}, 2, *dot);
  if (icon) vantry::kit_paint_glyph(p, {left + 11, top + 9}, *icon, 12, text_colour);
  vantry::paint_galley(p, {left + 6 + (lead ? 13 : 0), top + 9 - g.size.y / 2}, g);
  return left - 8;
}

void port_picker(ModbusDialogContext& ctx, ConnectionDialogState& state) {
  ConnectionForm& f = *state.form;
  const vantry::Palette pal = ctx.theme;
  field_label("Port");
  ImGui::SameLine(ImGui::GetContentRegionAvail().x - 80);
  vantry::KitButton rescan;
  rescan.label = "Rescan";
  rescan.glyph = glyph(vantry::icon_glyph("refresh-cw"));
  rescan.kind = vantry::ButtonKind::quiet;
  rescan.small = true;
  // Disabled while a scan is held in the state, so a second one cannot be started over it from
  // here.
  rescan.enabled = !state.port_scan;
  if (vantry::kit_button(rescan).clicked) {
    // Set before the scan starts, so start_port_scan already finds the request in the state.
    state.rescan_requested = true;
    start_port_scan(state, ctx);
  }
  const auto rows = picker_rows(state);
  const float width = ImGui::GetContentRegionAvail().x;
  vantry::Painter p = vantry::Painter::window();
  // The list's frame: a 1-pt border round the rows, or round the one line of an empty list.
  const ImVec2 list_top = ImGui::GetCursorScreenPos();
  // The frame is drawn before the rows, so its height is worked out from their count: three rows
  // give 150. It must match the fixed 50 pt by which each row is placed and allocated below.
  const float list_height = rows.empty() ? 40.0f : 50.0f * static_cast<float>(rows.size());
  p.stroke_rect_inside(list_top, {list_top.x + width, list_top.y + list_height}, 6, 1, pal[Role::separator]);
  if (rows.empty()) {
    vantry::kit_allocate({width, 40}, ImGui::GetID("##port-empty"), vantry::Sense::hover);
    const vantry::Galley g =
        vantry::kit_layout_text(empty_list_text(state), vantry::proportional(12), pal[Role::text_faint], width - 24);
    vantry::paint_galley(p, {list_top.x + 12, list_top.y + 20 - g.size.y / 2}, g);
  }
  for (std::size_t i = 0; i < rows.size(); ++i) {
    const PickerRow& row = rows[i];
    // Each row starts 1 pt in and is 2 pt narrower than the list, so its fill doesn't cover the
    // frame's vertical lines.
    ImGui::SetCursorScreenPos({list_top.x + 1, list_top.y + 50.0f * static_cast<float>(i)});
    // The rows share one widget name, so the index pushed around the allocation is what gives each
    // its own id.
    ImGui::PushID(static_cast<int>(i));
    vantry::Response r = vantry::kit_allocate({width - 2, 50}, ImGui::GetID("##port-row"), vantry::Sense::click);
    ImGui::PopID();
    if (row.selected) p.fill_rect(r.rect.Min, r.rect.Max, 6, pal[Role::selection_faint]);
    else if (r.hovered) p.fill_rect(r.rect.Min, r.rect.Max, 6, pal[Role::row_hover]);
    if (i > 0) p.hline(r.rect.Min.x, r.rect.Max.x, r.rect.Min.y + 0.5f, pal[Role::band]);
    const ImVec2 mark{r.rect.Min.x + 17, r.rect.Min.y + 17};
    p.circle(mark, 7, row.selected ? pal[Role::accent] : pal[Role::input]);
    if (row.selected) {
      p.circle(mark, 3, vantry::rgb(0xFFFFFF));
    } else {
      // A ring of radius 6.5: a 1-pt stroke inside the disc's square, rounded to a circle.
      p.stroke_rect_inside({mark.x - 7, mark.y - 7}, {mark.x + 7, mark.y + 7}, 7, 1, pal[Role::border]);
    }
    // The right limit for the port's name. Without a chip it is 20 pt inside the row.
    float name_end = r.rect.Max.x - 20;
    // A port shows at most one chip, and its use by another connection comes before denied
    // permission. The result of status_chip is 8 pt left of the chip, so adding 8 and taking 18
    // ends the name 18 pt before it: a chip starting at 305 gives 287.
    if (const auto user = port_user(ctx.engine_connections, f.edited, row.port)) {
      name_end = status_chip(p, r.rect.Max.x - 10, r.rect.Min.y + 8, user->colour, std::nullopt, "in use by " + user->name,
                             pal[Role::text_muted], std::nullopt, pal) + 8 - 18;
    } else if (row.port.permission_denied) {
      const vantry::Color fill = vantry::kit_color_scale(pal[Role::danger], 0.12f);
      name_end = status_chip(p, r.rect.Max.x - 10, r.rect.Min.y + 8, std::nullopt,
                             std::string(vantry::icon_glyph("lock").view()), "permission denied", pal[Role::danger], fill,
                             pal) + 8 - 18;
    }
    vantry::paint_galley(p, {r.rect.Min.x + 33, r.rect.Min.y + 9},
                         vantry::kit_layout_text(row.port.name, vantry::monospace(12), pal[Role::text],
                                                 name_end - (r.rect.Min.x + 33)));
    // The second line lies below the chip and may use the row's width, less 33 pt on the left and
    // 12 on the right.
    vantry::paint_galley(p, {r.rect.Min.x + 33, r.rect.Min.y + 28},
                         vantry::kit_layout_text(port_card_detail(row.port), vantry::proportional(11), pal[Role::text_faint],
                                                 width - 45));
    // A click on the selected row changes nothing, so it doesn't throw away a test result for the
    // same port.
    if (r.clicked && !row.selected) {
      f.path = row.port.name;
      state.test = TestIdle{};
    }
  }
  // A port no scan lists (a pty, a by-id link, an adapter not plugged in yet) is typed here;
  // Test and Save check that it names a device.
  field_group("Device path", [&] {
    // Edits the same path that a click on a row sets. The rows above were computed before this
    // field, so a typed path can change the marked row only on the next frame.
    if (form_text_field(f.path, "/dev/ttyUSB0", true, message_of(state, FieldTag::SerialPath)).changed) {
      drop_messages(state, FieldTag::SerialPath);
      state.test = TestIdle{};
    }
  });
  info_note(by_id_note);
  vantry::field_note(vantry::icon_glyph("circle-dot").view(), naming_note);
  // Looked up after the rows and the path field, so the notes below follow a click or edit made in
  // this very frame. A path for which selected_port finds no scanned port gets none of them.
  if (const ScannedPort* chosen = selected_port(state)) {
    if (auto note = no_serial_note(*chosen)) vantry::field_note(vantry::icon_glyph("alert-triangle").view(), *note);
    if (const auto user = port_user(ctx.engine_connections, f.edited, *chosen)) {
      vantry::field_note(vantry::icon_glyph("plug").view(), shared_bus_note(*user));
    }
  }
  if (auto c = permission_callout(state))
    form::callout(vantry::icon_glyph("circle-x").view(), c->title, c->body, c->command, c->footnote, true, ctx.notice);
}

void transport_section(ModbusDialogContext& ctx, ConnectionDialogState& state) {
  ConnectionForm& f = *state.form;
  // The simulator's page ends here: its serial and TCP endpoints are described in text, and only
  // the TCP address can be edited. The line settings, timeout and device fields below are not
  // drawn for it.
  if (f.transport == TransportKind::Simulator) {
    form::callout(vantry::icon_glyph("flask-conical").view(), "Simulator endpoints",
                  simulator_endpoints_text(ctx.engine_connections, f.edited), std::nullopt, std::nullopt, false, ctx.notice);
    // Where the simulator serves Modbus TCP: moved here off a port another program holds.
    field_group("TCP address", [&] {
      // The address shares the Port tag with the port field of the network transports. The two are
      // never drawn together, so a message for that tag appears on the field in view.
      if (form_text_field(f.sim_tcp_bind, "127.0.0.1:5020", true, message_of(state, FieldTag::Port)).changed) {
        drop_messages(state, FieldTag::Port);
        state.test = TestIdle{};
      }
    });
    return;
  }
  if (f.transport == TransportKind::Rtu) {
    port_picker(ctx, state);
    form::section_heading("Line settings");
    line_settings(state, false);
    two_columns([&] { timeout_field(state, "A silent unit costs this much bus time on every try."); },
                [&] { inter_frame_field(f, "Older controllers sometimes need a longer gap than t3.5."); });
    vantry::kit_switch(f.echo, "Discard echo",
                       "For half-duplex adapters that hear their own request: drop the bytes we just sent before reading "
                       "the reply.");
    // Advice on latency needs the details of a scanned port, so a path for which selected_port
    // finds none brings no callout.
    if (const ScannedPort* chosen = selected_port(state)) {
      if (auto c = latency_callout(*chosen))
        form::callout(vantry::icon_glyph("info").view(), c->title, c->body, c->command, c->footnote, false, ctx.notice);
    }
    devices_section(ctx, state);
    return;
  }
  // Both network transports share the rest of the page. This flag adds the converter's callout,
  // its line settings and the inter-frame delay, and swaps the hints and notes.
  const bool converter = f.transport == TransportKind::RtuOverTcp;
  if (converter) {
    form::callout(vantry::icon_glyph("info").view(), "RTU over TCP",
                  "Korvel sends RTU frames, unit ID and CRC included, over a plain TCP socket; the serial-to-Ethernet "
                  "converter puts them on its RS-485 line unchanged. Set the converter to raw TCP server mode, not Modbus "
                  "TCP gateway mode.",
                  std::nullopt, std::nullopt, false, ctx.notice);
  }
  const float w = ImGui::GetContentRegionAvail().x;
  columns(
      w - 154, 140,
      [&] {
        field_group("Host", [&] {
          if (form_text_field(f.host, converter ? "10.20.4.15" : "192.168.50.10", true, message_of(state, FieldTag::Host))
                  .changed) {
            drop_messages(state, FieldTag::Host);
            state.test = TestIdle{};
          }
        });
      },
      [&] {
        field_group("Port", [&] {
          if (form_text_field(f.port, converter ? "4001" : "502", true, message_of(state, FieldTag::Port)).changed) {
            drop_messages(state, FieldTag::Port);
            state.test = TestIdle{};
          }
        });
      });
  if (converter) {
    form::section_heading("Line behind the converter");
    line_settings(state, true);
  }
  two_columns(
      [&] {
        timeout_field(state, converter ? "Includes the network hop and the serial reply behind the converter."
                                       : "Time to wait for the reply on an open socket.");
      },
      [&] {
        // Plain Modbus TCP leaves this column empty, so the timeout field keeps its half width in
        // both cases.
        if (converter) inter_frame_field(f, "Silence the converter keeps between frames on its RS-485 side.");
      });
  devices_section(ctx, state);
}

// ---- SSH tunnel and Safety -----------------------------------------------------------------

void ssh_section(ModbusDialogContext& ctx, ConnectionDialogState& state) {
  ConnectionForm& f = *state.form;
  SshForm& ssh = f.ssh;
  const vantry::Palette pal = ctx.theme;
  if (vantry::kit_switch(ssh.use_ssh, "Connect through an SSH tunnel", "For servers only reachable from a bastion host.")
          .changed) {
    state.test = TestIdle{};
    // Switching the tunnel drops the messages whose tag is numbered above 4. The test goes by the
    // order of the FieldTag enumerators, so inserting or moving one changes which messages are
    // dropped.
    std::erase_if(state.field_messages, [](const FieldMessage& m) { return static_cast<int>(m.tag) > 4; });
  }
  // Only picks the wording of the notes about where secrets are kept. Without a secrets backend
  // the text speaks of encrypted storage.
  const bool keychain = ctx.secrets && ctx.secrets->kind() == korv::SecretBackendKind::Keychain;
  // The fields only note their tags here and the messages are dropped after everything is drawn.
  // The password field still reads its message after noting an edit, so dropping it on the spot
  // could pull the text away mid-frame.
  std::vector<FieldTag> edited;
  // While the tunnel is off the section is drawn dimmed as a whole: the kit paints labels and
  // frames in their own colours, so everything drawn here is drawn at full strength and its
  // vertices are faded together by the toolkit's disabled opacity afterwards.
  ImDrawList* const list = ImGui::GetWindowDrawList();
  // Marks where this section's vertices begin, so the fade at the end leaves the protocol row and
  // the banner above at full strength.
  const int first_vertex = list->VtxBuffer.Size;
  const float outer_alpha = ImGui::GetStyle().Alpha;
  ImGui::BeginDisabled(!ssh.use_ssh);
  // BeginDisabled has just multiplied the style's alpha, and the ratio recovers that factor: 0.6
  // with ImGui's default when the tunnel is off, 1 when it is on. The floor avoids a division by
  // zero.
  const float fade = ImGui::GetStyle().Alpha / std::max(outer_alpha, 0.001f);
  // Puts the outer alpha back while the fields stay disabled. Without it, widgets that follow the
  // style's alpha would be dimmed here and again by the pass over the vertices.
  ImGui::PushStyleVar(ImGuiStyleVar_Alpha, outer_alpha);
  const float w = ImGui::GetContentRegionAvail().x;
  columns(
      w - 154, 140,
      [&] {
        field_group("SSH host", [&] {
          if (form_text_field(ssh.host, "bastion.plant.example", true, message_of(state, FieldTag::SshHost)).changed)
            edited.push_back(FieldTag::SshHost);
        });
      },
      [&] {
        field_group("Port", [&] {
          if (form_text_field(ssh.port, "22", true, message_of(state, FieldTag::SshPort)).changed)
            edited.push_back(FieldTag::SshPort);
        });
      });
  two_columns(
      [&] {
        field_group("Username", [&] {
          if (form_text_field(ssh.user, "", false, message_of(state, FieldTag::SshUser)).changed)
            edited.push_back(FieldTag::SshUser);
        });
      },
      [&] {
        field_group("Authenticate with", [&] {
          std::uint8_t auth = ssh.key_auth ? 1 : 0;
          const std::vector<vantry::SegItem<std::uint8_t>> items = {
              {std::nullopt, std::nullopt, std::nullopt, std::nullopt, "Password", 0, true},
              {std::nullopt, std::nullopt, std::nullopt, std::nullopt, "Private key", 1, true},
          };
          if (segments("##auth", auth, items)) {
            ssh.key_auth = auth == 1;
            // A change of method makes the messages of both methods out of date, so both tags are
            // noted, whichever field is shown next.
            edited.push_back(FieldTag::SshPassword);
            edited.push_back(FieldTag::SshKey);
          }
        });
      });
  if (ssh.key_auth) {
    field_group("Private key", [&] {
      const ImVec2 row = ImGui::GetCursorScreenPos();
      // The field leaves 106 pt for the button: 8 of gap and 98 for the button itself. At 500 pt
      // it is 394 wide and the button starts at 402. Below 146 pt the field stops shrinking at 40.
      const float bottom = column_at(row.x, row.y, std::max(w - 106, 40.0f), [&] {
        if (form_text_field(ssh.key_path, "e.g. ~/.ssh/id_ed25519", true, message_of(state, FieldTag::SshKey)).changed)
          edited.push_back(FieldTag::SshKey);
      });
      ImGui::SetCursorScreenPos({row.x + std::max(w - 106, 40.0f) + 8, row.y + 2});
      vantry::KitButton browse;
      browse.label = "Browse\u2026";
      browse.glyph = glyph(vantry::icon_glyph("folder-open"));
      // Stays disabled while a job is held, so one file dialog runs at a time.
      browse.enabled = !state.key_file_job;
      if (vantry::kit_button(browse).clicked) {
        state.key_file_job.reset();
        // Only starts the dialog, through the context's runner when it has one and the desktop's
        // otherwise. The job is kept in the state because its answer comes in a later frame;
        // nothing in this section waits for it.
        state.key_file_job =
            korv::FileDialogJob::start(ctx.file_dialogs ? ctx.file_dialogs : platform::desktop_file_dialogs(),
                                       open_file_choice("SSH private key", FileFilter{"All files", {}}), ctx.repaint);
      }
      // The button was placed by hand, so the cursor is set under the lower of the two. The empty
      // Dummy then submits an item there, which ImGui needs before a moved cursor counts towards
      // the group's size.
      ImGui::SetCursorScreenPos({row.x, std::max(bottom, ImGui::GetItemRectMax().y)});
      ImGui::Dummy({1, 0});
      if (!message_of(state, FieldTag::SshKey))
        vantry::field_note(vantry::icon_glyph("lock").view(),
                           keychain ? "Passphrases go to the system keychain." : "Passphrases are saved encrypted.");
    });
    field_group("Key passphrase", [&] {
      // The saved passphrase is not shown: the field holds only what is typed, and its hint tells
      // when one may already be stored. An edit drops the key's message, as the passphrase has no
      // tag of its own.
      if (vantry::kit_text_field(ssh.passphrase,
                                 ssh.passphrase_may_be_stored ? "Saved - leave blank to keep" : "Only if the key is encrypted",
                                 false, ImGui::GetContentRegionAvail().x, true)
              .changed)
        edited.push_back(FieldTag::SshKey);
    });
  } else {
    field_group("SSH password", [&] {
      const std::string* message = message_of(state, FieldTag::SshPassword);
      if (vantry::kit_text_field(ssh.password, ssh.password_may_be_stored ? "Saved - leave blank to keep" : "", false,
                                 ImGui::GetContentRegionAvail().x, true, message != nullptr)
              .changed)
        edited.push_back(FieldTag::SshPassword);
      // The message takes the place of the storage note, so there is one line under the field
      // either way.
      if (message) vantry::field_note(vantry::icon_glyph("alert-circle").view(), *message, pal[Role::danger]);
      else
        vantry::field_note(vantry::icon_glyph("lock").view(), keychain ? "Saved in the system keychain, never in the connection file"
                                                                         : "Saved encrypted, never in the connection file");
    });
  }
  vantry::field_note(vantry::icon_glyph("shield").view(),
                     "The bastion's host key is pinned on the first connection; if it ever changes, the connection is "
                     "refused.");
  // The alpha must be popped before EndDisabled. The pop brings back the dimmed value that was
  // current at the push, and EndDisabled then restores the outer one; in the other order the
  // dimmed alpha would stay for everything drawn later.
  ImGui::PopStyleVar();
  ImGui::EndDisabled();
  if (fade < 1.0f) {
    // Covers exactly the vertices added to this window's list since first_vertex, so frames,
    // labels and icons fade alike whatever colour they were painted in.
    for (int i = first_vertex; i < list->VtxBuffer.Size; ++i) {
      ImU32& c = list->VtxBuffer[i].col;
      // Scales the alpha byte and rounds to the nearest value: 255 at 0.6 gives 153. The line
      // below swaps in that byte and keeps the colour's other three.
      const auto a = static_cast<ImU32>(static_cast<float>((c >> IM_COL32_A_SHIFT) & 0xFF) * fade + 0.5f);
      c = (c & ~IM_COL32_A_MASK) | (a << IM_COL32_A_SHIFT);
    }
  }
  if (!edited.empty()) {
    // A tag may be in the list twice, for instance when the method is switched and a field edited
    // in one frame; the second drop then has nothing left to remove.
    for (FieldTag tag : edited) drop_messages(state, tag);
    state.test = TestIdle{};
  }
}

// Needs the form alone: the four switches write straight into it, none of them carries a message,
// and none returns the connection test to idle.
void safety_section(ConnectionForm& f) {
  form::section_heading_row("Guards for this connection");
  vantry::kit_switch(f.live_plant, "Live plant",
                     "Writes ask you to type the register name, show the raw value that goes on the wire, and read back.");
  vantry::kit_switch(f.read_only, "Read-only",
                     "Hide every write: no write buttons, no FC05, FC06, FC15 or FC16 from this profile.");
  vantry::kit_switch(f.readback, "Read back after every write",
                     "Read the register again and show what the device kept; devices may clamp or ignore a write and "
                     "still answer OK.");
  vantry::kit_switch(f.allow_broadcast, "Allow broadcast (unit 0)",
                     "Broadcast never gets a reply, so nothing confirms it arrived. Even when allowed, a missing unit "
                     "field never becomes unit 0; you type 0 on purpose.");
}

void advanced_section(ConnectionDialogState& state) {
  ConnectionForm& f = *state.form;
  two_columns(
      [&] {
        field_group("Max registers per read", [&] {
          const std::string* message = message_of(state, FieldTag::MaxPerRead);
          // The limit is kept as the typed text, so a half-finished number can stand in the field.
          // While a message is set, the explanatory note makes room for it.
          if (form_text_field(f.max_per_read, "64", true, message).changed) drop_messages(state, FieldTag::MaxPerRead);
          if (!message)
            info_note("Protocol max is 125 for FC03/FC04 (2000 bits for coils). Longer reads are split into blocks; "
                      "some devices need fewer.");
        });
      },
      [&] {
        field_group("Polling interval", [&] {
          const auto choices = interval_choices(f.interval_ms);
          if (auto i = choice_field("##interval", choice_label(choices, f.interval_ms, ""), choices))
            f.interval_ms = choices[*i].value;
          info_note("One cycle reads every device on the connection once.");
        });
      });
  two_columns(
      [&] {
        field_group("Address notation", [&] {
          const auto choices = notation_choices();
          // The choices carry plain numbers, so the enum is cast to one for the lookup and back
          // when picked. Each value in notation_choices must therefore be a valid AddressNotation.
          if (auto i = choice_field("##notation", choice_label(choices, static_cast<std::uint32_t>(f.notation), ""), choices))
            f.notation = static_cast<AddressNotation>(choices[*i].value);
          info_note("Default for new tabs. On the wire every address is 0-based.");
        });
      },
      [&] {
        field_group("Retries", [&] {
          const auto choices = retry_choices();
          if (auto i = choice_field("##retries", choice_label(choices, f.retries, std::to_string(f.retries)), choices))
            f.retries = static_cast<std::uint8_t>(choices[*i].value);
          info_note("Each retry on a silent unit costs another full timeout of bus time.");
        });
      });
}

}  // namespace

void form_body(ModbusDialogContext& ctx, ConnectionDialogState& state, bool& open) {
  // The margins are set by hand: 22 pt from the left and 18 from the top, in the window's own
  // coordinates, so the body scrolls with its content.
  ImGui::SetCursorPos({22, 18});
  ImGui::BeginGroup();
  ImGui::PushStyleVar(ImGuiStyleVar_ItemSpacing, ImVec2(8, 16));
  ImGuiWindow* w = ImGui::GetCurrentWindow();
  const float saved = w->WorkRect.Max.x;
  // 22 pt in from the right edge of the area, or of the scroll bar while one shows.
  const float bar = w->ScrollbarY ? w->ScrollbarSizes.x : 0.0f;
  // The sections take their widths from these edges, so the right margin is made by moving them.
  // For a window at x 100 and 600 wide the edge is 678, or 664 beside a 14-pt scroll bar.
  w->WorkRect.Max.x = w->ContentRegionRect.Max.x = w->Pos.x + w->Size.x - 22 - bar;
  protocol_row(ctx, state, open);
  error_banner(state, ctx.theme);
  switch (state.section) {
    case FormSection::General: general_section(ctx, state); break;
    case FormSection::Transport: transport_section(ctx, state); break;
    case FormSection::Ssh:
      // The tunnel page exists only for network transports. If the state still names it while the
      // transport is serial or the simulator, the transport page is drawn instead and
      // state.section is left alone, so returning to a network transport shows the tunnel page
      // again.
      if (is_network(state.form->transport)) ssh_section(ctx, state);
      else transport_section(ctx, state);
      break;
    case FormSection::Safety: safety_section(*state.form); break;
    case FormSection::Advanced: advanced_section(state); break;
  }
  w->WorkRect.Max.x = w->ContentRegionRect.Max.x = saved;
  ImGui::PopStyleVar();
  // Adds the bottom margin inside the group, so it counts towards the scrollable height and the
  // last field does not end flush with the edge.
  ImGui::Dummy({1, 22});
  ImGui::EndGroup();
}

}  // namespace mb::ui
