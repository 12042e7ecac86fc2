// The command palette's actions and what each kind of picked entry does.
#include "actions/palette_actions.hpp"

#include "app.hpp"

namespace korvel {
namespace {

void carry_out(App& app, std::optional<std::size_t> front_end, pick::RunAction& t) {
  if (front_end) app.queue(action::RunProtocolAction{*front_end, std::move(t.action)});
}
void carry_out(App& app, std::optional<std::size_t>, pick::SideView& t) {
  app.queue(action::ShowSideView{false, t.view});
}
void carry_out(App& app, std::optional<std::size_t>, pick::Browse& t) {
  app.queue(action::BrowseConnection{std::move(t.connection)});
}
void carry_out(App& app, std::optional<std::size_t>, pick::Tab& t) { app.show_tab(std::move(t.tab)); }

}  // namespace

void run(App& app, action::TogglePalette&) {
  // The actions list is rebuilt each time the palette opens.
  if (app.palette.open) {
    app.palette.open = false;
  } else {
    app.refresh_actions();
    app.palette.open_with();
  }
}

void run(App& app, action::OpenPalette& a) {
  app.refresh_actions();
  app.palette.open_with(a.query);
}

void run(App& app, action::Pick& a) {
  std::visit([&](auto& target) { carry_out(app, a.front_end, target); }, a.target);
  if (app.compact && app.side_visible) {
    app.side_visible = false;
    app.remember_side_view();
  }
}

}  // namespace korvel
