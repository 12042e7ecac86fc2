// The recordings view's drawing: the running recording's banner, the header, the session
// list with its inspector, and the delete confirmation.
#include <algorithm>
#include <cmath>

#include <fmt/format.h>
#include <imgui.h>

#include "korv/read_file.hpp"
#include "korv/text/unicode.hpp"
#include "views/recordings/recordings.hpp"
#include "views/recordings/recordings_model.hpp"
#include "store/store.hpp"
#include "platform/open_folder.hpp"
#include "vantry/buttons.hpp"
#include "vantry/dialog.hpp"
#include "vantry/detail_panel.hpp"
#include "vantry/kit_fonts.hpp"
#include "vantry/paint.hpp"
#include "vantry/popups.hpp"
#include "vantry/rich_grid.hpp"
#include "vantry/rows.hpp"
#include "vantry/text.hpp"

namespace mb::ui {

namespace {

using vantry::Role;
#define MB_ICON(name) std::string(::vantry::icon_glyph(name).view())

std::optional<std::pair<std::string, std::string>> started_text(const RecordingSession& s) {
  RecordingSummary summary;
  summary.started = s.name_time;
  if (s.readings) summary.readings = RecordingFile{s.readings->size, s.readings->lines, s.readings->modified};
  if (s.frames) summary.frames = RecordingFile{s.frames->size, s.frames->lines, s.frames->modified};
  return format_recording_time(summary);
}

const std::vector<vantry::GridColumn>& session_columns() {
  static const std::vector<vantry::GridColumn> columns = {
      {std::nullopt, "#", 44, true, false},       {std::nullopt, "name", 180, false, true},
      {std::nullopt, "connection", 160, false, false}, {std::nullopt, "started", 156, false, false},
      {std::nullopt, "reads", 80, true, false},   {std::nullopt, "frames", 80, true, false},
      {std::nullopt, "size", 80, true, false}};
  return columns;
}

void banner(ModbusViewContext& ctx, const engine::RecordingInfo& rec) {
  const vantry::Palette& pal = ctx.palette;
  const float w = std::max(ImGui::GetContentRegionAvail().x, 1.0f);
  const vantry::Response r = vantry::kit_allocate({w, 40}, ImGui::GetID("##rec-banner"), vantry::Sense::hover);
  vantry::Painter p = vantry::Painter::window();
  p.fill_rect(r.rect.Min, r.rect.Max, 0, vantry::kit_color_mix(pal[Role::danger], 0.08f, pal[Role::window]));
  p.hline(r.rect.Min.x, r.rect.Max.x, r.rect.Max.y - 0.5f, pal[Role::separator]);
  const float cy = (r.rect.Min.y + r.rect.Max.y) / 2;
  float x = r.rect.Min.x + 12;
  p.circle({x + 6, cy}, 5, vantry::kit_color_scale(pal[Role::danger], 0.25f));
  p.circle({x + 6, cy}, 3, pal[Role::danger]);
  x += 12 + 8;
  const auto word = vantry::kit_layout_plain("Recording", vantry::kit_font_medium(13), pal[Role::text]);
  vantry::paint_galley(p, {x, std::round(cy - word.size.y / 2)}, word);
  x += word.size.x + 8;
  vantry::KitButton stop;
  stop.label = "Stop";
  stop.glyph = MB_ICON("square");
  stop.small = true;
  const float stop_w = vantry::kit_button_width(stop);
  const std::uint64_t elapsed = ctx.now_us > rec.started_us ? (ctx.now_us - rec.started_us) / 1'000'000 : 0;
  const std::string detail =
      fmt::format("{} \u00B7 {} readings \u00B7 {} frames \u00B7 {:02}:{:02}:{:02}", connection_label(ctx, rec.connection_id),
                  format_thousands(rec.readings_rows), format_thousands(rec.frames_written), elapsed / 3600,
                  elapsed / 60 % 60, elapsed % 60);
  const float room = r.rect.Max.x - 10 - stop_w - 8 - x;
  if (room > 24) {
    vantry::TextJob job;
    job.add(detail, vantry::proportional(12), pal[Role::text_muted]);
    const auto g = vantry::kit_layout(vantry::kit_one_line(std::move(job), room));
    vantry::paint_galley(p, {x, std::round(cy - g.size.y / 2)}, g);
  }
  const ImVec2 back = ImGui::GetCursorScreenPos();
  ImGui::SetCursorScreenPos({r.rect.Max.x - 10 - stop_w, std::round(cy - 12)});
  if (vantry::kit_button(stop).clicked) {
    ctx.commands.push_back(engine::cmd::StopRecording{});
    // The workbench records this connection too: it stops its own recording state with it.
    if (ctx.shell_recording == rec.connection_id) ctx.requests.push_back(korv::request::ToggleRecording{rec.connection_id});
  }
  ImGui::SetCursorScreenPos(back);
}

bool header(const ModbusViewContext& ctx, std::size_t count) {
  const vantry::Palette& pal = ctx.palette;
  const float w = std::max(ImGui::GetContentRegionAvail().x, 1.0f);
  const vantry::Response r = vantry::kit_allocate({w, 34}, ImGui::GetID("##rec-header"), vantry::Sense::hover);
  vantry::Painter p = vantry::Painter::window();
  p.hline(r.rect.Min.x, r.rect.Max.x, r.rect.Max.y - 0.5f, pal[Role::separator]);
  const float cy = (r.rect.Min.y + r.rect.Max.y) / 2;
  float x = r.rect.Min.x + 12;
  const auto n = vantry::kit_layout_plain(std::to_string(count), vantry::kit_font_medium(12), pal[Role::text]);
  vantry::paint_galley(p, {x, std::round(cy - n.size.y / 2)}, n);
  x += n.size.x + 4;
  const auto word = vantry::kit_layout_plain(count == 1 ? "recording" : "recordings", vantry::proportional(12), pal[Role::text_muted]);
  vantry::paint_galley(p, {x, std::round(cy - word.size.y / 2)}, word);
  x += word.size.x + 12;
  const auto caption =
      vantry::kit_layout_plain("readings and frames, per connection", vantry::proportional(12), pal[Role::text_faint]);
  if (x + caption.size.x + 12 + 24 + 12 <= r.rect.Max.x - 10) vantry::paint_galley(p, {x, std::round(cy - caption.size.y / 2)}, caption);
  const ImVec2 back = ImGui::GetCursorScreenPos();
  ImGui::SetCursorScreenPos({r.rect.Max.x - 10 - 24, std::round(cy - 12)});
  const auto rescan = vantry::kit_icon_button(vantry::icon_glyph("refresh-cw").view(), 24, "Rescan the folder");
  vantry::kit_hover_tooltip(rescan, "Rescan the folder");
  ImGui::SetCursorScreenPos(back);
  return rescan.clicked;
}

struct InspectorClicks {
  bool open_folder = false, open_decoder = false, remove = false;
};

void inspector(const ModbusViewContext& ctx, const RecordingSession& s, InspectorClicks& clicks) {
  const vantry::Palette& pal = ctx.palette;
  vantry::InspectorHeader head;
  head.title = "Recording";
  head.second = s.name;
  vantry::InspectorPanel::show(
      "rec-insp", head,
      [&] {
        ImGui::Dummy({0, 4});
        const std::string conn = s.connection ? connection_label(ctx, *s.connection) : std::string("\u2014");
        vantry::kit_param_row(0, "connection", conn, pal[Role::text], std::nullopt);
        const auto started = started_text(s);
        vantry::kit_param_row(0, "started", started ? started->first : std::string("\u2014"), pal[Role::value4],
                              started ? std::optional<std::string_view>(started->second) : std::nullopt);
        vantry::kit_param_row(0, "readings", format_thousands(session_reads(s)), pal[Role::value2], "rows");
        vantry::kit_param_row(0, "frames", format_thousands(session_frames(s)), pal[Role::value2], "lines");
        vantry::kit_param_row(0, "size", size_text(session_size(s)), pal[Role::value2], std::nullopt);
        if (s.readings) vantry::kit_param_row(0, "csv", s.readings->path.filename().string(), pal[Role::value1], std::nullopt);
        if (s.frames) vantry::kit_param_row(0, "log", s.frames->path.filename().string(), pal[Role::value1], std::nullopt);
        ImGui::Dummy({0, 10});
        ImGui::Indent(12);
        ImGui::PushTextWrapPos(ImGui::GetCursorPosX() + std::max(ImGui::GetContentRegionAvail().x - 12, 40.0f));
        vantry::kit_paragraph("Readings hold the decoded value of every register per poll; the frame log holds every "
                              "request and reply with its timing.",
                              vantry::proportional(12), pal[Role::text_faint]);
        ImGui::PopTextWrapPos();
        ImGui::Unindent(12);
        ImGui::Dummy({0, 16});
      },
      [&] {
        vantry::KitButton folder;
        folder.label = "Open folder";
        folder.glyph = MB_ICON("folder-open");
        folder.small = true;
        if (vantry::kit_button(folder).clicked) clicks.open_folder = true;
        ImGui::SameLine(0, 6);
        vantry::KitButton decode;
        decode.label = "Open in decoder";
        decode.glyph = MB_ICON("binary");
        decode.small = true;
        decode.enabled = s.frames.has_value();
        if (vantry::kit_button(decode).clicked && s.frames) clicks.open_decoder = true;
        ImGui::SameLine(0, 6);
        vantry::KitButton del;
        del.label = "Delete";
        del.glyph = MB_ICON("trash-2");
        del.kind = vantry::ButtonKind::danger;
        del.small = true;
        if (vantry::kit_button(del).clicked) clicks.remove = true;
      });
}

void delete_dialog(ModbusViewContext& ctx, RecordingsViewState& state) {
  if (!state.pending_delete) return;
  const PendingDelete pending = *state.pending_delete;
  // Files already gone (removed outside the program) drop the request.
  const auto exists = [](const std::optional<std::filesystem::path>& p) {
    std::error_code ec;
    return p && std::filesystem::exists(*p, ec);
  };
  if (!exists(pending.readings) && !exists(pending.frames)) {
    state.pending_delete.reset();
    return;
  }
  const std::size_t files = (pending.readings ? 1 : 0) + (pending.frames ? 1 : 0);
  vantry::DialogSettings settings;
  settings.id = "rec-delete";
  settings.title = "Delete recording?";
  settings.glyph = vantry::DialogGlyph{MB_ICON("alert-triangle"), ctx.palette[Role::danger]};
  settings.width = std::min(460.0f, ImGui::GetIO().DisplaySize.x - 32);
  bool close_clicked = false, cancel = false, confirm = false;
  const auto response = vantry::kit_dialog(
      settings, close_clicked,
      [&] {
        vantry::kit_paragraph(fmt::format("{} \u00B7 {} file{} ({}) are removed from disk. This cannot be undone.",
                                          pending.name, files, files == 2 ? "s" : "", size_text(pending.size)),
                              vantry::proportional(13), ctx.palette[Role::text]);
      },
      [&] {
        vantry::KitButton c;
        c.label = "Cancel";
        c.kind = vantry::ButtonKind::quiet;
        if (vantry::kit_button(c).clicked) cancel = true;
        ImGui::SameLine();
        vantry::KitButton d;
        d.label = "Delete";
        d.kind = vantry::ButtonKind::danger;
        if (vantry::kit_button(d).clicked) confirm = true;
      });
  if (confirm) {
    state.pending_delete.reset();
    if (const auto failure = delete_session_files(pending)) {
      post_notice(ctx, "Could not delete every file", *failure, MB_ICON("circle-x"));
    } else {
      post_notice(ctx, "Recording deleted", pending.name, MB_ICON("trash-2"));
    }
    rescan_recordings(ctx, state);
  } else if (cancel || close_clicked || vantry::dialog_should_close(response)) {
    state.pending_delete.reset();
  }
}

}  // namespace

std::string connection_label(const ModbusViewContext& ctx, std::string_view id) {
  if (const auto* c = engine::find_connection_state(ctx.shared.connections, id); c && !c->profile.name.empty()) {
    return c->profile.name;
  }
  if (ctx.store) {
    if (const auto* p = ctx.store->find_profile(id)) return p->name;
  }
  return std::string(id);
}

void rescan_recordings(const ModbusViewContext& ctx, RecordingsViewState& state) {
  std::vector<std::string> ids;
  if (ctx.store) {
    for (const auto& p : ctx.store->profiles) ids.push_back(p.id);
  }
  for (const auto& c : ctx.shared.connections) ids.push_back(c.profile.id);
  scan_recordings_folder(state, ctx.recordings_folder, ids);
}

void mb_recordings_view(ModbusViewContext& ctx, RecordingsViewState& state, std::optional<std::string>& open_decoder) {
  const vantry::Palette& pal = ctx.palette;
  ImGui::PushStyleVar(ImGuiStyleVar_ItemSpacing, {0, 0});
  const bool recording = ctx.shared.recording.has_value();
  if (ctx.shared.recording) banner(ctx, *ctx.shared.recording);
  const bool rescan_clicked = header(ctx, state.sessions.size());
  bool rescanned = false;
  if (rescan_clicked || !state.scanned || (state.was_recording && !recording)) {
    rescan_recordings(ctx, state);
    rescanned = true;
  }
  state.was_recording = recording;
  if (auto name = std::exchange(state.select_name, std::nullopt)) {
    const auto it = std::find_if(state.sessions.begin(), state.sessions.end(),
                                 [&](const RecordingSession& s) { return s.name == *name; });
    if (it != state.sessions.end()) {
      state.selected = static_cast<std::size_t>(it - state.sessions.begin());
    } else if (!rescanned) {
      state.select_name = std::move(name);
    }
  }
  if (state.sessions.empty()) {
    if (state.scan_error) {
      empty_state_with_icon(vantry::icon_glyph("circle-dot").view(), "No recordings yet",
                            fmt::format("The recordings folder could not be read: {}", *state.scan_error));
    } else {
      empty_state_with_icon(vantry::icon_glyph("circle-dot").view(), "No recordings yet",
                            fmt::format("Press Record in the toolbar to save a CSV of readings and a frame log per "
                                        "session. They land in {}.",
                                        ctx.recordings_folder.string()));
    }
    ImGui::PopStyleVar();
    delete_dialog(ctx, state);
    return;
  }
  const std::size_t shown = std::min(state.selected, state.sessions.size() - 1);
  InspectorClicks clicks;
  inspector(ctx, state.sessions[shown], clicks);
  vantry::RichGrid grid;
  grid.id = ImGui::GetID("##rec-list");
  grid.columns = session_columns();
  grid.row_count = state.sessions.size();
  grid.theme = pal;
  grid.selected_row = shown;
  grid.cell_painter = [&](const vantry::GridCellCtx& cell) {
    if (cell.row >= state.sessions.size()) return;
    const RecordingSession& s = state.sessions[cell.row];
    const vantry::FontId mono = vantry::monospace(12.5f);
    switch (cell.column) {
      case 0: vantry::grid_cell_text(cell, std::to_string(cell.row + 1), mono, pal[Role::text_faint]); break;
      case 1: vantry::grid_cell_text(cell, s.name, vantry::proportional(13), pal[Role::text]); break;
      case 2:
        if (s.connection) {
          vantry::grid_cell_text(cell, connection_label(ctx, *s.connection), vantry::proportional(13), pal[Role::text]);
        } else {
          vantry::grid_cell_text(cell, "\u2014", vantry::proportional(13), pal[Role::text_faint]);
        }
        break;
      case 3: {
        const auto started = started_text(s);
        vantry::grid_cell_text(cell, started ? started->first : std::string("\u2014"), mono, pal[Role::value4]);
        break;
      }
      case 4: vantry::grid_cell_text(cell, format_thousands(session_reads(s)), mono, pal[Role::value2]); break;
      case 5: vantry::grid_cell_text(cell, format_thousands(session_frames(s)), mono, pal[Role::value2]); break;
      case 6: vantry::grid_cell_text(cell, size_text(session_size(s)), mono, pal[Role::value2]); break;
      default: break;
    }
  };
  const auto response = grid.show();
  ImGui::PopStyleVar();
  if (response.clicked && *response.clicked < state.sessions.size()) state.selected = *response.clicked;

  const RecordingSession& s = state.sessions[shown];
  if (clicks.open_folder) {
    std::filesystem::path folder = s.readings ? s.readings->path.parent_path() : s.frames->path.parent_path();
    if (folder.empty()) folder = ctx.recordings_folder;
    if (auto opened = platform::open_folder(folder); !opened) {
      post_notice(ctx, "Could not open the folder", opened.error(), MB_ICON("circle-x"));
    }
  }
  if (clicks.open_decoder && s.frames) {
    // Only the head of the log is searched; an open or a read that fails says what the system said.
    const auto bytes = korv::read_file_head(s.frames->path, 262'144);
    if (!bytes) {
      post_notice(ctx, "Could not read the frame log", bytes.error(), MB_ICON("circle-x"));
    } else if (auto frame = find_hex_frame(korv::text::sanitize_utf8(*bytes))) {
      open_decoder = std::move(*frame);
    } else {
      post_notice(ctx, "No frame to decode", "The frame log has no hex frame yet", MB_ICON("binary"));
    }
  }
  if (clicks.remove) {
    state.pending_delete = PendingDelete{s.name, s.readings ? std::optional(s.readings->path) : std::nullopt,
                                         s.frames ? std::optional(s.frames->path) : std::nullopt, session_size(s)};
  }
  delete_dialog(ctx, state);
}

}  // namespace mb::ui
