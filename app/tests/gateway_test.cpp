// The gateway check: which tags and pairs have rows, the verdicts with their sentences, the
// source history at work in the application, and the pair inspector's block of one end.
#include <cmath>

#include <gtest/gtest.h>

#include "fusion/gateway.hpp"
#include "fusion/pair_check_view.hpp"
#include "korv/secrets.hpp"
#include "shell_harness.hpp"
#include "korv_test/shell_context.hpp"

namespace {

using shell_test::entry;
using shell_test::FakeFrontEnd;
using V = korv::PairVerdictKind;

// Gives the tag "src" a tab of its own and other tags none, so that the row test can expect
// has_view to be true on one row and false on the other.
class ViewingFrontEnd : public FakeFrontEnd {
 public:
  using FakeFrontEnd::FakeFrontEnd;
  std::optional<korv::TabRef> tag_view(const korv::Tag& tag) const override {
    if (tag.id == "src") return korv::TabRef::with_connection("map", tag.connection);
    return std::nullopt;
  }
};

// Takes id by value but copies it into t.id, because the label is built from it on the next line.
// A moved id would leave the label as "Label " alone. The label differs from the id, so a mix-up
// of the two shows in the row test.
korv::Tag tag(std::string id, std::string connection, std::string eu = "") {
  korv::Tag t;
  t.id = id;
  t.label = "Label " + id;
  t.connection = std::move(connection);
  t.eu = std::move(eu);
  return t;
}

// Gives a reading with a fixed time, so two calls with the same arguments make equal values. The
// row test relies on this when it compares a collected value with a new number(2.5).
korv::TagValue number(double x, std::vector<korv::Decoding> decodings = {}) {
  korv::TagValue v;
  v.value = x;
  v.decodings = std::move(decodings);
  v.time_ms = 1000;
  return v;
}

// A Modbus front end with the source connection "plc" and an MQTT one with "broker".
struct Fixture : korv_test::ShellContext {
  korvel::Registry registry;
  // Plain pointers to front ends that the registry owns after the constructor. Tests change values
  // and entries through them, so they must not outlive the registry or be used once it is
  // replaced.
  FakeFrontEnd* mb = nullptr;
  FakeFrontEnd* mq = nullptr;
  korvel::Project project;
  // No test of this fixture fills it, so the published value is compared with the source's present
  // value and decodings. What earlier samples do is tested through the application, with
  // ShellPair.
  korvel::fusion::SourceHistory history;

  // The pointers are taken before the front ends are moved into the candidates. Moving a
  // unique_ptr leaves the object where it is, so mb and mq stay good. The Modbus candidate goes in
  // first, which gives it front end index 0 and MQTT index 1; the listing tests expect these
  // numbers.
  Fixture() : ShellContext(10'000) {
    auto a = std::make_unique<ViewingFrontEnd>(korv::kind_modbus, "mb");
    auto b = std::make_unique<FakeFrontEnd>(korv::kind_mqtt, "mq");
    mb = a.get();
    mq = b.get();
    mb->entries = {entry("plc", korv::kind_modbus)};
    // Set for "plc" and not for "broker", so that the row test sees both a given colour and the
    // one used when there is none.
    mb->entries[0].color = "#3574F0";
    mq->entries = {entry("broker", korv::kind_mqtt)};
    std::vector<korvel::Candidate> cs;
    cs.push_back({std::move(a), false});
    cs.push_back({std::move(b), false});
    registry = korvel::build_registry(std::move(cs));
    // No front end has the connection "gone", so "lost" is a project tag that cannot be resolved.
    // The tests use it to see that such tags get no row and such pairs no check.
    project.tags = {tag("src", "plc", "bar"), tag("pub", "broker"), tag("lost", "gone")};
    project.pairs = {{"p", "Pair", "src", "pub", "", std::nullopt}};
  }
  void merge() { korvel::merge_protocol_connections(registry); }
  // Merges at each call, because tests change the status of entries after the constructor has run.
  // Set up values, status and pairs first, then call this.
  std::vector<korvel::fusion::PairCheck> checks() {
    merge();
    return korvel::fusion::collect_pair_checks(project, registry, history, ctx, 10'000);
  }
};

// The source reads 1.5 and the gateway publishes 100.25, which is what the same registers give as
// CDAB. The ends still disagree, but the verdict carries the name of the matching decoding and the
// sentence is built from it.
TEST(GatewayCheck, WordOrderIsNamed) {
  Fixture f;
  f.mb->values["src"] = number(1.5, {{"ABCD", 1.5}, {"CDAB", 100.25}, {"BADC", -3.0}});
  f.mq->values["pub"] = number(100.25);
  auto checks = f.checks();
  ASSERT_EQ(checks.size(), 1u);
  const auto& c = checks[0];
  EXPECT_EQ(c.outcome.verdict, (korv::PairVerdict{korv::PairVerdictKind::disagree, std::string("CDAB")}));
  EXPECT_EQ(korvel::fusion::pair_verdict(c.outcome.verdict),
            "The published value is the source decoded as CDAB: the gateway's word order is wrong");
  ASSERT_TRUE(c.outcome.difference);
  // The difference is taken from the source's own value, 100.25 - 1.5 = 98.75, and not from the
  // decoding that matched, which would give 0.
  EXPECT_DOUBLE_EQ(*c.outcome.difference, 98.75);
  // The record keeps the source's decodings and both ends.
  EXPECT_EQ(c.decodings.size(), 3u);
  EXPECT_EQ(c.pair.id, "p");
  EXPECT_EQ(c.source.connection, "plc");
  EXPECT_EQ(c.source.address, "@src");
  EXPECT_EQ(c.published.kind, korv::kind_mqtt);
  EXPECT_EQ(c.published.connection_name, "Name of broker");
}

// Where no tolerance is set, 5.05 against 5 agrees and 5.0500001 does not. A tolerance of 0 still
// leaves a little room for rounding: 5e-10 passes and 1e-6 does not. The published end is judged
// first, so with both ends offline the verdict is nothing_published and the sentence names the
// broker.
TEST(GatewayCheck, Verdicts) {
  // Used both as the published value and as the CDAB decoding. NaN equals nothing, itself
  // included, so the case must end as a plain disagreement with no word order named.
  const double nan = std::nan("");
  struct Case {
    const char* what;
    std::optional<korv::TagValue> source, published;
    korv::ConnStatus source_status, published_status;
    std::optional<double> tolerance;
    korv::PairVerdictKind kind;
    // The whole sentence expected, or nullopt when the verdict has none to show.
    std::optional<std::string> sentence;
    // Whether a difference is expected. It is true in the cases where both ends are connected and
    // have a number, and false where one end is offline or has no value.
    bool delta;
  } cases[] = {
      {"equal", number(5), number(5), korv::ConnStatus::connected, korv::ConnStatus::connected, std::nullopt, V::agree, std::nullopt, true},
      {"default tolerance holds 0.05", number(5), number(5.05), korv::ConnStatus::connected, korv::ConnStatus::connected, std::nullopt, V::agree, std::nullopt, true},
      {"default tolerance ends above 0.050000001", number(5), number(5.0500001), korv::ConnStatus::connected, korv::ConnStatus::connected, std::nullopt, V::disagree,
       "The two ends disagree", true},
      {"tolerance 0 holds 1e-9", number(5), number(5 + 5e-10), korv::ConnStatus::connected, korv::ConnStatus::connected, 0.0, V::agree, std::nullopt, true},
      {"tolerance 0 refuses 1e-6", number(5), number(5 + 1e-6), korv::ConnStatus::connected, korv::ConnStatus::connected, 0.0, V::disagree, "The two ends disagree", true},
      {"NaN published", number(5, {{"CDAB", nan}}), number(nan), korv::ConnStatus::connected, korv::ConnStatus::connected, std::nullopt, V::disagree, "The two ends disagree",
       true},
      {"nothing published", number(5), std::nullopt, korv::ConnStatus::connected, korv::ConnStatus::connected, std::nullopt, V::nothing_published, "Nothing published lately", false},
      {"published not connected", number(5), number(5), korv::ConnStatus::connected, korv::ConnStatus::offline, std::nullopt, V::nothing_published, "Name of broker is not connected",
       false},
      {"both not connected", number(5), number(5), korv::ConnStatus::offline, korv::ConnStatus::offline, std::nullopt, V::nothing_published, "Name of broker is not connected", false},
      {"source not connected", number(5), number(5), korv::ConnStatus::failed, korv::ConnStatus::connected, std::nullopt, V::no_source_value, "Name of plc is not connected", false},
      {"no source value", std::nullopt, number(5), korv::ConnStatus::connected, korv::ConnStatus::connected, std::nullopt, V::no_source_value, std::nullopt, false},
  };
  // A new fixture for each case, since a value or status left from the case before would change
  // the verdict.
  for (const auto& c : cases) {
    Fixture f;
    // An absent reading is left out of the map instead of being stored as an empty value, so the
    // front end has nothing under that id.
    if (c.source) f.mb->values["src"] = *c.source;
    if (c.published) f.mq->values["pub"] = *c.published;
    f.mb->entries[0].status = c.source_status;
    f.mq->entries[0].status = c.published_status;
    f.project.pairs[0].tolerance = c.tolerance;
    auto checks = f.checks();
    ASSERT_EQ(checks.size(), 1u) << c.what;
    EXPECT_EQ(checks[0].outcome.verdict.kind, c.kind) << c.what;
    EXPECT_EQ(korvel::fusion::pair_verdict(checks[0].outcome.verdict), c.sentence) << c.what;
    // Compares presence and not the number: in the NaN case the difference would be NaN as well,
    // and an equality check on it could not pass.
    EXPECT_EQ(checks[0].outcome.difference.has_value(), c.delta) << c.what;
  }
  // A text at either end is not numeric and has no sentence.
  for (int end = 0; end < 2; ++end) {
    // With end 0 the source is the text and with end 1 the published tag is; the other end reads
    // 1. One text is enough to rule out a comparison, whichever side it is on.
    Fixture f;
    korv::TagValue text;
    text.value = std::string("RUN");
    f.mb->values["src"] = end == 0 ? text : number(1);
    f.mq->values["pub"] = end == 1 ? text : number(1);
    auto checks = f.checks();
    ASSERT_EQ(checks.size(), 1u);
    EXPECT_EQ(checks[0].outcome.verdict.kind, korv::PairVerdictKind::not_numeric);
    EXPECT_FALSE(korvel::fusion::pair_verdict(checks[0].outcome.verdict));
    EXPECT_FALSE(checks[0].outcome.difference);
  }
}

// Pair "a" names a source id that no tag has. Pair "b" names a tag that exists, but on a
// connection that no front end lists. Both are left out of the result instead of getting a
// verdict, so results must be matched by pair id and not by position in the project. The readings
// are present, so a missing value is not the cause.
TEST(GatewayCheck, PairsWhoseEndsDoNotResolveHaveNoCheck) {
  Fixture f;
  f.mb->values["src"] = number(1);
  f.mq->values["pub"] = number(1);
  f.project.pairs = {{"a", "A", "missing", "pub", "", std::nullopt},
                     {"b", "B", "src", "lost", "", std::nullopt},
                     {"c", "C", "src", "pub", "", std::nullopt}};
  auto checks = f.checks();
  ASSERT_EQ(checks.size(), 1u);
  EXPECT_EQ(checks[0].pair.id, "c");
}

// The text in a verdict has two uses. For disagree it is the name of a decoding, which goes into a
// longer sentence, as WordOrderIsNamed shows. For nothing_published and no_source_value it is the
// sentence itself and comes back unchanged.
TEST(GatewayCheck, VerdictSentences) {
  using korvel::fusion::pair_verdict;
  EXPECT_FALSE(pair_verdict({V::agree, std::nullopt}));
  EXPECT_EQ(pair_verdict({V::disagree, std::nullopt}), "The two ends disagree");
  EXPECT_EQ(pair_verdict({V::nothing_published, std::string("PLC is not connected")}), "PLC is not connected");
  EXPECT_EQ(pair_verdict({V::no_source_value, std::string("no data")}), "no data");
  EXPECT_FALSE(pair_verdict({V::no_source_value, std::nullopt}));
  EXPECT_FALSE(pair_verdict({V::not_numeric, std::nullopt}));
}

// The application with the Modbus source "src" on "plc", the MQTT tag "pub" on "broker" and the
// pair "p" of the two.
struct ShellPair {
  // The tests unpack this struct with a structured binding, which goes by position. Keep the order
  // h, mb, mq, or change the bindings with it.
  shell_test::Harness h;
  FakeFrontEnd* mb = nullptr;
  FakeFrontEnd* mq = nullptr;

  ShellPair() {
    std::vector<korvel::Candidate> cs;
    mb = h.add(cs, korv::kind_modbus, "mb");
    mq = h.add(cs, korv::kind_mqtt, "mq");
    mb->entries = {entry("plc", korv::kind_modbus)};
    mq->entries = {entry("broker", korv::kind_mqtt)};
    h.create_with(std::move(cs));
    auto& project = h.app->project.project;
    // The application starts with a built-in demo project. It is emptied here so that "src" is tag
    // 0, "pub" is tag 1 and "p" is the sole pair, as the tests' indexes and counts expect.
    project = {};
    project.tags = {tag("src", "plc"), tag("pub", "broker")};
    project.pairs = {{"p", "p", "src", "pub", "", std::nullopt}};
  }
};

// The application keeps each source value for 4 s: a published value that repeats a source value
// of 3 s ago agrees, one of 5 s ago no longer does.
TEST(GatewayHistory, ThreeSecondsAgoAgreesFiveDoNot) {
  ShellPair s;
  auto& [h, mb, mq] = s;
  auto& app = *h.app;

  for (int lag_s : {3, 5}) {
    // The second pass starts at the clock time of the last sampling. Without the reset its first
    // frame would come too soon to sample, the 10 would never enter the history, and the 5 s case
    // would disagree for the wrong reason.
    app.source_history.clear();
    app.last_sample_ms.reset();
    mb->values["src"] = number(10);
    mq->values["pub"] = number(10);
    h.frame();
    mb->values["src"] = number(20);  // the source moves on
    // Steps of 250 ms, the pace at which the shell samples. For 3 s that is 12 frames, after which
    // the sample of 10 is 3000 ms old and still kept. For 5 s it is 20 frames, and the 10 was
    // dropped once it was older than 4000 ms, leaving 20 against the published 10.
    for (int i = 0; i < lag_s * 4; ++i) {
      h.advance_ms(250);
      h.frame();
    }
    auto checks = korvel::fusion::collect_pair_checks(app);
    ASSERT_EQ(checks.size(), 1u);
    EXPECT_EQ(checks[0].outcome.verdict.kind, lag_s == 3 ? korv::PairVerdictKind::agree : korv::PairVerdictKind::disagree) << lag_s << " s";
    // The same verdict must also have reached the MQTT front end through the frame loop, not just
    // come from a direct call.
    ASSERT_EQ(mq->last_checks.size(), 1u);
    EXPECT_EQ(mq->last_checks[0].check.verdict.kind, lag_s == 3 ? korv::PairVerdictKind::agree : korv::PairVerdictKind::disagree) << lag_s << " s";
    EXPECT_EQ(mq->last_checks[0].published_connection, "broker");
  }
}

// The shell's check of every pair keeps where the pairs' ends are between its rounds: a reading,
// a tag edited, added or removed and a pair pointed at another tag in place each reach the
// front ends at the next round.
TEST(GatewayHistory, RoundsFollowTagsAndReadings) {
  ShellPair s;
  auto& [h, mb, mq] = s;
  auto& app = *h.app;
  korvel::TagList& tags = app.project.project.tags;
  mb->values["src"] = number(10);
  mq->values["pub"] = number(10);
  // The clock has to move before the frame: with less than 250 ms since the last sampling the
  // shell would skip the round and the front ends would keep their old checks.
  const auto round = [&] {
    h.advance_ms(250);
    h.frame();
  };
  h.frame();
  ASSERT_EQ(mq->last_checks.size(), 1u);
  EXPECT_EQ(mq->last_checks[0].check.verdict.kind, V::agree);

  mq->values["pub"] = number(12);  // a new reading
  round();
  ASSERT_EQ(mq->last_checks.size(), 1u);
  EXPECT_EQ(mq->last_checks[0].check.verdict.kind, V::disagree);

  tags.edit()[1].connection = "gone";  // edited: no front end lists its connection
  round();
  // The source "src" is untouched, yet its front end loses the check too, because a pair with one
  // unresolved end has no check at all.
  EXPECT_TRUE(mb->last_checks.empty());

  tags.push_back(tag("pub2", "broker"));  // added
  mq->values["pub2"] = number(10);
  round();
  EXPECT_TRUE(mq->last_checks.empty()) << "no pair names pub2 yet";
  // No tag changes in this step. Remembered places of the ends that were renewed on tag changes
  // alone would still lead to "pub", so the pair's own ids must be looked at as well.
  app.project.project.pairs[0].published = "pub2";  // the pair edited in place
  round();
  ASSERT_EQ(mq->last_checks.size(), 1u);
  EXPECT_EQ(mq->last_checks[0].published, "pub2");
  EXPECT_EQ(mq->last_checks[0].check.verdict.kind, V::agree);

  // edit() runs before tags.begin() is evaluated, so the iterator belongs to the list being
  // edited. One taken earlier could point into the list that the front ends still hold, as edit()
  // may change a copy.
  tags.edit().erase(tags.begin());  // removed: the source
  round();
  EXPECT_TRUE(mb->last_checks.empty());
  EXPECT_TRUE(mq->last_checks.empty());
}

// The source's history across the shell's rounds when its tag changes: a new id the history was
// moved to (as the tag dialog moves it) keeps the samples, a new id without them and a cleared or
// replaced history start again, and a pair pointed at another source in place samples that one.
TEST(GatewayHistory, FollowsARenamedSource) {
  ShellPair s;
  auto& [h, mb, mq] = s;
  auto& app = *h.app;
  auto& project = app.project.project;
  const auto round = [&] {
    h.advance_ms(250);
    h.frame();
  };
  const auto verdict = [&] {
    auto checks = korvel::fusion::collect_pair_checks(app);
    // Anything but exactly one check gives nullopt, so a lost pair fails the comparison with a
    // verdict instead of reading past the end.
    return checks.size() == 1 ? std::optional(checks[0].outcome.verdict.kind) : std::nullopt;
  };
  // Renames tag 0, points the pair at the new id and copies the reading to it, so that the history
  // is the one thing that differs between the two uses. The reading under the old id stays in the
  // map.
  const auto rename = [&](const std::string& from, const std::string& to, bool move_history) {
    project.tags.edit()[0].id = to;
    project.pairs[0].source = to;
    mb->values[to] = mb->values[from];
    if (!move_history) return;
    // Taking the node out lets the key change while the samples stay as they are. There must be a
    // history under the old id: extract() of an absent key gives an empty node, whose key may not
    // be touched.
    auto node = app.source_history.extract(from);
    node.key() = to;
    app.source_history.insert(std::move(node));
  };
  mb->values["src"] = number(10);
  mq->values["pub"] = number(10);
  h.frame();
  mb->values["src"] = number(20);  // the published 10 is now the source's value of a moment ago
  round();
  EXPECT_EQ(verdict(), V::agree);

  rename("src", "src2", true);
  round();
  EXPECT_EQ(verdict(), V::agree) << "the moved history holds 10";
  // Still the samples 10 and 20. The reading under the new id is again 20, and a value that
  // repeats the last sample adds none.
  EXPECT_EQ(app.source_history["src2"].size(), 2u);

  rename("src2", "src3", false);
  round();
  EXPECT_EQ(verdict(), V::disagree) << "a new id starts with 20 alone";
  EXPECT_EQ(app.source_history["src3"].size(), 1u);

  mq->values["pub"] = number(20);
  mb->values["src3"] = number(30);
  round();
  // The history of "src3" is now 20, then 30, and the published 20 matches the earlier sample.
  // Clearing it leaves nothing but the present 30 for the next round.
  EXPECT_EQ(verdict(), V::agree);
  app.source_history.clear();
  round();
  EXPECT_EQ(verdict(), V::disagree) << "a cleared history starts with 30 alone";
  EXPECT_EQ(app.source_history["src3"].size(), 1u);

  project.tags.push_back(tag("alt", "plc"));
  mb->values["alt"] = number(40);
  // A round with the new tag in place but no pair naming it, so that the next round has the
  // changed pair as its sole difference.
  round();
  project.pairs[0].source = "alt";  // the pair edited in place, the tags as they were
  round();
  EXPECT_EQ(app.source_history["alt"].size(), 1u);
  EXPECT_EQ(app.source_history["src3"].size(), 1u);
  mb->values["alt"] = number(20);
  round();
  EXPECT_EQ(verdict(), V::agree);
  // The samples are 40 and 20. The 40 was taken in the first round after the pair was pointed at
  // "alt", not when the tag was added.
  EXPECT_EQ(app.source_history["alt"].size(), 2u);

  app.source_history = korvel::fusion::SourceHistory{};  // replaced whole
  round();
  EXPECT_EQ(app.source_history["alt"].size(), 1u);
}

TEST(GatewayTagRows, ListedTagsInProjectOrder) {
  Fixture f;
  f.mb->values["src"] = number(2.5);
  // An offline connection keeps its tag in the list. The row then carries the reason in place of a
  // value, unlike "lost", which gets no row.
  f.mq->entries[0].status = korv::ConnStatus::offline;
  f.merge();
  auto rows = korvel::fusion::collect_tag_rows(f.project, f.registry, f.ctx);
  ASSERT_EQ(rows.size(), 2u);  // "lost" has no connection in this build
  EXPECT_EQ(rows[0].id, "src");
  EXPECT_EQ(rows[0].label, "Label src");
  EXPECT_EQ(rows[0].connection_name, "Name of plc");
  EXPECT_EQ(rows[0].address, "@src");
  EXPECT_EQ(rows[0].unit, "bar");
  EXPECT_EQ(rows[0].protocol, "Modbus");
  EXPECT_EQ(rows[0].color, vantry::rgb(0x3574F0));
  EXPECT_TRUE(rows[0].has_view);
  EXPECT_EQ(rows[0].value, korv::TagLiveValue{number(2.5)});
  EXPECT_EQ(rows[1].protocol, "MQTT");
  EXPECT_FALSE(rows[1].has_view);
  EXPECT_EQ(rows[1].color, vantry::rgb(0x6E7380));  // no colour given
  EXPECT_EQ(rows[1].value, korv::TagLiveValue{korv::TagLiveValue::NotConnected{"Name of broker is not connected"}});

  auto listed = korvel::fusion::project_tags_connection_check(f.project, f.registry);
  ASSERT_EQ(listed.size(), 2u);
  EXPECT_EQ(listed[1].tag->id, "pub");
  EXPECT_EQ(listed[1].front_end, 1u);
}

// Runs of one connection, listed and not, interleaved: the same list whether the tags carry
// their places or not, and none when no connection of theirs is listed.
TEST(GatewayTagRows, ListedTagsWithAndWithoutTheirPlaces) {
  Fixture f;
  f.project.tags = {tag("a", "plc"),  tag("b", "plc"), tag("c", "gone"),   tag("d", "broker"),
                    tag("e", "gone"), tag("f", "plc"), tag("g", "broker"), tag("h", "broker")};
  // Writes each listed tag as its id and the index of its front end, so one string checks choice,
  // order and owner together: "a0b0" means a and b, both from front end 0.
  const auto ids = [](const std::vector<korvel::fusion::ListedTag>& listed) {
    std::string out;
    for (const auto& l : listed) out += l.tag->id + std::to_string(l.front_end);
    return out;
  };
  EXPECT_EQ(f.project.tags.places(), nullptr);
  EXPECT_EQ(ids(korvel::fusion::project_tags_connection_check(f.project, f.registry)), "a0b0d1f0g1h1");
  f.project.tags.make_places();
  ASSERT_NE(f.project.tags.places(), nullptr);
  EXPECT_EQ(ids(korvel::fusion::project_tags_connection_check(f.project, f.registry)), "a0b0d1f0g1h1");
  // Two different unknown connections, one of them on both sides of the other. The first pass
  // takes the list as assigned and the second after make_places(); both must come out empty.
  f.project.tags = {tag("x", "gone"), tag("y", "elsewhere"), tag("z", "gone")};
  for (bool places : {false, true}) {
    if (places) f.project.tags.make_places();
    EXPECT_TRUE(korvel::fusion::project_tags_connection_check(f.project, f.registry).empty());
  }
}

TEST(GatewayEndView, Rows) {
  using korvel::fusion::EndRow;
  using R = vantry::Role;
  korvel::fusion::ResolvedTag end;
  end.connection_name = "Line A";
  end.kind = korv::kind_opcua;
  end.address = "ns=2;s=Temp";
  // The literal is split because a hex escape takes in as many hex digits as follow, and the C of
  // the unit would be read as part of it.
  end.tag = tag("t", "c", "\xC2\xB0""C");
  const std::string dash = "\xE2\x80\x94";
  // No value: "—" twice, the second faint, and nothing more.
  EXPECT_EQ(korvel::fusion::pair_check_rows(end, 0),
            (std::vector<EndRow>{{"Connection", "Line A", R::text, std::string("OPC UA")},
                                 {"Address", "ns=2;s=Temp", R::text, std::nullopt},
                                 {"Value", dash, R::value2, std::string("\xC2\xB0""C")},
                                 {"Updated", dash, R::text_faint, std::nullopt}}));
  end.value = korv::TagLiveValue{korv::TagLiveValue::NotConnected{"Line A is not connected"}};
  auto offline = korvel::fusion::pair_check_rows(end, 0);
  ASSERT_EQ(offline.size(), 4u);
  EXPECT_EQ(offline[2].value, "offline");
  EXPECT_EQ(offline[3].value, dash);

  korv::TagValue v = number(21.5);
  v.raw = "41AC 0000";
  v.time_ms = 1'700'000'000'123;  // 22:13:20.123 UTC
  end.value = korv::TagLiveValue{v};
  // An empty unit must give a row without a second text, not one with an empty text.
  end.tag.eu.clear();
  // 150,000 ms are two and a half minutes, shown as 2: the age is cut to whole minutes. The raw
  // row appears here because v.raw is set, and it goes between the value and its time.
  EXPECT_EQ(korvel::fusion::pair_check_rows(end, v.time_ms + 150'000),
            (std::vector<EndRow>{{"Connection", "Line A", R::text, std::string("OPC UA")},
                                 {"Address", "ns=2;s=Temp", R::text, std::nullopt},
                                 {"Value", "21.5", R::value2, std::nullopt},
                                 {"Raw", "41AC 0000", R::text, std::nullopt},
                                 {"Updated", "2 min ago", R::text, std::string("22:13:20.123")}}));
  // Times before 1970 count back from midnight, so -1 is the last millisecond of a day and not a
  // negative time.
  EXPECT_EQ(korvel::fusion::utc_time_of_day_text(-1), "23:59:59.999");
  EXPECT_EQ(korvel::fusion::utc_time_of_day_text(0), "00:00:00.000");
  // The lowest value has no positive counterpart in 64 bits, so changing its sign would overflow.
  // Its remainder within the day of 86,400,000 ms, brought into the positive range, is 60,424,192
  // ms, which is 16:47:04.192.
  EXPECT_EQ(korvel::fusion::utc_time_of_day_text(INT64_MIN), "16:47:04.192");
}

}  // namespace
