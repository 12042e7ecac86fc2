#pragma once
// A front end for the explorer's tests: row notes, children, offline children, discovery,
// problems, recordings, project items, panel buttons and browsing, each a field the test sets.
#include <map>
#include <set>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <imgui_internal.h>

#include "app.hpp"
#include "frame/explorer/explorer_panel.hpp"
#include "korv/text/fold_case.hpp"
#include "shell_harness.hpp"
#include "vantry/record.hpp"

namespace explorer_test {

class Fake : public shell_test::FakeFrontEnd {
 public:
  using FakeFrontEnd::FakeFrontEnd;
  std::vector<korv::RowNote> row_notes(const korv::ConnectionEntry& e) const override {
    auto it = notes.find(e.id);
    return it == notes.end() ? std::vector<korv::RowNote>{} : it->second;
  }
  bool children_match(const korv::ConnectionEntry& e, std::string_view q) const override {
    // Like every front end: its texts folded, then searched for the shell's folded query.
    auto it = child_texts.find(e.id);
    return it != child_texts.end() && !q.empty() && korv::folded_contains(it->second, q);
  }
  bool shows_children_offline(std::string_view id) const override { return offline.contains(std::string(id)); }
  std::vector<korv::Problem> problems() const override { return problem_list; }
  std::optional<korv::Action> discover_action() const override { return discover; }
  std::vector<korv::RecordingEntry> recordings() const override { return recording_list; }
  std::vector<korv::ProjectItem> project_items() const override { return items; }
  std::vector<korv::PanelButton> panel_buttons(korv::SideView section, bool) const override {
    auto it = buttons.find(section);
    return it == buttons.end() ? std::vector<korv::PanelButton>{} : it->second;
  }
  bool can_browse(const korv::ConnectionEntry&) const override { return browsable; }
  std::vector<korv::Action> actions() const override { return action_list; }
  std::optional<korv::Action> goto_action() const override { return go_to; }
  std::optional<korv::NotationChoice> notation_choice() const override { return notation; }

  std::map<std::string, std::vector<korv::RowNote>> notes;
  std::map<std::string, std::string> child_texts;
  std::set<std::string> offline;
  std::vector<korv::Problem> problem_list;
  std::optional<korv::Action> discover;
  std::vector<korv::RecordingEntry> recording_list;
  std::vector<korv::ProjectItem> items;
  std::map<korv::SideView, std::vector<korv::PanelButton>> buttons;
  bool browsable = false;
  std::vector<korv::Action> action_list;
  std::optional<korv::Action> go_to;
  std::optional<korv::NotationChoice> notation;
};

inline korv::ConnectionEntry connection(std::string id, std::string name, std::string site, korv::ProtocolKind kind,
                                        korv::ConnStatus status = korv::ConnStatus::offline) {
  korv::ConnectionEntry e;
  e.id = std::move(id);
  e.name = std::move(name);
  e.initials = "AB";
  e.color = "#3574F0";
  e.site = std::move(site);
  e.kind = kind;
  e.status = status;
  return e;
}

// The first recorded text equal to `text`, else the first that starts with it (a tree row
// records its label and protocol code as one text).
inline const vantry::DrawRecord* find_text(std::string_view text) {
  if (const vantry::DrawRecord* r = vantry::kit_find_text(text)) return r;
  for (const auto& r : vantry::kit_recorded())
    if (r.kind == vantry::DrawKind::text && r.text.starts_with(text)) return &r;
  return nullptr;
}

// A headless App with `count` fakes (Modbus, OPC UA, MQTT) and the panel drawn on demand.
struct Bench {
  shell_test::Harness h;
  std::vector<Fake*> fakes;
  explicit Bench(int count = 3, std::vector<korv::Problem> startup_problems = {}) {
    std::vector<korvel::Candidate> cs;
    fakes = h.add_protocols<Fake>(cs, count);
    korvel::AppEnv e = h.env();
    e.front_ends = std::move(cs);
    e.startup_problems = std::move(startup_problems);
    h.create({}, std::move(e));
  }
  korvel::App& app() { return *h.app; }
  // The panel's region in the headless window.
  float width = 340;
  ImRect region() const { return ImRect(ImVec2(40, 40), ImVec2(40 + width, 800)); }
  void body() {
    app().frame_begin();
    korvel::explorer_panel(app(), region());
  }
  void frame() {
    h.ui.frame([&] { body(); });
  }
  // Draws a recorded frame, then clicks the centre of the first text that equals `text`.
  bool click(std::string_view text, int button = 0) {
    frame();
    const vantry::DrawRecord* r = find_text(text);
    if (r == nullptr) return false;
    h.ui.click(shell_test::centre(*r), [&] { body(); }, button);
    return true;
  }
  std::vector<korvel::AppAction> take() { return std::exchange(app().actions, {}); }
};

}  // namespace explorer_test
