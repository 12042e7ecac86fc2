// The answers of the slots whose views come later: tab titles and bodies, the problems list,
// the notation choice, the welcome offer and the discover action, the frame rows of the
// decoder, and the dialog dispatcher for the dialogs the front end opens so far (the confirm and
// the transfer dialog).
#include <algorithm>

#include <fmt/format.h>
#include <imgui.h>

#include "mb/frame.hpp"
#include "mb/ui/module.hpp"
#include "proto/glyph.hpp"
#include "vantry/buttons.hpp"
#include "vantry/dialog.hpp"
#include "vantry/popups.hpp"
#include "vantry/text.hpp"
#include "vantry/theme.hpp"

namespace mb::ui {
namespace {

using Kind = engine::TransportProfile::Kind;

}  // namespace

// Gives a title only when the tab yields both a title and a Modbus view; otherwise it returns
// none.
std::optional<korv::TabTitle> ModbusModule::tab_title(const korv::TabRef& tab) const {
  const auto title = mb_view_title(tab, store);
  const auto view = ModbusView::from_tab_key(tab);
  if (!title || !view) return std::nullopt;
  bool modified = false;
  if (view->kind == ModbusView::Kind::Map) {
    // Map tabs belong to no connection, so their state is looked up with an empty connection. A
    // map without stored state counts as unmodified.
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
    // Faults get tone 3 and alarms 2; every other severity gets 0.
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
          // The bounds check matters because the index was stored with the problem, while the map
          // is looked up in the store only now and may have fewer registers.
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

// An empty result means success; a string is the reason for the failure.
std::optional<std::string> ModbusModule::move_connection(korv::ShellCtx&, std::string_view connection, std::string_view site) {
  const ConnectionProfile* saved = store.find_profile(connection);
  if (!saved) return std::string("no saved connection has this id");
  // The stored profile is reachable only as const, so a copy gets the new site and goes through
  // upsert_profile, which takes the whole profile.
  ConnectionProfile moved = *saved;
  moved.site = std::string(site);
  if (auto written = store.upsert_profile(std::move(moved)); !written) return written.error().message();
  // Reached only after a successful write; it marks the rows as out of date because the connection
  // now belongs to another site.
  rows_stale = true;
  return std::nullopt;
}

std::optional<korv::NotationChoice> ModbusModule::notation_choice() const {
  korv::NotationChoice choice;
  choice.title = "Address notation";
  choice.options = {{"0", "Protocol (0-based)"}, {"1", "1-based"}, {"x", "4xxxx"}};
  // Must be one of the option ids above. A notation other than one-based and Modicon is shown as
  // "0".
  choice.current = notation == AddressNotation::OneBased ? "1" : notation == AddressNotation::Modicon ? "x" : "0";
  return choice;
}

// Draws the open dialog for one frame. The dialog is taken out of its slot first and put back only
// if it is to stay open, so closing needs no step of its own.
void ModbusModule::connection_dialog(korv::DrawArea area, korv::Gui&) {
  if (!dialog) return;
  // With the slot empty while drawing, a dialog opened in the meantime can be told apart: the
  // checks of the slot below keep the new one instead of overwriting it with the old.
  ModbusDialog open = std::move(*dialog);
  dialog.reset();
  if (auto* confirm = std::get_if<ConfirmDialog>(&open)) {
    bool close_clicked = false;
    bool confirmed = false;
    bool cancelled = false;
    vantry::DialogSettings settings;
    settings.id = "mb-confirm";
    settings.title = confirm->title;
    // An area without a width falls back to the whole display.
    const float usable = area.width > 0 ? area.width : ImGui::GetIO().DisplaySize.x;
    // Leaves 32 units free in a narrow window: 400 usable gives 368, while 600 gives the full 448.
    settings.width = std::min(448.0f, usable - 32);
    const vantry::Palette pal = vantry::kit_theme();
    const vantry::ModalResponse response = vantry::kit_dialog(
        settings, close_clicked,
        [&] { vantry::kit_paragraph(confirm->message, vantry::proportional(13), pal[vantry::Role::text]); },
        [&] {
          vantry::KitButton cancel;
          cancel.label = "Cancel";
          cancel.kind = vantry::ButtonKind::quiet;
          if (vantry::kit_button(cancel).clicked) cancelled = true;
          ImGui::SameLine();
          vantry::KitButton ok;
          ok.label = confirm->button;
          ok.kind = vantry::ButtonKind::danger;
          if (vantry::kit_button(ok).clicked) confirmed = true;
        });
    if (confirmed) {
      // Confirming wins over cancelling and closing. The event is queued here and applied at the
      // end of this same call, and the dialog is not put back.
      ui_events.push_back(std::move(confirm->confirm));
    } else if (!cancelled && !close_clicked && !vantry::dialog_should_close(response) && !dialog) {
      dialog = std::move(open);
    }
  } else if (auto* transfer = std::get_if<TransferDialog>(&open)) {
    TransferContext ctx{store, commands, pending_requests, dialogs, repaint_notifier(), env};
    // The transfer dialog reports whether it stays open; its state is moved back into the slot
    // only then.
    if (mb_transfer_dialog(ctx, *transfer) && !dialog) dialog = std::move(open);
  }
  // Every other dialog closes at once until its drawer is in.
  // The dialog has no request list of its own: what the events ask reaches the shell on the
  // next update.
  apply_ui_events(pending_requests);
  // Comes after the events, since their handlers may queue engine commands that should leave in
  // the same call.
  flush_engine_commands();
}

}  // namespace mb::ui
