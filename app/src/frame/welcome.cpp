// The welcome page and the central area that shows it while no tab is active.
#include <algorithm>
#include <cmath>

#include <fmt/format.h>
#include <imgui.h>

#include "app.hpp"
#include "app_mark.hpp"
#include "frame/decoder_page.hpp"
#include "frame/queries.hpp"
#include "frame/views.hpp"
#include "frame/welcome.hpp"
#include "fusion/tags_view.hpp"
#include "korv/protocol_name.hpp"
#include "project/version.hpp"
#include "vantry/kit_fonts.hpp"
#include "vantry/text.hpp"

namespace korvel {
namespace {

// Without a shortcut, `trailing` keeps its default value.
vantry::WelcomeEntry glyph_entry(vantry::IconText glyph, std::string label, std::optional<std::string> shortcut) {
  vantry::WelcomeEntry e;
  e.mark = vantry::WelcomeGlyph{std::string(glyph.view())};
  if (shortcut) e.trailing = vantry::WelcomeShortcut{std::move(*shortcut)};
  e.label = std::move(label);
  return e;
}

const char* const feature_texts[3] = {"The wire, visible: bus, session and broker",
                                      "Live plants ask before any write or publish",
                                      "Projects are files you can keep in git"};

}  // namespace

// Builds the welcome page together with what its clicks do. The lists run in parallel:
// `page.start` with `start_actions`, and `page.connect` with `connect_targets` and
// `connect_offers`. `central_area` uses the clicked index in them directly, so an entry added to
// one without its partners would shift the action of every later row.
WelcomeModel welcome_model(const App& app) {
  WelcomeModel m;
  m.page.logo = [](const vantry::Painter& p, ImRect r) { draw_app_mark(p.list(), r.Min, r.Max); };
  m.page.title = "Korvel";
  m.page.subtitle = "Version " + std::string(korvel_version) + " \xC2\xB7 Modbus, OPC UA and MQTT in one toolkit";
  auto add = [&](vantry::WelcomeEntry e, std::vector<AppAction> a) {
    m.page.start.push_back(std::move(e));
    m.start_actions.push_back(std::move(a));
  };
  add(glyph_entry(vantry::icon_glyph("plus"), "New connection", "Ctrl N"), {action::NewConnection{}});
  add(glyph_entry(vantry::icon_glyph("folder-open"), "Open a project", "Ctrl O"), {action::OpenProject{}});
  add(glyph_entry(vantry::icon_glyph("tag"), "Watch tags live", std::nullopt), {action::OpenTags{}});
  for (auto& [index, entry] : goto_actions(app.registry)) {
    vantry::WelcomeEntry e;
    e.mark = vantry::WelcomeGlyph{entry.glyph};
    if (entry.hint) e.trailing = vantry::WelcomeShortcut{std::string(intern_text(*entry.hint))};
    e.label = entry.title;
    // An entry whose target is not a string id keeps the default `RunAction`.
    PickTarget target = pick::RunAction{};
    if (const auto* id = std::get_if<std::string>(&entry.target)) target = pick::RunAction{*id};
    add(std::move(e), {action::Pick{index, std::move(target)}});
  }
  add(glyph_entry(vantry::icon_glyph("binary"), "Decode a frame, chunk or packet", std::nullopt),
      {action::OpenTab{korv::TabRef::make("decoder")}});
  add(glyph_entry(vantry::icon_glyph("search"), "Search everything", "Ctrl K"), {action::TogglePalette{}});
  std::vector<AppAction> offers;
  std::vector<std::pair<std::string, action::Pick>> offered_connections;
  ProtocolEntries it{&app.registry};
  while (auto offer = protocol_entries_next(it)) {
    PickTarget target = pick::RunAction{};
    if (const auto* id = std::get_if<std::string>(&offer->action.target)) target = pick::RunAction{*id};
    action::Pick pick{offer->front_end, std::move(target)};
    // The pick is copied here before the next line moves it, because it serves twice: in the entry
    // that starts all simulators and in the row of its own connection.
    if (offer->action.connection) offered_connections.emplace_back(*offer->action.connection, pick);
    offers.push_back(std::move(pick));
  }
  // One entry carries the whole list, so a single click queues every offered pick.
  if (!offers.empty()) add(glyph_entry(vantry::icon_glyph("flask-conical"), "Start the simulators", std::nullopt), offers);

  for (const auto& fe : app.registry.front_ends) {
    const korv::ProtocolKind kind = fe->kind();
    int taken = 0;
    for (const auto& c : app.registry.entries) {
      // Lists at most three connections of each front end's kind, in registry order. With five of
      // one kind, the last two get no row of their own and are counted only in the "All 5
      // connections" row.
      if (c.kind != kind || taken == 3) continue;
      ++taken;
      vantry::WelcomeEntry e;
      e.mark = vantry::WelcomeBadge{parse_hex_color(c.color), c.initials};
      e.trailing = vantry::WelcomeDetail{
          std::string(korv::protocol_short_name(c.kind)) + " \xC2\xB7 " + connection_site_text(app.project.project.sites, c.site), {}, {}};
      e.label = c.name;
      m.page.connect.push_back(std::move(e));
      m.connect_targets.push_back(c.id);
      // The simulator's own connection, not open and not on its way: its row starts and
      // connects it, so one click gives a session rather than a page that waits for a Connect.
      // A connecting one, or one whose certificate waits for review, opens as it is.
      std::optional<AppAction> offer;
      // The loop does not stop at a match, so if several offers name this connection the last one
      // is used.
      if (c.status == korv::ConnStatus::offline || c.status == korv::ConnStatus::failed)
        for (const auto& [connection, pick] : offered_connections)
          if (connection == c.id) offer = pick;
      m.connect_offers.push_back(std::move(offer));
    }
  }
  if (!m.page.connect.empty()) {
    // "s" unless the count is exactly 1, as every count of connections is written.
    const std::size_t all = app.registry.entries.size();
    // Counts all registry entries, not just the rows above. Its empty target and empty offer are
    // what tell `central_area` to show the side view instead of opening a connection.
    m.page.connect.push_back(glyph_entry(vantry::icon_glyph("network"),
                                         fmt::format("All {} connection{}", all, all == 1 ? "" : "s"), "Ctrl B"));
    m.connect_targets.push_back(std::nullopt);
    m.connect_offers.push_back(std::nullopt);
  }
  m.page.empty_connect = "No saved connections yet.";
  m.page.tip_glyphs = {std::string(vantry::icon_glyph("activity").view()), std::string(vantry::icon_glyph("lock").view()),
                       std::string(vantry::icon_glyph("git-commit-horizontal").view())};
  return m;
}

// Lays the feature lines out in one of two ways, chosen by the window's width and not by the
// available width. The number stored with each galley is its y offset when the lines are stacked
// and its x offset when they stand side by side. An available width of 700 gives a W of 652, and
// 900 gives the upper limit of 760.
vantry::WelcomeTips welcome_tips(float available_width, float window_width) {
  const float W = std::clamp(available_width - 48.0f, 0.0f, 760.0f);
  const vantry::FontId font = vantry::proportional(12);
  vantry::WelcomeTips tips;
  if (window_width < 960.0f) {
    float y = 0;
    for (const char* text : feature_texts) {
      vantry::Galley g = vantry::kit_text_galley(text, font, std::max(0.0f, W - 18.0f));
      tips.tips.push_back({g, y});
      y += g.size.y + 12.0f;
    }
    // Takes off the gap added after the last line: heights of 15, 15 and 30 bring y to 96, and the
    // result is 84.
    tips.height = y - 12.0f;
    return tips;
  }
  float minimum[3], natural[3], width[3];
  for (int i = 0; i < 3; ++i) {
    // A wrap width of 1 measures the narrowest the text gets, and 1e9 its width on a single line.
    // Both include the 18 that is taken off again before the final layout.
    minimum[i] = vantry::kit_text_galley(feature_texts[i], font, 1.0f).size.x + 18.0f;
    natural[i] = vantry::kit_text_galley(feature_texts[i], font, 1e9f).size.x + 18.0f;
    width[i] = minimum[i];
  }
  // The 36 sets aside two gaps of 18. If the minimum widths already fill W, this is zero or
  // negative and the columns stay at their minimum.
  float spare = W - 36.0f - (minimum[0] + minimum[1] + minimum[2]);
  // Shares the spare width equally among the columns still below their natural width, in rounds,
  // because a column that needs less than its share leaves the rest to the others. With 90 to
  // spare and needs of 10, 50 and 60, the first round gives 10, 30 and 30, and the second gives 10
  // to each of the last two. The 0.01 limit keeps a rounding remainder from causing further
  // rounds.
  while (spare > 0.01f) {
    int growing = 0;
    for (int i = 0; i < 3; ++i)
      if (natural[i] > width[i]) ++growing;
    if (growing == 0) break;
    const float share = spare / static_cast<float>(growing);
    for (int i = 0; i < 3; ++i) {
      if (natural[i] <= width[i]) continue;
      const float grow = std::min(share, natural[i] - width[i]);
      width[i] += grow;
      spare -= grow;
    }
  }
  // Splits what is left of W over the two gaps, each at least 18. With W at 760, columns adding up
  // to 600 stand 80 apart.
  const float gap = std::max(W - (width[0] + width[1] + width[2]), 36.0f) * 0.5f;
  float x = 0;
  for (int i = 0; i < 3; ++i) {
    vantry::Galley g = vantry::kit_text_galley(feature_texts[i], font, std::max(0.0f, width[i] - 18.0f));
    tips.height = std::max(tips.height, g.size.y);
    tips.tips.push_back({g, x});
    x += width[i] + gap;
  }
  return tips;
}

float welcome_page_height(std::size_t actions, std::size_t rows, float tips_height, float window_width) {
  const bool wide = window_width >= 960.0f;
  const float t = wide ? 48.0f : 28.0f;
  const float a = static_cast<float>(actions);
  const float r = static_cast<float>(std::max<std::size_t>(rows, 1));
  const float lists = wide ? std::max(a, r) * 34.0f : (a + r) * 34.0f + 28.0f + 25.4f;
  return tips_height + (47.25f + t + 25.4f + lists + t + 17.0f) + 80.0f;
}

// Draws the active tab if its index is valid, otherwise the welcome page. A tab with neither
// connection nor kind is matched by its view name; others are drawn by the front end that owns
// them, and a tab without an owner leaves the area empty.
void central_area(App& app, ImRect area) {
  if (app.active_tab && *app.active_tab < app.tabs.size()) {
    const korv::TabRef tab = app.tabs[*app.active_tab].tab;
    if (tab.view == "decoder" && !tab.connection && tab.kind == korv::no_kind) return decoder_page(app, area);
    if (tab.view == "tags" && !tab.connection && tab.kind == korv::no_kind) return tags_view(app, area);
    if (!tab.connection && tab.kind == korv::no_kind) return;
    korv::FrontEnd* fe = tab_owner(app.registry, tab);
    if (fe == nullptr) return;
    korv::ShellCtx ctx = app.shell_ctx();
    fe->tab_body(korv::DrawArea{area.Min.x, area.Min.y, area.GetWidth(), area.GetHeight()}, tab, ctx);
    return;
  }
  WelcomeModel model = welcome_model(app);
  const float window_width = app.content_width();
  vantry::WelcomeTips tips = welcome_tips(area.GetWidth(), window_width);
  // Needed before drawing, since it decides whether the page fits or has to scroll.
  const float height = welcome_page_height(model.page.start.size(), model.page.connect.size(), tips.height, window_width);
  vantry::WelcomeResult result;
  if (area.GetHeight() >= height) {
    result = vantry::kit_welcome_actions(area, window_width, model.page, tips);
  } else {
    // Too short: the page keeps its full height in a vertical scroll area.
    ImGui::SetCursorScreenPos(area.Min);
    ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, ImVec2(0, 0));
    if (ImGui::BeginChild("##welcome-scroll", area.GetSize(), false, ImGuiWindowFlags_NoBackground)) {
      const ImVec2 top = ImGui::GetCursorScreenPos();
      // Starts at the child window's cursor, which moves with the scroll position, and is as tall
      // as the page rather than the visible area.
      const ImRect page(top, ImVec2(top.x + ImGui::GetContentRegionAvail().x, top.y + height));
      result = vantry::kit_welcome_actions(page, window_width, model.page, tips);
      // Goes back to the top and adds one item of the page's full size, which gives the child
      // window its scroll range wherever the drawing left the cursor.
      ImGui::SetCursorScreenPos(top);
      ImGui::Dummy(ImVec2(page.GetWidth(), height));
    }
    // ImGui requires this call even when `BeginChild` returned false.
    ImGui::EndChild();
    ImGui::PopStyleVar();
  }
  // The actions are only queued here; `App::update` runs them after the workbench is drawn. The
  // model is local to this call, so they can be moved out of it.
  if (result.start && *result.start < model.start_actions.size())
    for (auto& a : model.start_actions[*result.start]) app.queue(std::move(a));
  if (result.connect && *result.connect < model.connect_targets.size()) {
    // The order matters: a row with an offer also has a target, so testing the target first would
    // never run the offer.
    if (auto& offer = model.connect_offers[*result.connect]) app.queue(std::move(*offer));
    else if (const auto& id = model.connect_targets[*result.connect]) app.queue(action::OpenConnection{*id});
    else app.queue(action::ShowSideView{false, 0});
  }
}

}  // namespace korvel
