// The pair dialog and the delete confirmation: the proposal of a source and a published tag,
// the proposed id, the tolerance's grammar, the texts of the confirmation, and what a deletion
// takes with it.
#include <GLFW/glfw3.h>
#include <gtest/gtest.h>

#include "tags_dialog_fakes.hpp"

namespace {

using namespace tags_dialog_test;
using korvel::PairDialogState;

// Replaces the project's tags with a, b and c, in that order. The tests lean on it: the dialog's
// proposals take the first tags, and a deletion is checked by position.
struct Project3 : TagsApp {
  Project3() {
    auto& p = app().project.project;
    p.tags = {tag("a", "linea"), tag("b", "linea"), tag("c", "linea")};
  }
};

// The source is the tag the action names, or the first tag when it names none. The published tag
// is then the first one that isn't the source: for b that is a, for a it is b.
TEST(PairDialog, AddPairProposesTheTags) {
  Project3 t;
  t.app().run_action(korvel::action::AddPair{std::string("b")});
  ASSERT_TRUE(t.app().pair_dialog);
  EXPECT_EQ(t.app().pair_dialog->source, "b");
  EXPECT_EQ(t.app().pair_dialog->published, "a");
  t.app().run_action(korvel::action::AddPair{});
  EXPECT_EQ(t.app().pair_dialog->source, "a");
  EXPECT_EQ(t.app().pair_dialog->published, "b");

  // Saving works on the state passed in and writes its error there, so a copy can be spoiled
  // without touching the dialog that is open.
  PairDialogState same = *t.app().pair_dialog;
  same.published = "a";
  EXPECT_FALSE(korvel::pair_dialog_save(t.app(), same));
  EXPECT_EQ(same.error, "A pair joins two different tags");
  // The source is checked before the published tag, so a state with neither reports only the
  // source.
  PairDialogState none;
  EXPECT_FALSE(korvel::pair_dialog_save(t.app(), none));
  EXPECT_EQ(none.error, "Choose the source tag");
  none.source = "a";
  // An id that no tag of the project has counts as not chosen.
  none.published = "gone";
  EXPECT_FALSE(korvel::pair_dialog_save(t.app(), none));
  EXPECT_EQ(none.error, "Choose the published tag");
  EXPECT_TRUE(t.app().project.project.pairs.empty());
}

TEST(PairDialog, ProposedIdsAndIdMessages) {
  Project3 t;
  // Refers to the project's own list, so the checks below see each pair as it is added or changed.
  auto& pairs = t.app().project.project.pairs;
  PairDialogState s;
  s.source = "a";
  s.published = "b";
  // Id and label are both left empty here. The id is then proposed from the source, a + ".pair",
  // and the label falls back to that id.
  ASSERT_TRUE(korvel::pair_dialog_save(t.app(), s));
  EXPECT_EQ(pairs.back().id, "a.pair");
  EXPECT_EQ(pairs.back().label, "a.pair");
  // A successful save also switches the tags view to the pairs and selects the new one.
  EXPECT_EQ(t.app().tags_mode, korvel::TagsViewMode::pairs);
  EXPECT_EQ(t.app().tags_selected_pair, "a.pair");
  EXPECT_EQ(t.app().toast_slot->title, "Pair added");
  // The escapes are the UTF-8 bytes of a right arrow and a middle dot.
  EXPECT_EQ(t.app().toast_slot->detail, "a \xE2\x86\x92 b \xC2\xB7 Ctrl S saves the project");
  PairDialogState second;
  second.source = "a";
  second.published = "c";
  ASSERT_TRUE(korvel::pair_dialog_save(t.app(), second));
  // The proposal depends on the source alone, so a second pair from a collides although it
  // publishes c. The first suffix tried is _2.
  EXPECT_EQ(pairs.back().id, "a.pair_2");
  // Editing: its own id counts as free.
  t.app().run_action(korvel::action::EditPair{"a.pair_2"});
  PairDialogState edit = *t.app().pair_dialog;
  // An empty id is proposed anew. a.pair belongs to the other pair and a.pair_2 to this one, so
  // the result is a.pair_2 again and not a.pair_3.
  edit.id.clear();
  edit.label = "Renamed";
  ASSERT_TRUE(korvel::pair_dialog_save(t.app(), edit));
  // The edited pair is replaced at its place in the list, not appended.
  ASSERT_EQ(pairs.size(), 2u);
  EXPECT_EQ(pairs[1].id, "a.pair_2");
  EXPECT_EQ(pairs[1].label, "Renamed");
  EXPECT_EQ(t.app().toast_slot->title, "Pair updated");

  PairDialogState bad;
  bad.source = "b";
  bad.published = "c";
  bad.id = "x y";
  // A typed id is never altered to make it fit: a forbidden character is named in the error, and a
  // taken id is refused where an empty field would have got a suffix.
  EXPECT_FALSE(korvel::pair_dialog_save(t.app(), bad));
  EXPECT_EQ(bad.error, "An id holds letters, digits, '.', '_' and '-', not ' '");
  bad.id = "a.pair";
  EXPECT_FALSE(korvel::pair_dialog_save(t.app(), bad));
  EXPECT_EQ(bad.error, "The project has a pair a.pair already");
  EXPECT_EQ(korvel::proposed_pair_id({}, "", std::nullopt), ".pair");
}

TEST(PairDialog, Tolerance) {
  struct Case {
    const char* text;
    // Empty with ok set means that the pair is saved without a tolerance. For the refused texts it
    // isn't looked at.
    std::optional<double> tolerance;
    bool ok;
  };
  // Blanks around the number are dropped. The refused texts include infinities and NaN in several
  // spellings, and 1e400, which is beyond the range of a double.
  const Case cases[] = {
      {"", std::nullopt, true}, {"0", 0.0, true},      {"-0", 0.0, true},        {" 0.05 ", 0.05, true},
      {"-1", std::nullopt, false}, {"abc", std::nullopt, false}, {"inf", std::nullopt, false},
      {"NaN", std::nullopt, false}, {".inf", std::nullopt, false}, {"1e400", std::nullopt, false},
  };
  for (const auto& c : cases) {
    // Each case gets a fresh project, so back() is the pair of this case and an empty list proves
    // that this save added nothing.
    Project3 t;
    PairDialogState s;
    s.source = "a";
    s.published = "b";
    s.tolerance = c.text;
    EXPECT_EQ(korvel::pair_dialog_save(t.app(), s), c.ok) << c.text;
    if (c.ok) {
      EXPECT_EQ(t.app().project.project.pairs.back().tolerance, c.tolerance) << c.text;
      if (c.tolerance) {
        // -0.0 == 0.0 holds, so the comparison above can't tell them apart. The sign bit shows
        // that "-0" is stored as plain zero.
        EXPECT_FALSE(std::signbit(*t.app().project.project.pairs.back().tolerance)) << c.text;
      }
    } else {
      EXPECT_EQ(s.error, "The tolerance is a number, 0 or more") << c.text;
      EXPECT_TRUE(t.app().project.project.pairs.empty()) << c.text;
    }
  }
  // Editing a pair starts its tolerance at the shortest text that reads back to the same number.
  for (auto [tolerance, text] : {std::pair{0.0000001, "0.0000001"}, {2.0, "2"}, {0.1 + 0.2, "0.30000000000000004"}}) {
    Project3 t;
    PairDialogState s;
    s.source = "a";
    s.published = "b";
    s.tolerance = "1";
    ASSERT_TRUE(korvel::pair_dialog_save(t.app(), s));
    // Set behind the dialog's back, so the text checked below is formatted from the number and
    // isn't the "1" typed before. 0.1 + 0.2 is not the double nearest 0.3, hence its 17 digits.
    t.app().project.project.pairs.back().tolerance = tolerance;
    t.app().run_action(korvel::action::EditPair{t.app().project.project.pairs.back().id});
    ASSERT_TRUE(t.app().pair_dialog);
    EXPECT_EQ(t.app().pair_dialog->tolerance, text);
  }
}

TEST(PairDialog, FewerThanTwoTagsDisableAddPair) {
  TagsApp t;
  t.app().project.project.tags = {tag("only", "linea")};
  t.app().run_action(korvel::action::AddPair{});
  t.frame();
  t.frame();
  // The dialog's title and its button carry the same text, and the button is drawn after the
  // title, so the last match is the one to click.
  const auto add = t.where_last("Add pair");
  ASSERT_TRUE(add);
  t.click(*add);
  t.frame();
  ASSERT_TRUE(t.app().pair_dialog);
  // A save with these tags would have left an error, so an empty one shows that the click never
  // reached it.
  EXPECT_EQ(t.app().pair_dialog->error, "");
  EXPECT_NE(t.where("The gateway check compares the published tag with what the source held lately."), std::nullopt);
}

// The drawn dialog, Add pair and Edit pair: each select opens its own list and takes its own
// choice, the pointer opening it and the keys choosing (Down, Enter), and the pair made is of
// the two tags chosen. Every control is drawn, under an id of its own.
TEST(PairDialogDrawn, BothSelectsTakeTheirOwnChoiceByPointerAndKeys) {
  for (const bool editing : {false, true}) {
    SCOPED_TRACE(editing ? "Edit pair" : "Add pair");
    Project3 t;
    if (editing) {
      // The same two tags that Add pair proposes, so both rounds start from a and b and can share
      // the steps below.
      t.app().project.project.pairs = {pair("p1", "a", "b")};
      t.app().run_action(korvel::action::EditPair{"p1"});
    } else {
      t.app().run_action(korvel::action::AddPair{});
    }
    ASSERT_TRUE(t.app().pair_dialog);
    // The dialog comes to rest before its controls are looked for.
    for (int i = 0; i < 60; ++i) t.frame();
    const auto title = t.where(editing ? "Edit pair" : "Add pair");
    ASSERT_TRUE(title);
    for (const char* caption : {"Source", "Published", "Label", "Id", "Via", "Tolerance", "Cancel"})
      EXPECT_TRUE(t.where(caption)) << caption;
    ASSERT_TRUE(t.where_last(editing ? "Save pair" : "Add pair"));
    // The fields show a and b, in that order.
    const auto source_at = t.where("a");
    const auto published_at = t.where_last("b");
    ASSERT_TRUE(source_at && published_at);
    // The source field lies above the published one. This confirms that the two texts found are
    // the fields, in the expected order.
    ASSERT_LT(source_at->y, published_at->y);

    // Opens a list by a click, moves down from the field's current choice and takes the row with
    // Enter. Every key gets a frame of its own, and more frames pass before the next field is
    // used.
    const auto choose = [&](ImVec2 field, int downs) {
      t.click(field);
      t.frame();
      for (int i = 0; i < downs; ++i) {
        t.h.ui.key(GLFW_KEY_DOWN);
        t.frame();
      }
      t.h.ui.key(GLFW_KEY_ENTER);
      t.frame();
      for (int i = 0; i < 10; ++i) t.frame();
    };
    // Both fields read b after this, so a search by text could no longer tell them apart. The
    // positions found beforehand still can.
    choose(*source_at, 1);  // a -> b
    ASSERT_TRUE(t.app().pair_dialog);
    EXPECT_EQ(t.app().pair_dialog->source, "b");
    // The open dialog allows the same tag on both sides; only saving refuses it.
    EXPECT_EQ(t.app().pair_dialog->published, "b");
    choose(*published_at, 1);  // b -> c
    ASSERT_TRUE(t.app().pair_dialog);
    EXPECT_EQ(t.app().pair_dialog->source, "b");
    EXPECT_EQ(t.app().pair_dialog->published, "c");

    const auto submit = t.where_last(editing ? "Save pair" : "Add pair");
    ASSERT_TRUE(submit);
    t.click(*submit);
    t.frame();
    EXPECT_FALSE(t.app().pair_dialog);
    const auto& pairs = t.app().project.project.pairs;
    // One pair in either round: adding made the first, editing replaced p1.
    ASSERT_EQ(pairs.size(), 1u);
    EXPECT_EQ(pairs[0].source, "b");
    EXPECT_EQ(pairs[0].published, "c");
  }
}

TEST(DeleteConfirmation, Texts) {
  Project3 t;
  auto& p = t.app().project.project;
  p.pairs = {pair("g1", "a", "b"), pair("g2", "c", "a")};
  using korvel::DeleteConfirmation;
  // A tag is in use on either side of a pair: a is the source of g1 and the published tag of g2.
  // The flag in front of the id is false for a tag and true for a pair.
  EXPECT_EQ(korvel::delete_texts(p, DeleteConfirmation{false, "a"})->consequence,
            "The pairs that use it are deleted too: Pair g1, Pair g2.");
  EXPECT_EQ(korvel::delete_texts(p, DeleteConfirmation{false, "b"})->consequence,
            "The pair that uses it is deleted too: Pair g1.");
  p.tags.edit().push_back(tag("d", "linea"));
  const auto free = korvel::delete_texts(p, DeleteConfirmation{false, "d"});
  EXPECT_EQ(free->title, "Delete tag");
  EXPECT_EQ(free->question, "Delete the tag label d (d) from the project?");
  EXPECT_EQ(free->consequence, "No pair uses it.");
  const auto pt = korvel::delete_texts(p, DeleteConfirmation{true, "g2"});
  EXPECT_EQ(pt->title, "Delete pair");
  EXPECT_EQ(pt->question, "Delete the pair Pair g2 from the project?");
  EXPECT_EQ(pt->consequence, "Its tags c and a stay.");
  // A record that is no longer there yields no texts at all.
  EXPECT_FALSE(korvel::delete_texts(p, DeleteConfirmation{true, "gone"}));
}

TEST(DeleteConfirmation, TagTakesItsPairsAlong) {
  Project3 t;
  auto& p = t.app().project.project;
  // Tag a is the source in g1 and g3 and the published tag in g2. g2 and g3 are neighbours, so a
  // removal that steps over the element after an erased one would leave g3 behind.
  p.pairs = {pair("g1", "a", "b"), pair("keep1", "b", "c"), pair("g2", "c", "a"), pair("g3", "a", "c"),
             pair("keep2", "c", "b")};
  t.app().tags_selected = "a";
  t.app().tags_selected_pair = "g2";
  // An entry has to exist for its removal to show.
  t.app().source_history["a"] = {};
  korvel::carry_out_delete(t.app(), {false, "a"});
  ASSERT_EQ(p.tags.size(), 2u);
  EXPECT_EQ(p.tags[0].id, "b");
  ASSERT_EQ(p.pairs.size(), 2u);
  EXPECT_EQ(p.pairs[0].id, "keep1");
  EXPECT_EQ(p.pairs[1].id, "keep2");
  // Both selections pointed at records that are now gone, g2 only because its tag was deleted.
  EXPECT_FALSE(t.app().tags_selected);
  EXPECT_FALSE(t.app().tags_selected_pair);
  EXPECT_FALSE(t.app().source_history.contains("a"));
  EXPECT_TRUE(t.app().project.dirty);
  EXPECT_EQ(t.app().toast_slot->title, "Tag deleted");
  EXPECT_EQ(t.app().toast_slot->detail, "a and the 3 pairs that used it \xC2\xB7 Ctrl S saves the project");

  korvel::carry_out_delete(t.app(), {true, "keep1"});
  EXPECT_EQ(p.tags.size(), 2u);
  ASSERT_EQ(p.pairs.size(), 1u);
  EXPECT_EQ(t.app().toast_slot->title, "Pair deleted");
  EXPECT_EQ(t.app().toast_slot->detail, "keep1 \xC2\xB7 Ctrl S saves the project");
  // Only keep2, from c to b, is left, so the toast uses the singular. With it gone, deleting b
  // afterwards names no pairs.
  korvel::carry_out_delete(t.app(), {false, "c"});
  EXPECT_EQ(t.app().toast_slot->detail, "c and the pair that used it \xC2\xB7 Ctrl S saves the project");
  korvel::carry_out_delete(t.app(), {false, "b"});
  EXPECT_EQ(t.app().toast_slot->detail, "b \xC2\xB7 Ctrl S saves the project");
}

TEST(DeleteConfirmation, GoneRecordVanishesWithoutAToast) {
  Project3 t;
  t.app().run_action(korvel::action::ConfirmDeleteTag{"b"});
  // Removes b directly, not through the confirmation. edit() is evaluated before begin(), so the
  // iterator belongs to the list that edit() returns.
  t.app().project.project.tags.edit().erase(t.app().project.project.tags.begin() + 1);
  t.frame();
  EXPECT_FALSE(t.app().delete_confirmation);
  EXPECT_FALSE(t.app().toast_slot);
  // Dropping the confirmation is not a deletion and doesn't mark the project as changed.
  EXPECT_FALSE(t.app().project.dirty);
}

TEST(DeleteConfirmation, DeleteWithEscapeInTheSameFrameDeletes) {
  Project3 t;
  t.app().project.project.pairs = {pair("g1", "a", "b")};
  t.app().run_action(korvel::action::ConfirmDeletePair{"g1"});
  t.frame();
  t.frame();
  EXPECT_NE(t.where("Its tags a and b stay."), std::nullopt);
  EXPECT_NE(t.where("Ctrl S saves the project; until then the file is unchanged."), std::nullopt);
  // Escape and Delete in one frame: the deletion wins over the close.
  const korvel::DeleteConfirmation shown = *t.app().delete_confirmation;
  t.app().delete_confirmation.reset();  // the pass takes it out while it draws
  // Both flags are set, and the pair goes while its tags stay. The confirmation, taken out above,
  // must not come back.
  korvel::delete_confirmation_apply(t.app(), shown, {true, true});
  EXPECT_TRUE(t.app().project.project.pairs.empty());
  EXPECT_EQ(t.app().project.project.tags.size(), 3u);
  EXPECT_FALSE(t.app().delete_confirmation);
  // Delete clicked.
  t.app().project.project.pairs = {pair("g1", "a", "b")};
  t.app().run_action(korvel::action::ConfirmDeletePair{"g1"});
  t.frame();
  t.frame();
  // The title reads "Delete pair" too; the button is the last text drawn with these words.
  const auto del = t.where_last("Delete pair");
  ASSERT_TRUE(del);
  t.click(*del);
  EXPECT_TRUE(t.app().project.project.pairs.empty());
  // Cancel keeps everything.
  t.app().run_action(korvel::action::ConfirmDeleteTag{"a"});
  t.frame();
  t.frame();
  const auto cancel = t.where("Cancel");
  ASSERT_TRUE(cancel);
  t.click(*cancel);
  EXPECT_FALSE(t.app().delete_confirmation);
  EXPECT_EQ(t.app().project.project.tags.size(), 3u);
}

}  // namespace
