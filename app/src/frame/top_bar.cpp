// The top bar: the mark, the connection button and its menu, the breadcrumbs, the search box,
// the Record button and the Settings menu.
#include <algorithm>
#include <cmath>

#include "app.hpp"
#include "app_mark.hpp"
#include "frame/queries.hpp"
#include "frame/views.hpp"
#include "vantry/buttons.hpp"
#include "vantry/kit_fonts.hpp"
#include "vantry/models.hpp"
#include "vantry/paint.hpp"
#include "vantry/popups.hpp"
#include "vantry/rows.hpp"
#include "vantry/stripe.hpp"
#include "vantry/text.hpp"

namespace korvel {
namespace {

using vantry::Role;

float text_width(std::string_view text, vantry::FontId font) {
  return vantry::kit_im_font(font)->CalcTextSizeA(font.size, 1e9f, 0, text.data(), text.data() + text.size()).x;
}

// The bar's fill, the active connection's colour fading in from the left, and the rule under it.
void paint_background(const vantry::Painter& p, ImRect bar, bool tinted, vantry::Color colour, vantry::Palette pal) {
  p.fill_rect(bar.Min, bar.Max, 0, pal[Role::panel]);
  if (tinted) {
    const float right = std::min(bar.Max.x, bar.Min.x + 360.0f);
    const vantry::Color left = vantry::kit_color_mix(colour, 0.26f, pal[Role::panel]);
    ImGui::GetWindowDrawList()->AddRectFilledMultiColor(bar.Min, ImVec2(right, bar.Max.y), vantry::to_straight(left),
                                                        vantry::to_straight(pal[Role::panel]),
                                                        vantry::to_straight(pal[Role::panel]),
                                                        vantry::to_straight(left));
  }
  p.hline(bar.Min.x, bar.Max.x, std::floor(bar.Max.y) - 0.5f, pal[Role::deep]);
}

// The connection button from x: the active connection's badge and name, or the switcher's
// glyph, and its menu. Gives the button's right edge.
float connection_button(App& app, const std::optional<korv::ConnectionEntry>& active, const vantry::Painter& p,
                        float x, float mid, vantry::Color colour, vantry::Palette pal) {
  const vantry::FontId ui13 = vantry::proportional(13);
  const std::string name = active_connection_name(app);
  const float badge = active ? 24.0f : 20.0f;
  const float button_w = text_width(name, ui13) + badge + 34.0f;
  const ImRect button(ImVec2(x, mid - 14.0f), ImVec2(x + button_w, mid + 14.0f));
  vantry::Response conn = vantry::kit_interact(vantry::kit_id("##connection"), button, vantry::Sense::click);
  const std::size_t queued = app.actions.size();
  const bool menu_open = popup_menu_begin(conn, "connection-menu");
  if (menu_open) {
    if (active) connection_popup_menu(app, active->id, active->name);
    else connection_switcher(app);
    popup_menu_end(app.actions.size() > queued);
  }
  if (conn.hovered || menu_open) p.fill_rect(button.Min, button.Max, 6, pal[Role::hover]);
  float cx = button.Min.x + 8.0f;
  if (active) {
    const ImRect sq(ImVec2(cx, mid - 9.0f), ImVec2(cx + 18.0f, mid + 9.0f));
    vantry::kit_badge(p, sq, colour, active->initials, 0);  // radius 4, the initials at 9 points
  } else {
    vantry::kit_paint_glyph(p, ImVec2(cx + 7.0f, mid), vantry::icon_glyph("layout-grid").view(), 14,
                            pal[Role::text_muted]);
  }
  cx += badge;
  p.text(ImVec2(cx, std::round(mid - ui13.size * 0.6f)), ui13, pal[Role::text], name);
  const float label_end = cx + text_width(name, ui13);
  vantry::kit_paint_glyph(p, ImVec2(label_end + 12.0f, mid), vantry::icon_glyph("chevron-down").view(), 12,
                          pal[Role::text_faint]);
  return button.Max.x;
}

struct BarCrumb {
  std::string text, glyph;
  bool mono = false;
};

// The active tab's crumbs: its front end's, or the shell's own tab label.
std::vector<BarCrumb> tab_crumbs(App& app, const korv::TabRef& tab) {
  std::vector<BarCrumb> crumbs;
  if (korv::FrontEnd* fe = tab_owner(app.registry, tab)) {
    korv::ShellCtx ctx = app.shell_ctx();
    // An emphasised crumb (an address, a NodeId, a file name) is set in the monospace face.
    for (auto& c : fe->breadcrumbs(tab, ctx)) crumbs.push_back({c.label, c.glyph, c.emphasised});
  } else {
    TabLabel label = tab_label(app, tab);
    const bool mono = label.title.ends_with(".yaml") || label.title.ends_with(".json");
    crumbs.push_back({label.title, label.glyph, mono});
  }
  return crumbs;
}

// The crumbs from x, each after a "/", shrunk alike to end 12 points short of the search box.
void paint_crumbs(const vantry::Painter& p, const std::vector<BarCrumb>& crumbs, float x, float room_end, float mid,
                  vantry::Palette pal) {
  if (crumbs.empty()) return;
  const vantry::FontId ui13 = vantry::proportional(13);
  const vantry::FontId mono_font = vantry::monospace(12.5f);
  const float sep_w = text_width("/", ui13);
  std::vector<float> widths;
  float natural = 0;
  for (const auto& c : crumbs) {
    widths.push_back(text_width(c.text, c.mono ? mono_font : ui13) + 32.0f);
    natural += widths.back();
  }
  const float n = static_cast<float>(crumbs.size());
  const float total = natural + n * sep_w + (2.0f * n - 1.0f) * 2.0f;
  const float room = room_end - 12.0f - (x + 2.0f);
  if (total > room && natural > 0) {
    const float f = std::max(0.0f, (natural - (total - room)) / natural);
    for (auto& w : widths) w *= f;
  }
  x += 2.0f;
  for (std::size_t i = 0; i < crumbs.size(); ++i) {
    p.text(ImVec2(x, std::round(mid - ui13.size * 0.6f)), ui13, pal[Role::text_faint], "/");
    x += sep_w + 2.0f;
    const bool last = i + 1 == crumbs.size();
    const vantry::Color c = last ? pal[Role::text] : pal[Role::text_muted];
    if (!crumbs[i].glyph.empty()) vantry::kit_paint_glyph(p, ImVec2(x + 13.0f, mid), crumbs[i].glyph, 14, c);
    const float text_room = std::max(0.0f, widths[i] - 32.0f);
    if (text_room > 0) {
      vantry::Galley g = vantry::kit_layout_text(crumbs[i].text, crumbs[i].mono ? mono_font : ui13, c, text_room);
      vantry::paint_galley(p, ImVec2(x + 26.0f, std::round(mid - g.size.y * 0.5f)), g);
    }
    x += widths[i] + 2.0f;
  }
}

// The search box, which opens the palette when clicked.
void search_box(App& app, const vantry::Painter& p, const ImRect& box, float mid, vantry::Palette pal) {
  vantry::Response r = vantry::kit_interact(vantry::kit_id("##search"), box, vantry::Sense::click);
  if (r.hovered) ImGui::SetMouseCursor(ImGuiMouseCursor_TextInput);
  p.fill_rect(box.Min, box.Max, 6, pal[Role::window]);
  p.stroke_rect_inside(box.Min, box.Max, 6, 1, r.hovered ? pal[Role::border] : pal[Role::separator]);
  vantry::kit_paint_glyph(p, ImVec2(box.Min.x + 18.0f, mid), vantry::icon_glyph("search").view(), 14,
                          pal[Role::text_faint]);
  const vantry::FontId chip_font = vantry::proportional(10.5f);
  vantry::Galley chip = vantry::kit_layout_plain("Ctrl K", chip_font, pal[Role::text_muted]);
  const float chip_w = chip.size.x + 12.0f;
  const ImRect chip_rect(ImVec2(box.Max.x - 7.0f - chip_w, mid - 9.0f), ImVec2(box.Max.x - 7.0f, mid + 9.0f));
  vantry::kit_paint_keycap(p, chip_rect, chip, pal[Role::window], pal[Role::separator], pal[Role::text_muted]);
  const float hint_room = std::max(0.0f, chip_rect.Min.x - 8.0f - (box.Min.x + 33.0f));
  vantry::Galley hint = vantry::kit_layout_text("Search devices, nodes, topics, tags", vantry::proportional(13),
                                                pal[Role::text_faint], hint_room);
  vantry::paint_galley(p, ImVec2(box.Min.x + 33.0f, std::round(mid - hint.size.y * 0.5f)), hint);
  if (r.clicked) app.queue(action::TogglePalette{});
}

// The Record chip, placed by its right edge 4 points left of Settings at settings_x.
void record_chip(App& app, float settings_x, float mid) {
  std::optional<std::uint64_t> elapsed;
  if (app.recording) {
    const std::int64_t ms = app.frame_ms - app.recording_started_ms;
    elapsed = ms > 0 ? static_cast<std::uint64_t>(ms / 1000) : 0;
  }
  const std::string idle_tip = "Record every value and every frame, packet or service call of this connection";
  // The chip measures itself; only its width is needed here to place it.
  const float label_w = elapsed ? text_width(vantry::record_chip_label(*elapsed), vantry::monospace(12)) + 48.0f
                                : text_width("Record", vantry::proportional(13)) + 36.0f;
  ImGui::SetCursorScreenPos(ImVec2(settings_x - 4.0f - label_w, mid - 14.0f));
  vantry::Response rec = vantry::kit_record_chip(elapsed, idle_tip);
  if (rec.clicked) app.queue(action::ToggleRecording{});
}

// The Settings button at settings_x and its menu: the theme switch and About.
void settings_menu(App& app, float settings_x, float mid) {
  ImGui::SetCursorScreenPos(ImVec2(settings_x, mid - 14.0f));
  vantry::Response settings = vantry::kit_icon_button(vantry::icon_glyph("settings").view(), 28, "Settings");
  if (!popup_menu_begin(settings, "settings-menu")) return;
  bool chosen = false;
  const bool dark = vantry::kit_theme_dark();
  if (vantry::kit_menu_item(dark ? vantry::icon_glyph("sun").view() : vantry::icon_glyph("moon").view(),
                            dark ? "Switch to light theme" : "Switch to dark theme", "Ctrl Shift L", false, true,
                            vantry::MenuItemKind::command)
          .clicked) {
    app.queue(action::ToggleTheme{});
    chosen = true;
  }
  vantry::kit_separator();
  if (vantry::kit_menu_item(vantry::icon_glyph("info").view(), "About Korvel", std::nullopt, false, true,
                            vantry::MenuItemKind::command)
          .clicked) {
    app.queue(action::About{});
    chosen = true;
  }
  popup_menu_end(chosen);
}

}  // namespace

void top_bar(App& app, ImRect bar, float content_width) {
  vantry::Palette pal = vantry::kit_theme();
  vantry::Painter p = vantry::Painter::window();
  auto active = active_connection(app);
  const vantry::Color colour = active ? parse_hex_color(active->color) : unknown_connection_colour;
  paint_background(p, bar, active.has_value(), colour, pal);
  const float mid = (bar.Min.y + bar.Max.y) * 0.5f;

  // Search box. Its place bounds the breadcrumbs; it is drawn after the left group so that
  // Tab walks the bar in reading order.
  const float box_w = std::min(320.0f, 0.28f * content_width);
  const float centre = ((bar.Min.x + 10.0f) + (bar.Max.x - 6.0f)) * 0.5f;
  const ImRect box(ImVec2(std::round(centre - box_w * 0.5f), mid - 14.0f),
                   ImVec2(std::round(centre + box_w * 0.5f), mid + 14.0f));

  // Left group: the mark, the connection button, the breadcrumbs.
  float x = bar.Min.x + 10.0f;
  draw_app_mark(ImGui::GetWindowDrawList(), ImVec2(x, mid - 9.0f), ImVec2(x + 18.0f, mid + 9.0f));
  x += 18.0f + 6.0f + 4.0f;
  x = connection_button(app, active, p, x, mid, colour, pal);
  if (content_width >= 960.0f && app.active_tab && *app.active_tab < app.tabs.size())
    paint_crumbs(p, tab_crumbs(app, app.tabs[*app.active_tab].tab), x, box.Min.x, mid, pal);
  search_box(app, p, box, mid, pal);

  // Right group: Record, then Settings at the right end.
  const float settings_x = bar.Max.x - 12.0f - 6.0f - 28.0f;
  record_chip(app, settings_x, mid);
  settings_menu(app, settings_x, mid);
}

}  // namespace korvel
