// The tag dialog: the save's checks in order, the choice list and its filter, the id proposal,
// a connection change, a rename that moves the pair ends, and the "addtag" scene's prefill.
#include <GLFW/glfw3.h>
#include <gtest/gtest.h>

#include <imgui_internal.h>

#include "tags_dialog_fakes.hpp"

namespace {

using namespace tags_dialog_test;
using korvel::TagDialogState;

// Each row spoils one field and leaves the others valid, so the message tells which check refused
// the save.
TEST(TagDialogSave, ChecksInOrder) {
  struct Case {
    const char* what;
    std::optional<std::string> connection;
    std::string address, id;
    std::string error;
  };
  // Fields of spaces alone count as empty, for the address and the id alike. A bad id's message
  // names the character it stumbled on, here the space in "cr1 temp".
  const Case cases[] = {
      {"no connection", std::nullopt, "u1:5", "new.id", "Choose a connection"},
      {"not in the build", "ghost", "u1:5", "new.id", "The connection is not in this build"},
      {"no address", "linea", "  ", "new.id", "Pick or type an address"},
      {"unreadable address", "linea", "x9", "new.id", "not a register: x9"},
      {"empty id", "linea", "u1:5", " ", "A tag needs an id"},
      {"bad id", "linea", "u1:5", "cr1 temp", "An id holds letters, digits, '.', '_' and '-', not ' '"},
      {"taken id", "linea", "u1:5", "t1", "The project has a tag t1 already"},
  };
  for (const auto& c : cases) {
    // Each case gets a new App, so no tag, toast or dirty flag carries over from the one before.
    TagsApp t;
    t.app().project.project.tags = {tag("t1", "linea")};
    TagDialogState s;
    s.connection = c.connection;
    s.address = c.address;
    s.id = c.id;
    EXPECT_FALSE(korvel::tag_dialog_save(t.app(), s)) << c.what;
    EXPECT_EQ(s.error, c.error) << c.what;
    // A refused save changes nothing: the one tag stays alone and the project is not marked as
    // changed.
    EXPECT_EQ(t.app().project.project.tags.size(), 1u) << c.what;
    EXPECT_FALSE(t.app().project.dirty) << c.what;
  }
  TagsApp t;
  TagDialogState s;
  s.connection = "linea";
  // The spaces around the address, id and unit are there to be trimmed; the saved tag is compared
  // without them.
  s.address = " u1:5 ";
  s.id = " new.id ";
  s.unit = " kWh ";
  ASSERT_TRUE(korvel::tag_dialog_save(t.app(), s));
  const auto& saved = t.app().project.project.tags.back();
  EXPECT_EQ(saved.id, "new.id");
  EXPECT_EQ(saved.label, "new.id");  // an empty label takes the id
  EXPECT_EQ(saved.eu, "kWh");
  EXPECT_EQ(saved.address, reg(1, 5));
  EXPECT_TRUE(t.app().project.dirty);
  ASSERT_TRUE(t.app().toast_slot);
  EXPECT_EQ(t.app().toast_slot->title, "Tag added");
  EXPECT_EQ(t.app().toast_slot->detail, "new.id \xC2\xB7 Ctrl S saves the project");
  // The new tag becomes the selected one, by its trimmed id.
  EXPECT_EQ(t.app().tags_selected, "new.id");
}

TEST(TagDialogChoices, PickFillsProposesAndSavesWithoutParsing) {
  TagsApp t;
  // This tag already holds the id that the first choice would propose, which forces the numbered
  // one below.
  t.app().project.project.tags = {tag("cold_room_2.energy_total", "linea")};
  t.app().run_action(korvel::action::AddTag{});
  ASSERT_TRUE(t.app().tag_dialog);
  // The test works on a copy. tag_dialog_apply puts its result in the App's own state, so the copy
  // is read again after each call.
  TagDialogState s = *t.app().tag_dialog;
  korvel::refresh_tag_choices(t.app(), s);
  ASSERT_EQ(s.choices.size(), 3u);
  korvel::TagDialogFrame pick;
  pick.picked = s.choices[0];
  korvel::tag_dialog_apply(t.app(), s, pick);
  s = *t.app().tag_dialog;
  EXPECT_EQ(s.address, "u2:100");
  EXPECT_EQ(s.label, "cold_room_2.energy_total");
  EXPECT_EQ(s.unit, "kWh");
  EXPECT_EQ(s.id, "cold_room_2.energy_total_2");  // the plain id is taken
  EXPECT_TRUE(s.scroll);
  // The whole list, with the picked row marked.
  EXPECT_EQ(korvel::shown_tag_choices(s).size(), 3u);
  // A picked choice brings its address along, so the save has no text to parse and the fake's
  // parse count must stand still.
  const int parses = t.mb->parses;
  ASSERT_TRUE(korvel::tag_dialog_save(t.app(), s));
  EXPECT_EQ(t.mb->parses, parses);
  EXPECT_EQ(t.app().project.project.tags.back().address, reg(2, 100));
}

// The field's text matches the choices caseless under full case folding, by label and by
// detail: capitals and small letters outside ASCII alike, and "ß" against "ss".
TEST(TagDialogChoices, TypingMatchesCaselessBeyondAscii) {
  TagsApp t;
  // The literal is split after \x9F because a hex escape takes in every hex digit that follows,
  // and the "e" would become part of it.
  t.mb->choices["linea"] = {
      {"linea", reg(1, 1), "\xC3\x96l-Pumpe", "", "unit 1 \xC2\xB7 coil 1"},
      {"linea", reg(1, 2), "Valve 2", "", "Stra\xC3\x9F" "e 3"},
      {"linea", reg(1, 3), "Oil pump", "", "unit 1 \xC2\xB7 coil 3"},
  };
  TagDialogState s;
  s.connection = "linea";
  korvel::refresh_tag_choices(t.app(), s);
  struct Case {
    const char* typed;
    std::vector<std::string> shown;
  };
  // "strasse" finds "Valve 2" through its detail, "Straße 3", since full case folding turns "ß"
  // into "ss". "PUMP" finds two choices, in list order, and spaces around the typed text do not
  // count.
  const Case cases[] = {
      {"\xC3\x96l", {"\xC3\x96l-Pumpe"}},
      {"\xC3\xB6l", {"\xC3\x96l-Pumpe"}},
      {"\xC3\x96L", {"\xC3\x96l-Pumpe"}},
      {"strasse", {"Valve 2"}},
      {"STRASSE", {"Valve 2"}},
      {"  Stra\xC3\x9F" "e ", {"Valve 2"}},
      {"PUMP", {"\xC3\x96l-Pumpe", "Oil pump"}},
  };
  for (const auto& c : cases) {
    // The typed text goes in the address field itself, which serves as the list's filter too.
    s.address = c.typed;
    std::vector<std::string> shown;
    for (const auto* choice : korvel::shown_tag_choices(s)) shown.push_back(choice->name);
    EXPECT_EQ(shown, c.shown) << c.typed;
  }
}

TEST(TagDialogChoices, TypingNarrowsAndTypingBackRestores) {
  TagsApp t;
  TagDialogState s;
  s.connection = "linea";
  korvel::refresh_tag_choices(t.app(), s);
  auto names = [&] {
    std::vector<std::string> out;
    for (const auto* c : korvel::shown_tag_choices(s)) out.push_back(c->name);
    return out;
  };
  // "Pump 2" matches by its label and "Fan" by its detail.
  s.address = " PUMP ";
  EXPECT_EQ(names(), (std::vector<std::string>{"Pump 2", "Fan"}));  // by label, then by detail
  s.address = "unit 3";
  EXPECT_TRUE(names().empty());
  s.address = "\xC3\x84";  // letters outside A to Z are compared as they are
  EXPECT_TRUE(names().empty());
  // After a pick the address field holds the choice's own address. It is not used as a filter
  // then, so all three rows show.
  korvel::fill_tag_form(t.app(), s, s.choices[1]);
  EXPECT_EQ(names().size(), 3u);
  // One character less and the text is no longer the picked address, so it filters again and
  // matches nothing.
  s.address = "u1:";
  EXPECT_EQ(names().size(), 0u);
  // Typing the address back restores the pick: the whole list shows, and the save below takes the
  // picked address without parsing.
  s.address = "u1:7";
  EXPECT_EQ(names().size(), 3u);
  const int parses = t.mb->parses;
  s.id = "pump";
  ASSERT_TRUE(korvel::tag_dialog_save(t.app(), s));
  EXPECT_EQ(t.mb->parses, parses);
}

TEST(TagDialogChoices, TypedLabelAndIdAreKept) {
  TagsApp t;
  TagDialogState s;
  s.connection = "linea";
  korvel::refresh_tag_choices(t.app(), s);
  s.label = "My pump";
  korvel::TagDialogFrame typed;
  // The flag stands for an edit of the Label field in this frame; it makes the dialog propose an
  // id, "My pump" giving "my_pump".
  typed.label_changed = true;
  korvel::tag_dialog_apply(t.app(), s, typed);
  s = *t.app().tag_dialog;
  EXPECT_EQ(s.id, "my_pump");
  korvel::TagDialogFrame pick;
  pick.picked = s.choices[2];
  korvel::tag_dialog_apply(t.app(), s, pick);
  s = *t.app().tag_dialog;
  // The pick fills the unit, which was still empty, but leaves the label the user typed.
  EXPECT_EQ(s.label, "My pump");
  EXPECT_EQ(s.unit, "%");
  s.id = "hand.typed";
  // Once the id was edited by hand, a new label no longer replaces it.
  s.id_touched = true;
  s.label = "Other";
  korvel::tag_dialog_apply(t.app(), s, typed);
  EXPECT_EQ(t.app().tag_dialog->id, "hand.typed");

  struct Slug {
    const char* label;
    const char* id;
  };
  // Letters become small, and a run of other characters becomes one underscore: " / " gives "_" in
  // "cold_room_1_temp". None is left at the ends or beside a dot, so "a. b" gives "a.b". Dots and
  // dashes inside stay, non-ASCII letters are dropped, and "tag" is used when nothing remains.
  const Slug slugs[] = {{"  Cold Room 1 / Temp  ", "cold_room_1_temp"}, {"a. b", "a.b"}, {"--x--", "x"},
                        {"\xC3\xA9t\xC3\xA9", "t"}, {"!!!", "tag"}, {"Line-A.kW", "line-a.kw"}};
  for (const auto& c : slugs) {
    TagDialogState f;
    f.label = c.label;
    korvel::suggest_tag_id({}, f);
    EXPECT_EQ(f.id, c.id) << c.label;
  }
}

TEST(TagDialogChoices, ConnectionChangeEmptiesTheAddressAndAsksOnce) {
  TagsApp t;
  t.app().run_action(korvel::action::AddTag{});
  t.frame();
  t.frame();
  // Two frames were drawn but the front end was asked for its choices once; the list is kept in
  // the dialog's state.
  EXPECT_EQ(t.mb->choice_asks, 1);
  TagDialogState s = *t.app().tag_dialog;
  korvel::fill_tag_form(t.app(), s, s.choices[1]);
  s.label = "kept";
  s.id = "kept.id";
  s.unit = "bar";
  korvel::TagDialogFrame change;
  // Index 1 is "lineb", the second connection in the select.
  change.connection_index = 1;
  change.connection_chosen = true;
  korvel::tag_dialog_apply(t.app(), s, change);
  s = *t.app().tag_dialog;
  EXPECT_EQ(s.connection, "lineb");
  // The address and the pick belong to the old connection and are dropped; label, id and unit do
  // not depend on it and stay.
  EXPECT_EQ(s.address, "");
  EXPECT_FALSE(s.picked);
  EXPECT_EQ(s.label, "kept");
  EXPECT_EQ(s.id, "kept.id");
  EXPECT_EQ(s.unit, "bar");
  t.frame();
  t.frame();
  t.frame();
  // The change costs one more request, however many frames follow.
  EXPECT_EQ(t.mb->choice_asks, 2);
  EXPECT_EQ(t.mb->asked.back(), "lineb");
  EXPECT_NE(vantry::kit_find_text("Valve"), nullptr);
}

TEST(TagDialogEdit, RenameMovesPairEndsAndHistory) {
  TagsApp t;
  auto& p = t.app().project.project;
  p.tags = {tag("a", "linea"), tag("b", "linea")};
  // The tag is the source in g1, the published end in g2 and both in g3, so each end has to be
  // renamed by itself.
  p.pairs = {pair("g1", "a", "b"), pair("g2", "b", "a"), pair("g3", "a", "a")};
  t.app().source_history["a"] = {korv::TagSample{{}, 1, 2.0}};
  // An empty history already sits under the new id. A move that only inserts where the key is
  // absent would lose the sample, so one sample is expected under "a2" afterwards.
  t.app().source_history["a2"] = {};
  t.app().pair_summary = std::vector{korvel::PairSummary{"g1", korv::PairVerdictKind::agree, std::nullopt}};
  t.app().run_action(korvel::action::EditTag{"a"});
  ASSERT_TRUE(t.app().tag_dialog);
  TagDialogState s = *t.app().tag_dialog;
  EXPECT_EQ(s.address, "u1:1");
  // Editing starts with the tag's present address as the pick, as if it had just been chosen from
  // the list.
  ASSERT_TRUE(s.picked);
  EXPECT_EQ(s.picked->text, "u1:1");
  s.id = "a2";
  ASSERT_TRUE(korvel::tag_dialog_save(t.app(), s));
  // The tag is replaced where it stands, so its place in the list does not change.
  EXPECT_EQ(p.tags[0].id, "a2");
  EXPECT_EQ(p.pairs[0].source, "a2");
  EXPECT_EQ(p.pairs[1].published, "a2");
  EXPECT_EQ(p.pairs[2].source, "a2");
  EXPECT_EQ(p.pairs[2].published, "a2");
  EXPECT_FALSE(t.app().source_history.contains("a"));
  ASSERT_EQ(t.app().source_history["a2"].size(), 1u);
  EXPECT_FALSE(t.app().pair_summary);  // the front ends are given the checks again
  EXPECT_EQ(t.app().toast_slot->title, "Tag updated");
  EXPECT_EQ(t.app().toast_slot->detail, "a2 \xC2\xB7 Ctrl S saves the project");
  // Its own id passes the duplicate check; another tag's id does not.
  t.app().run_action(korvel::action::EditTag{"b"});
  s = *t.app().tag_dialog;
  // Saving "b" unchanged must succeed: the duplicate check leaves out the tag being edited.
  EXPECT_TRUE(korvel::tag_dialog_save(t.app(), s));
  t.app().run_action(korvel::action::EditTag{"b"});
  s = *t.app().tag_dialog;
  s.id = "a2";
  EXPECT_FALSE(korvel::tag_dialog_save(t.app(), s));
  EXPECT_EQ(s.error, "The project has a tag a2 already");
}

TEST(TagDialogDrawn, TextsErrorsAndNoConnections) {
  TagsApp t;
  t.app().project.project.tags = {tag("t1", "linea")};
  t.app().run_action(korvel::action::EditTag{"t1"});
  t.frame();
  t.frame();
  EXPECT_NE(t.where("Edit tag"), std::nullopt);
  EXPECT_NE(t.where("Saved in the project file with Ctrl S. OPC UA nodes are kept by namespace URI."), std::nullopt);
  // The bad id is written straight into the App's state, in place of typing it; the save then goes
  // through the drawn button.
  t.app().tag_dialog->id = "cr1 temp";
  const auto save = t.where("Save tag");
  ASSERT_TRUE(save);
  t.click(*save);
  t.frame();
  // A refused save keeps the dialog open, with the message drawn in it.
  ASSERT_TRUE(t.app().tag_dialog);
  EXPECT_NE(t.where("An id holds letters, digits, '.', '_' and '-', not ' '"), std::nullopt);
  // A Label edit keeps the message.
  const auto label = t.where("label t1");
  ASSERT_TRUE(label);
  t.click(*label);
  // The click before gave the Label field the focus, so the character goes there.
  t.h.ui.events().character('x');
  t.frame();
  t.frame();
  EXPECT_EQ(t.app().tag_dialog->error, "An id holds letters, digits, '.', '_' and '-', not ' '");
  t.h.ui.key(GLFW_KEY_ESCAPE);
  t.frame();
  t.frame();

  // With no connections the button does nothing: the dialog stays open and not even "Choose a
  // connection" is set, unlike a direct call of tag_dialog_save without one.
  TagsApp none(false);
  none.app().run_action(korvel::action::AddTag{});
  none.frame();
  none.frame();
  // The same words can be drawn more than once in the dialog, so the last one drawn is clicked.
  const auto add = none.where_last("Add tag");
  ASSERT_TRUE(add);
  none.click(*add);
  none.frame();
  ASSERT_TRUE(none.app().tag_dialog);
  EXPECT_EQ(none.app().tag_dialog->error, "");
  EXPECT_TRUE(none.app().project.project.tags.empty());
}

TEST(TagDialogScene, AddtagPrefillsTheEnergyTotal) {
  TagsApp t;
  const auto choice = korvel::default_energy_total_choice(t.app().registry, "linea");
  ASSERT_TRUE(choice);
  EXPECT_TRUE(choice->name.ends_with("energy_total"));
  EXPECT_TRUE(choice->detail.starts_with("unit 2 "));
  // A connection without such a choice, or an unknown one, gives an empty result and not some
  // other choice.
  EXPECT_FALSE(korvel::default_energy_total_choice(t.app().registry, "lineb"));
  EXPECT_FALSE(korvel::default_energy_total_choice(t.app().registry, "ghost"));

  shell_test::Harness h;
  std::vector<korvel::Candidate> cs;
  auto* mb = h.add<ChoosingFrontEnd>(cs, korv::kind_modbus, "mb");
  // Entries and choices are in place before the App is created, because the scene fills the form
  // from them.
  mb->entries = {shell_test::entry("linea", korv::kind_modbus)};
  // The name ends in "energy_total" and the detail starts with "unit 2 ", as in the default choice
  // above.
  mb->choices["linea"] = {{"linea", reg(2, 100), "line.energy_total", "kWh", "unit 2 holding"}};
  korvel::AppEnv e = h.env();
  e.front_ends = std::move(cs);
  e.scene = "addtag";
  h.create({}, std::move(e));
  h.frame();
  h.frame();
  ASSERT_TRUE(h.app->tag_dialog);
  EXPECT_EQ(h.app->tag_dialog->label, "line.energy_total");
  EXPECT_EQ(h.app->tag_dialog->address, "u2:100");
  EXPECT_EQ(h.app->tag_dialog->unit, "kWh");
}

// Escape over the open Connection select closes the select only; the next Escape, with no popup
// open, closes the dialog and leaves the project as it was.
TEST(TagDialogDrawn, EscapeClosesTheOpenSelectBeforeTheDialog) {
  TagsApp t;
  korvel::merge_protocol_connections(t.app().registry);
  t.app().run_action(korvel::action::AddTag{});
  t.frame();
  t.frame();
  const auto select = t.where("MB \xC2\xB7 Name of linea");
  ASSERT_TRUE(select);
  t.click(*select);
  t.frame();
  // The other connection's name is drawn only while the select is open, so it serves as the sign
  // of that here and after the first Escape.
  ASSERT_NE(t.where("MB \xC2\xB7 Name of lineb"), std::nullopt) << "the select did not open";
  t.h.ui.key(GLFW_KEY_ESCAPE);
  t.frame();
  t.frame();
  EXPECT_EQ(t.where("MB \xC2\xB7 Name of lineb"), std::nullopt) << "the select stayed open";
  ASSERT_TRUE(t.app().tag_dialog) << "Escape closed the dialog with the select";
  t.h.ui.key(GLFW_KEY_ESCAPE);
  t.frame();
  t.frame();
  EXPECT_FALSE(t.app().tag_dialog);
  EXPECT_TRUE(t.app().project.project.tags.empty());
  EXPECT_FALSE(t.app().project.dirty);
}

// The choice list's scroll area is as tall as its rows up to 168 points: a short list shows
// every row whole and does not scroll; a long one scrolls inside 168 points.
TEST(TagDialogDrawn, TheChoiceListScrollsOnlyPast168Points) {
  const struct {
    std::size_t rows;
    float area;  // height of the scroll area inside the frame's margins
    bool scrolls;
  } cases[] = {{1, 26, false}, {3, 78, false}, {6, 156, false}, {7, 168, true}, {40, 168, true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.rows);
    TagsApp t;
    auto& choices = t.mb->choices["linea"];
    choices.clear();
    for (std::size_t i = 0; i < c.rows; ++i)
      choices.push_back({"linea", reg(1, static_cast<std::uint16_t>(i)), fmt::format("point {}", i), "", "unit 1"});
    t.app().run_action(korvel::action::AddTag{});
    t.frame();
    t.frame();
    t.frame();
    const ImGuiWindow* list = nullptr;
    // ImGui keeps windows that are no longer drawn in this list, hence the Active test. A child
    // window's name also holds its parent's name and an id, so part of the name is searched for.
    for (const ImGuiWindow* w : GImGui->Windows)
      if (w->Active && std::string_view(w->Name).find("##tag-choices") != std::string_view::npos) list = w;
    ASSERT_NE(list, nullptr);
    // The window's size includes the padding at the top and the bottom, which is taken off to get
    // the area for the rows.
    EXPECT_FLOAT_EQ(list->Size.y - 2 * list->WindowPadding.y, c.area);
    EXPECT_EQ(list->ScrollMax.y > 0, c.scrolls);
    // The first row stands whole inside the frame.
    const auto* first = vantry::kit_find_text("point 0");
    ASSERT_NE(first, nullptr);
    EXPECT_GE(first->min.y, list->Pos.y);
    EXPECT_LE(first->max.y, list->Pos.y + list->Size.y);
  }
}

}  // namespace
