#include "pages.hpp"

#include <imgui.h>
#include <imgui_internal.h>

#include <algorithm>
#include <array>
#include <cstring>

#include "vantry/buttons.hpp"
#include "vantry/choices.hpp"
#include "vantry/dialog.hpp"
#include "vantry/inputs.hpp"
#include "vantry/detail_panel.hpp"
#include "vantry/palette.hpp"
#include "vantry/popups.hpp"
#include "vantry/rows.hpp"
#include "vantry/statusbar.hpp"
#include "vantry/stripe.hpp"
#include "vantry/tabs.hpp"
#include "vantry/text.hpp"
#include "vantry/welcome.hpp"

namespace gallery {
namespace {

using namespace vantry;

KitButton button(const char* label, ButtonKind kind, std::optional<std::string> glyph = std::nullopt) {
  KitButton b;
  b.label = label;
  b.kind = kind;
  b.glyph = std::move(glyph);
  return b;
}

// The panel every page shows at the right: a framed area filled with the panel role.
void side_panel(const char* id) {
  ImGui::SetCursorScreenPos({900, 20});
  if (kit_panel_frame_begin(id, {360, 200})) {
    kit_section_bar("Details", std::string_view("panel"), true);
    kit_param_row(0, "unit_id", "17", kit_theme()[Role::value2], std::string_view("u8"));
    kit_state_tag(TagState::done, std::string_view("Connected"));
  }
  kit_panel_frame_end();
}

void controls(GalleryState& s) {
  ImGui::SetCursorScreenPos({20, 20});
  kit_button(button("Connect", ButtonKind::primary));
  ImGui::SameLine();
  kit_button(button("Cancel", ButtonKind::secondary));
  ImGui::SameLine();
  kit_button(button("Later", ButtonKind::quiet));
  ImGui::SameLine();
  kit_button(button("Delete", ButtonKind::danger, icon_glyph("trash-2").c_str()));
  KitButton sc = button("New", ButtonKind::secondary);
  sc.shortcut = "Ctrl N";
  ImGui::SameLine();
  kit_button(sc);
  KitButton off = button("Disabled", ButtonKind::secondary);
  off.enabled = false;
  ImGui::SameLine();
  kit_button(off);
  ImGui::SetCursorScreenPos({20, 70});
  kit_icon_button(icon_glyph("settings"), 28, "Settings");
  ImGui::SameLine();
  kit_icon_button(icon_glyph("refresh-cw"), 24, "Refresh");
  ImGui::SameLine();
  // Two chips in one window: each under an id of its own.
  ImGui::PushID("idle");
  kit_record_chip(std::nullopt, "Record every value and every frame, packet or service call of this connection");
  ImGui::PopID();
  ImGui::SameLine();
  ImGui::PushID("recording");
  kit_record_chip(std::uint64_t{75}, "");
  ImGui::PopID();
  ImGui::SetCursorScreenPos({20, 120});
  ImGui::BeginGroup();
  kit_checkbox(s.check, "Select all", proportional(13), false, 20, true);
  kit_checkbox(s.check2, "Include passwords (plaintext) in the exported file", proportional(13), true, 20, true);
  ImGui::PushItemWidth(400);
  ImGui::BeginChild("##switches", {420, 90}, false, ImGuiWindowFlags_NoBackground);
  kit_switch(s.on, "Retain", std::string_view("Keep the last message on the broker"));
  kit_switch(s.off, "No Local");
  ImGui::EndChild();
  ImGui::PopItemWidth();
  std::array<SegItem<int>, 3> segs{};
  segs[0].label = "Table";
  segs[0].value = 0;
  segs[1].label = "Chart";
  segs[1].value = 1;
  segs[1].glyph = icon_glyph("chart-line").c_str();
  segs[2].label = "Raw";
  segs[2].value = 2;
  segs[2].secondary = "12";
  SegControl<int>::show(s.seg, segs);
  static const std::string options[] = {"Read holding registers", "Read input registers", "Write single coil"};
  kit_select("function", options, s.select, 320);
  kit_chip_strip({{"Saved", std::nullopt},
                  {"3 registers changed", korv::Severity::info},
                  {"Slow replies", korv::Severity::warning},
                  {"Timeout", korv::Severity::error}});
  ImGui::EndGroup();
  // What the segmented control and the select hold, for tests that read the UI trace.
  static constexpr const char* seg_names[] = {"Table", "Chart", "Raw"};
  const std::string chosen = std::string("chosen: ") + seg_names[std::clamp(s.seg, 0, 2)] + " / " +
                             (s.select < std::size(options) ? options[s.select] : std::string("none"));
  paint_galley(Painter::window(), {20, 640}, kit_layout_plain(chosen, proportional(12), kit_theme()[Role::text_faint]));
  ImGui::SetCursorScreenPos({20, 500});
  ImGui::BeginGroup();
  kit_badge(Painter::window(), ImRect({20, 500}, {34, 514}), rgb(0x5FB865), "LA", 1);
  ImGui::Dummy({14, 14});
  kit_empty_hint("Nothing recorded yet. Press Record to start.");
  ImGui::EndGroup();
  side_panel("##panel-controls");
}

void inputs(GalleryState& s) {
  ImGui::SetCursorScreenPos({20, 20});
  ImGui::BeginGroup();
  ImGui::PushItemWidth(600);
  ImGui::BeginChild("##inputs", {620, 460}, false, ImGuiWindowFlags_NoBackground);
  kit_text_field(s.text, "plant/line/cmd", true, 400);
  kit_text_field(s.search, "key=value, key=value", false, 400, false, true);
  kit_lookup_field(s.search, "Browse name, NodeId", 400);
  kit_search_box(s.search, "Search devices, nodes, topics, tags");
  kit_form_row("port", s.form, 300, true);
  kit_confirm_by_typing(rgb(0xE5675F), "LA", "Line A", "is a live plant", "Line A", s.typed);
  kit_notice(korv::Severity::warning, kit_theme()[Role::warning], std::string_view("Unsaved"), "The map has changes that are not saved.");
  kit_paragraph("What does it speak? You can switch later in the dialog.", proportional(13), kit_theme()[Role::text_muted]);
  ImGui::EndChild();
  ImGui::PopItemWidth();
  ImGui::EndGroup();
  side_panel("##panel-inputs");
}

void menus(GalleryState& s) {
  ImGui::SetCursorScreenPos({20, 20});
  ImGui::BeginChild("##menu", {260, 300}, false, ImGuiWindowFlags_NoBackground);
  ImGui::PushStyleVar(ImGuiStyleVar_ItemSpacing, ImVec2(8, 0));
  kit_menu_heading("Connection");
  kit_menu_item(icon_glyph("plug").view(), "Connect", std::string_view("Ctrl K"), false, true, MenuItemKind::command);
  kit_menu_item(icon_glyph("copy").view(), "Duplicate", std::nullopt, false, true, MenuItemKind::command);
  kit_separator();
  kit_menu_item(std::nullopt, "Show values as hex", std::nullopt, false, true, MenuItemKind::selected);
  kit_menu_item(std::nullopt, "Read only", std::nullopt, false, false, MenuItemKind::option);
  kit_menu_item(icon_glyph("trash-2").view(), "Delete", std::nullopt, true, true, MenuItemKind::command);
  ImGui::PopStyleVar();
  ImGui::EndChild();
  ImGui::SetCursorScreenPos({320, 20});
  ImGui::BeginChild("##rows", {540, 420}, false, ImGuiWindowFlags_NoBackground);
  kit_choice_row(rgb(0x5FB865), "LA", "Line A", "192.168.1.20:502", true);
  kit_choice_row(rgb(0xE2B45C), "BR", "Broker", "mqtt://localhost", false);
  kit_label_row({std::string("holding"), "40001", true, false});
  kit_field_legend();
  kit_subheader_line("ns=2;s=Pump.Speed", "Double", false, true);
  Response anchor = kit_button(button("Every 1 s", ButtonKind::secondary, icon_glyph("timer").c_str()));
  static const std::string rates[] = {"250 ms", "1 s", "5 s"};
  kit_choice_popup(anchor, "Poll every", rates, 1);
  kit_empty_state(icon_glyph("inbox"), "No messages", "Subscribe to a topic to see its messages here.");
  ImGui::EndChild();
  side_panel("##panel-menus");
  (void)s;
}

std::vector<PaletteItem> palette_items() {
  std::vector<PaletteItem> items;
  items.push_back(palette_item("Actions", icon_glyph("plus").c_str(), "New connection", "Add a device or broker",
                               std::string("Ctrl N")));
  items.push_back(palette_item("Actions", icon_glyph("folder-open").c_str(), "Open project", "Load a project file"));
  items.push_back(palette_item("Actions", icon_glyph("circle-dot").c_str(), "Start recording", "Values and frames"));
  PaletteItem c = palette_item("Connections", "", "Line A", "192.168.1.20:502");
  c.badge = std::pair<Color, std::string>{rgb(0x5FB865), "LA"};
  c.status = rgb(0x5FB865);
  items.push_back(c);
  PaletteItem b = palette_item("Connections", "", "Broker", "mqtt://localhost:1883");
  b.badge = std::pair<Color, std::string>{rgb(0xE2B45C), "BR"};
  items.push_back(b);
  return items;
}

void palette(GalleryState& s) {
  controls(s);
  static const std::vector<PaletteItem> items = palette_items();
  if (!s.palette.open) s.palette.open_with("con");
  kit_palette_show(s.palette, items);
}

std::vector<TabItem> tabs() {
  std::vector<TabItem> t;
  const char* titles[] = {"Line A", "Broker", "Water plant"};
  Color colours[] = {rgb(0x5FB865), rgb(0xE2B45C), rgb(0x56A8F5)};
  for (int i = 0; i < 3; ++i) {
    TabItem it;
    it.glyph = icon_glyph("server").c_str();
    it.title = titles[i];
    it.second_label = i == 1 ? "mqtt" : "tcp";
    it.colour = colours[i];
    it.number = static_cast<std::uint64_t>(i);
    it.number_style = static_cast<TabPill>(i);
    it.status = i == 1 ? TabDot::warning : TabDot::muted;
    t.push_back(it);
  }
  return t;
}

void chrome(GalleryState& s) {
  ImVec2 d = ImGui::GetIO().DisplaySize;
  ImGui::SetCursorScreenPos({56, 20});
  static const std::vector<TabItem> items = tabs();
  TabStripOutput out;
  kit_tab_strip(items, 0, true, 240, {}, false, out);
  Palette pal = kit_theme();
  for (int i = 0; i < 3; ++i) {
    StripeButton b;
    b.glyph = (i == 0 ? icon_glyph("folder-tree") : i == 1 ? icon_glyph("search") : icon_glyph("alert-triangle")).c_str();
    b.name = i == 0 ? "Explorer" : i == 1 ? "Search" : "Problems";
    b.active = i == 0;
    b.badge = i == 2;
    float y = 20 + 36.0f * static_cast<float>(i);
    kit_stripe_button(ImRect({10, y}, {40, y + 30}), ImGui::GetID(b.name.c_str()), b, true);
  }
  ImGui::SetCursorScreenPos({56, 70});
  ImGui::BeginChild("##view", {d.x - 56, d.y - 70 - 26}, false, ImGuiWindowFlags_NoBackground);
  InspectorPanel::show("##inspector", {"Register 40001", std::string("holding, u16"), "40001"},
                       [] {
                         kit_param_row(0, "value", "1234", kit_theme()[Role::value2], std::nullopt);
                         kit_param_row(0, "raw", "0x04D2", kit_theme()[Role::value4], std::nullopt);
                       },
                       [] { kit_caption_line("Updated 2 s ago"); });
  ImGui::SetCursorScreenPos({70, 90});
  std::optional<std::size_t> sel;
  ImGui::BeginChild("##open-tabs", {300, 160}, false, ImGuiWindowFlags_NoBackground);
  kit_open_tabs_menu(items, 0, sel);
  ImGui::EndChild();
  ImGui::EndChild();
  ImGui::SetCursorScreenPos({0, d.y - 26});
  ImGui::BeginChild("##status", {d.x, 26}, false, ImGuiWindowFlags_NoBackground);
  std::vector<StatusItem> st(5);
  st[0].kind = StatusKind::workspace;
  st[0].text = "Demo plant";
  st[0].detail = "3 connections";
  st[0].mark = rgb(0x3574F0);
  st[1].kind = StatusKind::connection;
  st[1].text = "Line A";
  st[1].online = true;
  st[1].pulse = true;
  st[2].kind = StatusKind::spacer;
  st[3].kind = StatusKind::action;
  st[3].text = "UTF-8";
  st[3].glyph = icon_glyph("type").c_str();
  st[4].kind = StatusKind::text;
  st[4].text = "Ln 1, Col 1";
  st[4].monospace = true;
  kit_status_bar(st);
  ImGui::EndChild();
  (void)pal;
  (void)s;
}

void welcome(GalleryState& s) {
  ImVec2 d = ImGui::GetIO().DisplaySize;
  WelcomePage page;
  page.logo = [](const Painter& p, ImRect r) { p.fill_rect(r.Min, r.Max, 10, kit_theme()[Role::accent]); };
  page.title = "Korvel";
  page.subtitle = "Commission Modbus, MQTT and OPC UA equipment";
  WelcomeEntry a;
  a.mark = WelcomeGlyph{icon_glyph("plus").c_str()};
  a.label = "New connection";
  a.trailing = WelcomeShortcut{"Ctrl N"};
  WelcomeEntry b;
  b.mark = WelcomeGlyph{icon_glyph("folder-open").c_str()};
  b.label = "Open project";
  WelcomeEntry c;
  c.mark = WelcomeGlyph{icon_glyph("search").c_str()};
  c.label = "Discover devices";
  c.trailing = WelcomeSpinner{};
  c.enabled = false;
  page.start = {a, b, c};
  WelcomeEntry la;
  la.mark = WelcomeBadge{rgb(0x5FB865), "LA"};
  la.label = "Line A";
  la.trailing = WelcomeDetail{"Modbus TCP ", std::string("192.168.1.20:502"), std::nullopt};
  page.connect = {la};
  page.empty_connect = "No saved connections yet.";
  page.tip_glyphs = {icon_glyph("command").c_str(), icon_glyph("info").c_str(), icon_glyph("star").c_str()};
  WelcomeTips tips;
  const char* texts[] = {"Ctrl K opens the palette", "Drag tabs to reorder", "Middle-click closes a tab"};
  for (int i = 0; i < 3; ++i) {
    Galley g = kit_layout_plain(texts[i], proportional(12), kit_theme()[Role::text_muted]);
    tips.height = std::max(tips.height, g.size.y);
    tips.tips.push_back({g, d.x >= 960 ? 250.0f * static_cast<float>(i) : 20.0f * static_cast<float>(i)});
  }
  kit_welcome_actions(ImRect({0, 0}, d), d.x, page, tips);
  (void)s;
}

void toasts(GalleryState& s) {
  controls(s);
  if (!s.toast)
    s.toast = kit_toast_new("Recording stopped", "Saved 1,204 values to recordings/line-a.pcapng",
                            icon_glyph("check-circle-2").c_str());
  // Kept fully shown for the screenshot.
  s.toast->started = ImGui::GetTime() - 1.0;
  kit_toast_show(s.toast);
}

}  // namespace

std::string_view page_from(const char* name) {
  if (name != nullptr)
    for (const char* p : kPages)
      if (std::strcmp(p, name) == 0) return p;
  if (name != nullptr)
    for (const char* p : kDataPages)
      if (std::strcmp(p, name) == 0) return p;
  return kPages[0];
}

void draw_page(std::string_view page, GalleryState& s) {
  ImGui::SetNextWindowPos({0, 0});
  ImGui::SetNextWindowSize(ImGui::GetIO().DisplaySize);
  ImGui::PushStyleColor(ImGuiCol_WindowBg, to_straight_vec4(kit_theme()[Role::window]));
  ImGui::Begin("##gallery", nullptr,
               ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoMove | ImGuiWindowFlags_NoSavedSettings |
                   ImGuiWindowFlags_NoBringToFrontOnFocus);
  if (page == "inputs") inputs(s);
  else if (page == "menus") menus(s);
  else if (page == "palette") palette(s);
  else if (page == "chrome") chrome(s);
  else if (page == "welcome") welcome(s);
  else if (page == "toasts") toasts(s);
  else if (is_data_page(page)) draw_data_page(page, s.data);
  else controls(s);
  ImGui::End();
  ImGui::PopStyleColor();
}

}  // namespace gallery
