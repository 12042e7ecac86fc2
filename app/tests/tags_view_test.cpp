// The Tags view over fake front ends: the texts and colours of its cells, the Δ, decoding,
// banner and header texts, the inspector's pick and the YAML spans as tables, and the row
// events of the drawn view (selection, the menu that opens on the next frame, what it queues).
#include <GLFW/glfw3.h>
#include <algorithm>

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include <fmt/format.h>

#include "frame/queries.hpp"
#include "frame/tags_parts.hpp"
#include "fusion/tags_view.hpp"
#include "shell_harness.hpp"
#include "vantry/kit_fonts.hpp"
#include "vantry/record.hpp"
#include "vantry/repaint.hpp"
#include "vantry/theme.hpp"

namespace {

using korvel::fusion::PairCheck;
using korvel::fusion::TagRow;
using vantry::Role;
using V = korv::PairVerdictKind;

// The 250 ms past a whole second matter to the repaint test, which expects a wait of 0.75 s.
constexpr std::int64_t kNow = 1'700'000'000'250;

// Puts the value into the live state, the alternative to NotConnected.
korv::TagLiveValue reading(korv::TagValue v) { return {std::move(v)}; }
korv::TagValue number(double x, korv::ValueStatus status = korv::ValueStatus::good, bool stale = false) {
  korv::TagValue v;
  v.value = x;
  v.status = status;
  v.stale = stale;
  // Three seconds before kNow, which is where the age "3 s" in the tests comes from.
  v.time_ms = kNow - 3'000;
  return v;
}

TEST(TagCells, ValueGlyphAndAgeByState) {
  const korv::TagLiveValue offline{korv::TagLiveValue::NotConnected{"Line A is not connected"}};
  auto cell = korvel::tag_value_cell(offline);
  // In these tag cells the first flag is true where a message stands in for the value, and the
  // second where the value is stale.
  EXPECT_EQ(cell, (korvel::ValueCell{"Line A is not connected", Role::text_faint, true, false}));
  EXPECT_EQ(korvel::tag_status_glyph(offline).glyph, vantry::icon_glyph("circle").view());
  EXPECT_EQ(korvel::tag_status_glyph(offline).role, Role::text_faint);
  EXPECT_EQ(korvel::tag_updated_text(offline, kNow), "");

  EXPECT_EQ(korvel::tag_value_cell(korv::TagLiveValue{}).text, "No value yet");

  // The value 5 is present but must not be shown: with the status no_value and no stale flag, the
  // cell falls back to "No value yet", or to the note once there is one.
  korv::TagValue idle = number(5, korv::ValueStatus::no_value);
  EXPECT_EQ(korvel::tag_value_cell(reading(idle)).text, "No value yet");
  EXPECT_EQ(korvel::tag_updated_text(reading(idle), kNow), "");
  idle.note = "Unit 2 is not configured";
  EXPECT_EQ(korvel::tag_value_cell(reading(idle)), (korvel::ValueCell{"Unit 2 is not configured", Role::text_faint, true, false}));
  // Idle but stale: the value and an age, not the note.
  idle.stale = true;
  EXPECT_EQ(korvel::tag_value_cell(reading(idle)).text, "5.0");
  EXPECT_EQ(korvel::tag_updated_text(reading(idle), kNow), "3 s");

  // Stale outweighs a good status: the number is still shown, but the glyph and colour are those
  // of a warning.
  const auto stale = reading(number(21.5, korv::ValueStatus::good, true));
  EXPECT_EQ(korvel::tag_value_cell(stale), (korvel::ValueCell{"21.5", Role::warning, false, true}));
  EXPECT_EQ(korvel::tag_status_glyph(stale).glyph, vantry::icon_glyph("alert-triangle").view());
  EXPECT_EQ(korvel::tag_status_glyph(stale).role, Role::warning);

  struct Case {
    korv::ValueStatus status;
    std::string glyph;
    Role role;
  };
  const Case cases[] = {
      {korv::ValueStatus::good, std::string(vantry::icon_glyph("check-circle-2").view()), Role::success},
      {korv::ValueStatus::uncertain, std::string(vantry::icon_glyph("alert-triangle").view()), Role::warning},
      {korv::ValueStatus::bad, std::string(vantry::icon_glyph("circle-x").view()), Role::danger},
      {korv::ValueStatus::no_value, std::string(vantry::icon_glyph("circle").view()), Role::text_faint},
  };
  // With neither stale nor offline in play, the glyph and its colour follow from the status alone.
  for (const auto& c : cases) {
    EXPECT_EQ(korvel::tag_status_glyph(reading(number(1, c.status))).glyph, c.glyph);
    EXPECT_EQ(korvel::tag_status_glyph(reading(number(1, c.status))).role, c.role);
  }
  EXPECT_EQ(korvel::tag_value_cell(reading(number(1))).role, Role::value2);
}

// The sign is always written, as + or as the minus sign U+2212 rather than a hyphen, except for
// NaN and for no difference at all.
TEST(PairCells, DeltaTexts) {
  const double inf = std::numeric_limits<double>::infinity();
  struct Case {
    std::optional<double> d;
    std::string text;
  };
  // The number of decimals is chosen before rounding: 99.999 is below 100, so it gets two and
  // rounds to +100.00, while 100 gets none. -0.004 rounds to zero but keeps its minus, and -1234.5
  // rounds away from zero to 1,235. 1e30 shows the digits the double really holds.
  const Case cases[] = {
      {-0.004, "\xE2\x88\x92" "0.00"},
      {0.0, "+0.00"},
      {99.999, "+100.00"},
      {100, "+100"},
      {-1234.5, "\xE2\x88\x92" "1,235"},
      {1e30, "+1,000,000,000,000,000,019,884,624,838,656"},
      {std::nan(""), "NaN"},
      {inf, "+inf"},
      {-inf, "\xE2\x88\x92" "inf"},
      {std::nullopt, ""},
  };
  // The -1 only labels the case without a number in a failure message.
  for (const auto& c : cases) EXPECT_EQ(korvel::pair_delta_text(c.d), c.text) << (c.d ? *c.d : -1);
}

TEST(PairCells, VerdictLooksAndEnds) {
  // A match is kept quiet: its word is faint and only the glyph has the success colour, whereas a
  // mismatch colours the word too.
  EXPECT_EQ(korvel::verdict_look(korv::PairVerdictKind::agree).word, "match");
  EXPECT_EQ(korvel::verdict_look(korv::PairVerdictKind::agree).word_role, Role::text_faint);
  EXPECT_EQ(korvel::verdict_look(korv::PairVerdictKind::agree).glyph_role, Role::success);
  EXPECT_EQ(korvel::verdict_look(korv::PairVerdictKind::disagree).word, "mismatch");
  EXPECT_EQ(korvel::verdict_look(korv::PairVerdictKind::disagree).glyph, vantry::icon_glyph("equal-not").view());
  EXPECT_EQ(korvel::verdict_look(korv::PairVerdictKind::disagree).word_role, Role::danger);
  EXPECT_EQ(korvel::verdict_look(korv::PairVerdictKind::nothing_published).word, "stale");
  EXPECT_EQ(korvel::verdict_look(korv::PairVerdictKind::no_source_value).word, "no source");
  EXPECT_EQ(korvel::verdict_look(korv::PairVerdictKind::not_numeric).word, "\xE2\x80\x94");
  // An end colour of three hex digits is malformed: the grey square.
  EXPECT_EQ(korvel::parse_hex_color("#6E7"), vantry::rgb(0x6E7380));
  // The end of a pair says just "offline" where the tag table shows the connection's message, and
  // a dash where the table says "No value yet".
  const korv::TagLiveValue offline{korv::TagLiveValue::NotConnected{"x"}};
  EXPECT_EQ(korvel::pair_end_cell(offline), (korvel::ValueCell{"offline", Role::text_faint, false, false}));
  EXPECT_EQ(korvel::pair_end_cell(korv::TagLiveValue{}).text, "\xE2\x80\x94");
  EXPECT_EQ(korvel::pair_end_cell(reading(number(2, korv::ValueStatus::good, true))).stale, true);
  EXPECT_EQ(korvel::pair_end_cell(reading(number(2, korv::ValueStatus::no_value))).role, Role::text_faint);
}

// Builds a check with a ready verdict, so these tests need no tags and no comparison. The text is
// the verdict's extra detail, such as a word order; the source value and decodings stay empty
// until a test sets them.
PairCheck check_of(std::string id, korv::PairVerdictKind verdict, std::optional<std::string> text = std::nullopt) {
  PairCheck c;
  c.pair.id = id;
  c.pair.label = "Label of " + id;
  c.outcome.verdict = {verdict, std::move(text)};
  return c;
}

TEST(PairInspector, DecodingTextsAndAdvice) {
  const double inf = std::numeric_limits<double>::infinity();
  const std::pair<double, std::string> texts[] = {
      {12, "12.0"},         {0.0004, "4.0000e-4"}, {25'000'000, "2.5000e7"}, {-25'000'000, "-2.5000e7"},
      {0, "0.0"},           {1234.56, "1,234.6"},  {1234.0, "1,234.0"},     {std::nan(""), "NaN"},
      {inf, "inf"},         {-inf, "-inf"},         {0.00123, "0.0"},       {9'999'999.9, "9,999,999.9"},
  };
  // Ordinary numbers get grouping and one decimal. From ten million up, and for 0.0004 but not
  // 0.00123, the exponent form is used: 25,000,000 gives 2.5000e7 while 9,999,999.9 is still
  // written out. So 0.00123 shows as 0.0, the same as a true zero.
  for (const auto& [v, t] : texts) EXPECT_EQ(korvel::decoding_value_text(v), t) << v;

  PairCheck c = check_of("g3", V::disagree, "CDAB");
  // The source reads 1234.5, which is what the ABCD decoding gives, so the advice names the change
  // from the verdict's CDAB to ABCD.
  c.decodings = {{"ABCD", 1234.5}, {"CDAB", 3.7e-12}, {"BADC", 77}};
  c.source.value = reading(number(1234.5));
  EXPECT_EQ(korvel::pair_advice_text(c),
            "Fix it in the gateway's tag configuration (word order CDAB \xE2\x86\x92 ABCD), not here: the device "
            "answers correctly.");
  // Source 0 matches a decoding within the floor of 0.000001.
  c.source.value = reading(number(0));
  // A tolerance relative to the source would be zero here, hence the floor: 0.0000005 lies within
  // it and 0.5 does not, so DCBA is picked although it comes second.
  c.decodings = {{"ABCD", 0.5}, {"DCBA", 0.0000005}};
  EXPECT_NE(korvel::pair_advice_text(c)->find("(word order CDAB \xE2\x86\x92 DCBA)"), std::string::npos);
  // No source value: only the verdict's word order.
  c.source.value = korv::TagLiveValue{};
  EXPECT_EQ(korvel::pair_advice_text(c),
            "Fix it in the gateway's tag configuration (word order CDAB), not here: the device answers correctly.");
  // A disagreement without a word order in its verdict gives no advice, and neither does a pair
  // that agrees.
  EXPECT_FALSE(korvel::pair_advice_text(check_of("g", V::disagree)));
  EXPECT_FALSE(korvel::pair_advice_text(check_of("g", V::agree)));
}

TEST(TagsViewModel, InspectorPick) {
  // Both "c" and "d" disagree, so the tests can tell that the first of them is picked.
  std::vector<PairCheck> checks{check_of("a", V::agree), check_of("b", V::nothing_published), check_of("c", V::disagree, "CDAB"), check_of("d", V::disagree)};
  // With no selection, or one whose pair is gone, the first disagreeing pair at index 2 is shown.
  // A selection that exists wins even if its pair does not disagree.
  EXPECT_EQ(korvel::inspected_check(checks, std::nullopt), 2u);
  EXPECT_EQ(korvel::inspected_check(checks, std::string("gone")), 2u);
  EXPECT_EQ(korvel::inspected_check(checks, std::string("b")), 1u);
  // With no disagreement left the pick falls back to index 0, although "b" still has nothing
  // published: only a disagreement draws the inspector to itself.
  checks[2].outcome.verdict.kind = korv::PairVerdictKind::agree;
  checks[3].outcome.verdict.kind = korv::PairVerdictKind::agree;
  EXPECT_EQ(korvel::inspected_check(checks, std::nullopt), 0u);
  // No checks means no index at all, not 0, which would point past the end of an empty list.
  EXPECT_FALSE(korvel::inspected_check({}, std::nullopt));
}

TEST(TagsViewModel, BannerTexts) {
  // Two pairs are stale but only g2 carries a text, so the detail should count 2 and quote DDEATH
  // alone.
  const std::vector<PairCheck> five{check_of("g1", V::agree), check_of("g2", V::nothing_published, "DDEATH"), check_of("g3", V::disagree, "CDAB"),
                                    check_of("g4", V::nothing_published), check_of("g5", V::agree)};
  const auto b = korvel::tags_banner(five);
  ASSERT_TRUE(b);
  EXPECT_TRUE(b->danger);
  EXPECT_EQ(b->summary, "1 of 5 pairs disagree.");
  // The sentence for the disagreement is taken from pair_verdict, so this test checks how the
  // banner joins the parts and not that sentence's wording.
  EXPECT_EQ(b->detail, *korvel::fusion::pair_verdict({korv::PairVerdictKind::disagree, "CDAB"}) +
                           ". 2 published tags have not been updated: DDEATH.");
  // Without a disagreement the banner is a warning and counts the stale pairs. The pair without a
  // source value still counts in the "of 4", and "b" has no text of its own, so a general sentence
  // takes its place.
  const std::vector<PairCheck> four{check_of("a", V::agree), check_of("b", V::nothing_published), check_of("c", V::no_source_value, "No source value"),
                                    check_of("d", V::agree)};
  const auto w = korvel::tags_banner(four);
  ASSERT_TRUE(w);
  EXPECT_FALSE(w->danger);
  EXPECT_EQ(w->summary, "1 of 4 pairs are stale.");
  EXPECT_EQ(w->detail, "1 published tag has not been updated: Nothing published lately.");
  // A missing source value on its own raises no banner.
  EXPECT_FALSE(korvel::tags_banner(std::vector<PairCheck>{check_of("a", V::agree), check_of("b", V::no_source_value)}));
}

TEST(TagsViewModel, HeaderEmptyStatesAndRepaint) {
  std::vector<TagRow> rows(3);
  // Three rows but two distinct protocols. The text leaves out the tag count, which the header
  // draws before it.
  rows[0].protocol = rows[1].protocol = "Modbus";
  rows[2].protocol = "OPC UA";
  EXPECT_EQ(korvel::tags_protocols_text(rows), "tags across 2 protocols \xC2\xB7");
  rows.resize(1);
  EXPECT_EQ(korvel::tags_protocols_text(rows), "tags across 1 protocol \xC2\xB7");
  // The first argument is the number of tags in the project, the second the number of rows shown.
  // Having tags but no rows gets a different message from having no tags, and a single row is
  // enough for no message.
  EXPECT_EQ(korvel::tags_empty_state(0, 0)->title, "No tags yet");
  EXPECT_EQ(korvel::tags_empty_state(4, 0)->title, "No tags in this build");
  EXPECT_EQ(korvel::tags_empty_state(4, 0)->text, "The project's tags name connections this build does not have.");
  EXPECT_FALSE(korvel::tags_empty_state(4, 1));
  // At 250 ms past the second, 0.75 s remain. Exactly on a second the wait is a full second, not
  // zero.
  EXPECT_DOUBLE_EQ(korvel::next_whole_second(kNow), 0.75);
  EXPECT_DOUBLE_EQ(korvel::next_whole_second(1'700'000'000'000), 1.0);
}

TEST(YamlView, Spans) {
  using korvel::YamlRole;
  using S = korvel::YamlSpan;
  struct Case {
    std::string_view line;
    std::vector<S> spans;
  };
  // Joined together, the spans of a line give back the whole line, spaces included. A value is a
  // number only if all of it is one, so "12 kg" is plain text. A line that starts with a brace or
  // a quoted key is not split at its colon but kept as one text span.
  const Case cases[] = {
      {"  - label: \"Cold room\"",
       {{"  ", YamlRole::text}, {"- ", YamlRole::punctuation}, {"label", YamlRole::key}, {": ", YamlRole::punctuation},
        {"\"Cold room\"", YamlRole::string}}},
      {"key: 12.5", {{"key", YamlRole::key}, {": ", YamlRole::punctuation}, {"12.5", YamlRole::number}}},
      {"key: 12 kg", {{"key", YamlRole::key}, {": ", YamlRole::punctuation}, {"12 kg", YamlRole::text}}},
      {"key:", {{"key", YamlRole::key}, {":", YamlRole::punctuation}}},
      {"    # a comment: here", {{"    ", YamlRole::text}, {"# a comment: here", YamlRole::comment}}},
      {"map: {a: 1}", {{"map", YamlRole::key}, {": ", YamlRole::punctuation}, {"{a: 1}", YamlRole::text}}},
      {"{a: 1}", {{"{a: 1}", YamlRole::text}}},
      {"\"q: x\": y", {{"\"q: x\": y", YamlRole::text}}},
  };
  for (const auto& c : cases) EXPECT_EQ(korvel::yaml_line_spans(c.line), c.spans) << c.line;
  struct LinesCase {
    std::string text;
    std::vector<std::string_view> lines;
  };
  // A newline ends a line and does not start another, so a final "\n" adds nothing: "\n" is one
  // empty line and an empty text has no lines. An empty line in the middle is kept.
  const std::vector<LinesCase> texts{
      {"a: 1\nb: 2\n", {"a: 1", "b: 2"}},
      {"a: 1\nb: 2", {"a: 1", "b: 2"}},
      {"a: 1\n\nb: 2\n", {"a: 1", "", "b: 2"}},
      {"\n", {""}},
      {"", {}},
  };
  for (const auto& c : texts) {
    const korvel::TextLines lines = korvel::TextLines::of(c.text);
    std::vector<std::string_view> got;
    for (std::size_t i = 0; i < lines.size(); ++i) got.push_back(lines.line(i));
    EXPECT_EQ(got, c.lines) << c.text;
  }
  EXPECT_EQ(korvel::yaml_role_colour(YamlRole::key), Role::purple);
  EXPECT_EQ(korvel::yaml_role_colour(YamlRole::comment), Role::grey2);
}

// ---- the drawn view ----

bool shown_containing(std::string_view part) {
  // Looks for a part, because one drawn record can hold more than the words a test asks about,
  // such as a count in front of them.
  for (const auto& r : vantry::kit_recorded())
    if (r.kind == vantry::DrawKind::text && r.text.find(part) != std::string::npos) return true;
  return false;
}

// Only t1 can be opened at its source. That makes t2 the counterexample: its menu lacks "Open at
// source" and a double click on it queues nothing.
class SourceFrontEnd : public shell_test::FakeFrontEnd {
 public:
  using FakeFrontEnd::FakeFrontEnd;
  std::optional<korv::TabRef> tag_view(const korv::Tag& tag) const override {
    if (tag.id != "t1") return std::nullopt;
    return korv::TabRef::make("register");
  }
};

korv::Tag tag(std::string id, std::string connection) {
  korv::Tag t;
  t.id = id;
  t.label = "label " + id;
  t.connection = std::move(connection);
  return t;
}

// Draws the Tags view over two front ends, with two tags on a live Modbus connection, one on an
// offline MQTT broker and two pairs. Nothing here runs the queued actions, so a test reads them
// from app().actions and the project stays as it was.
struct View {
  shell_test::Harness h;
  SourceFrontEnd* mb = nullptr;

  View() {
    std::vector<korvel::Candidate> cs;
    mb = h.add<SourceFrontEnd>(cs, korv::kind_modbus, "mb");
    mb->entries = {shell_test::entry("line-a", korv::kind_modbus)};
    auto* mq = h.add<shell_test::FakeFrontEnd>(cs, korv::kind_mqtt, "mq");
    // Offline but still listed, so t3 keeps its row and its protocol still counts in the header.
    mq->entries = {shell_test::entry("broker", korv::kind_mqtt, korv::ConnStatus::offline)};
    h.create_with(std::move(cs));
    auto& p = h.app->project.project;
    p.tags = {tag("t1", "line-a"), tag("t2", "line-a"), tag("t3", "broker")};
    // 10 against 10.5 is enough for a mismatch, so both pairs disagree until a test changes a
    // reading.
    mb->values["t1"] = number(10);
    mb->values["t2"] = number(10.5);
    korvel::Pair pair;
    pair.id = "g1";
    pair.label = "Pair one";
    pair.source = "t1";
    pair.published = "t2";
    p.pairs = {pair};
    // The same object is reused, so g2 has the ends of g1, t1 and t2, and the two always get the
    // same verdict.
    pair.id = "g2";
    pair.label = "Pair two";
    p.pairs.push_back(pair);
  }
  korvel::App& app() { return *h.app; }
  void body() {
    // Each drawn frame, including those of a click, starts with frame_begin, so changes a test
    // makes between frames are taken in.
    app().frame_begin();
    // Room at the right for the row menus, which open at their chip's left edge.
    const ImVec2 size = ImGui::GetIO().DisplaySize;
    korvel::tags_view(app(), ImRect({0, 0}, {size.x - 300, size.y}));
  }
  void frame() { h.ui.frame([&] { body(); }); }
  void click(ImVec2 at, int button = 0) { h.ui.click(at, [&] { body(); }, button); }
  std::optional<ImVec2> where(std::string_view text) {
    const auto* r = vantry::kit_find_text(text);
    if (r == nullptr) return std::nullopt;
    return shell_test::centre(*r);
  }
};

TEST(TagsViewDrawn, RightClickOpensTheMenuOnTheNextFrameOnly) {
  View v;
  v.frame();
  v.frame();
  EXPECT_TRUE(shown_containing("tags across 2 protocols \xC2\xB7"));
  EXPECT_TRUE(shown_containing("Name of broker"));
  const auto row = v.where("label t2");
  ASSERT_TRUE(row);
  // Button 1 is the secondary button.
  v.click(*row, 1);
  EXPECT_EQ(v.app().tags_selected, "t2");
  // The click only notes which menu is wanted, as "t:" and the tag's id; the note must still be
  // there when the click's frames are over.
  EXPECT_EQ(v.app().tags_menu, "t:t2");
  // Opened on the next frame; the popup is measured on its first frame and shown after it.
  v.frame();
  // The frame that opens the menu also clears the request, which would otherwise open it again on
  // later frames.
  EXPECT_FALSE(v.app().tags_menu);
  v.frame();
  EXPECT_NE(vantry::kit_find_text("Write\xE2\x80\xA6"), nullptr);
  EXPECT_EQ(vantry::kit_find_text("Open at source"), nullptr);  // t2's front end has no source view
  EXPECT_FALSE(v.app().tags_menu);
  // Escape closes the menu, and the frames after it let the popup go, so that the check below
  // starts with no menu shown.
  v.h.ui.key(GLFW_KEY_ESCAPE);
  v.frame();
  v.frame();
  v.frame();
  EXPECT_EQ(vantry::kit_find_text("Write\xE2\x80\xA6"), nullptr);
  // A pair's key never opens a tag menu.
  v.app().tags_menu = "p:t1";
  // t1 is the id of a real tag, so the "p:" in front is all that keeps the tag menu shut.
  v.frame();
  v.frame();
  EXPECT_EQ(vantry::kit_find_text("Write\xE2\x80\xA6"), nullptr);
}

TEST(TagsViewDrawn, MenuEntriesQueueTheirActions) {
  View v;
  v.frame();
  // Sets the request directly, as a right click on the row would have done.
  v.app().tags_menu = "t:t1";
  v.frame();
  v.frame();
  EXPECT_NE(vantry::kit_find_text("Open at source"), nullptr);
  // Cleared so that the size of 1 below counts only what the click queued.
  v.app().actions.clear();
  const auto del = v.where("Delete\xE2\x80\xA6");
  ASSERT_TRUE(del);
  v.click(*del);
  ASSERT_EQ(v.app().actions.size(), 1u);
  ASSERT_TRUE(std::holds_alternative<korvel::action::ConfirmDeleteTag>(v.app().actions[0]));
  EXPECT_EQ(std::get<korvel::action::ConfirmDeleteTag>(v.app().actions[0]).tag, "t1");
  // The entry queues a request for confirmation; the tag itself is still in the project.
  EXPECT_EQ(v.app().project.project.tags.size(), 3u);

  v.app().actions.clear();
  v.app().tags_menu = "t:t1";
  v.frame();
  v.frame();
  const auto copy = v.where("Copy address");
  ASSERT_TRUE(copy);
  v.click(*copy);
  // What is copied is "@" and the tag's id, not a Modbus register.
  EXPECT_STREQ(ImGui::GetClipboardText(), "@t1");
  ASSERT_EQ(v.app().actions.size(), 1u);
  const auto* toast = std::get_if<korvel::action::ShowToast>(&v.app().actions[0]);
  ASSERT_NE(toast, nullptr);
  EXPECT_EQ(toast->title, "Address copied");
  EXPECT_EQ(toast->detail, "@t1");
  EXPECT_EQ(static_cast<int>(toast->kind), 255);
}

TEST(TagsViewDrawn, DoubleClicksAndAddPair) {
  View v;
  v.frame();
  v.frame();
  v.app().actions.clear();
  // The order matters. The double click on t2 must queue nothing, since it has no source view, so
  // the single action left has to be from t1, which also ends up as the selected tag.
  for (const char* label : {"label t2", "label t1"}) {
    const auto at = v.where(label);
    ASSERT_TRUE(at);
    v.click(*at);
    v.click(*at);
  }
  ASSERT_EQ(v.app().actions.size(), 1u);
  EXPECT_EQ(std::get<korvel::action::ShowTag>(v.app().actions[0]).tag, "t1");
  EXPECT_EQ(v.app().tags_selected, "t1");

  // The tag selection is kept across the change of mode, and that is where "Add pair" below gets
  // t1 as its source.
  v.app().tags_mode = korvel::TagsViewMode::pairs;
  v.app().actions.clear();
  v.frame();
  v.frame();
  EXPECT_NE(vantry::kit_find_text("mismatch"), nullptr);
  EXPECT_EQ(vantry::kit_find_text("Copy"), nullptr);  // the pair inspector has no Copy button
  const auto add = v.where("Add pair");
  ASSERT_TRUE(add);
  v.click(*add);
  ASSERT_EQ(v.app().actions.size(), 1u);
  EXPECT_EQ(std::get<korvel::action::AddPair>(v.app().actions[0]).source, "t1");
  v.app().actions.clear();
  const auto pair_row = v.where("Pair two");
  ASSERT_TRUE(pair_row);
  // Two clicks on one spot make a double click: the first selects the pair and the second asks to
  // edit it.
  v.click(*pair_row);
  v.click(*pair_row);
  EXPECT_EQ(v.app().tags_selected_pair, "g2");
  ASSERT_EQ(v.app().actions.size(), 1u);
  EXPECT_EQ(std::get<korvel::action::EditPair>(v.app().actions[0]).pair, "g2");
}

// Both grids: a secondary click on a row selects it and asks for that row's menu.
TEST(TagsViewDrawn, ASecondaryClickSelectsTheRowAndAsksForItsMenuInBothGrids) {
  struct Case {
    korvel::TagsViewMode mode;
    const char* row;
    const char* selected;
    const char* menu;
  };
  const Case cases[] = {
      {korvel::TagsViewMode::tags, "label t2", "t2", "t:t2"},
      {korvel::TagsViewMode::pairs, "Pair two", "g2", "p:g2"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.row);
    // A new view for each case, so the other grid's selection is still unset and can be compared
    // with nullopt.
    View v;
    v.app().tags_mode = c.mode;
    v.frame();
    v.frame();
    const auto at = v.where(c.row);
    ASSERT_TRUE(at);
    v.click(*at, 1);
    // Picks which selection field should have changed; the opposite one must be untouched.
    const bool pairs = c.mode == korvel::TagsViewMode::pairs;
    EXPECT_EQ(pairs ? v.app().tags_selected_pair : v.app().tags_selected, c.selected);
    EXPECT_EQ(pairs ? v.app().tags_selected : v.app().tags_selected_pair, std::nullopt) << "the other grid keeps its own";
    EXPECT_EQ(v.app().tags_menu, c.menu);
  }
}

TEST(TagsViewDrawn, StaleValueIsItalicAndStruck) {
  View v;
  // Replaced before the first frame, so the stale number is the only reading of t1 that is ever
  // drawn.
  v.mb->values["t1"] = number(7.25, korv::ValueStatus::good, true);
  v.frame();
  v.frame();
  const auto* text = vantry::kit_find_text("7.25");
  ASSERT_NE(text, nullptr);
  EXPECT_EQ(text->font, vantry::monospace_italic(12.5f));
  EXPECT_EQ(text->color, vantry::kit_theme()[Role::warning]);
  // The strike counts whether it was drawn as a line or as a thin fill. It has to have the value's
  // colour, stay within one pixel of the text's width and lie strictly between its top and bottom.
  bool struck = false;
  for (const auto& r : vantry::kit_recorded())
    if ((r.kind == vantry::DrawKind::line || r.kind == vantry::DrawKind::fill) && r.min.x >= text->min.x - 1 &&
        r.max.x <= text->max.x + 1 && r.min.y > text->min.y && r.max.y < text->max.y && r.color == text->color)
      struck = true;
  EXPECT_TRUE(struck);
}

// A live value is drawn in the theme's value colour (#2AACB8 dark, #1750EB light), in the tag
// table and at both ends of a pair.
TEST(TagsViewDrawn, LiveValuesAreInTheValueColour) {
  View v;
  for (bool dark : {true, false}) {
    v.app().tags_mode = korvel::TagsViewMode::tags;
    // The App's flag and the kit's theme are two separate settings, so both are switched.
    v.app().dark = dark;
    vantry::kit_set_theme(dark);
    v.frame();
    v.frame();
    const vantry::Color value = vantry::kit_theme()[Role::value2];
    EXPECT_EQ(value, vantry::rgb(dark ? 0x2AACB8 : 0x1750EB));
    // 10.5 is the reading of t2, whose status is good and which is not stale.
    const auto* tag_value = vantry::kit_find_text("10.5");
    ASSERT_NE(tag_value, nullptr) << dark;
    EXPECT_EQ(tag_value->color, value) << dark;
    v.app().tags_mode = korvel::TagsViewMode::pairs;
    v.frame();
    v.frame();
    // Only records with the role "cell" count, so the same numbers drawn elsewhere in the view are
    // left out. The count makes sure the loop really compared something.
    std::size_t ends = 0;
    for (const auto& r : vantry::kit_recorded())
      if (r.kind == vantry::DrawKind::text && (r.text == "10" || r.text == "10.5") && r.role == "cell") {
        EXPECT_EQ(r.color, value) << r.text << " " << dark;
        ++ends;
      }
    EXPECT_GE(ends, 2u) << dark;
  }
}

// The pair inspector's header: the pair's label as title and its verdict word under the
// header's own face, monospace and faint, apart from the same word in the check column.
TEST(TagsViewDrawn, PairInspectorSubtitleIsTheVerdictWordInMonospace) {
  View v;
  v.app().tags_mode = korvel::TagsViewMode::pairs;
  v.frame();
  v.frame();
  const vantry::Palette pal = vantry::kit_theme();
  // The word is drawn several times, so all its records are collected and the header's is then
  // told apart by its font size of 11.
  std::vector<const vantry::DrawRecord*> words;
  for (const auto& r : vantry::kit_recorded())
    if (r.kind == vantry::DrawKind::text && r.text == "mismatch") words.push_back(&r);
  ASSERT_EQ(words.size(), 3u);  // two rows and the header
  const auto header = std::find_if(words.begin(), words.end(),
                                   [](const vantry::DrawRecord* r) { return r->font.size == 11; });
  ASSERT_NE(header, words.end());
  EXPECT_EQ((*header)->font, vantry::monospace(11));
  EXPECT_EQ((*header)->color, pal[Role::text_faint]);
  const vantry::DrawRecord* title = vantry::kit_find_text("Pair one");
  ASSERT_NE(title, nullptr);
  // The verdict has to start to the right of where the title ends, not overlap it.
  EXPECT_GT((*header)->min.x, title->max.x);
}

TEST(TagsViewDrawn, FileModeShowsTheProjectText) {
  View v;
  v.app().tags_mode = korvel::TagsViewMode::file;
  v.frame();
  v.frame();
  EXPECT_TRUE(shown_containing("label t1"));
  // One frame is enough after the edit: the text must be made from the project as it is now, not
  // kept from the frame before.
  v.app().project.project.tags.edit()[0].label = "renamed";
  v.frame();
  EXPECT_TRUE(shown_containing("renamed"));
}

}  // namespace

namespace {

// The header's count and texts are one record.
bool shown_starting(std::string_view start) {
  // The count stands directly before the words, as in "4tags across 2 protocols". Matching from
  // the start pins the whole number, so "14tags" would not pass for 4.
  for (const auto& r : vantry::kit_recorded())
    if (r.kind == vantry::DrawKind::text && r.text.starts_with(start)) return true;
  return false;
}

// The rows are kept between frames: a tag added or removed, a tag moved to a connection no
// front end lists, and a connection gone each change them in the next frame.
TEST(TagsViewDrawn, RowsFollowTheProjectsTagsAndTheConnections) {
  View v;
  v.frame();
  v.frame();
  EXPECT_TRUE(shown_containing("label t3"));
  EXPECT_FALSE(shown_containing("label t4"));
  korvel::TagList& tags = v.app().project.project.tags;
  // Changes to the tags go through edit(), and a single frame afterwards has to show them.
  tags.edit().push_back(tag("t4", "line-a"));
  v.frame();
  EXPECT_TRUE(shown_containing("label t4"));
  EXPECT_TRUE(shown_starting("4tags across")) << "the header counts the new row";

  // The number of tags and the id of t1 stay the same here, so a check of the list's size or ids
  // alone would miss the change.
  tags.edit()[0].connection = "nowhere";  // changed in place
  v.frame();
  EXPECT_FALSE(shown_containing("label t1"));
  EXPECT_TRUE(shown_starting("3tags across"));

  // The registry returns the front end by its general interface; the cast reaches the fake's
  // entries.
  auto* mq = dynamic_cast<shell_test::FakeFrontEnd*>(v.app().registry.by_kind(korv::kind_mqtt));
  ASSERT_NE(mq, nullptr);
  mq->entries.clear();
  // t3 itself was not touched: its row goes because its connection is no longer listed, and MQTT
  // leaves the protocol count with it.
  v.frame();
  EXPECT_FALSE(shown_containing("label t3"));
  EXPECT_TRUE(shown_containing("tags across 1 protocol \xC2\xB7"));

  // A selection made before keeps its row as rows come and go before it.
  v.app().tags_selected = "t4";
  v.frame();
  // The list holds t1, t2, t3 and t4 here, but only t2 and t4 have rows, so t4 moves from the
  // second row to the first. The selection must follow the id, not the position.
  tags.edit().erase(tags.begin() + 1);  // t2
  v.frame();
  const auto* row = vantry::kit_find_text("label t4");
  ASSERT_NE(row, nullptr);
  bool marked = false;
  // The row is marked if a fill in the selection colour covers the label from top to bottom.
  for (const auto& r : vantry::kit_recorded())
    if (r.kind == vantry::DrawKind::fill && r.color == vantry::kit_theme()[Role::selection_faint] &&
        r.min.y <= row->min.y && r.max.y >= row->max.y)
      marked = true;
  EXPECT_TRUE(marked);
}

// More pairs than a frame checks again out of view: a verdict that changes reaches the banner
// within the frames it takes to check them all, and a pair removed leaves the count at once.
TEST(TagsViewDrawn, TheBannerFollowsVerdictsOutOfView) {
  View v;
  auto& pairs = v.app().project.project.pairs;
  // A copy, not a reference, because the next line empties the list it comes from.
  const korvel::Pair first = pairs[0];
  pairs.clear();
  // If N pairs are checked again per frame, three frames cover 3 * N and the last 7 need a fourth.
  // So the banner cannot be brought up to date by one frame's share alone.
  constexpr std::size_t count = 3 * korvel::fusion::pair_rechecks_per_frame + 7;
  for (std::size_t i = 0; i < count; ++i) {
    korvel::Pair p = first;
    p.id = "g" + std::to_string(i);
    p.label = "Pair " + std::to_string(i);
    pairs.push_back(p);
  }
  v.app().tags_mode = korvel::TagsViewMode::pairs;
  v.frame();
  v.frame();
  EXPECT_TRUE(shown_containing(fmt::format("{} of {} pairs disagree.", count, count)));

  // Now t2 equals t1, so all the pairs agree as soon as they are checked again.
  v.mb->values["t2"] = number(10);
  bool cleared = false;
  // The banner goes only when the last outdated verdict is replaced, so its absence shows that the
  // checks got round to each pair.
  for (std::size_t frames = 0; frames < 5 && !cleared; ++frames) {
    v.frame();
    cleared = !shown_containing("pairs disagree.");
  }
  EXPECT_TRUE(cleared) << "every pair checked again within four frames";

  v.mb->values["t2"] = number(10.5);
  // The number of pairs must be right in the very next frame, whereas the verdicts may take
  // several to catch up with the new reading.
  pairs.pop_back();
  v.frame();
  EXPECT_TRUE(shown_starting(fmt::format("{}source", count - 1))) << "the header counts the pairs left";
}

// The pairs' ends are kept between frames: a reading, a tag edited, added or removed and a pair
// pointed at another tag in place each show in the next frame, in the banner, the header and
// the inspector.
TEST(TagsViewDrawn, PairRowsFollowTheirTagsAndReadings) {
  View v;
  auto& pairs = v.app().project.project.pairs;
  korvel::TagList& tags = v.app().project.project.tags;
  // With one pair left, each step below turns the whole banner on or off, and no second pair can
  // hide an outdated result.
  pairs.pop_back();  // g1: t1 (10) -> t2 (10.5)
  v.app().tags_mode = korvel::TagsViewMode::pairs;
  v.frame();
  v.frame();
  EXPECT_TRUE(shown_containing("1 of 1 pairs disagree."));
  EXPECT_TRUE(shown_containing("@t2"));

  v.mb->values["t2"] = number(10);  // a new reading
  v.frame();
  EXPECT_FALSE(shown_containing("pairs disagree."));

  // t2 still exists and still has its reading, but without a listed connection the pair has lost
  // an end and there is nothing to compare.
  tags.edit()[1].connection = "nowhere";  // edited: no front end lists its connection
  v.frame();
  EXPECT_TRUE(shown_containing("No pairs to check"));

  // The same place in the list now holds another id. The pair names its end by id, so it must not
  // pick up the tag that took over the position of t2.
  tags.edit()[1] = tag("t2b", "line-a");  // edited: back on line-a under another id
  v.frame();
  EXPECT_TRUE(shown_containing("No pairs to check")) << "no tag has the id t2 now";

  // Added at the end, not where t2 used to be. The reading of 11 against the source's 10 makes the
  // pair disagree again.
  tags.push_back(tag("t2", "line-a"));  // added
  v.mb->values["t2"] = number(11);
  v.frame();
  EXPECT_TRUE(shown_containing("1 of 1 pairs disagree."));
  EXPECT_TRUE(shown_starting("1source"));

  // t2b reads 10 like the source, while t2 still reads 11. If the old end were kept, the banner
  // would go on reporting a mismatch.
  v.mb->values["t2b"] = number(10);
  pairs[0].published = "t2b";  // the pair edited in place
  v.frame();
  EXPECT_FALSE(shown_containing("pairs disagree.")) << "the pair's new end read, not the one kept";
  EXPECT_TRUE(shown_containing("@t2b"));

  // The first tag is still t1. Losing the source leaves the pair as uncheckable as losing the
  // published end did.
  tags.edit().erase(tags.begin());  // removed: t1, the source
  v.frame();
  EXPECT_TRUE(shown_containing("No pairs to check"));
}

}  // namespace
