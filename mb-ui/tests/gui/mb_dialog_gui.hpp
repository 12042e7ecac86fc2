#pragma once
// What the GUI tests of the Modbus connection dialog share: the form opened as a user opens it,
// and text typed into a field until the UI trace shows it.
#include <chrono>
#include <string>
#include <string_view>

#include "korv_test/gui_app.hpp"

namespace mb_gui {

using namespace std::chrono_literals;

// Opens the Modbus form from "New connection" (Ctrl N), as a user does.
inline bool open_modbus_form(korv_test::GuiSession& gui, const std::string& window) {
  gui.run({"xdotool", "windowactivate", "--sync", window});
  // The program sometimes misses the release of Ctrl (between the shell's event list and the
  // toolkit); a tap on Ctrl releases it, or the "n" of a name typed later opens this again.
  korv_test::window_keys(gui, window, {"key", "ctrl+n"});
  korv_test::window_keys(gui, window, {"key", "ctrl"});
  // The protocol picker settles in place before its row is clicked (the click follows it), and
  // fades in before it takes a click: a click it let pass is made again. The Modbus form is the
  // one with the section list.
  if (!korv_test::click_until_shown(gui, window, "Modbus", {}, "Advanced") ||
      !gui.wait_for_text("Cold rooms, line B", 60s, "hint"))
    return false;
  // The dialog settles in place over its first frames: what is clicked is read after a frame
  // that shows its form.
  return gui.wait_for_frame_after(gui.frame_mark());
}

// A click into the field at (x, y), Ctrl A, then the text. A tap on Ctrl releases it, which the
// program sometimes misses and then takes the first typed character as a shortcut.
inline void type_at(const korv_test::GuiSession& gui, const std::string& window, int x, int y, const std::string& text) {
  gui.click_at(window, x, y);
  // The field takes the keyboard from the frame after the click.
  gui.wait_for_frame_after(gui.frame_mark());
  auto mark = gui.frame_mark();
  korv_test::window_keys(gui, window, {"key", "ctrl+a"});
  korv_test::window_keys(gui, window, {"key", "ctrl"});
  gui.wait_for_frame_after(mark);
  mark = gui.frame_mark();
  korv_test::window_keys(gui, window, {"type", "--delay", "40", text});
  gui.wait_for_frame_after(mark);
}

// Types into the field showing `shown` (of `role`) until it holds the text, three times at
// most; a masked field is not read back.
inline bool type_into(const korv_test::GuiSession& gui, const std::string& window, std::string_view shown,
                      std::string_view role, const std::string& text, bool masked = false) {
  auto field = gui.wait_for_text(shown, 60s, role);
  return field && korv_test::type_over(gui, window, *field, text, 0, 0, masked);
}

// Types a text with spaces into the empty field showing the hint: a space typed while no field
// has the keyboard would press whatever control has the focus, so one letter is typed first
// and seen in the field before the text goes in.
inline bool type_into_empty(const korv_test::GuiSession& gui, const std::string& window, std::string_view hint,
                            const std::string& text) {
  for (int attempt = 0; attempt < 3; ++attempt) {
    auto field = gui.wait_for_text(hint, 10s, "hint");
    if (!field) return gui.wait_for_text(text, 10s, "field").has_value();
    if (!gui.click_on(window, *field)) continue;
    korv_test::window_keys(gui, window, {"type", "q"});
    if (!gui.wait_for_text("q", 10s, "field")) continue;
    auto mark = gui.frame_mark();
    korv_test::window_keys(gui, window, {"key", "BackSpace"});
    gui.wait_for_frame_after(mark);
    korv_test::window_keys(gui, window, {"type", "--delay", "40", text});
    if (gui.wait_for_text(text, 10s, "field")) return true;
  }
  return false;
}

}  // namespace mb_gui
