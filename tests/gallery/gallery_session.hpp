#pragma once
// What the gallery's GUI tests share: every page of a list opened in the dark and the light
// theme under one Xvfb session, its window found, then handed to the test's own checks.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <span>
#include <string>

#include "korv_test/gui.hpp"

namespace gallery_test {

// One page open in the gallery.
struct OpenPage {
  korv_test::GuiSession& session;
  std::string page;
  bool dark = true;
  std::string window;  // the gallery window's id
  std::string name;    // the screenshot name for the page: "kit-gallery-<page>-<theme>"
};

// For each theme and each of `pages`: starts the gallery on the page, waits for it and its
// window, runs `check`, and stops the gallery. Stops at the first fatal failure.
inline void for_each_page(std::span<const char* const> pages, const std::function<void(OpenPage&)>& check) {
  using namespace std::chrono_literals;
  korv_test::GuiSession session;
  const auto program = korv_test::bin_dir() / "kit-gallery";
  for (const char* theme : {"dark", "light"}) {
    for (const char* page : pages) {
      SCOPED_TRACE(std::string(page) + " " + theme);
      std::filesystem::remove(session.ready_file());
      session.start({{"KORVEL_GALLERY_PAGE", page}, {"KORVEL_GALLERY_THEME", theme}}, program);
      ASSERT_TRUE(session.wait_ready(60s)) << korv_test::read_file(session.program_stderr());
      auto found = session.run({"xdotool", "search", "--sync", "--name", "^Korvel kit gallery$"}, 30s);
      OpenPage open{session, page, std::string(theme) == "dark", korv_test::first_line(found.out),
                    std::string("kit-gallery-") + page + "-" + theme};
      ASSERT_FALSE(open.window.empty());
      check(open);
      if (::testing::Test::HasFatalFailure()) return;
      session.program().stop();
    }
  }
}

}  // namespace gallery_test
