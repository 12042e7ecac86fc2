// Headless frames of the trace view, the decoder and the recording viewer through the kit's
// draw record: the toolbars' fits, the grid and its empty states, the message panel's clicks,
// the decoder's Bytes panel placement and message strip, and the panel's list and hex heights.
#include <gtest/gtest.h>

#include <GLFW/glfw3.h>

#include "actions/decoder_samples.hpp"
#include "views/common/status_note.hpp"
#include "views/recordings/viewer.hpp"
#include "views/decoder/bytes.hpp"
#include "views/decoder/page.hpp"
#include "views/decoder/paste.hpp"
#include "trace/detail_rows.hpp"
#include "trace/message_panel/panel.hpp"
#include "trace/view/live_feed.hpp"
#include "trace/view/view.hpp"
#include "trace_chunks.hpp"
#include "vantry/events.hpp"
#include "vantry/headless.hpp"
#include "vantry/record.hpp"

namespace opc::ui {
namespace {

using testing::fixture_chunk;
using testing::tapped;

// Returns the first drawn text with this beginning, or null. The pointer leads into the kit's
// record of the last frame, so it has to be used before another frame is drawn. The prefix form
// suits texts that may be cut at the end or continue with a longer body.
const vantry::DrawRecord* find_prefix(std::string_view prefix) {
  for (const vantry::DrawRecord& r : vantry::kit_recorded()) {
    if (r.kind == vantry::DrawKind::text && r.text.starts_with(prefix)) return &r;
  }
  return nullptr;
}

// Counts exact matches, for checks where finding a text is not enough because drawing it twice
// would be wrong.
std::size_t count_texts(std::string_view text) {
  std::size_t n = 0;
  for (const vantry::DrawRecord& r : vantry::kit_recorded()) n += r.kind == vantry::DrawKind::text && r.text == text;
  return n;
}

// Gives the request number 0 and the response number 1. Both are tapped with the same 9, and the
// panel shows them as a pair; the request handles in the two fixtures differ, so the pairing
// cannot rest on those.
TraceStore read_pair() {
  TraceStore store = new_trace_store();
  build_trace_records(store, tapped(fixture_chunk("ReadRequest"), 9, true, 0));
  build_trace_records(store, tapped(fixture_chunk("ReadResponse"), 9, false, 3));
  return store;
}

// Keeps the headless window, the store and the collected actions together for one test. The
// function from body() captures this, so it is valid only as long as this object stays where it
// is. A click needs a frame drawn before it, because click_text looks up the target in the last
// record.
struct TraceRun {
  explicit TraceRun(ImVec2 size) : ui(size) {}
  vantry::HeadlessUi ui;
  TraceStore store = read_pair();
  std::vector<OpcUiAction> actions;
  std::function<void()> body() {
    return [this] { trace_view(actions, "line1", store, std::nullopt); };
  }
  void frame() { ui.frame(body()); }
  void click_text(std::string_view text) {
    const vantry::DrawRecord* r = vantry::kit_find_text(text);
    // A failed ASSERT leaves click_text but not the calling test, which goes on without the click.
    ASSERT_TRUE(r) << text;
    ui.click({(r->min.x + r->max.x) / 2, (r->min.y + r->max.y) / 2}, body());
  }
};

TEST(OpcuaTraceFrames, ToolbarFitModes) {
  {
    TraceRun wide({1400, 800});
    wide.frame();
    wide.frame();
    EXPECT_TRUE(vantry::kit_find_text("Pause"));
    EXPECT_TRUE(vantry::kit_find_text("Problems only"));
    EXPECT_TRUE(vantry::kit_find_text("Read / Write"));
  }
  float full_gap = 0, compact_gap = 0;
  // At 450 the two labels are already gone but the class filter keeps its full segments; at 300
  // the segments are compact as well. The distance between the left edges of "All" and "Publish"
  // measures a segment, so the two widths give the two gaps compared below.
  for (const auto& [width, labels] : std::vector<std::pair<float, bool>>{{450, false}, {300, false}}) {
    TraceRun run({width, 800});
    run.frame();
    // A second frame lets the layout settle before the record is read.
    run.frame();
    EXPECT_EQ(vantry::kit_find_text("Pause") != nullptr, labels) << width;
    EXPECT_EQ(vantry::kit_find_text("Problems only") != nullptr, labels) << width;
    const vantry::DrawRecord* all = vantry::kit_find_text("All");
    const vantry::DrawRecord* publish = vantry::kit_find_text("Publish");
    ASSERT_TRUE(all && publish);
    (width > 400 ? full_gap : compact_gap) = publish->min.x - all->min.x;
  }
  EXPECT_NEAR(full_gap - compact_gap, 4, 0.5) << "compact segments are 4 pt narrower";
}

// The status row's security words sit 12 pt in from the right edge, and the lock's 12-pt box
// stands 12 pt to their left, the row's spacing between items, for each channel mode.
TEST(OpcuaTraceFrames, StatusRowLockStandsOneItemGapLeftOfItsWords) {
  // These objects are static because the cases hold string views into them.
  static constexpr auto open = vantry::icon_glyph("lock-open");
  static constexpr auto shut = vantry::icon_glyph("lock");
  struct Case {
    std::uint8_t mode;
    const char* words;
    std::string_view glyph;
  };
  for (const Case& c : {Case{0, "no security: this is the wire", open.view()}, Case{1, "signed, not encrypted", shut.view()},
                        Case{2, "bytes on the wire, encrypted · shown as the client encoded them", shut.view()}}) {
    TraceRun run({1400, 800});
    run.store.security_mode = c.mode;
    run.frame();
    const vantry::DrawRecord* words = vantry::kit_find_text(c.words);
    ASSERT_TRUE(words) << c.words;
    // The expected right edge is the window width less the window padding and the 12-point inset,
    // with one point allowed for rounding.
    EXPECT_NEAR(words->max.x, 1400 - ImGui::GetStyle().WindowPadding.x - 12, 1.0) << c.words;
    const std::string glyph(c.glyph);
    const vantry::DrawRecord* lock = nullptr;
    for (const vantry::DrawRecord& r : vantry::kit_recorded()) {
      // The same glyph could be drawn elsewhere in the view, so a match counts only if it overlaps
      // the words vertically, which puts it in the same row.
      if (r.kind == vantry::DrawKind::text && r.text == glyph && r.max.y > words->min.y && r.min.y < words->max.y) lock = &r;
    }
    ASSERT_TRUE(lock) << c.words;
    // Compares centres, as the glyph may be narrower than its box: 12 points of gap and then 6,
    // half of the 12-point box, to the left of the words.
    EXPECT_NEAR((lock->min.x + lock->max.x) / 2, words->min.x - 12 - 6, 1.0) << c.words;
  }
}

// On a narrow view the security words are cut with "…" after the counts and the paused badge
// instead of being drawn over them.
TEST(OpcuaTraceFrames, StatusRowSecurityWordsGiveWayToTheCounts) {
  for (const float width : {1400.0f, 560.0f, 420.0f}) {
    TraceRun run({width, 800});
    run.store.security_mode = 2;
    // One frame is drawn before pausing, and the next one shows the paused badge that the words
    // are measured against.
    run.frame();
    trace_toggle_pause(run.store, trace_view_state(run.store, std::nullopt));
    run.frame();
    const vantry::DrawRecord* paused = vantry::kit_find_text("paused");
    const vantry::DrawRecord* words = find_prefix("bytes on the wire");
    ASSERT_TRUE(paused && words) << width;
    EXPECT_GE(words->min.x, paused->max.x + 12) << width;
    // Only the width of 1400 has room for the whole sentence. At 560 and 420 the prefix is still
    // found, but the end must be cut.
    EXPECT_EQ(words->text.ends_with("as the client encoded them"), width > 1000) << words->text;
  }
}

TEST(OpcuaTraceFrames, GridPanelAndClicks) {
  TraceRun run({1400, 800});
  run.frame();
  run.frame();
  // The texts come from all parts of the view: the counts and security words of the status row,
  // the grid's rows, and the panel of the selected response with its buttons.
  for (const char* text : {"2 kept · newest first", "Read Response", "Read Request", "Bad_NodeIdUnknown", "no security: this is the wire",
                           "ReadResponse", "answers the request", "Copy hex", "OPC UA Binary · Part 6",
                           "Open in Decoder ›", "Fields"}) {
    EXPECT_TRUE(vantry::kit_find_text(text)) << text;
  }
  EXPECT_EQ(trace_view_state(run.store, std::nullopt).selected, 1u) << "the newest record is selected at once";
  run.click_text("Copy hex");
  run.frame();
  // One more frame was drawn after the click, so a count of one also shows that the action is not
  // sent again on the next frame.
  ASSERT_EQ(run.actions.size(), 1u);
  const auto* as_copy_text = action_if<action::CopyText>(run.actions[0]);
  ASSERT_NE(as_copy_text, nullptr);
  // Record 1 is the selected response, so its whole message is what must be copied.
  EXPECT_EQ(as_copy_text->text, opc_hex_text(run.store.records[1].message));
  // Emptied so that the next count covers the Decoder button alone.
  run.actions.clear();
  run.click_text("Open in Decoder ›");
  ASSERT_EQ(run.actions.size(), 1u);
  EXPECT_TRUE(holds_action<action::DecodeHex>(run.actions[0]));
  // From the response, the pair button selects record 0; the frames after it let the panel redraw
  // for the request, which then names its answer.
  run.click_text("Request");  // the pair button: jump to the request
  run.frame();
  EXPECT_EQ(trace_view_state(run.store, std::nullopt).selected, 0u);
  run.frame();
  EXPECT_TRUE(vantry::kit_find_text("is answered by the response"));
}

// The tap masks a request's session token too; that is no password, and the panel says nothing
// of one.
// The arrow keys step the trace's selection, unless a widget wants the keys: a field of the
// view or a button that Tab gave the focus.
TEST(OpcuaTraceFrames, ArrowsStepTheTraceUnlessAWidgetHoldsTheFocus) {
  TraceRun run({1400, 800});
  run.frame();
  run.frame();
  // Held by reference and read again after later frames, so the checks see the live selection. The
  // store must not be replaced while it is in use.
  const TraceViewState& state = trace_view_state(run.store, std::nullopt);
  ASSERT_EQ(state.selected, 1u);
  // The keys pressed before one frame, then a second frame to settle.
  const auto press = [&](std::initializer_list<int> keys) {
    // The keys are queued before the frame, so two of them reach the view in the same frame, which
    // the Up and Down step depends on.
    for (const int k : keys) run.ui.key(k);
    run.frame();
    run.frame();
  };
  struct Step {
    std::initializer_list<int> keys;
    std::uint64_t selected;
    const char* why;
  };
  for (const Step& s : {Step{{GLFW_KEY_DOWN}, 0, "Down steps to the older record"},
                        Step{{GLFW_KEY_UP}, 1, "Up steps back to the newer one"},
                        // Up on the first row steps nowhere, so a Down of the same frame still steps.
                        Step{{GLFW_KEY_UP, GLFW_KEY_DOWN}, 0, "Down steps although Up came in the same frame"},
                        Step{{GLFW_KEY_UP}, 1, "back on the first row"}}) {
    press(s.keys);
    // Each step starts from the selection the one before it left, so a wrong one ends the test
    // here instead of misleading the rest.
    ASSERT_EQ(state.selected, s.selected) << s.why;
  }
  press({GLFW_KEY_TAB});
  // Without a focused widget the last check would test nothing, so the focus is confirmed first.
  ASSERT_TRUE(vantry::kit_keyboard_focus_shown()) << "Tab gave a widget the focus";
  press({GLFW_KEY_DOWN});
  // Record 1 is selected at this point, and Down would move to 0 if the view took the key.
  EXPECT_EQ(state.selected, 1u) << "the focused widget keeps the arrows";
}

TEST(OpcuaTraceFrames, TheRedactionHintOnlyForAMaskedPassword) {
  TraceRun run({1400, 800});
  run.store = new_trace_store();
  TraceEntry request = tapped(fixture_chunk("ReadRequest"), 9, true, 0);
  // Set before the record is built, because the record takes the mark over from the entry; the
  // ASSERT below confirms that it did.
  request.redacted = true;
  build_trace_records(run.store, request);
  ASSERT_TRUE(run.store.records[0].redacted);
  trace_view_state(run.store, std::nullopt).selected = run.store.records[0].number;
  run.frame();
  run.frame();
  // Shows that the panel was drawn for this record; otherwise the missing hint would prove
  // nothing.
  EXPECT_TRUE(vantry::kit_find_text("ReadRequest"));
  EXPECT_FALSE(find_prefix("Password redacted. "));
}

TEST(OpcuaTraceFrames, EmptyStates) {
  vantry::HeadlessUi ui({1200, 800});
  TraceStore store = new_trace_store();
  std::vector<OpcUiAction> actions;
  ui.frame([&] { trace_view(actions, "c", store, std::nullopt); });
  EXPECT_TRUE(vantry::kit_find_text("No messages yet"));
  std::map<std::string, TraceStore> stores;
  // The true marks a fixture run, which has no wire to tap: the tab says so and leaves the map of
  // stores empty.
  TraceTabCtx fixture{actions, stores, true, nullptr, nullptr};
  ui.frame([&] { subscription_trace_tab(fixture, "c", std::nullopt); });
  EXPECT_TRUE(vantry::kit_find_text("No wire traffic"));
  EXPECT_TRUE(stores.empty()) << "a fixture run makes no store";
  TraceTabCtx live{actions, stores, false, nullptr, nullptr};
  // With a subscription given, the tab names it in its empty state and leaves out the filter by
  // message class.
  ui.frame([&] { subscription_trace_tab(live, "c", 4); });
  EXPECT_TRUE(vantry::kit_find_text("No messages yet"));
  EXPECT_TRUE(vantry::kit_find_text("messages for subscription 4"));
  EXPECT_FALSE(vantry::kit_find_text("Read / Write")) << "a subscription's trace has no class filter";
}

TEST(OpcuaTraceFrames, DecoderPanelPlacementAndStrip) {
  // The two widths sit on either side of the limit: at 960 the Bytes panel is below the fields, at
  // 961 it is to their right. The position of its title against the middle of the window tells
  // which.
  for (const auto& [width, right] : std::vector<std::pair<float, bool>>{{960, false}, {961, true}}) {
    vantry::HeadlessUi ui({width, 800});
    DecoderState state;
    DecodeViewMemory memory;
    const auto bytes = parse_hex_pairs(sample_chunk_hex(1));
    ASSERT_TRUE(bytes);
    ui.frame([&] { decode_view(state, memory, *bytes); });
    ui.frame([&] { decode_view(state, memory, *bytes); });
    // The view was drawn twice with equal bytes, so a generation of 2 would mean that it decodes
    // again on every frame.
    EXPECT_EQ(state.generation, 1u) << "the same bytes decode once";
    const vantry::DrawRecord* title = vantry::kit_find_text("Bytes");
    ASSERT_TRUE(title) << width;
    EXPECT_EQ(title->min.x > width / 2, right) << width;
    EXPECT_EQ(title->min.y > 400, !right) << width;
    EXPECT_TRUE(vantry::kit_find_text("MSG · ReadRequest"));
    EXPECT_TRUE(vantry::kit_find_text("Click a field to see its bytes."));
  }
  // Thirteen is one more than the strip shows: buttons 1 to 12 are drawn and the rest is summed up
  // as "and 1 more".
  std::string thirteen;
  for (int i = 0; i < 13; ++i) thirteen += sample_chunk_hex(2) + " ";
  vantry::HeadlessUi ui({1400, 800});
  DecoderState state;
  paste_decode(state, thirteen, pasted_sample);
  ui.frame([&] { decoder_body(state); });
  ui.frame([&] { decoder_body(state); });
  EXPECT_TRUE(vantry::kit_find_text("13 messages"));
  EXPECT_TRUE(vantry::kit_find_text("12 HEL · Hello"));
  EXPECT_FALSE(vantry::kit_find_text("13 HEL · Hello"));
  EXPECT_TRUE(vantry::kit_find_text("and 1 more"));
  const vantry::DrawRecord* second = vantry::kit_find_text("2 HEL · Hello");
  ASSERT_TRUE(second);
  ui.click({second->min.x + 2, (second->min.y + second->max.y) / 2}, [&] { decoder_body(state); });
  // Messages are labelled from 1 but stored from 0, so the button "2 HEL" selects index 1.
  EXPECT_EQ(state.view_a, 1u);
}

// Two pasted ReadRequests decoded and drawn twice on a wide screen.
struct TwoDecodedMessages {
  vantry::HeadlessUi ui{{1400, 800}};
  DecoderState state;
  // Captures this, so a copy of the struct would still draw the original's state. The tests
  // therefore bind its members by reference.
  std::function<void()> body = [this] { decoder_body(state); };
  TwoDecodedMessages() {
    paste_decode(state, sample_chunk_hex(1) + " " + sample_chunk_hex(1), pasted_sample);
    ui.frame(body);
    ui.frame(body);
  }
};

// Arrow keys step the decoder's field list only while no widget holds the keyboard focus: with
// Tab's focus on a button of the message strip, Down is that button's, not the list's.
TEST(OpcuaTraceFrames, DecoderArrowsLeaveTheFieldsAloneWhileAWidgetHoldsTheFocus) {
  TwoDecodedMessages run;
  // The binding names the three members in their order of declaration, so a member added to the
  // struct has to be added here too.
  auto& [ui, state, body] = run;
  ASSERT_TRUE(vantry::kit_find_text("2 messages"));
  ui.key(GLFW_KEY_DOWN);
  ui.frame(body);
  // Sets the starting point: the arrows do work before a widget has the focus, so field 0 is known
  // when Tab is pressed.
  ASSERT_EQ(decoder_field(state), std::optional<std::size_t>(0)) << "Down with nothing focused selects the first field";
  ui.key(GLFW_KEY_TAB);
  ui.frame(body);
  ui.frame(body);
  ASSERT_TRUE(vantry::kit_keyboard_focus_shown()) << "Tab gave a widget the focus";
  ui.key(GLFW_KEY_DOWN);
  ui.frame(body);
  ui.key(GLFW_KEY_DOWN);
  ui.frame(body);
  // Two presses were sent, and either one would have moved the selection past the first field.
  EXPECT_EQ(decoder_field(state), std::optional<std::size_t>(0)) << "the focused widget keeps the arrows";
}

// The Bytes panel under the hex view: the selected field's offset, type and value; another
// message or a field index the message does not have brings back the hint.
TEST(OpcuaTraceFrames, DecoderBytesPanelShowsTheSelectedFieldUntilTheMessageChanges) {
  TwoDecodedMessages run;
  auto& [ui, state, body] = run;
  EXPECT_TRUE(vantry::kit_find_text("Click a field to see its bytes."));
  EXPECT_FALSE(vantry::kit_find_text("Offset"));
  ui.key(GLFW_KEY_DOWN);
  ui.frame(body);
  ui.frame(body);
  ASSERT_EQ(decoder_field(state), std::optional<std::size_t>(0));
  // A reference into the decoded outcome, which a new paste would replace. std::get throws if the
  // paste had ended in an error instead of messages.
  const auto& messages = std::get<std::vector<DecodedMessage>>(state.outcome);
  const DissectedField& first = messages[0].dissected.fields[0];
  EXPECT_TRUE(vantry::kit_find_text("Offset"));
  EXPECT_TRUE(vantry::kit_find_text(field_offset_text(first.start, first.end)));
  // The Type row appears only when the field has a type label, so the expectation follows the
  // decoded field instead of assuming one.
  EXPECT_EQ(vantry::kit_find_text("Type") != nullptr, !first.type_label.view().empty());
  EXPECT_FALSE(vantry::kit_find_text("Click a field to see its bytes."));

  const vantry::DrawRecord* second = vantry::kit_find_text("2 MSG \xC2\xB7 ReadRequest");
  ASSERT_TRUE(second);
  ui.click({second->min.x + 2, (second->min.y + second->max.y) / 2}, body);
  ui.frame(body);
  EXPECT_EQ(decoder_message(state), 1u);
  // A field index belongs to one message, so choosing another message clears it; kept, it would
  // mark an unrelated field there.
  EXPECT_FALSE(decoder_field(state));
  EXPECT_TRUE(vantry::kit_find_text("Click a field to see its bytes."));
  EXPECT_FALSE(vantry::kit_find_text("Offset"));

  // An index past the last field must bring back the hint, not a read outside the list.
  decoder_choose_field(state, messages[1].dissected.fields.size() + 5);
  ui.frame(body);
  EXPECT_TRUE(vantry::kit_find_text("Click a field to see its bytes."));
  EXPECT_FALSE(vantry::kit_find_text("Offset"));
}

// The note band spans the width it is given, 28 points of row and 4 above and below, in a 9 %
// tint of its tone with the separator along its last pixel row; a long body makes it taller.
TEST(OpcuaTraceFrames, StatusNoteBandTintHeightAndLine) {
  for (const float width : {479.0f, 480.0f}) {
    SCOPED_TRACE(width);
    vantry::HeadlessUi ui({1200, 800});
    const vantry::Palette theme = vantry::kit_theme();
    // The tint is computed just as the band should have it, and the exact colour then picks the
    // band out of the recorded fills.
    const vantry::Color tint = vantry::kit_color_mix(theme[vantry::Role::warning], 0.09f, theme[vantry::Role::window]);
    // Returns a copy of the record, not a pointer, because the band is compared after another call
    // has drawn a new frame. It is empty when no fill has the tint.
    const auto band = [&](std::string_view body) -> std::optional<vantry::DrawRecord> {
      ui.frame([&] { status_note(width, korv::Severity::warning, theme[vantry::Role::warning], "Values lost", body, theme); });
      for (const auto& r : vantry::kit_recorded())
        if (r.kind == vantry::DrawKind::fill && r.color == tint) return r;
      return std::nullopt;
    };
    const auto one = band("a short note.");
    ASSERT_TRUE(one);
    EXPECT_FLOAT_EQ(one->max.x - one->min.x, width);
    // 28 points of row with 4 above and 4 below make 36.
    EXPECT_FLOAT_EQ(one->max.y - one->min.y, 36);
    bool line = false;
    // The separator must lie less than one point above the band's lower edge and run from its left
    // edge to its right edge exactly.
    for (const auto& r : vantry::kit_recorded())
      if (r.kind == vantry::DrawKind::line && r.color == theme[vantry::Role::separator] && r.min.y > one->max.y - 1 &&
          r.min.y < one->max.y && r.min.x == one->min.x && r.max.x == one->max.x)
        line = true;
    EXPECT_TRUE(line);
    std::string long_body;
    // Thirty sentences cannot fit in one row at either width, so the band has to wrap them and
    // grow.
    for (int i = 0; i < 30; ++i) long_body += "the recording lost values here. ";
    const auto tall = band(long_body);
    ASSERT_TRUE(tall);
    EXPECT_GT(tall->max.y - tall->min.y, 36);
    // Shows that the loop met the note's text; without it, the check of the right margin could
    // pass by never running.
    bool text = false;
    for (const auto& r : vantry::kit_recorded()) {
      if (r.kind != vantry::DrawKind::text || !r.text.starts_with("Values lost")) continue;
      text = true;
      EXPECT_LE(r.max.x, tall->max.x - 8);
    }
    EXPECT_TRUE(text);
  }
}

TEST(OpcuaTraceFrames, DecoderEmptyAndError) {
  vantry::HeadlessUi ui({1200, 800});
  DecoderState state;
  DecodeViewMemory memory;
  // No bytes at all is the empty state, not an error.
  ui.frame([&] { decode_view(state, memory, {}); });
  EXPECT_TRUE(vantry::kit_find_text("Paste hex"));
  paste_decode(state, "4D 5", pasted_sample);
  ui.frame([&] { decoder_body(state); });
  EXPECT_TRUE(vantry::kit_find_text("Paste hex"));
  // The error sentence and the advice are drawn as one text, so no space stands between them in
  // the recorded string.
  const vantry::DrawRecord* callout = find_prefix("\"5\" at character 4 has an odd number of hex digits.Paste the bytes");
  ASSERT_TRUE(callout);
  EXPECT_LT(callout->max.y, vantry::kit_find_text("Paste hex")->min.y) << "the error stands above the empty state";
}

TEST(OpcuaTraceFrames, PanelHeights) {
  // Up to two rows share the least height of 78. The third adds 24, giving 102, and 10 rows get
  // the same 252 as 40, so the list stops growing and has to scroll.
  const std::vector<std::pair<std::size_t, float>> lists = {{0, 78}, {2, 78}, {3, 102}, {10, 252}, {40, 252}};
  for (const auto& [rows, height] : lists) EXPECT_FLOAT_EQ(trace_field_list_height(rows), height) << rows;
  // An empty message still takes 8 points, and 16 bytes add 20 to that.
  const std::vector<std::pair<std::size_t, float>> hex = {{0, 8}, {16, 28}, {200, 212}};
  for (const auto& [bytes, height] : hex) EXPECT_FLOAT_EQ(trace_hex_height(bytes), height) << bytes;
}

// The values add up to the toolbar's summary line: 31000 less 1000 ms is "30 s", the 12 rows are
// "12 values", and the stored pair is "2 messages".
RecordingView loaded_recording() {
  RecordingView v;
  v.info.manifest.server_name = "Line 1 bench";
  v.info.manifest.started_ms = 1000;
  v.info.manifest.ended_ms = 31000;
  v.info.manifest.state = RecordingState::Complete;
  v.info.folder = "/tmp/recordings/line1-1";
  v.rows = 12;
  v.trace = read_pair();
  return v;
}

// The viewer over the loaded recording "line1-1" at a window width, drawn twice.
struct RecordingRun {
  explicit RecordingRun(float width) : ui({width, 800}) {
    // Filled in the constructor's body, when loads exists already; the frames come after it, so
    // the viewer finds a loaded recording from the start.
    loads.emplace("line1-1", RecordingLoaded{loaded_recording()});
    ui.frame([&] { recording_viewer(ctx, "line1-1"); });
    ui.frame([&] { recording_viewer(ctx, "line1-1"); });
  }
  vantry::HeadlessUi ui;
  LoadedRecordings loads;
  std::vector<OpcUiAction> actions;
  // Refers to the two members above it, so it is declared after them, and the struct must not be
  // copied or moved while it is in use.
  RecordingViewerCtx ctx{actions, loads, "/tmp/recordings", {}};
};

TEST(OpcuaTraceFrames, RecordingToolbarLevels) {
  // The toolbar gives up its parts in steps: at 240 the summary and the button's words are gone,
  // and at 150 the words of the tabs as well.
  for (const auto& [width, level] : std::vector<std::pair<float, int>>{{1400, 0}, {240, 1}, {150, 2}}) {
    const RecordingRun run(width);
    const bool summary = vantry::kit_find_text("Line 1 bench · 30 s · 12 values · 2 messages · 0 B · read-only");
    EXPECT_EQ(summary, level == 0) << width;
    EXPECT_EQ(vantry::kit_find_text("Copy folder path") != nullptr, level == 0) << width;
    EXPECT_EQ(vantry::kit_find_text("Chart") != nullptr, level < 2) << width;
  }
}

// A toolbar wide enough for the tabs and the button but not for the whole summary line cuts the
// line with "…" between them instead of drawing it over the tabs.
TEST(OpcuaTraceFrames, RecordingSummaryStaysBetweenTheTabsAndTheButton) {
  // Unlike the narrow widths of the test before, 520 and 420 still leave room for the tabs and the
  // button, so what has to give way is the summary line.
  for (const float width : {1400.0f, 520.0f, 420.0f}) {
    const RecordingRun run(width);
    const vantry::DrawRecord* trace = vantry::kit_find_text("Trace");
    const vantry::DrawRecord* button = vantry::kit_find_text("Copy folder path");
    const vantry::DrawRecord* summary = find_prefix("Line 1 bench");
    ASSERT_TRUE(trace && button && summary) << width;
    // The two comparisons pin the line between its neighbours: it starts after the last tab and
    // ends before the button.
    EXPECT_GE(summary->min.x, trace->max.x) << width;
    EXPECT_LE(summary->max.x, button->min.x) << width;
    EXPECT_EQ(summary->text.ends_with("read-only"), width > 1000) << summary->text;
  }
}

TEST(OpcuaTraceFrames, RecordingTabsKeepTheTraceFilter) {
  vantry::HeadlessUi ui({1400, 800});
  LoadedRecordings loads;
  loads.emplace("line1-1", RecordingLoaded{loaded_recording()});
  std::vector<OpcUiAction> actions;
  RecordingViewerCtx ctx{actions, loads, "/tmp/recordings", {}};
  const auto body = [&] { recording_viewer(ctx, "line1-1"); };
  // A reference to the recording inside the map, so the test can set the tab and read back what
  // the clicks changed.
  RecordingView& view = std::get<RecordingLoaded>(loads.at("line1-1")).view;
  // Tab 1 is the trace and tab 0 the chart, as the clicks below confirm.
  view.tab = 1;
  ui.frame(body);
  trace_view_state(view.trace, std::nullopt).problems_only = true;
  ui.frame(body);
  // A second match would mean that the filter is drawn twice, once by the viewer's toolbar and
  // once by the trace view.
  EXPECT_EQ(count_texts("Problems only"), 1u);
  const vantry::DrawRecord* chart = vantry::kit_find_text("Chart");
  ASSERT_TRUE(chart);
  ui.click({(chart->min.x + chart->max.x) / 2, (chart->min.y + chart->max.y) / 2}, body);
  EXPECT_EQ(view.tab, 0);
  const vantry::DrawRecord* trace = vantry::kit_find_text("Trace");
  ASSERT_TRUE(trace);
  ui.click({(trace->min.x + trace->max.x) / 2, (trace->min.y + trace->max.y) / 2}, body);
  EXPECT_EQ(view.tab, 1);
  // The filter's state is reached through the recording's own trace store, so leaving the tab and
  // coming back must not reset it.
  EXPECT_TRUE(trace_view_state(view.trace, std::nullopt).problems_only);
  const vantry::DrawRecord* copy = vantry::kit_find_text("Copy folder path");
  ASSERT_TRUE(copy);
  ui.click({(copy->min.x + copy->max.x) / 2, (copy->min.y + copy->max.y) / 2}, body);
  ASSERT_FALSE(actions.empty());
  // Looks at the last action, since the earlier clicks on the tabs are free to have sent some of
  // their own.
  const auto* as_copy_text2 = action_if<action::CopyText>(actions.back());
  ASSERT_NE(as_copy_text2, nullptr);
  EXPECT_EQ(as_copy_text2->label, "Folder path");
  EXPECT_EQ(as_copy_text2->text, "/tmp/recordings/line1-1");
}

TEST(OpcuaTraceFrames, RecordingLoadStates) {
  vantry::HeadlessUi ui({1200, 800});
  LoadedRecordings loads;
  // A failed load keeps its reason in place of a recording, and the viewer shows that reason under
  // a general heading.
  loads.emplace("broken", RecordingFailed{"the reader stopped before it finished"});
  std::vector<OpcUiAction> actions;
  RecordingViewerCtx ctx{actions, loads, "/tmp/recordings", {}};
  ui.frame([&] { recording_viewer(ctx, "broken"); });
  EXPECT_TRUE(vantry::kit_find_text("This recording did not open"));
  EXPECT_TRUE(vantry::kit_find_text("the reader stopped before it finished"));
}

}  // namespace
}  // namespace opc::ui
