/*
 * Draws one frame of a simulator's page: status and summary, a Start or Stop button, a row of tab
 * buttons and the selected tab's body. simulator_view finds the engine's snapshot for the
 * connection, creates the tab model on first use and refreshes the edited fault settings before a
 * tab reads them. Snapshots are read, not written: user actions leave as commands in ctx.commands,
 * so their effect shows once the engine publishes it. What must outlast the frame, such as refused
 * text and the chosen tab, lives in view.model.
 */
#include "mb/ui/sim/view.hpp"

#include <imgui.h>

#include <fmt/format.h>

#include "../../proto/glyph.hpp"
#include "mb/engine/recorder.hpp"
#include "mb/ui/sim/edits.hpp"
#include "mb/ui/sim/faults.hpp"
#include "vantry/buttons.hpp"
#include "vantry/theme.hpp"

namespace mb::ui {

namespace {

ImVec4 color(const vantry::Palette& palette, vantry::Role role) { return vantry::to_straight_vec4(palette[role]); }

// Takes in the engine's settings when they differ from the last ones taken in. Comparing with
// seen, not with faults, keeps a local edit alive while its command is on the way: with 100 ms
// published and 250 just entered, seen is still 100 and nothing is overwritten. Once 250 is
// published it differs from seen and is taken in.
void take_in_faults(SimTabModel& model, const engine::SimulatorFaults& published) {
  if (model.seen && *model.seen == published) return;
  model.seen = published;
  model.faults = published;
  // The index into texts is the numeric value of FaultParam, so both must keep the same order.
  for (std::size_t i = 0; i < model.texts.size(); ++i) {
    model.texts[i] = fmt::format("{}", fault_param_value(published, static_cast<FaultParam>(i)));
  }
}

void registers_tab(ModbusViewContext& ctx, const SimViewState& view, SimTabModel& model, const engine::SimulatorSnapshot& sim) {
  if (!sim.map) return;
  const auto& registers = sim.map->registers;
  // A row index kept from an earlier frame may lie past the end of a map that is shorter now: row
  // 9 is dropped when 5 registers remain.
  if (model.edited_row && *model.edited_row >= registers.size()) model.edited_row.reset();
  if (!ImGui::BeginTable("sim-regs", 5, ImGuiTableFlags_RowBg | ImGuiTableFlags_ScrollY)) return;
  for (const char* head : {"address", "name", "value", "unit", "generator"}) ImGui::TableSetupColumn(head);
  ImGui::TableHeadersRow();
  for (std::size_t i = 0; i < registers.size(); ++i) {
    const auto& reg = registers[i];
    // Values and generators are matched to registers by index and may be shorter lists. With 10
    // registers and 8 values, rows 8 and 9 get no value and show a dash instead of reading past
    // the end.
    SimRow row{i, reg.type, i < sim.values.size() ? std::optional(sim.values[i]) : std::nullopt,
               i < sim.generators.size() ? sim.generators[i] : engine::ValueGenerator{}};
    // The value field and the combo have the same labels in each row, so the row index is what
    // keeps their ImGui ids apart.
    ImGui::PushID(static_cast<int>(i));
    ImGui::TableNextRow();
    ImGui::TableNextColumn();
    ImGui::TextUnformatted(format_register_address(reg.address, reg.kind, ctx.notation).c_str());
    ImGui::TableNextColumn();
    ImGui::TextUnformatted(reg.name.c_str());
    ImGui::TableNextColumn();
    const bool editing = model.edited_row == i;
    std::string text = editing ? model.edit_text : (row.value ? fmt::format("{}", *row.value) : std::string("—"));
    if (editing && model.edit_error) ImGui::PushStyleColor(ImGuiCol_Border, color(ctx.palette, vantry::Role::danger));
    char buffer[128];
    // format_to_n writes at most 127 characters and returns the position after the last one, which
    // leaves room for the terminator.
    fmt::format_to_n(buffer, sizeof buffer - 1, "{}", text).out[0] = '\0';
    ImGui::SetNextItemWidth(-1);
    // Returns true on Enter, so text reaches sim_typed_value when it is confirmed and not on each
    // keystroke.
    if (ImGui::InputText("##value", buffer, sizeof buffer, ImGuiInputTextFlags_EnterReturnsTrue)) {
      if (auto commands = sim_typed_value(view.connection, row, buffer)) {
        for (auto& c : *commands) ctx.commands.push_back(std::move(c));
        model.edited_row.reset();
        model.edit_error = false;
      } else {
        // Refused text is kept in the model, since buffer is gone after this row; the next frame
        // shows it again in the same row.
        model.edited_row = i;
        model.edit_text = buffer;
        model.edit_error = true;
      }
    }
    if (editing && model.edit_error) ImGui::PopStyleColor();
    ImGui::TableNextColumn();
    ImGui::TextUnformatted(reg.unit.c_str());
    ImGui::TableNextColumn();
    const std::string name(generator_name(row.generator.kind));
    if (ImGui::BeginCombo("##generator", name.c_str())) {
      // The option number doubles as the generator kind and is what sim_pick receives, so the
      // bound has to follow the number of kinds.
      for (std::size_t option = 0; option < 5; ++option) {
        const std::string label(generator_name(static_cast<engine::ValueGenerator::Kind>(option)));
        if (ImGui::Selectable(label.c_str(), label == name)) {
          for (auto& c : sim_pick(view.connection, row, option)) ctx.commands.push_back(std::move(c));
        }
      }
      ImGui::EndCombo();
    }
    ImGui::PopID();
  }
  ImGui::EndTable();
}

// Edits model.faults in place and returns true when the caller has to send the settings to the
// engine.
bool faults_tab(ModbusViewContext& ctx, SimTabModel& model, const engine::SimulatorSnapshot& sim) {
  bool changed = false;
  auto& f = model.faults;
  ImGui::BeginChild("sim-faults");
  changed |= ImGui::Checkbox("Exception 03 Illegal data value on out-of-range writes", &f.exception_03);
  ImGui::TextColored(color(ctx.palette, vantry::Role::text_faint), "%s", exception_card_explanation(sim.unit).c_str());
  // Binds one text field to one parameter. The typed text stays in model.texts between frames, so
  // a half-typed "2" on the way to "250" remains plain text and does not touch the settings.
  const auto field = [&](const char* caption, FaultParam param) {
    auto& text = model.texts[static_cast<std::size_t>(param)];
    char buffer[32];
    fmt::format_to_n(buffer, sizeof buffer - 1, "{}", text).out[0] = '\0';
    ImGui::SetNextItemWidth(92);
    ImGui::InputText(caption, buffer, sizeof buffer);
    text = buffer;
    // This asks about the last item submitted, so it must directly follow the InputText. The text
    // is committed when the field is left.
    if (ImGui::IsItemDeactivated()) changed |= commit_fault_param(text, f, param);
  };
  changed |= ImGui::Checkbox(fmt::format("Delay {} ms on {}% of replies", f.delay_ms, f.delay_percent).c_str(), &f.delay_on);
  field("ms", FaultParam::DelayMs);
  ImGui::SameLine();
  // The part after ## is not displayed; it gives the two percent fields different ids.
  field("%##delay", FaultParam::DelayShare);
  changed |= ImGui::Checkbox(fmt::format("Silence 1 in {} requests", f.silence_every).c_str(), &f.silence_on);
  field("1 in", FaultParam::SilenceEvery);
  changed |= ImGui::Checkbox(fmt::format("Bad CRC on {}% of replies", f.bad_crc_percent).c_str(), &f.bad_crc_on);
  field("%##crc", FaultParam::BadCrcShare);
  // When this returns true the settings may no longer match the typed texts, so the texts are
  // rebuilt from them and the result is sent like a user's edit.
  if (apply_fault_defaults(f)) {
    for (std::size_t i = 0; i < model.texts.size(); ++i) model.texts[i] = fmt::format("{}", fault_param_value(f, static_cast<FaultParam>(i)));
    changed = true;
  }
  ImGui::EndChild();
  return changed;
}

void requests_tab(ModbusViewContext& ctx, const SimViewState& view) {
  const engine::ConnectionState* connection = nullptr;
  for (const auto& c : ctx.shared.connections) {
    if (c.profile.id == view.connection) connection = &c;
  }
  std::size_t shown = 0;
  if (connection && ImGui::BeginTable("sim-requests", 3, ImGuiTableFlags_RowBg | ImGuiTableFlags_ScrollY)) {
    for (const char* head : {"unit", "function", "result"}) ImGui::TableSetupColumn(head);
    ImGui::TableHeadersRow();
    // The log is walked from its end to put the newest entry on top; entries of other origins are
    // skipped and not counted in shown.
    for (auto it = connection->frame_log.rbegin(); it != connection->frame_log.rend(); ++it) {
      if (it->origin != engine::origin_simulator) continue;
      ++shown;
      ImGui::TableNextRow();
      ImGui::TableNextColumn();
      ImGui::Text("%u", it->unit);
      ImGui::TableNextColumn();
      ImGui::Text("FC%02u", it->function);
      ImGui::TableNextColumn();
      ImGui::TextUnformatted(engine::frame_outcome_text(it->outcome).c_str());
    }
    ImGui::EndTable();
  }
  if (shown == 0) {
    empty_state_with_icon(MB_GLYPH("inbox"), "No requests yet",
                          "Point a client at the simulator's TCP address or its RTU port; every request it answers shows "
                          "here, newest first.");
  }
}

}  // namespace

void simulator_view(ModbusViewContext& ctx, SimViewState& view) {
  const engine::SimulatorSnapshot* sim = nullptr;
  for (const auto& s : ctx.shared.simulators) {
    if (s.connection_id == view.connection) sim = &s;
  }
  if (!sim) {
    empty_state_with_icon(MB_GLYPH("cpu"), "Simulator not available", "This connection has no simulator in the engine.");
    return;
  }
  if (!view.model) view.model = std::make_shared<SimTabModel>();
  SimTabModel& model = *view.model;
  // Must run before the tabs are drawn, as the Faults tab edits the copy refreshed here.
  take_in_faults(model, sim->faults);

  ImGui::TextColored(color(ctx.palette, sim->running ? vantry::Role::success : vantry::Role::text_faint), "%s",
                     sim->running ? "Running" : "Stopped");
  ImGui::SameLine();
  std::string summary = fmt::format("unit {}", sim->unit);
  if (sim->map) summary += " · " + (sim->map->title.empty() ? std::string("map") : sim->map->title);
  if (sim->rtu_endpoint) summary += " · RTU " + *sim->rtu_endpoint;
  if (sim->tcp_endpoint) summary += " · TCP " + *sim->tcp_endpoint;
  ImGui::TextUnformatted(summary.c_str());
  ImGui::SameLine();
  vantry::KitButton toggle;
  toggle.label = sim->running ? "Stop" : "Start";
  if (vantry::kit_button(toggle).clicked) {
    if (sim->running) ctx.commands.push_back(engine::cmd::StopSimulator{view.connection});
    else ctx.commands.push_back(engine::cmd::StartSimulator{view.connection});
  }
  if (sim->running && !sim->rtu_endpoint) {
    ImGui::TextColored(color(ctx.palette, vantry::Role::warning), "%s",
                       "RTU could not be served on a pseudo-terminal; TCP is serving.");
  }
  const std::array<const char*, 3> tabs{"Registers", "Faults", "Requests"};
  // The position in this list is the tab number that the switch below tests, so reordering the
  // names means reordering the cases.
  for (std::size_t i = 0; i < tabs.size(); ++i) {
    vantry::KitButton b;
    b.label = tabs[i];
    b.kind = vantry::ButtonKind::quiet;
    b.selected = model.tab == i;
    if (vantry::kit_button(b).clicked) model.tab = static_cast<std::uint8_t>(i);
    if (i + 1 < tabs.size()) ImGui::SameLine();
  }
  ImGui::Separator();
  switch (model.tab) {
    case 0: registers_tab(ctx, view, model, *sim); break;
    case 1:
      // The command carries the whole edited set, not just the field that changed.
      if (faults_tab(ctx, model, *sim)) ctx.commands.push_back(engine::cmd::SetSimulatorFaults{view.connection, model.faults});
      break;
    default: requests_tab(ctx, view); break;
  }
}

}  // namespace mb::ui
