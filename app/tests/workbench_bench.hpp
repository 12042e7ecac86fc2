#pragma once
// A headless App for the workbench's tests: fake front ends of the three protocols, file
// dialogs that answer from a script, and helpers to open tabs and run frames.
#include <chrono>
#include <deque>
#include <initializer_list>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "korv_test/scripted_dialogs.hpp"
#include "shell_harness.hpp"

namespace wb_test {

// The dialogs a test answers (cancelled once its answers are used up).
using ScriptedDialogs = korv_test::ScriptedDialogs;

// A front end that counts the forms it was asked to open and can ask for another one each
// time (an endless chain of requests).
class FormFrontEnd : public shell_test::FakeFrontEnd {
 public:
  using FakeFrontEnd::FakeFrontEnd;
  void edit_connection(korv::ShellCtx& ctx, std::optional<std::string_view>) override {
    ++forms;
    if (ask_again) ctx.requests.push_back(korv::request::NewConnectionOf{kind()});
  }
  int forms = 0;
  bool ask_again = false;
};

// A front end whose problems are what the test puts in `list`.
class ProblemsFrontEnd : public FormFrontEnd {
 public:
  using FormFrontEnd::FormFrontEnd;
  std::vector<korv::Problem> problems() const override { return list; }
  std::vector<korv::Problem> list;
};

struct Bench {
  shell_test::Harness h;
  std::vector<FormFrontEnd*> fes;
  std::shared_ptr<ScriptedDialogs> dialogs = std::make_shared<ScriptedDialogs>();

  explicit Bench(int front_ends = 3, korvel::Settings settings = {}, std::optional<std::string> scene = {}) {
    std::vector<korvel::Candidate> cs;
    fes = h.add_protocols<FormFrontEnd>(cs, front_ends);
    auto env = h.env();
    env.front_ends = std::move(cs);
    env.dialogs = dialogs;
    env.home = "/home/tester";
    env.scene = std::move(scene);
    h.create(std::move(settings), std::move(env));
  }
  korvel::App& app() { return *h.app; }
  void open(std::initializer_list<const char*> views) {
    for (const char* v : views) app().open_tab(korv::TabRef::make(v));
  }
  std::vector<std::string> views() {
    std::vector<std::string> out;
    for (const auto& t : app().tabs) out.push_back(t.tab.view);
    return out;
  }
  // Frames until the pending file dialog has answered and its result was handled: a project
  // file it chose is read (or written) on its worker, and is in (or refused, or written) too.
  bool settle_dialog() {
    for (int i = 0; i < 400 && app().pending_dialog; ++i) {
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
      h.frame();
    }
    return !app().pending_dialog && h.frames_until_project_opened() && h.frames_until_project_saved();
  }
};

// The application over one Modbus front end of type Fake ("mb") that holds the connection
// "linea", named "Line A".
template <typename Fake>
Fake* with_line_a(shell_test::Harness& h) {
  std::vector<korvel::Candidate> cs;
  Fake* fe = h.add<Fake>(cs, korv::kind_modbus, "mb");
  h.create_with(std::move(cs));
  korv::ConnectionEntry linea = shell_test::entry("linea", korv::kind_modbus);
  linea.name = "Line A";
  fe->entries = {linea};
  return fe;
}

}  // namespace wb_test
