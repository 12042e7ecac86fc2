// The action ids through run_action: each id reads into its action, and running it on a fresh
// module does what that action's handler does (the tabs it opens, the commands the engine is
// sent, the dialog, the notation, the register a device tab shows), an unknown id and a verb
// whose argument names nothing doing nothing at all.
#include <gtest/gtest.h>

#include <fmt/format.h>

#include "module_probe.hpp"
#include "actions/action.hpp"
#include "actions/actions_list.hpp"

namespace fs = std::filesystem;
namespace cmd = mb::engine::cmd;
namespace action = mb::ui::action;
using mb::ui::ModbusAction;
using mb::ui::ModbusView;

namespace {

// Checks action ids against a table in two steps: parse_action must give the expected action, and
// run_action on a fresh Fixture must give the expected effect lines. The Fixture joins a fake
// engine to a module probe. effects_of turns the requests, engine commands, dialog, notation and
// view states into short texts, so one vector comparison covers order as well as content. The
// probe's request list and the fake's command queue outlive a call, so what startup left in them
// has to be dropped before an action runs.
struct Fixture {
  mb_probe::FakeEngine fake;
  mb_probe::ModuleProbe probe;
  // fake is declared before probe, so it is built first and destroyed last, and the starter handed
  // to the module comes from a live object. The first frame is drawn here and its commands are
  // dropped on the next line, so a test sees what its own action sends.
  Fixture() : probe([this](mb::ui::ModuleEnv& env) { env.start_engine = fake.starter(); }) {
    probe.frame();
    (void)fake.take();
  }
  mb::ui::ModbusModule& m() { return *probe.module; }
};

// Item and connection are added when set: a device tab reads "tab device/10@linea", while the
// recordings tab has neither and reads "tab recordings".
std::string tab_text(const korv::TabRef& tab) {
  return fmt::format("tab {}{}{}", tab.view, tab.item ? "/" + *tab.item : "", tab.connection ? "@" + *tab.connection : "");
}

// A command type without a branch becomes "another command", which no expected list holds, so an
// unexpected command fails the comparison instead of vanishing.
std::string command_text(const mb::engine::ModbusEngineCommand& command) {
  return std::visit(
      [](const auto& c) -> std::string {
        using C = std::decay_t<decltype(c)>;
        // The constexpr chain drops the branches for other types at compile time; a plain if would
        // need every command type to have fields such as profile and on.
        if constexpr (std::is_same_v<C, cmd::ConnectConnection>) return "connect " + c.id;
        else if constexpr (std::is_same_v<C, cmd::LoadConnection>) return "load " + c.profile.id;
        else if constexpr (std::is_same_v<C, cmd::StartSimulator>) return "sim-start " + c.id;
        else if constexpr (std::is_same_v<C, cmd::StopSimulator>) return "sim-stop " + c.id;
        else if constexpr (std::is_same_v<C, cmd::ReadUnitNow>) return fmt::format("read {} {}", c.id, c.unit);
        else if constexpr (std::is_same_v<C, cmd::SetPollingAll>) return c.on ? "polling on" : "polling off";
        else return "another command";
      },
      command);
}

// "newconn" and "ports" open the same dialog state, and list_ports_on_open is what tells them
// apart.
std::string dialog_text(const mb::ui::ModbusDialog& dialog) {
  if (const auto* form = std::get_if<mb::ui::ConnectionDialogState>(&dialog)) {
    return form->list_ports_on_open ? "dialog ports" : "dialog connection";
  }
  if (const auto* transfer = std::get_if<mb::ui::TransferDialog>(&dialog)) {
    return transfer->request == mb::ui::TransferRequest::import_file ? "dialog import" : "dialog export";
  }
  return "another dialog";
}

// What one run of the id did, one line per effect, in the order of the requests, the commands,
// the dialog, the notation and what the view states were set to.
std::vector<std::string> effects_of(Fixture& f, std::string_view id) {
  // Notation is reported as a change, so the old value is kept first. "notation:x" yields a line
  // because the module did not start on Modicon; choosing the current notation again would yield
  // none.
  const mb::AddressNotation notation_before = f.m().notation();
  f.probe.requests.clear();
  // No frame or flush follows this call, so the expected commands must have reached the fake
  // engine by the time run_action returns.
  f.m().run_action(f.probe.ctx, id);
  std::vector<std::string> out;
  for (const auto& r : f.probe.requests) {
    if (const auto* o = std::get_if<korv::request::OpenTab>(&r)) out.push_back(tab_text(o->tab));
    else if (const auto* n = std::get_if<korv::request::Notice>(&r)) out.push_back("notice " + n->title);
    else if (const auto* v = std::get_if<korv::request::RevealConnection>(&r)) out.push_back("reveal " + v->connection);
    else out.push_back("another request");
  }
  for (const auto& c : f.fake.take()) out.push_back(command_text(c));
  if (f.m().dialog()) out.push_back(dialog_text(*f.m().dialog()));
  if (f.m().notation() != notation_before) out.push_back(fmt::format("notation {}", mb::notation_name(f.m().notation())));
  // View states are listed as they stand, not compared with an earlier copy. This relies on a new
  // fixture: a state left by a previous action would be reported again.
  for (const auto& [key, state] : f.m().view_states()) {
    // A device state without a focused register fails this test and the two below it, so merely
    // opening a device tab adds no line.
    if (const auto* device = std::get_if<mb::ui::DeviceViewState>(&state); device && device->focus_register) {
      out.push_back(fmt::format("focus {} {} {}", device->connection, device->unit, *device->focus_register));
    } else if (const auto* address = std::get_if<mb::ui::AddressViewState>(&state)) {
      out.push_back(fmt::format("address {} unit {}", address->connection, address->unit_text));
    } else if (const auto* recordings = std::get_if<mb::ui::RecordingsViewState>(&state)) {
      out.push_back("select " + recordings->select_name.value_or("(none)"));
    }
  }
  return out;
}

TEST(MbActionDispatch, EachIdReachesItsHandler) {
  const auto traffic = ModbusView::of(ModbusView::Kind::Traffic).tab_key("linea");
  struct Case {
    std::string id;
    ModbusAction parsed;
    std::vector<std::string> effects;
    // Last and defaulted, so that the rows which do not depend on the tab in front can leave it
    // out.
    std::optional<korv::TabRef> active_tab = std::nullopt;
  };
  // The last two fields of "reg" are the numbers, so a connection id may hold a colon:
  // "reg:site:a:10:2" is connection "site:a", unit 10, index 2. A known verb with a bad argument,
  // such as unit 300, reads as Ignored; an unknown verb reads as Unknown and keeps the whole id.
  // Verbs are case sensitive, hence "Bus:linea" among the unknown. "address:linea:x" still opens
  // the tool, with no unit parsed and the field showing 10.
  const Case cases[] = {
      {"bus:linea", action::OpenBus{"linea"}, {"tab bus@linea"}},
      {mb::ui::tab_action_id(ModbusView::of(ModbusView::Kind::Traffic), "linea"), action::OpenTab{traffic},
       {"tab traffic@linea"}},
      {"tab:nothing::linea", action::Ignored{}, {}},
      {"reg:linea:10:2", action::FocusRegister{"linea", 10, 2}, {"tab device/10@linea", "connect mbsim", "connect linea", "focus linea 10 2"}},
      {"reg:site:a:10:2", action::FocusRegister{"site:a", 10, 2}, {"tab device/10@site:a", "focus site:a 10 2"}},
      {"reg:linea:300:2", action::Ignored{}, {}},
      {"reg:10:2", action::Ignored{}, {}},
      {"address:linea:7", action::OpenAddressTool{"linea", 7},
       {"tab address@linea", "connect mbsim", "connect linea", "address linea unit 7"}},
      {"address:linea:x", action::OpenAddressTool{"linea", std::nullopt},
       {"tab address@linea", "connect mbsim", "connect linea", "address linea unit 10"}},
      {"address", action::OpenAddressTool{}, {"tab address@linea", "connect mbsim", "connect linea", "address linea unit 10"}},
      {"recording:abc", action::OpenRecording{"abc"}, {"tab recordings", "select abc"}},
      // The client's simulator on loopback is connected first, by the queue's own rule.
      {"retry:linea", action::Connect{"linea"}, {"connect mbsim", "connect linea"}},
      {"sim-start:mbsim", action::StartSimulator{"mbsim"}, {"sim-start mbsim"}},
      {"sim-stop:mbsim", action::StopSimulator{"mbsim"}, {"sim-stop mbsim"}},
      {"readnow", action::ReadNow{}, {"read linea 10"}, ModbusView::device(10).tab_key("linea")},
      {"readnow", action::ReadNow{}, {}, traffic},
      {"polling", action::TogglePolling{}, {"notice Polling paused", "polling off"}},
      {"simulator", action::StartSampleSimulator{}, {"tab sim@mbsim", "reveal mbsim", "connect mbsim"}},
      {"newconn", action::NewConnection{false}, {"dialog connection"}},
      {"ports", action::NewConnection{true}, {"dialog ports"}},
      {"import", action::Transfer{mb::ui::TransferRequest::import_file}, {"dialog import"}},
      {"export", action::Transfer{mb::ui::TransferRequest::export_file}, {"dialog export"}},
      {"newmap", action::NewMap{}, {"tab map/new-map-1.mbmap.json"}},
      {"notation:x", action::SetNotation{mb::AddressNotation::Modicon}, {"notation modicon"}},
      {"notation:1", action::SetNotation{mb::AddressNotation::OneBased}, {"notation one_based"}},
      {"notation:2", action::Ignored{}, {}},
      {"notation:xx", action::Ignored{}, {}},
      {"zz", action::Unknown{"zz"}, {}},
      {"", action::Unknown{""}, {}},
      {"verylongverb:linea", action::Unknown{"verylongverb:linea"}, {}},
      {"Bus:linea", action::Unknown{"Bus:linea"}, {}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(mb::ui::parse_action(c.id), c.parsed) << c.id;
    // A new module for each row, because a run leaves behind notation, view states and map files
    // that would alter the next row's effects.
    Fixture f;
    // Has to be set before the run: "readnow" takes its connection and unit from this tab, and
    // sends nothing when the tab is Traffic.
    f.probe.tab = c.active_tab;
    EXPECT_EQ(effects_of(f, c.id), c.effects) << c.id;
  }
}

}  // namespace
