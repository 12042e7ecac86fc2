// The answers of the slots whose views come later: tab titles and bodies, the problems list,
// the notation choice, the welcome offer and the discover action, and the frame rows of the
// decoder.
#include <algorithm>

#include <fmt/format.h>
#include <imgui.h>

#include "mb/frame.hpp"
#include "module/mb_module.hpp"
#include "views/shared/glyph.hpp"
#include "vantry/buttons.hpp"
#include "vantry/dialog.hpp"
#include "vantry/popups.hpp"
#include "vantry/text.hpp"
#include "vantry/theme.hpp"

namespace mb::ui {
namespace {

using Kind = engine::TransportProfile::Kind;

}  // namespace

std::optional<korv::TabTitle> ModbusModule::tab_title(const korv::TabRef& tab) const {
  const auto title = mb_view_title(tab, store);
  const auto view = ModbusView::from_tab_key(tab);
  if (!title || !view) return std::nullopt;
  bool modified = false;
  if (view->kind == ModbusView::Kind::Map) {
    if (auto it = view_states.find(ViewKey{std::nullopt, *view}); it != view_states.end()) {
      if (const auto* map = std::get_if<MapViewState>(&it->second)) modified = map->unsaved;
    }
  }
  return korv::TabTitle{title->title, title->glyph, modified};
}

std::vector<korv::Problem> ModbusModule::problems() const {
  std::vector<korv::Problem> out;
  for (const auto& p : problems_list) {
    korv::Problem problem;
    problem.connection = p.connection;
    problem.title = p.title;
    problem.detail = p.detail;
    if (!p.subject.empty()) problem.more.push_back(p.subject);
    problem.tone = p.severity == ProblemSeverity::Fault ? 3 : p.severity == ProblemSeverity::Alarm ? 2 : 0;
    const ConnectionProfile* profile = store.find_profile(p.connection);
    if (p.unit) {
      problem.tab = ModbusView::device(*p.unit).tab_key(p.connection);
      // The action names the register by its address, which the device view selects by.
      if (p.register_index && profile) {
        auto d = std::find_if(profile->devices.begin(), profile->devices.end(),
                              [&](const engine::DeviceProfile& dev) { return dev.unit == *p.unit; });
        if (d != profile->devices.end()) {
          auto m = store.maps.find(d->map_file);
          if (m != store.maps.end() && m->second.map && *p.register_index < m->second.map->registers.size()) {
            const auto address = m->second.map->registers[*p.register_index].address;
            problem.action = korv::ProblemAction{"Show register", fmt::format("reg:{}:{}:{}", address, *p.unit, p.connection)};
          }
        }
      }
    } else {
      const bool sim = profile && profile->transport.kind == Kind::Simulator;
      problem.tab = ModbusView::of(sim ? ModbusView::Kind::Sim : ModbusView::Kind::Bus).tab_key(p.connection);
    }
    out.push_back(std::move(problem));
  }
  return out;
}

std::optional<std::string> ModbusModule::move_connection(korv::ShellCtx&, std::string_view connection, std::string_view site) {
  const ConnectionProfile* saved = store.find_profile(connection);
  if (!saved) return std::string("no saved connection has this id");
  ConnectionProfile moved = *saved;
  moved.site = std::string(site);
  if (auto written = store.upsert_profile(std::move(moved)); !written) return written.error().message();
  rows_stale = true;
  return std::nullopt;
}

std::optional<korv::NotationChoice> ModbusModule::notation_choice() const {
  korv::NotationChoice choice;
  choice.title = "Address notation";
  choice.options = {{"0", "Protocol (0-based)"}, {"1", "1-based"}, {"x", "4xxxx"}};
  choice.current = notation == AddressNotation::OneBased ? "1" : notation == AddressNotation::Modicon ? "x" : "0";
  return choice;
}


}  // namespace mb::ui
