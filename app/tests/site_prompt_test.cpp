// The site prompt: the ids of new sites, the name checks, what a submission changes, and the
// closing rule over another dialog, on a headless App.
#include <gtest/gtest.h>

#include "dialog_fakes.hpp"
#include "vantry/kit_fonts.hpp"

namespace {

using dialog_test::DialogApp;
using korvel::Site;
using korvel::SitePromptFrame;
using korvel::SitePromptState;

TEST(SitePromptSlug, TheTableOfNamesAndTakenIds) {
  struct Case {
    const char* name;
    std::vector<Site> sites;
    const char* id;
  } cases[] = {
      {"Cold storage plant", {}, "cold-storage-plant"},
      {"Line A / Bay 3", {}, "line-a-bay-3"},
      {"\xC3\x86r\xC3\xB8 hall", {}, "r-hall"},
      {"!!!", {}, "site"},
      {"!!!", {{"site", "One"}, {"site-2", "Two"}}, "site-3"},
      {"Plant 2", {{"plant-2", "Another name"}}, "plant-2-2"},
      {"  -Tank--farm- ", {}, "tank-farm"},
      {"\xFF\xFE" "bad bytes", {}, "bad-bytes"},
      {"Site", {{"Site", "case differs"}}, "site"},
  };
  for (const auto& c : cases) EXPECT_EQ(korvel::site_slug(c.name, c.sites), c.id) << c.name;
}

SitePromptFrame submitted() {
  SitePromptFrame f;
  f.enter_pressed = true;
  return f;
}

TEST(SitePromptSubmit, NameChecksKeepThePromptOpenWithTheMessage) {
  DialogApp d;
  auto& sites = d.app().project.project.sites;
  sites = {{"bench", "bench"}, {"north", "North hall"}};
  d.app().project.dirty = false;
  struct Case {
    SitePromptState state;
    std::optional<std::string> error;
  } cases[] = {
      {{std::nullopt, "  Bench  ", ""}, "There is a site named Bench already"},
      {{std::nullopt, " \t ", ""}, "A site needs a name"},
      {{std::nullopt, "", "an earlier message"}, "A site needs a name"},
      {{std::string("north"), "BENCH", ""}, "There is a site named BENCH already"},
  };
  for (auto& c : cases) {
    const std::string typed = c.state.name;
    korvel::site_prompt_apply(d.app(), c.state, submitted());
    ASSERT_TRUE(d.app().site_prompt) << typed;
    EXPECT_EQ(d.app().site_prompt->error, *c.error);
    EXPECT_EQ(d.app().site_prompt->name, typed);
    d.app().site_prompt.reset();
  }
  EXPECT_FALSE(d.app().project.dirty);
  EXPECT_EQ(sites.size(), 2u);
  // A refused name and a close in the same frame: the prompt goes, nothing changes.
  SitePromptFrame both = submitted();
  both.cancel_clicked = true;
  korvel::site_prompt_apply(d.app(), {std::nullopt, "bench", ""}, both);
  EXPECT_FALSE(d.app().site_prompt);
  EXPECT_EQ(sites.size(), 2u);
}

TEST(SitePromptSubmit, RenamesKeepTheIdAndNewSitesShowOpen) {
  DialogApp d;
  auto& sites = d.app().project.project.sites;
  sites = {{"bench", "bench"}};
  // Renaming the site to its own name in other letter case.
  korvel::site_prompt_apply(d.app(), {std::string("bench"), "  Bench ", ""}, submitted());
  EXPECT_FALSE(d.app().site_prompt);
  ASSERT_EQ(sites.size(), 1u);
  EXPECT_EQ(sites[0], (Site{"bench", "Bench"}));
  EXPECT_TRUE(d.app().project.dirty);
  // Renaming an id the project does not list appends it.
  korvel::site_prompt_apply(d.app(), {std::string("lab"), "Test lab", ""}, submitted());
  ASSERT_EQ(sites.size(), 2u);
  EXPECT_EQ(sites[1], (Site{"lab", "Test lab"}));
  // A new site: the trimmed name, its id, and its branch open in the explorer.
  korvel::SitePromptFrame click;
  click.submit_clicked = true;
  korvel::site_prompt_apply(d.app(), {std::nullopt, " Line A / Bay 3 ", "old message"}, click);
  EXPECT_FALSE(d.app().site_prompt);
  ASSERT_EQ(sites.size(), 3u);
  EXPECT_EQ(sites[2], (Site{"line-a-bay-3", "Line A / Bay 3"}));
  EXPECT_TRUE(d.app().expanded.contains("s:line-a-bay-3"));
  // No submission: a close drops the prompt, otherwise it stays.
  korvel::site_prompt_apply(d.app(), {std::nullopt, "Kept", ""}, {});
  ASSERT_TRUE(d.app().site_prompt);
  EXPECT_EQ(d.app().site_prompt->name, "Kept");
  korvel::SitePromptFrame close;
  close.close = true;
  SitePromptState kept = *d.app().site_prompt;
  d.app().site_prompt.reset();
  korvel::site_prompt_apply(d.app(), kept, close);
  EXPECT_FALSE(d.app().site_prompt);
  EXPECT_EQ(sites.size(), 3u);
}

TEST(SitePromptDialog, TextsForNewAndRename) {
  DialogApp d;
  d.app().site_prompt = SitePromptState{};
  d.frame();
  d.frame();
  EXPECT_NE(vantry::kit_find_text("New site"), nullptr);
  EXPECT_NE(vantry::kit_find_text("Name"), nullptr);
  EXPECT_NE(vantry::kit_find_text("Saved in the project file; connections of any protocol can be in it."), nullptr);
  EXPECT_NE(vantry::kit_find_text("Create site"), nullptr);
  EXPECT_NE(vantry::kit_find_text("Cancel"), nullptr);
  // Enter with the button disabled still submits and shows the message in place of the footnote.
  d.h.ui.key(GLFW_KEY_ENTER);
  d.frame();
  d.frame();
  ASSERT_TRUE(d.app().site_prompt);
  EXPECT_EQ(d.app().site_prompt->error, "A site needs a name");
  const auto* message = vantry::kit_find_text("A site needs a name");
  ASSERT_NE(message, nullptr);
  EXPECT_EQ(message->color, vantry::kit_theme()[vantry::Role::danger]);
  EXPECT_EQ(vantry::kit_find_text("Saved in the project file; connections of any protocol can be in it."), nullptr);

  DialogApp r;
  r.app().project.project.sites = {{"north", "North hall"}};
  r.app().site_prompt = SitePromptState{std::string("north"), "North hall", ""};
  r.frame();
  r.frame();
  EXPECT_NE(vantry::kit_find_text("Rename site"), nullptr);
  EXPECT_NE(vantry::kit_find_text("Rename"), nullptr);
  EXPECT_NE(vantry::kit_find_text("The site keeps its id: its connections stay in it."), nullptr);
}

TEST(SitePromptDialog, TypedNameAndEnterCreateTheSite) {
  DialogApp d;
  d.app().site_prompt = SitePromptState{};
  d.frame();
  d.frame();
  for (char c : std::string("Line A / Bay 3")) d.h.ui.events().character(static_cast<unsigned char>(c));
  d.frame();
  ASSERT_TRUE(d.app().site_prompt);
  EXPECT_EQ(d.app().site_prompt->name, "Line A / Bay 3");
  d.h.ui.key(GLFW_KEY_ENTER);
  d.frame();
  d.frame();
  EXPECT_FALSE(d.app().site_prompt);
  ASSERT_FALSE(d.app().project.project.sites.empty());
  EXPECT_EQ(d.app().project.project.sites.back(), (Site{"line-a-bay-3", "Line A / Bay 3"}));
}

// Enter on a name the prompt refuses (blank, or a site's already) leaves it open with the
// message, and the field takes the keys of the very next frames: Ctrl+A, Backspace and the name
// typed anew replace what it held, and Enter then creates the site.
TEST(SitePromptDialog, ARefusedEnterLeavesTheNextFramesKeysToTheField) {
  for (const std::string refused : {"", "Bench"}) {
    SCOPED_TRACE(refused);
    DialogApp d;
    d.app().project.project.sites = {{"bench", "Bench"}};
    d.app().site_prompt = SitePromptState{};
    d.frame();
    d.frame();
    const auto type = [&](std::string_view text) {
      for (char c : text) d.h.ui.events().character(static_cast<unsigned char>(c));
      d.frame();
    };
    type(refused);
    d.h.ui.key(GLFW_KEY_ENTER);
    d.frame();
    ASSERT_TRUE(d.app().site_prompt);
    EXPECT_FALSE(d.app().site_prompt->error.empty());
    d.h.ui.key(GLFW_KEY_A, vantry::kModCtrl);
    d.frame();
    d.h.ui.key(GLFW_KEY_BACKSPACE);
    d.frame();
    type("Line 2");
    ASSERT_TRUE(d.app().site_prompt);
    EXPECT_EQ(d.app().site_prompt->name, "Line 2");
    d.h.ui.key(GLFW_KEY_ENTER);
    d.frame();
    ASSERT_FALSE(d.app().site_prompt);
    EXPECT_EQ(d.app().project.project.sites.back(), (Site{"line-2", "Line 2"}));
  }
}

TEST(SitePromptDialog, CancelAndCloseWithAnEmptyFocusedField) {
  for (const char* button : {"Cancel", "Close"}) {
    DialogApp d;
    d.app().site_prompt = SitePromptState{};
    d.frame();
    d.frame();
    std::optional<ImVec2> at;
    if (std::string_view(button) == "Cancel") {
      at = d.where("Cancel");
    } else {
      // The header's close button: the right end of the title row.
      const auto* title = vantry::kit_find_text("New site");
      ASSERT_NE(title, nullptr);
      for (const auto& r : vantry::kit_recorded()) {
        const bool same_row = r.min.y < title->max.y && r.max.y > title->min.y;
        if (r.kind == vantry::DrawKind::text && same_row && r.min.x > title->max.x)
          at = shell_test::centre(r);
      }
    }
    ASSERT_TRUE(at) << button;
    d.click(*at);
    d.frame();
    EXPECT_FALSE(d.app().site_prompt) << button;
    EXPECT_FALSE(d.app().project.dirty) << button;
  }
}

TEST(SitePromptDialog, EscapeOverAnotherDialogClosesOnlyThePrompt) {
  DialogApp d;
  d.app().new_connection_open = true;
  d.frame();
  d.frame();
  d.app().site_prompt = SitePromptState{};
  d.frame();
  d.frame();
  d.h.ui.key(GLFW_KEY_ESCAPE);
  d.frame();
  EXPECT_FALSE(d.app().site_prompt);
  EXPECT_TRUE(d.app().new_connection_open);
  d.frame();
  d.h.ui.key(GLFW_KEY_ESCAPE);
  d.frame();
  EXPECT_FALSE(d.app().new_connection_open);
}

}  // namespace
