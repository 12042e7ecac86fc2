// The dialogs' rules without drawing: the marked-up text, the number fields, the subscription,
// add-items, site and go-to-node submissions and the alarm prompt's texts.
#include <gtest/gtest.h>

#include <filesystem>

#include "korv_test/temp_dir.hpp"
#include "dialogs/add_items/add_items.hpp"
#include "dialogs/alarm_prompt/alarm_prompt.hpp"
#include "dialogs/fields.hpp"
#include "dialogs/go_to_node/go_to_node.hpp"
#include "dialogs/markup.hpp"
#include "dialogs/site_prompt/site_prompt.hpp"
#include "dialogs/subscription/subscription_dialog.hpp"
#include "korv/text/unicode.hpp"
#include "store/connection_store.hpp"
#include "vantry/kit_fonts.hpp"

using namespace opc;
using namespace opc::ui;

namespace {

// Whether an action holds a list of nodes.
template <class T>
constexpr bool carries_items = requires(const T& a) { a.nodes; };

// Makes a node with a string identifier, so string_node(2, "P1") is what the text ns=2;s=P1 must
// parse to.
NodeId string_node(std::uint16_t ns, std::string s) { return NodeId{ns, Identifier{std::move(s)}}; }

}  // namespace

TEST(Markup, SectionsFollowTheMarks) {
  using S = MarkupSection;
  // The two flags in each expected section are code first, then emphasis.
  struct Case {
    std::string text;
    std::vector<MarkupSection> sections;
  };
  // The odd inputs fix the rules. An unclosed backtick runs to the end as code, stars inside code
  // are plain text, and a pair of marks with nothing between gives no section. In the fifth case
  // the double backtick vanishes, two stars open and two close around "a", and the last star stays
  // as text.
  const std::vector<Case> cases = {
      {"Read on **Line 3 pumps**. Write it as `ns=2;s=Tag`, `i=2258` or `nsu=urn:example:plant;s=Tag`.",
       {S{"Read on ", false, false}, S{"Line 3 pumps", false, true}, S{". Write it as ", false, false},
        S{"ns=2;s=Tag", true, false}, S{", ", false, false}, S{"i=2258", true, false}, S{" or ", false, false},
        S{"nsu=urn:example:plant;s=Tag", true, false}, S{".", false, false}}},
      {"a `b and the rest", {S{"a ", false, false}, S{"b and the rest", true, false}}},
      {"`x**y**z`", {S{"x**y**z", true, false}}},
      {"", {}},
      {"``**a***", {S{"a", false, true}, S{"*", false, false}}},
      {"one * star", {S{"one * star", false, false}}},
      {"**`code in emphasis`**", {S{"code in emphasis", true, true}}},
  };
  for (const Case& c : cases) EXPECT_EQ(markup_sections(c.text), c.sections) << c.text;
}

TEST(Markup, CodeIsMonospaceHalfAPointLarger) {
  const vantry::Color plain{1, 2, 3, 255}, emphasis{9, 9, 9, 255};
  const vantry::TextJob job = dialog_text_job("a `b` **c**", 11, plain, emphasis, 200);
  // The four sections are "a ", "b", the space between the marks, and "c", so index 1 is the code
  // and index 3 the emphasis.
  ASSERT_EQ(job.sections.size(), 4u);
  // Code at size 11 is set at 11.5, and in the emphasis colour although it carries no stars.
  EXPECT_EQ(job.sections[1].font, vantry::monospace(11.5f));
  EXPECT_EQ(job.sections[1].color, emphasis);
  EXPECT_EQ(job.sections[3].font, vantry::kit_font_medium(11));
  EXPECT_EQ(job.sections[0].color, plain);
  EXPECT_EQ(job.wrap_width, 200);
}

TEST(NumberRules, PublishingSamplingAndQueue) {
  struct Case {
    std::string text;
    std::optional<std::uint32_t> publishing;
    std::optional<std::uint32_t> queue;
  };
  // Each text goes through both parsers, which differ in their upper limit: 86400000 for
  // publishing and 100000 for the queue, both from 1. Spaces around the number, a plus sign and
  // leading zeros are accepted, so " +0042 " is 42. The last text is 2^64 + 1, which would wrap to
  // a valid 1 if overflow went unnoticed, and 4294967296 is one past 32 bits.
  const std::vector<Case> whole = {
      {"+250", 250, 250},  {"-250", {}, {}},   {"250ms", {}, {}}, {"2.5", {}, {}},
      {"", {}, {}},        {" 86400000 ", 86400000, {}}, {"86400001", {}, {}}, {"0", {}, {}},
      {"100000", 100000, 100000}, {"100001", 100001, {}}, {"-1", {}, {}}, {"+", {}, {}},
      {"4294967296", {}, {}}, {" +0042 ", 42, 42}, {"++1", {}, {}}, {"18446744073709551617", {}, {}},
  };
  for (const Case& c : whole) {
    EXPECT_EQ(parse_publishing_interval(c.text), c.publishing) << c.text;
    EXPECT_EQ(parse_queue_size(c.text), c.queue) << c.text;
  }
  // Unlike the whole-number fields, this one takes fractions, exponents, zero and small negatives:
  // -0.5 and -1 pass and -2 does not. Infinity and NaN have to be refused explicitly, since a
  // floating-point parser can read them as numbers.
  const std::vector<std::pair<std::string, std::optional<double>>> sampling = {
      {"-1", -1.0}, {"0", 0.0}, {"0.5", 0.5}, {"1e3", 1000.0}, {"-0.5", -0.5},
      {"-2", {}},   {"inf", {}}, {"NaN", {}}, {"", {}},       {"12 ms", {}},
  };
  for (const auto& [text, value] : sampling) EXPECT_EQ(parse_sampling_interval(text), value) << text;
}

TEST(NumberRules, TwoColumnsAreHalfTheRestRoundedDown) {
  // The three widths fix the gap and the rounding together: with a gap of 14, 306 / 2 is 153, 307
  // / 2 rounds down to 153, and 308 / 2 is 154.
  EXPECT_EQ(field_column_width(320), 153);
  EXPECT_EQ(field_column_width(321), 153);
  EXPECT_EQ(field_column_width(322), 154);
}

TEST(SubscriptionDialog, ChecksInOrderAndQueuesOneAction) {
  // All three fields start out wrong. Correcting them one at a time shows the order of the checks:
  // name, publishing interval, sampling interval.
  SubscriptionDialog d;
  d.connection = "plant";
  d.server_name = "Line 3";
  // Spaces alone do not count as a name. The check trims first, which is also why " Pumps "
  // arrives in the action as "Pumps".
  d.name = "   ";
  d.publishing_text = "0";
  d.sampling_text = "NaN";
  EXPECT_EQ(check_subscription_dialog(d).error(), "Give the subscription a name.");
  d.name = " Pumps ";
  EXPECT_EQ(check_subscription_dialog(d).error(), publishing_interval_message);
  EXPECT_EQ(publishing_interval_message,
            "The publishing interval is a whole number of milliseconds from 1 to 86400000; the server may revise it.");
  d.publishing_text = "+250";
  EXPECT_EQ(check_subscription_dialog(d).error(), sampling_interval_message);
  d.sampling_text = "1e3";
  d.items = {string_node(2, "Storage.T301.Level")};
  auto created = check_subscription_dialog(d);
  ASSERT_TRUE(created.has_value());
  // The action carries parsed numbers, not the typed text: "+250" becomes 250 and "1e3" becomes
  // 1000.
  const auto* made = action_if<action::CreateSubscription>(*created);
  ASSERT_NE(made, nullptr);
  EXPECT_EQ(made->connection, "plant");
  EXPECT_EQ(made->name, "Pumps");
  EXPECT_EQ(made->publishing_ms, 250u);
  EXPECT_EQ(made->sampling_ms, 1000.0);
  EXPECT_EQ(made->nodes, d.items);
  EXPECT_EQ(subscription_dialog_title(d), "New subscription on Line 3");

  // The same dialog goes on with its items still filled in, so the modify action has to leave them
  // out by itself. Its title comes from the subscription's name, no longer from the server.
  d.mode = SubscriptionDialogMode::Modify;
  d.subscription = 7;
  d.name = "Pumps 2";
  EXPECT_EQ(subscription_dialog_title(d), "Modify Pumps 2");
  auto changed = check_subscription_dialog(d);
  ASSERT_TRUE(changed.has_value());
  const auto* saved = action_if<action::SaveSubscriptionSettings>(*changed);
  ASSERT_NE(saved, nullptr);
  EXPECT_EQ(saved->subscription, 7u);
  // Checked at compile time: giving this action a nodes member would stop the build instead of
  // failing a run.
  static_assert(!carries_items<action::SaveSubscriptionSettings>, "a modify carries no items");
}

TEST(AddItems, LinesMonitoredAndNumbers) {
  AddItemsDialog base;
  base.connection = "plant";
  base.subscription_name = "Pumps";
  base.subscription = 4;
  // The position in this table is the namespace index, so nsu=urn:example:plant resolves to ns=2
  // and can match the monitored nodes.
  base.namespaces = {"http://opcfoundation.org/UA/", "urn:local", "urn:example:plant"};
  base.monitored = {string_node(2, "Old.A"), string_node(2, "Old.B"), string_node(2, "Old.C")};
  // A case expects either an error or a list of added nodes. The notice is expected just where
  // some lines were skipped as already monitored.
  struct Case {
    std::string text;
    std::string sampling = "-1";
    std::string queue = "1";
    std::string error;                  // empty: accepted
    std::vector<NodeId> added = {};
    std::optional<std::string> notice = {};
  };
  const std::vector<Case> cases = {
      {"\n# pumps\nns=2;s=P1\n\nhello\n", "-1", "1", "Line 5: \"hello\" is not a NodeId. Write it as ns=2;s=Tag, i=2258 or nsu=urn:example:plant;s=Tag."},
      {"# a\n\nns=2;s=P1\r\n#b\ni=2258\n", "-1", "1", "", {string_node(2, "P1"), NodeId{0, Identifier{std::uint32_t{2258}}}}},
      {"ns=2;s=P1\nns=2;s=P1\n", "-1", "1", "", {string_node(2, "P1")}},
      {"ns=2;s=Old.A\nns=2;s=Old.B\nns=2;s=Old.C\n", "-1", "1", "Pumps is monitoring these already."},
      {"ns=2;s=N1\nns=2;s=Old.B\nnsu=urn:example:plant;s=N2", "0.5", "100000", "",
       {string_node(2, "N1"), string_node(2, "N2")}, "1 already monitored"},
      {"ns=2;s=P1\nnsu=urn:missing;s=X\n", "-1", "1",
       "Line 2: nsu=urn:missing;s=X does not resolve on this server: namespace URI \"urn:missing\" is not in the namespace table."},
      {" \n# only comments\n", "-1", "1",
       "Type the NodeId of a variable, one per line, for example ns=2;s=Storage.T301.Level."},
      {"hello\n", "x", "0", "Line 1: \"hello\" is not a NodeId. Write it as ns=2;s=Tag, i=2258 or nsu=urn:example:plant;s=Tag."},
      {"ns=2;s=P1", "-2", "1", std::string(sampling_interval_message)},
      {"ns=2;s=P1", "-1", "100001", "Queue size is a whole number from 1 to 100000."},
      {"ns=2;s=P1", "-1", "0", "Queue size is a whole number from 1 to 100000."},
      {"ns=2;s=P1", "-1", "-1", "Queue size is a whole number from 1 to 100000."},
  };
  for (const Case& c : cases) {
    // Each case starts from a fresh copy, so the texts of one cannot reach the next.
    AddItemsDialog d = base;
    d.node_text = c.text;
    d.sampling_text = c.sampling;
    d.queue_text = c.queue;
    auto got = check_add_items(d);
    if (!c.error.empty()) {
      ASSERT_FALSE(got.has_value()) << c.text;
      EXPECT_EQ(got.error(), c.error) << c.text;
      continue;
    }
    ASSERT_TRUE(got.has_value()) << c.text << ": " << got.error();
    // The result holds the concrete action beside the notice, and it is wrapped here to show that
    // it also fits the general action type.
    EXPECT_TRUE(holds_action<action::AddItems>(OpcUiAction(got->action)));
    EXPECT_EQ(got->action.subscription, 4u);
    EXPECT_EQ(got->action.connection, "plant");
    EXPECT_EQ(got->action.nodes, c.added) << c.text;
    // Dereferencing is fine here because the accepted cases use "1" and "100000", both within the
    // limits.
    EXPECT_EQ(got->action.queue_size, *parse_queue_size(c.queue));
    if (c.notice) {
      ASSERT_TRUE(got->notice.has_value());
      // The count goes into the title and the subscription's name into the text.
      EXPECT_EQ(got->notice->title, *c.notice);
      EXPECT_EQ(got->notice->text, "Pumps");
    } else {
      EXPECT_FALSE(got->notice.has_value()) << c.text;
    }
  }
}

TEST(SitePrompt, FixtureFirstThenNameThenConflicts) {
  // No name has been typed, yet the message is about the fixture: the missing store is checked
  // before the name.
  SitePrompt fixture = SitePrompt::new_site();
  EXPECT_FALSE(submit_site_prompt(fixture, nullptr).has_value());
  EXPECT_EQ(fixture.error, "This run shows the fixture: sites are not saved.");

  ConnectionStore store;
  // The second name holds a letter outside ASCII, which the cases below use to show how far upper
  // and lower case are treated as equal.
  store.sites = {"Packaging", "Wärme"};
  Profile a = Profile::make_default();
  a.id = "a";
  a.site = "Packaging";
  Profile b = Profile::make_default();
  b.id = "b";
  b.site = "Other";
  store.profiles = {a, b};

  struct Case {
    SitePrompt prompt;
    std::optional<std::string> error;
    std::vector<std::string> sites;
  };
  auto named = [](SitePrompt p, std::string name) {
    p.name = std::move(name);
    return p;
  };
  // Names are compared after trimming, ignoring case for ASCII letters only. "packaging" therefore
  // clashes with "Packaging", and "wärme" with "Wärme", but "WÄRME" is a new name because Ä and ä
  // stay different. A rename skips the site's own old name, so changing just its case is allowed,
  // and the new name takes the old one's place in the list.
  const std::vector<Case> cases = {
      {named(SitePrompt::new_site(), "   "), "Give the site a name.", {"Packaging", "Wärme"}},
      {named(SitePrompt::new_site(), "packaging"), "A site with that name exists.", {"Packaging", "Wärme"}},
      {named(SitePrompt::new_site(), "WÄRME"), std::nullopt, {"Packaging", "Wärme", "WÄRME"}},
      {named(SitePrompt::new_site(), "  Line 2 "), std::nullopt, {"Packaging", "Wärme", "Line 2"}},
      {named(SitePrompt::rename("Packaging"), "PACKAGING"), std::nullopt, {"PACKAGING", "Wärme"}},
      {named(SitePrompt::rename("Packaging"), "WÄRME"), std::nullopt, {"WÄRME", "Wärme"}},
      {named(SitePrompt::rename("Packaging"), "wärme"), "A site with that name exists.", {"Packaging", "Wärme"}},
      {named(SitePrompt::rename("Wärme"), "packaging"), "A site with that name exists.", {"Packaging", "Wärme"}},
  };
  for (const Case& c : cases) {
    // A successful submission changes the list of sites, so each case works on its own copy.
    ConnectionStore s = store;
    // The prompt is copied too, because a refusal is reported by writing into its error field.
    SitePrompt p = c.prompt;
    auto notice = submit_site_prompt(p, &s);
    // This also covers success: the error must then be empty.
    EXPECT_EQ(p.error, c.error) << c.prompt.name;
    EXPECT_EQ(s.sites, c.sites) << c.prompt.name;
    if (!c.error) {
      ASSERT_TRUE(notice.has_value());
      EXPECT_EQ(notice->title, c.prompt.old_name ? "Site renamed" : "Site created");
      EXPECT_EQ(notice->text, std::string(korv::text::trim_white_space(c.prompt.name)));
    }
  }
  // A rename moves the site's profiles with it, and only those.
  SitePrompt rename = SitePrompt::rename("Packaging");
  rename.name = "Packaging line 2";
  ConnectionStore s = store;
  // Profiles refer to their site by name, so without this step they would be left pointing at a
  // site that no longer exists.
  ASSERT_TRUE(submit_site_prompt(rename, &s).has_value());
  EXPECT_EQ(s.profiles[0].site, "Packaging line 2");
  EXPECT_EQ(s.profiles[1].site, "Other");
}

TEST(SitePrompt, AFailedSaveChangesNothing) {
  korv_test::TempDir dir("site-prompt");
  ConnectionStore store;
  store.sites = {"Packaging"};
  // A folder where the file should be: the write fails.
  std::filesystem::create_directories(dir / "workspace.json");
  store.path = dir / "workspace.json";
  SitePrompt p = SitePrompt::new_site();
  p.name = "Line 2";
  EXPECT_FALSE(submit_site_prompt(p, &store).has_value());
  EXPECT_EQ(p.error, "The workspace could not be saved.");
  // The new site must not stay in memory when the write fails. Otherwise the list would differ
  // from the file, and the second try would report an existing name.
  EXPECT_EQ(store.sites, std::vector<std::string>{"Packaging"});
  // The second try is refused for the same reason, not as an existing name.
  EXPECT_FALSE(submit_site_prompt(p, &store).has_value());
  EXPECT_EQ(p.error, "The workspace could not be saved.");

  // The same prompt is sent once more with a path that can be written. It kept its typed name
  // through both failures, so the user does not have to enter it again.
  store.path = dir / "ok.json";
  ASSERT_TRUE(submit_site_prompt(p, &store).has_value());
  EXPECT_EQ(store.sites, (std::vector<std::string>{"Packaging", "Line 2"}));
  EXPECT_TRUE(std::filesystem::exists(dir / "ok.json"));
}

TEST(GoToNode, ResolvesAgainstTheChosenServer) {
  GoToNode d;
  // The node text is empty as well, but the missing server is reported first, because there is
  // nothing to resolve a node against.
  EXPECT_EQ(submit_go_to_node(d).error(), "No OPC UA server is connected: connect one first.");
  // The same URI is at index 2 on the first server and at index 1 on the second, which is what
  // lets the cases below tell the two tables apart.
  d.servers = {{"a", "Line 3 pumps", {"http://opcfoundation.org/UA/", "urn:a", "urn:example:plant"}},
               {"b", "Historian", {"http://opcfoundation.org/UA/", "urn:example:plant"}}};
  EXPECT_EQ(go_to_node_hint(d), (std::vector<MarkupSection>{{"Read on ", false, false},
                                                             {"Line 3 pumps", false, true},
                                                             {". Write it as ", false, false},
                                                             {"ns=2;s=Tag", true, false},
                                                             {", ", false, false},
                                                             {"i=2258", true, false},
                                                             {" or ", false, false},
                                                             {"nsu=urn:example:plant;s=Tag", true, false},
                                                             {".", false, false}}));
  // A name with marks of its own is one emphasis section, spelt as it is.
  d.servers[1].name = "Line `3` **pumps**";
  // This is an index into servers, and the hint takes its name from the server it selects.
  d.server = 1;
  // The name must not be read as markup. If it were pasted into the marked text before splitting,
  // its backticks and stars would break it into several sections.
  EXPECT_EQ(go_to_node_hint(d)[1], (MarkupSection{"Line `3` **pumps**", false, true}));
  d.server = 0;
  struct Case {
    std::size_t server;
    std::string text;
    std::string page_conn;  // empty: an error
    std::string page_node_or_error;
  };
  // One text gives ns=2 on the first server and ns=1 on the second. A numeric index is taken as
  // typed, even ns=9 with a table of three entries, whereas a URI has to be in the table. Spaces
  // around the text are dropped.
  const std::vector<Case> cases = {
      {0, "nsu=urn:example:plant;s=Tag", "a", "ns=2;s=Tag"},
      {1, "nsu=urn:example:plant;s=Tag", "b", "ns=1;s=Tag"},
      {0, " i=2258 ", "a", "i=2258"},
      {0, "ns=9;s=Beyond", "a", "ns=9;s=Beyond"},
      {0, "", "", "Type the NodeId of the variable to read, for example ns=2;s=Storage.T301.Level."},
      {0, "hello", "", "\"hello\" is not a NodeId. Write it as ns=2;s=Tag, i=2258 or nsu=urn:example:plant;s=Tag."},
      {1, "nsu=urn:a;s=X", "",
       "nsu=urn:a;s=X does not resolve on this server: namespace URI \"urn:a\" is not in the namespace table."},
  };
  for (const Case& c : cases) {
    // The dialog is shared between cases, so both inputs are set again each time.
    d.server = c.server;
    d.node_text = c.text;
    auto got = submit_go_to_node(d);
    if (c.page_conn.empty()) {
      ASSERT_FALSE(got.has_value()) << c.text;
      EXPECT_EQ(got.error(), c.page_node_or_error);
      continue;
    }
    ASSERT_TRUE(got.has_value()) << c.text << ": " << got.error();
    const auto* open = action_if<action::OpenPage>(*got);
    ASSERT_NE(open, nullptr);
    // The page stores the resolved node as text, with the URI already replaced by its index,
    // together with the connection it belongs to.
    EXPECT_EQ(open->page, Page(NodePage{c.page_conn, c.page_node_or_error}));
  }
}

TEST(AlarmPrompt, TextsAndTheTypedSourceName) {
  AlarmPrompt p;
  p.call.conn = "plant";
  p.call.name = "HighLevel";
  p.call.source_name = "Tank T301";
  // Each byte becomes two lower-case hex digits, so the leading zeros of 0x0A and 0x01 must
  // survive: 0aff01, not aff1.
  p.call.event_id = {0x0A, 0xFF, 0x01};
  p.connection_name = "Line 3";
  EXPECT_EQ(alarm_prompt_title(p), "Acknowledge HighLevel on Line 3?");
  EXPECT_EQ(alarm_sends_text(p.call), "Acknowledge i=9111 \xC2\xB7 EventId 0aff01");
  // This one flag switches both the title and the method shown, and it stays set for the action
  // built at the end.
  p.call.confirm = true;
  EXPECT_EQ(alarm_prompt_title(p), "Confirm HighLevel on Line 3?");
  EXPECT_EQ(alarm_sends_text(p.call), "Confirm i=9113 \xC2\xB7 EventId 0aff01");
  // An empty comment reads as none without quotes, so it cannot be taken for a comment with the
  // word "none", which would be quoted.
  EXPECT_EQ(alarm_comment_text(""), "none");
  EXPECT_EQ(alarm_comment_text("ok"), "\"ok\"");
  // Spaces around the typed name are forgiven, but it must match in full and in case.
  const std::vector<std::pair<std::string, bool>> typed = {
      {"Tank T301", true}, {"  Tank T301 ", true}, {"tank t301", false}, {"Tank", false}, {"", false}};
  for (const auto& [text, ready] : typed) {
    p.typed = text;
    EXPECT_EQ(alarm_prompt_ready(p), ready) << text;
  }
  // The last case left the typed name empty, so the prompt is not ready, and the action is built
  // regardless. Whoever sends it has to ask alarm_prompt_ready first.
  const OpcUiAction a = alarm_send_action(p);
  const auto* method = action_if<action::ConditionMethod>(a);
  ASSERT_NE(method, nullptr);
  EXPECT_TRUE(method->confirmed);
  EXPECT_EQ(method->call, p.call);
  EXPECT_EQ(method->call.comment, "");
}
