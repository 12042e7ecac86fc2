#pragma once
// What "Copy as mbpoll" left on the clipboard of the program under Xvfb, and that command run
// as a shell would split it, without a shell.
#include <chrono>
#include <string>

#include "korv_test/gui_app.hpp"

namespace mb::ui::test {

// The clipboard's text once it holds an mbpoll command; what it holds at the deadline otherwise.
inline std::string copied_mbpoll_command(const korv_test::GuiSession& gui) {
  std::string clip;
  korv_test::wait_until(
      [&] {
        clip = gui.run({"xclip", "-o", "-selection", "clipboard"}).out;
        return clip.starts_with("mbpoll ");
      },
      std::chrono::seconds(60));
  return clip;
}

// The command's exit code on the first line of `out`, its standard output after it.
inline korv_test::RunResult run_split_command(const korv_test::GuiSession& gui, const std::string& command) {
  return gui.run({"/usr/bin/python3", "-c",
                  "import shlex,subprocess,sys\n"
                  "r = subprocess.run(shlex.split(sys.argv[1]), capture_output=True, text=True, timeout=20)\n"
                  "print(r.returncode)\nprint(r.stdout)\n",
                  command},
                 std::chrono::seconds(40));
}

}  // namespace mb::ui::test
