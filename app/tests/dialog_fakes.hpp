#pragma once
// A headless App for the dialogs' tests: fake front ends that can offer a discovery action,
// and helpers to click a drawn text and to run the dialog pass's turns without the workbench.
#include <GLFW/glfw3.h>

#include <optional>
#include <string>

#include "dialogs/dialog_pass.hpp"
#include "dialogs/discover_menu.hpp"
#include "dialogs/newconn_dialog.hpp"
#include "dialogs/site_prompt.hpp"
#include "shell_harness.hpp"
#include "vantry/models.hpp"
#include "vantry/record.hpp"

namespace dialog_test {

class DiscoveringFrontEnd : public shell_test::FakeFrontEnd {
 public:
  using FakeFrontEnd::FakeFrontEnd;
  std::string icon() const override { return "\xEE\x80\x80"; }
  std::optional<korv::Action> discover_action() const override {
    ++asked;
    return discover;
  }
  std::optional<korv::Action> discover;
  mutable int asked = 0;
};

inline korv::Action discovery(std::string title, std::string id) {
  korv::Action a;
  a.title = std::move(title);
  a.target = std::move(id);
  return a;
}

struct DialogApp {
  shell_test::Harness h;
  std::vector<DiscoveringFrontEnd*> fronts;

  explicit DialogApp(int n = 3) {
    static constexpr const char* names[] = {"RTU, TCP and RTU over TCP", "Binary over TCP", "3.1.1 and 5"};
    std::vector<korvel::Candidate> cs;
    fronts = h.add_protocols<DiscoveringFrontEnd>(cs, n, names);
    h.create_with(std::move(cs));
  }
  korvel::App& app() { return *h.app; }

  // The dialogs' turns of the pass, as the workbench draws them.
  void pass() {
    korvel::newconn_dialog(app());
    korvel::site_prompt_dialog(app());
  }
  void frame() { h.ui.raw_frame([&] { pass(); }, true); }
  // The centre of the first recorded text equal to `text` in the latest frame.
  std::optional<ImVec2> where(std::string_view text) {
    const vantry::DrawRecord* r = vantry::kit_find_text(text);
    if (r == nullptr) return std::nullopt;
    return shell_test::centre(*r);
  }
  int count(std::string_view text) {
    int n = 0;
    for (const auto& r : vantry::kit_recorded())
      if (r.kind == vantry::DrawKind::text && r.text == text) ++n;
    return n;
  }
  // Press at a point in one frame, release in the next (with `also` on the release frame).
  void click(ImVec2 at, const std::function<void()>& also = {}) {
    h.ui.move(at);
    h.ui.press();
    frame();
    h.ui.release();
    if (also) also();
    frame();
  }
};

}  // namespace dialog_test
