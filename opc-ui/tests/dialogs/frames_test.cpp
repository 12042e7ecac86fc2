// The dialogs drawn headless and used as a user would: typed into, clicked by their labels,
// closed with Escape; what they queue and what they leave shown; the keys typed right after a
// refused Enter.
#include <gtest/gtest.h>

#include <GLFW/glfw3.h>
#include <imgui_internal.h>

#include <cmath>
#include <functional>
#include <set>

#include <fmt/format.h>

#include "dialogs/add_items/add_items.hpp"
#include "dialogs/alarm_prompt/alarm_prompt.hpp"
#include "dialogs/confirm/confirm_dialog.hpp"
#include "dialogs/subscription/subscription_dialog.hpp"
#include "dialogs/write_confirm/write_confirm.hpp"
#include "dialogs/dialog_context.hpp"
#include "dialogs/dialog_host.hpp"
#include "dialogs/fields.hpp"
#include "dialogs/go_to_node/go_to_node.hpp"
#include "dialogs/markup.hpp"
#include "dialogs/review/review_dialog.hpp"
#include "dialogs/site_prompt/site_prompt.hpp"
#include "clicks.hpp"
#include "store/connection_store.hpp"
#include "vantry/headless.hpp"
#include "vantry/kit_fonts.hpp"
#include "vantry/record.hpp"

namespace opc::ui {

namespace {

using testing::click_label;

void type(vantry::HeadlessUi& ui, std::string_view text, const std::function<void()>& body) {
  for (char c : text) ui.events().character(static_cast<unsigned char>(c));
  ui.frame(body);
}

}  // namespace

TEST(DialogFrames, EachDialogHasItsWidthNarrowedToTheWindow) {
  struct Case {
    const char* id;
    float width;
    std::function<void(DialogContext&)> draw;
  };
  SitePrompt site = SitePrompt::new_site();
  SubscriptionDialog sub;
  AddItemsDialog items;
  GoToNode go;
  AlarmPrompt alarm;
  ConfirmDialog confirm{"Delete?", "Gone for good.", "Delete", action::DeleteConnection{}};
  CertificateReview review;
  review.checks.certificate.sha1 = "AB:CD";
  WriteRecord write;
  write.display_name = "Setpoint";
  WriteConfirmView write_view;
  WriteCallState calls;
  CallConfirm call;
  call.method_name = "Reset";
  const std::vector<Case> cases = {
      {"site-prompt", 460, [&](DialogContext& c) { site_prompt_frame(site, c); }},
      {"new-subscription", 480, [&](DialogContext& c) { subscription_dialog_frame(sub, c); }},
      {"add-items", 520, [&](DialogContext& c) { add_items_frame(items, c); }},
      {"go-to-node", 520, [&](DialogContext& c) { go_to_node_frame(go, c); }},
      {"acknowledge", 480, [&](DialogContext& c) { alarm_prompt_frame(alarm, c); }},
      {"confirm", 448, [&](DialogContext& c) { confirm_dialog_frame(confirm, c); }},
      {"trust", 620, [&](DialogContext&) {
         bool close = false;
         certificate_review_dialog(review, close);
       }},
      {"write-confirm", 520, [&](DialogContext&) { write_confirm_window(write, write_view); }},
      {"call-confirm", 520, [&](DialogContext&) { call_confirm_window(calls, call); }},
  };
  for (const float display : {1280.0f, 420.0f}) {
    for (const Case& c : cases) {
      vantry::HeadlessUi ui({display, 900});
      DialogContext context;
      auto body = [&] { c.draw(context); };
      ui.frame(body);
      ui.frame(body);
      const ImGuiWindow* window = ImGui::FindWindowByName(c.id);
      ASSERT_NE(window, nullptr) << c.id;
      const float expected = std::min(c.width, display - 32);
      EXPECT_NEAR(window->Size.x, expected, 1.0f) << c.id << " in " << display;
    }
  }
}

namespace {

// A new site's prompt over its own store, drawn by `body` until it closes.
struct SiteRun {
  ConnectionStore store;
  std::optional<SitePrompt> prompt = SitePrompt::new_site();
  DialogContext context;
  std::function<void()> body = [this] {
    if (prompt && !site_prompt_frame(*prompt, context)) prompt.reset();
  };
  SiteRun() {
    context.live = true;
    context.store = &store;
  }
};

}  // namespace

TEST(DialogFrames, SitePromptTakesFocusAndCreatesTheSite) {
  vantry::HeadlessUi ui;
  SiteRun run;
  auto& [store, prompt, context, body] = run;
  ui.frame(body);
  ASSERT_NE(vantry::kit_find_text("New site"), nullptr);
  ASSERT_NE(vantry::kit_find_text("Packaging line 2"), nullptr);
  // The name field has the keyboard without a click.
  ui.frame(body);
  type(ui, " Line 2 ", body);
  ASSERT_TRUE(prompt.has_value());
  EXPECT_EQ(prompt->name, " Line 2 ");
  ASSERT_TRUE(click_label(ui, "Create site", body));
  EXPECT_FALSE(prompt.has_value());
  EXPECT_EQ(store.sites, std::vector<std::string>{"Line 2"});
  ASSERT_EQ(context.notices.size(), 1u);
  EXPECT_EQ(context.notices[0].title, "Site created");
  EXPECT_EQ(context.notices[0].text, "Line 2");
}

// A name refused on Enter (the site exists) is told, and the field keeps the keys: typed on in
// the very next frame, the name is corrected, and Enter creates the site.
TEST(DialogFrames, SitePromptRefusedOnEnterKeepsTheKeys) {
  vantry::HeadlessUi ui;
  SiteRun run;
  auto& [store, prompt, context, body] = run;
  store.sites = {"Line 2"};
  ui.frame(body);
  ui.frame(body);
  type(ui, "line 2", body);
  ui.key(GLFW_KEY_ENTER);
  ui.frame(body);
  ASSERT_TRUE(prompt.has_value());
  EXPECT_EQ(prompt->error, "A site with that name exists.");
  type(ui, "b", body);
  ASSERT_TRUE(prompt.has_value());
  EXPECT_EQ(prompt->name, "line 2b");
  EXPECT_FALSE(prompt->error.has_value());
  ui.key(GLFW_KEY_ENTER);
  ui.frame(body);
  EXPECT_FALSE(prompt.has_value());
  EXPECT_EQ(store.sites, (std::vector<std::string>{"Line 2", "line 2b"}));
}

// Enter that a prompt refuses (a blank source name, a NodeId with no server connected, a blank
// subscription name) leaves it open, and its field takes the keys of the very next frames:
// Ctrl+A, Backspace and the text typed anew replace what it held, and Enter then submits what
// the prompt accepts.
TEST(DialogFrames, ARefusedEnterLeavesTheNextFramesKeysToTheField) {
  struct Case {
    const char* id;
    std::function<bool(DialogContext&)> frame;  // draws the prompt; false once it closed
    std::function<std::string()> text;          // what its field holds
    std::size_t queued;                          // by Enter on the new text
  };
  AlarmPrompt alarm;
  alarm.call.source_name = "TIC-101";
  GoToNode go;
  SubscriptionDialog sub;
  sub.publishing_text = "1000";
  const std::vector<Case> cases = {
      {"acknowledge", [&](DialogContext& c) { return alarm_prompt_frame(alarm, c); }, [&] { return alarm.typed; }, 1},
      {"go-to-node", [&](DialogContext& c) { return go_to_node_frame(go, c); }, [&] { return go.node_text; }, 0},
      {"new-subscription", [&](DialogContext& c) { return subscription_dialog_frame(sub, c); }, [&] { return sub.name; },
       1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.id);
    vantry::HeadlessUi ui;
    DialogContext context;
    bool open = true;
    auto body = [&] {
      if (open) open = c.frame(context);
    };
    ui.frame(body);
    ui.frame(body);
    type(ui, "  ", body);
    ui.key(GLFW_KEY_ENTER);
    ui.frame(body);
    ASSERT_TRUE(open);
    ui.key(GLFW_KEY_A, vantry::kModCtrl);
    ui.frame(body);
    ui.key(GLFW_KEY_BACKSPACE);
    ui.frame(body);
    type(ui, "TIC-101", body);
    EXPECT_EQ(c.text(), "TIC-101");
    ASSERT_TRUE(open);
    EXPECT_TRUE(context.actions.empty());
    ui.key(GLFW_KEY_ENTER);
    ui.frame(body);
    EXPECT_EQ(open, c.queued == 0);
    EXPECT_EQ(context.actions.size(), c.queued);
  }
}

// The danger button queues one copy of the action and closes; Escape closes with nothing
// queued; Enter, with no field to submit, does nothing.
TEST(DialogFrames, ConfirmQueuesOneCopyAndEscapeQueuesNothing) {
  enum class Gesture { Click, Escape, Enter };
  struct Case {
    Gesture gesture;
    bool stays_open;
    std::size_t queued;
  };
  for (const Case& c : {Case{Gesture::Click, false, 1}, Case{Gesture::Escape, false, 0}, Case{Gesture::Enter, true, 0}}) {
    SCOPED_TRACE(static_cast<int>(c.gesture));
    vantry::HeadlessUi ui;
    std::optional<ConfirmDialog> dialog =
        ConfirmDialog{"Delete Line 3?", "Removes it from this computer.", "Delete connection",
                      action::DeleteConnection{std::string("line-3")}};
    DialogContext context;
    auto body = [&] {
      if (dialog && !confirm_dialog_frame(*dialog, context)) dialog.reset();
    };
    ui.frame(body);
    ui.frame(body);
    if (c.gesture == Gesture::Click) {
      ASSERT_TRUE(click_label(ui, "Delete connection", body));
    } else {
      ui.key(c.gesture == Gesture::Escape ? GLFW_KEY_ESCAPE : GLFW_KEY_ENTER);
      ui.frame(body);
    }
    ui.frame(body);
    EXPECT_EQ(dialog.has_value(), c.stays_open);
    ASSERT_EQ(context.actions.size(), c.queued);
    if (c.queued > 0) {
      EXPECT_TRUE(holds_action<action::DeleteConnection>(context.actions[0]));
    }
  }
}

namespace {

// A write of the Double 42 to the Setpoint, typed as `typed`.
WriteRecord setpoint_write(std::string typed) {
  WriteRecord write;
  write.display_name = "Setpoint";
  write.value_before = "10.0";
  write.typed_value = std::move(typed);
  write.value = VariantValue::scalar(WireValue::make<WireValue::Double>(42.0));
  return write;
}

}  // namespace

TEST(DialogFrames, TheWriteConfirmationShowsTheVariantItSends) {
  vantry::HeadlessUi ui;
  WriteRecord write = setpoint_write(" 42 ");
  WriteConfirmView view;
  view.party.live_plant = true;
  auto body = [&] { write_confirm_window(write, view); };
  ui.frame(body);
  ui.frame(body);
  EXPECT_NE(vantry::kit_find_text("Variant 0B 00 00 00 00 00 00 45 40 Double"), nullptr);
  EXPECT_EQ(vantry::kit_find_text("42"), nullptr);  // the value's text alone is the Value row's
  // A value typed again (the panel's pending write replaced) shows its own bytes.
  write.value = VariantValue::scalar(WireValue::make<WireValue::Double>(1.0));
  ui.frame(body);
  EXPECT_NE(vantry::kit_find_text("Variant 0B 00 00 00 00 00 00 F0 3F Double"), nullptr);
}

// The outcome notes keep a report's inline code: plain runs at 12 points, the code at 11.5 in
// monospace, after the kind's glyph in its colour.
TEST(DialogFrames, TheWriteOutcomeNotesDrawTheirInlineCode) {
  vantry::HeadlessUi ui;
  WriteRecord write = setpoint_write("42");
  write.state = WriteState::Finished;
  write.report = {{{{SpanKind::Plain, "Wrote "}, {SpanKind::Code, "ns=2;s=Line1.Setpoint"}, {SpanKind::Plain, " at 14:30"}},
                   korv::Tone::good}};
  WriteConfirmView view;
  auto body = [&] { write_confirm_window(write, view); };
  ui.frame(body);
  ui.frame(body);
  const vantry::Palette pal = vantry::kit_theme();
  // One line, as wide as its runs laid out in their own fonts: the code in monospace 11.5.
  const vantry::DrawRecord* line = vantry::kit_find_text("Wrote ns=2;s=Line1.Setpoint at 14:30");
  ASSERT_NE(line, nullptr);
  const auto width_of = [&](vantry::FontId code_font) {
    vantry::TextJob job;
    job.add("Wrote ", vantry::proportional(12), pal[vantry::Role::text]);
    job.add("ns=2;s=Line1.Setpoint", code_font, pal[vantry::Role::text_faint]);
    job.add(" at 14:30", vantry::proportional(12), pal[vantry::Role::text]);
    return vantry::kit_layout(std::move(job)).size.x;
  };
  EXPECT_NEAR(line->max.x - line->min.x, width_of(vantry::monospace(11.5f)), 0.01);
  EXPECT_GT(std::abs(width_of(vantry::monospace(11.5f)) - width_of(vantry::proportional(12))), 1.0f);
  EXPECT_EQ(line->font, vantry::proportional(12));
  const vantry::DrawRecord* done = vantry::kit_find_text(std::string(vantry::icon_glyph("check-circle-2").view()));
  ASSERT_NE(done, nullptr);
  EXPECT_EQ(done->color, pal[vantry::Role::success]);
}

TEST(DialogFrames, GoToNodeWithoutAServer) {
  vantry::HeadlessUi ui;
  std::optional<GoToNode> dialog = GoToNode{};
  DialogContext context;
  auto body = [&] {
    if (dialog && !go_to_node_frame(*dialog, context)) dialog.reset();
  };
  ui.frame(body);
  ASSERT_NE(vantry::kit_find_text("No OPC UA server is connected: connect one first."), nullptr);
  // The field has the keyboard at once; Enter asks all the same, and is told.
  ui.frame(body);
  type(ui, "i=2258", body);
  ASSERT_TRUE(dialog.has_value());
  EXPECT_EQ(dialog->node_text, "i=2258");
  ui.key(GLFW_KEY_ENTER);
  ui.frame(body);
  ui.frame(body);
  ASSERT_TRUE(dialog.has_value());
  EXPECT_EQ(dialog->error, "No OPC UA server is connected: connect one first.");
  // "Open node" is disabled: a click does nothing.
  dialog->error.reset();
  ASSERT_TRUE(click_label(ui, "Open node", body));
  ASSERT_TRUE(dialog.has_value());
  EXPECT_FALSE(dialog->error.has_value());
  EXPECT_TRUE(context.actions.empty());
}

namespace {

// The go-to-node dialog on these servers, drawn twice; what its host queues in `context`.
struct GoToRun {
  std::optional<GoToNode> dialog;
  DialogContext context;
  std::function<void()> body = [this] {
    if (dialog && !go_to_node_frame(*dialog, context)) dialog.reset();
  };
  GoToRun(vantry::HeadlessUi& ui, std::vector<GoToServer> servers) {
    dialog = GoToNode{};
    dialog->servers = std::move(servers);
    ui.frame(body);
    ui.frame(body);
  }
};

// The server box's outline as last drawn: the 6-rounded stroke between the "Server" and
// "NodeId" labels.
std::optional<vantry::DrawRecord> server_box() {
  const vantry::DrawRecord* server = vantry::kit_find_text("Server");
  const vantry::DrawRecord* node = vantry::kit_find_text("NodeId");
  if (server == nullptr || node == nullptr) return std::nullopt;
  std::optional<vantry::DrawRecord> box;
  for (const auto& r : vantry::kit_recorded())
    if (r.kind == vantry::DrawKind::stroke && r.rounding == 6 && r.min.y > server->max.y && r.max.y < node->min.y)
      box = r;
  return box;
}

}  // namespace

TEST(DialogFrames, GoToNodeOpensTheResolvedNode) {
  vantry::HeadlessUi ui;
  GoToRun run(ui, {{"a", "Line 3 pumps", {"http://opcfoundation.org/UA/", "urn:a", "urn:example:plant"}}});
  type(ui, "nsu=urn:example:plant;s=Tag", run.body);
  ASSERT_TRUE(click_label(ui, "Open node", run.body));
  EXPECT_FALSE(run.dialog.has_value());
  ASSERT_EQ(run.context.actions.size(), 1u);
  EXPECT_EQ(run.context.actions[0], OpcUiAction(action::OpenPage{NodePage{"a", "ns=2;s=Tag"}}));
}

// Each label stands 6 points above its field (its line 17.4 points high), and the server choice
// and the NodeId group 12 points apart.
TEST(DialogFrames, GoToNodeLabelsStandSixPointsAboveTheirFields) {
  vantry::HeadlessUi ui;
  GoToRun run(ui, {{"a", "Line 3 pumps", {"http://opcfoundation.org/UA/"}}, {"b", "Press 4", {"http://opcfoundation.org/UA/"}}});
  const vantry::DrawRecord* server = vantry::kit_find_text("Server");
  const vantry::DrawRecord* node = vantry::kit_find_text("NodeId");
  const vantry::DrawRecord* hint = vantry::kit_find_text("ns=2;s=Intake.P101.Speed");
  ASSERT_TRUE(server && node && hint);
  const auto line_bottom = [](const vantry::DrawRecord& r) { return (r.min.y + r.max.y) / 2 + 17.4f / 2; };
  const auto line_top = [](const vantry::DrawRecord& r) { return (r.min.y + r.max.y) / 2 - 17.4f / 2; };
  const std::optional<vantry::DrawRecord> select = server_box();
  ASSERT_TRUE(select);
  // The layout floors each next item's top, so a gap after a 17.4-point line reads 5.6.
  EXPECT_NEAR(select->min.y - line_bottom(*server), 6, 0.5);
  EXPECT_NEAR(line_top(*node) - select->max.y, 12, 0.5);
  EXPECT_NEAR((hint->min.y - 1) - line_bottom(*node), 6, 0.5);  // the field's text lies 1 point inside its frame
}

// The server box stands 32 points high, taller than the kit's other selects; the pointer over it
// is a hand while the NodeId field still holds the keyboard, and its list opens with the chosen
// server's row over the box, the other rows 28 points apart above and below it.
TEST(DialogFrames, GoToNodeServerBoxIsThirtyTwoPointsHighAndOpensOnTheChosenServer) {
  vantry::HeadlessUi ui;
  const std::vector<std::string> ns{"http://opcfoundation.org/UA/"};
  GoToRun run(ui, {{"a", "Line 3 pumps", ns}, {"b", "Press 4", ns}, {"c", "Kiln 2", ns}});
  run.dialog->server = 1;
  ui.frame(run.body);
  const std::optional<vantry::DrawRecord> box = server_box();
  ASSERT_TRUE(box);
  EXPECT_FLOAT_EQ(box->max.y - box->min.y, 32);
  const ImVec2 centre{(box->min.x + box->max.x) / 2, (box->min.y + box->max.y) / 2};
  ui.move(centre);
  ui.frame(run.body);
  EXPECT_EQ(ImGui::GetMouseCursor(), ImGuiMouseCursor_Hand);

  ui.click(centre, run.body);
  ui.frame(run.body);
  ui.frame(run.body);
  const auto rows_of = [](std::string_view text) {
    std::vector<vantry::DrawRecord> out;
    for (const auto& r : vantry::kit_recorded())
      if (r.kind == vantry::DrawKind::text && r.text == text) out.push_back(r);
    return out;
  };
  const auto middle = [](const vantry::DrawRecord& r) { return (r.min.y + r.max.y) / 2; };
  // "Press 4" twice, in the box and on its row; both centred on the box.
  const std::vector<vantry::DrawRecord> chosen = rows_of("Press 4");
  ASSERT_EQ(chosen.size(), 2u);
  for (const auto& r : chosen) EXPECT_NEAR(middle(r), centre.y, 1.5) << r.min.x;
  const std::vector<vantry::DrawRecord> first = rows_of("Line 3 pumps");
  ASSERT_EQ(first.size(), 1u);
  EXPECT_NEAR(middle(first[0]), centre.y - 28, 1.5);
  const std::vector<vantry::DrawRecord> last = rows_of("Kiln 2");
  ASSERT_EQ(last.size(), 1u);
  EXPECT_NEAR(middle(last[0]), centre.y + 28, 1.5);
  // Choosing a row takes it and clears a shown error.
  run.dialog->error = "stale";
  const ImVec2 at{(last[0].min.x + last[0].max.x) / 2, middle(last[0])};
  ui.move(at);
  ui.frame(run.body);
  ui.click(at, run.body);
  ui.frame(run.body);
  ASSERT_TRUE(run.dialog.has_value());
  EXPECT_EQ(run.dialog->server, 2u);
  EXPECT_FALSE(run.dialog->error.has_value());
}

// The server box draws the chosen name proportional 13 points, 11 from the left and cut with "…"
// at the box width minus 48, and a 16-point chevron centred 19 from the right in the muted
// colour mixed half and half with the box's fill; its list stops at 300 points and scrolls.
TEST(DialogFrames, GoToNodeServerBoxDrawsItsNameAndChevronAndScrollsALongList) {
  vantry::HeadlessUi ui;
  const vantry::Palette pal = vantry::kit_theme();
  const std::vector<std::string> ns{"http://opcfoundation.org/UA/"};
  const std::string long_name = "Line 3 pumps on the north bank of the intake works, behind the second gate house, by the old weir and the fish ladder";
  std::vector<GoToServer> servers;
  for (int i = 1; i <= 12; ++i) servers.push_back({fmt::format("s{}", i), fmt::format("Server {}", i), ns});
  servers[0].name = long_name;
  GoToRun run(ui, servers);
  ui.frame(run.body);
  const std::optional<vantry::DrawRecord> box = server_box();
  ASSERT_TRUE(box);
  const float box_width = box->max.x - box->min.x;
  const float centre_y = (box->min.y + box->max.y) / 2;
  const vantry::DrawRecord* name = nullptr;
  const vantry::DrawRecord* chevron = nullptr;
  for (const auto& r : vantry::kit_recorded()) {
    if (r.kind != vantry::DrawKind::text || r.min.y < box->min.y || r.max.y > box->max.y) continue;
    if (r.text == vantry::icon_glyph("chevron-down").view())
      chevron = &r;
    else if (r.min.x >= box->min.x && r.max.x <= box->max.x)
      name = &r;
  }
  ASSERT_NE(name, nullptr);
  EXPECT_EQ(name->font, vantry::proportional(13));
  EXPECT_NEAR(name->min.x - box->min.x, 11, 0.5);
  EXPECT_NEAR((name->min.y + name->max.y) / 2, centre_y, 1.5);
  EXPECT_TRUE(name->text.ends_with("…")) << name->text;
  EXPECT_TRUE(long_name.starts_with(name->text.substr(0, name->text.size() - std::string_view("…").size())));
  EXPECT_LE(name->max.x - name->min.x, box_width - 48 + 0.5f);
  EXPECT_GT(name->max.x - name->min.x, box_width - 48 - 30);
  ASSERT_NE(chevron, nullptr);
  EXPECT_EQ(chevron->font, vantry::kit_font_icons(16));
  EXPECT_NEAR((chevron->min.x + chevron->max.x) / 2, box->max.x - 19, 0.75);
  EXPECT_NEAR((chevron->min.y + chevron->max.y) / 2, centre_y, 1.5);
  EXPECT_EQ(chevron->color, vantry::kit_color_mix(pal[vantry::Role::text_muted], 0.5f, pal[vantry::Role::input]));

  // Twelve rows of 28 and the list's margins would be 344 high: the list stops at 300.
  const ImVec2 centre{(box->min.x + box->max.x) / 2, centre_y};
  ui.move(centre);
  ui.frame(run.body);
  ui.click(centre, run.body);
  ui.frame(run.body);
  ui.frame(run.body);
  const auto card = [&]() -> std::optional<vantry::DrawRecord> {
    for (const auto& r : vantry::kit_recorded())
      if (r.kind == vantry::DrawKind::fill && r.rounding == 8 && r.color == pal[vantry::Role::surface]) return r;
    return std::nullopt;
  };
  const auto row_y = [](std::string_view text) -> std::optional<float> {
    for (const auto& r : vantry::kit_recorded())
      if (r.kind == vantry::DrawKind::text && r.text == text) return (r.min.y + r.max.y) / 2;
    return std::nullopt;
  };
  const std::optional<vantry::DrawRecord> list = card();
  ASSERT_TRUE(list);
  EXPECT_FLOAT_EQ(list->max.y - list->min.y, 300);
  const std::optional<float> second = row_y("Server 2");
  ASSERT_TRUE(second);
  EXPECT_NEAR(*second, list->min.y + 5 + 28 + 14, 1.5);
  // The wheel over the list scrolls it: its rows move up, its frame stays.
  ui.move({centre.x, (list->min.y + list->max.y) / 2});
  ui.frame(run.body);
  ui.events().scroll(0, -3);
  ui.frame(run.body);
  ui.frame(run.body);
  const std::optional<vantry::DrawRecord> scrolled = card();
  ASSERT_TRUE(scrolled);
  EXPECT_FLOAT_EQ(scrolled->min.y, list->min.y);
  EXPECT_FLOAT_EQ(scrolled->max.y - scrolled->min.y, 300);
  const std::optional<float> last = row_y("Server 12");
  ASSERT_TRUE(last);
  EXPECT_LE(*last, scrolled->max.y - 4);
  const std::optional<float> moved = row_y("Server 2");
  if (moved) {
    EXPECT_LT(*moved, *second - 20);
  }
  // A row reached by scrolling is chosen by a click.
  ui.move({centre.x, *last});
  ui.frame(run.body);
  ui.click({centre.x, *last}, run.body);
  ui.frame(run.body);
  ASSERT_TRUE(run.dialog.has_value());
  EXPECT_EQ(run.dialog->server, 11u);
}

TEST(DialogFrames, AFailedCheckCannotBeTrustedByAClick) {
  vantry::HeadlessUi ui({420, 900});
  CertificateReview review;
  review.name = "Line 3";
  review.endpoint = "opc.tcp://127.0.0.1:4840";
  review.checks.certificate.sha1 = "AB:CD:EF:01:23:45:67:89:AB:CD:EF:01:23:45:67:89:AB:CD:EF:01";
  review.checks.rows = {{"Signed with sha1WithRSAEncryption: Basic256Sha256 requires SHA-256.", "Key fits the policy",
                         CheckStatus::Bad}};
  std::optional<ReviewChoice> choice;
  bool close = false;
  auto body = [&] {
    if (auto c = certificate_review_dialog(review, close)) choice = c;
  };
  ui.frame(body);
  ASSERT_NE(vantry::kit_find_text("Trust Line 3?"), nullptr);
  bool callout = false;
  for (const vantry::DrawRecord& r : vantry::kit_recorded())
    if (r.text.starts_with("A check failed:")) callout = true;
  EXPECT_TRUE(callout);
  ASSERT_TRUE(click_label(ui, "Trust permanently", body));
  EXPECT_FALSE(choice.has_value());
  ASSERT_TRUE(click_label(ui, "Reject", body));
  ASSERT_TRUE(choice.has_value());
  EXPECT_EQ(choice->kind, ReviewChoiceKind::Reject);
}

TEST(DialogFrames, AWarningLeavesBothTrustsOpen) {
  vantry::HeadlessUi ui;
  CertificateReview review;
  review.name = "OPC UA simulator";
  review.checks.certificate.sha1 = "AB:CD:EF:01:23:45:67:89:AB:CD:EF:01:23:45:67:89:AB:CD:EF:01";
  review.checks.rows = {
      {"Expired: its validity period has ended (or this machine's clock is wrong).", "Valid now", CheckStatus::Warning},
      {"The address 127.0.0.1 is listed in the certificate.", "Host matches", CheckStatus::Good}};
  std::optional<ReviewChoice> choice;
  bool close = false;
  auto body = [&] {
    if (auto c = certificate_review_dialog(review, close)) choice = c;
  };
  ui.frame(body);
  ui.frame(body);
  // The warning row's glyph is painted in the warning colour, on the row's line, left of it.
  const vantry::DrawRecord* row = nullptr;
  for (const vantry::DrawRecord& r : vantry::kit_recorded())
    if (r.text.starts_with("Valid now")) row = &r;
  ASSERT_NE(row, nullptr);
  const vantry::Color warning = vantry::kit_theme()[vantry::Role::warning];
  bool glyph = false;
  for (const vantry::DrawRecord& r : vantry::kit_recorded())
    if (r.kind == vantry::DrawKind::text && r.max.x <= row->min.x && r.max.y > row->min.y && r.min.y < row->max.y)
      glyph = glyph || r.color == warning;
  EXPECT_TRUE(glyph);
  for (const vantry::DrawRecord& r : vantry::kit_recorded()) EXPECT_FALSE(r.text.starts_with("A check failed:"));
  // Both trusts are live buttons.
  for (const char* label : {"Trust permanently", "Trust for this session"}) {
    const vantry::DrawRecord* b = vantry::kit_find_text(label);
    ASSERT_NE(b, nullptr) << label;
    EXPECT_EQ(b->role, "button") << label;
  }
  ASSERT_TRUE(click_label(ui, "Trust for this session", body));
  ASSERT_TRUE(choice.has_value());
  EXPECT_EQ(choice->kind, ReviewChoiceKind::Trust);
}

}  // namespace opc::ui

namespace opc::ui {

TEST(DialogFrames, FootersStandFromTheirEnds) {
  vantry::HeadlessUi ui;
  SitePrompt site = SitePrompt::new_site();
  GoToNode go;
  go.servers = {{"a", "Line 3", {}}};
  DialogContext context;
  auto centre_x = [](std::string_view label) {
    const vantry::DrawRecord* r = vantry::kit_find_text(label);
    return r ? (r->min.x + r->max.x) / 2 : -1.0f;
  };
  ui.frame([&] { site_prompt_frame(site, context); });
  ui.frame([&] { site_prompt_frame(site, context); });
  EXPECT_GT(centre_x("Create site"), centre_x("Cancel"));
  ui.frame([&] { go_to_node_frame(go, context); });
  ui.frame([&] { go_to_node_frame(go, context); });
  EXPECT_LT(centre_x("Open node"), centre_x("Cancel"));
  EXPECT_GT(centre_x("Cancel"), 0);
}

TEST(DialogFrames, TheThumbprintWrapsToTwoLinesWhenNarrow) {
  CertificateReview review;
  review.name = "Line 3";
  review.checks.certificate.sha1 = "AB:CD:EF:01:23:45:67:89:AB:CD:EF:01:23:45:67:89:AB:CD:EF:01";
  const auto groups = thumbprint_groups(review.checks.certificate.sha1);
  for (const auto& [display, lines] : {std::pair{1280.0f, 1u}, std::pair{400.0f, 2u}}) {
    vantry::HeadlessUi ui({display, 900});
    bool close = false;
    auto body = [&] { certificate_review_dialog(review, close); };
    ui.frame(body);
    ui.frame(body);
    std::set<int> tops;
    std::size_t found = 0;
    for (const vantry::DrawRecord& r : vantry::kit_recorded())
      if (std::find(groups.begin(), groups.end(), r.text) != groups.end()) {
        ++found;
        tops.insert(static_cast<int>(std::lround(r.min.y)));
      }
    EXPECT_EQ(found, 5u) << display;
    EXPECT_EQ(tops.size(), lines) << display;
  }
}

}  // namespace opc::ui

namespace opc::ui {

namespace {

// The review of Line 3's certificate, named and with its SHA-1 thumbprint.
CertificateReview line3_review() {
  CertificateReview review;
  review.name = "Line 3";
  review.endpoint = "opc.tcp://127.0.0.1:4840";
  review.checks.certificate.sha1 = "AB:CD:EF:01:23:45:67:89:AB:CD:EF:01:23:45:67:89:AB:CD:EF:01";
  return review;
}

}  // namespace

TEST(DialogFrames, TheTrustWindowKeepsEveryTextInside) {
  CertificateReview review = line3_review();
  review.checks.certificate.subject = "CN=Line 3 PLC, O=Example Works";
  review.checks.certificate.application_uri = "urn:line-3-plc.example.internal:ExampleWorks:OpcUaServerApplication";
  std::string sha256;
  for (int i = 0; i < 32; ++i) sha256 += (i ? ":" : "") + fmt::format("{:02X}", i * 7 + 3);
  review.checks.certificate.sha256 = sha256;
  for (const float display : {1280.0f, 420.0f}) {
    SCOPED_TRACE(display);
    vantry::HeadlessUi ui({display, 900});
    bool close = false;
    auto body = [&] { certificate_review_dialog(review, close); };
    ui.frame(body);
    ui.frame(body);
    const ImGuiWindow* window = ImGui::FindWindowByName("trust");
    ASSERT_NE(window, nullptr);
    std::string drawn;
    for (const vantry::DrawRecord& r : vantry::kit_recorded()) {
      if (r.kind != vantry::DrawKind::text) continue;
      drawn += r.text;
      EXPECT_GE(r.min.x, window->Pos.x) << r.text;
      EXPECT_LE(r.max.x, window->Pos.x + window->Size.x) << r.text;
    }
    std::erase(drawn, '\n');
    EXPECT_NE(drawn.find(sha256), std::string::npos) << drawn;
    EXPECT_EQ(drawn.find("**"), std::string::npos) << drawn;
  }
}

// A callout shows its text as it came: an error from outside keeps its back quotes and
// asterisks, in one face and colour.
TEST(DialogFrames, CalloutShowsItsTextAsItCame) {
  vantry::HeadlessUi ui;
  const std::string text = "Cannot write `workspace.json`: **denied** (*.json)";
  const vantry::Color danger = vantry::kit_theme()[vantry::Role::danger];
  ui.frame([&] { dialog_callout(text, danger, vantry::icon_glyph("alert-circle").view(), 0.1f); });
  const vantry::DrawRecord* drawn = vantry::kit_find_text(text);
  ASSERT_NE(drawn, nullptr);
  EXPECT_EQ(drawn->font, vantry::proportional(12));
}

}  // namespace opc::ui

namespace opc::ui {

namespace {

// The last recorded paint of `kind` filled in `color` and rounded 6: a panel or a callout.
std::optional<vantry::DrawRecord> rounded_fill(vantry::Color color) {
  std::optional<vantry::DrawRecord> out;
  for (const vantry::DrawRecord& r : vantry::kit_recorded())
    if (r.kind == vantry::DrawKind::fill && r.rounding == 6 && r.color == color) out = r;
  return out;
}

const vantry::DrawRecord* text_starting(std::string_view start) {
  for (const vantry::DrawRecord& r : vantry::kit_recorded())
    if (r.kind == vantry::DrawKind::text && r.text.starts_with(start)) return &r;
  return nullptr;
}

}  // namespace

// The trust window's body: the facts and the checks 16 apart (the body's 12 and 4 more), the
// item after the checks 12 below them, the panels' content 10 inside their top and bottom
// edges, and a long step wrapped inside the steps panel's right margin.
TEST(DialogFrames, TheTrustWindowSpacesItsBodyAsLaidOut) {
  const vantry::Palette pal = vantry::kit_theme();
  CertificateReview review = line3_review();
  review.checks.certificate.subject = "CN=Line 3 PLC";
  review.checks.certificate.sha256 = "11:22";
  review.checks.rows = {{"The address 127.0.0.1 is listed.", "Host matches", CheckStatus::Good},
                        {"Signed with sha1WithRSAEncryption.", "Key fits the policy", CheckStatus::Bad}};
  vantry::HeadlessUi ui({1280, 1400});
  bool close = false;
  auto body = [&] { certificate_review_dialog(review, close); };
  const auto row_bottom = [](const vantry::DrawRecord& text) {  // a check or step row: text 1 below its top
    return text.min.y - 1 + std::max(text.max.y - text.min.y, 16.0f);
  };

  ui.frame(body);
  ui.frame(body);
  const vantry::DrawRecord* sha256 = vantry::kit_find_text("11:22");
  const vantry::DrawRecord* first_check = text_starting("Host matches");
  const vantry::DrawRecord* last_check = text_starting("Key fits the policy");
  ASSERT_TRUE(sha256 && first_check && last_check);
  // The SHA-256 row ends 3.5 under its value; a check's row starts 1 above its text.
  EXPECT_NEAR((first_check->min.y - 1) - (sha256->max.y + 3.5f), 16, 1);
  const std::optional<vantry::DrawRecord> callout = rounded_fill(callout_fill(pal[vantry::Role::danger], 0.10f));
  ASSERT_TRUE(callout);
  EXPECT_NEAR(callout->min.y - row_bottom(*last_check), 12, 1);
  const std::optional<vantry::DrawRecord> thumbprint = rounded_fill(pal[vantry::Role::panel]);
  const vantry::DrawRecord* group = vantry::kit_find_text("AB CD EF 01");
  ASSERT_TRUE(thumbprint && group);
  EXPECT_NEAR(group->min.y - thumbprint->min.y, 10, 0.5);
  EXPECT_NEAR(thumbprint->max.y - group->max.y, 10, 1);

  review.decision = ReviewDecision::Permanent;
  // Short words fill each line to within a few points of where it wraps.
  std::string long_step = "Opening a session";
  for (int i = 0; i < 160; ++i) long_step += " a";
  review.steps = std::vector<ReviewStep>{{long_step, StepState::Done}, {"Reading the server status", StepState::Pending}};
  ui.frame(body);
  ui.frame(body);
  const std::optional<vantry::DrawRecord> steps = rounded_fill(pal[vantry::Role::panel]);
  const vantry::DrawRecord* first_step = text_starting("Opening a session");
  const vantry::DrawRecord* last_step = vantry::kit_find_text("Reading the server status");
  const vantry::DrawRecord* checks_end = text_starting("Key fits the policy");
  ASSERT_TRUE(steps && first_step && last_step && checks_end);
  EXPECT_GT(first_step->max.y - first_step->min.y, 20) << "the long step wraps";
  EXPECT_NEAR(steps->min.y - row_bottom(*checks_end), 12, 1);
  EXPECT_NEAR((first_step->min.y - 1) - steps->min.y, 10, 0.5);
  EXPECT_NEAR(steps->max.y - row_bottom(*last_step), 10, 0.5);
  for (const vantry::DrawRecord& r : vantry::kit_recorded()) {
    if (r.kind == vantry::DrawKind::text && r.min.y >= steps->min.y && r.max.y <= steps->max.y) {
      EXPECT_LE(r.max.x, steps->max.x - 12 + 0.5f) << r.text;
    }
  }
}

}  // namespace opc::ui

namespace opc::ui {

// The two fields of a row share the dialog's error: typing into either clears it, whichever
// field it was about.
TEST(DialogFrames, TypingIntoEitherFieldOfAPairClearsTheError) {
  enum class Pair { Subscription, ItemSettings };
  struct Case {
    Pair pair;
    const char* hint;  // the field clicked, found by the hint it shows while empty
    int typed_into;    // 0 the left field, 1 the right one
  };
  const std::vector<Case> cases = {
      {Pair::Subscription, "500", 0}, {Pair::Subscription, "-1", 1},
      {Pair::ItemSettings, "-1", 0},  {Pair::ItemSettings, "1", 1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(fmt::format("{} {}", static_cast<int>(c.pair), c.hint));
    vantry::HeadlessUi ui;
    std::string left, right;
    std::optional<std::string> error = std::string(c.typed_into == 0 ? sampling_interval_message : queue_size_message);
    auto body = [&] {
      if (c.pair == Pair::Subscription) subscription_interval_fields(left, right, error);
      else item_settings_fields(left, right, error);
    };
    ASSERT_TRUE(click_label(ui, c.hint, body));
    ui.frame(body);
    ASSERT_TRUE(error.has_value()) << "a click alone leaves it";
    type(ui, "7", body);
    EXPECT_EQ(c.typed_into == 0 ? left : right, "7");
    EXPECT_FALSE(error.has_value());
  }
}

// A path field with an error draws its frame in the danger colour and the error under its row;
// without one it draws no hint line. "Browse…" reports its click.
TEST(DialogFrames, ThePathFieldShowsItsErrorUnderTheRow) {
  const vantry::Color danger = vantry::kit_theme()[vantry::Role::danger];
  const std::string alert(vantry::icon_glyph("alert-circle").view());
  for (const bool with_error : {false, true}) {
    SCOPED_TRACE(with_error);
    vantry::HeadlessUi ui;
    std::string path;
    const std::optional<std::string> error =
        with_error ? std::optional<std::string>("The folder cannot be written.") : std::nullopt;
    bool browse = false;
    auto body = [&] {
      if (path_field(path, "~/korvel-cert.der", error).browse) browse = true;
    };
    ui.frame(body);
    ui.frame(body);
    const vantry::DrawRecord* hint = vantry::kit_find_text("~/korvel-cert.der");
    ASSERT_NE(hint, nullptr);
    std::optional<vantry::DrawRecord> frame;
    for (const vantry::DrawRecord& r : vantry::kit_recorded())
      if (r.kind == vantry::DrawKind::stroke && r.rounding == 6 && r.min.x <= hint->min.x && r.max.x >= hint->max.x &&
          r.min.y <= hint->min.y && r.max.y >= hint->max.y)
        frame = r;
    ASSERT_TRUE(frame);
    EXPECT_EQ(frame->color == danger, with_error);
    const vantry::DrawRecord* shown = vantry::kit_find_text("The folder cannot be written.");
    EXPECT_EQ(shown != nullptr, with_error);
    EXPECT_EQ(vantry::kit_find_text(alert) != nullptr, with_error);
    if (shown) {
      EXPECT_EQ(shown->color, danger);
      EXPECT_GE(shown->min.y, frame->max.y);
    }
    ASSERT_TRUE(click_label(ui, "Browse\xE2\x80\xA6", body));
    EXPECT_TRUE(browse);
  }
}

}  // namespace opc::ui

namespace opc::ui {

// With one server there is no server choice and the hint reads on it, its name as spelt (its
// back quotes no code marks). A word that is no NodeId is refused on the hint line in the danger
// colour, quoted as typed, and typing clears the error at once.
TEST(DialogFrames, GoToNodeShowsTheRefusedTextAsTypedUntilTheNextKey) {
  const vantry::Palette pal = vantry::kit_theme();
  vantry::HeadlessUi ui;
  GoToRun run(ui, {{"a", "Line `3` pumps", {"http://opcfoundation.org/UA/"}}});
  EXPECT_EQ(vantry::kit_find_text("Server"), nullptr);
  const char* read_on = "Read on Line `3` pumps. Write it as ns=2;s=Tag, i=2258 or nsu=urn:example:plant;s=Tag.";
  ASSERT_NE(text_starting(read_on), nullptr);

  type(ui, "Tank`1", run.body);
  ui.key(GLFW_KEY_ENTER);
  ui.frame(run.body);
  ui.frame(run.body);
  ASSERT_TRUE(run.dialog.has_value());
  const std::string refused =
      "\"Tank`1\" is not a NodeId. Write it as ns=2;s=Tag, i=2258 or nsu=urn:example:plant;s=Tag.";
  EXPECT_EQ(run.dialog->error, refused);
  const vantry::DrawRecord* shown = vantry::kit_find_text(refused);
  ASSERT_NE(shown, nullptr);
  EXPECT_EQ(shown->color, pal[vantry::Role::danger]);
  EXPECT_EQ(shown->font, vantry::proportional(11));
  EXPECT_EQ(text_starting(read_on), nullptr);

  // The field kept the keyboard through the refused Enter: the next key goes on into it.
  type(ui, "2", run.body);
  ui.frame(run.body);
  ASSERT_TRUE(run.dialog.has_value());
  EXPECT_EQ(run.dialog->node_text, "Tank`12");
  EXPECT_FALSE(run.dialog->error.has_value());
  EXPECT_EQ(vantry::kit_find_text(refused), nullptr);
  EXPECT_NE(text_starting(read_on), nullptr);
}

}  // namespace opc::ui

namespace opc::ui {

// The server box shows its focus halo and accent outline for keyboard use only: reached with
// Shift+Tab from the NodeId field it has them; once a server was chosen with the pointer, the
// keyboard focus it keeps draws neither.
TEST(DialogFrames, GoToNodeServerBoxRingsOnlyForTheKeyboard) {
  const vantry::Palette pal = vantry::kit_theme();
  vantry::HeadlessUi ui;
  const std::vector<std::string> ns{"http://opcfoundation.org/UA/"};
  GoToRun run(ui, {{"a", "Line 3 pumps", ns}, {"b", "Press 4", ns}});
  // The halo: 2 points larger on every side than the box, rounded 8, the accent at 30 %.
  const auto halo_around = [&](const vantry::DrawRecord& box) {
    for (const vantry::DrawRecord& r : vantry::kit_recorded())
      if (r.kind == vantry::DrawKind::fill && r.rounding == 8 && r.color == vantry::kit_color_scale(pal[vantry::Role::accent], 0.3f) &&
          std::abs(r.min.y - (box.min.y - 2)) < 1 && std::abs(r.max.y - (box.max.y + 2)) < 1)
        return true;
    return false;
  };

  ui.key(GLFW_KEY_TAB, GLFW_MOD_SHIFT);
  ui.frame(run.body);
  ui.frame(run.body);
  std::optional<vantry::DrawRecord> box = server_box();
  ASSERT_TRUE(box);
  EXPECT_TRUE(halo_around(*box));
  EXPECT_EQ(box->color, pal[vantry::Role::accent]);

  // The pointer onto the middle of `r`, a click, and two frames for what it opened or closed.
  const auto click_middle = [&](const vantry::DrawRecord& r) {
    const ImVec2 at{(r.min.x + r.max.x) / 2, (r.min.y + r.max.y) / 2};
    ui.move(at);
    ui.frame(run.body);
    ui.click(at, run.body);
    ui.frame(run.body);
    ui.frame(run.body);
  };
  click_middle(*box);
  std::optional<vantry::DrawRecord> row;
  for (const vantry::DrawRecord& r : vantry::kit_recorded())
    if (r.kind == vantry::DrawKind::text && r.text == "Press 4") row = r;
  ASSERT_TRUE(row);
  click_middle(*row);
  ASSERT_TRUE(run.dialog.has_value());
  EXPECT_EQ(run.dialog->server, 1u);
  box = server_box();
  ASSERT_TRUE(box);
  EXPECT_FALSE(halo_around(*box));
  EXPECT_EQ(box->color, pal[vantry::Role::border]);
}

}  // namespace opc::ui
