// The trace view's models: service classes, the filtered list with its cut-off and caches, the
// selection rules, the message panel's texts, the live feed over a scripted engine record, the
// toolbar fits, the decoder's arrow keys and chip rows, and the recording viewer's texts.
#include <gtest/gtest.h>

#include <algorithm>

#include "opc/codec/dissector.hpp"
#include "opc/engine/shared.hpp"
#include "views/recordings/viewer.hpp"
#include "model/text/service_class.hpp"
#include "trace/cells.hpp"
#include "views/decoder/bytes.hpp"
#include "views/decoder/page.hpp"
#include "trace/view/live_feed.hpp"
#include "trace/view/selection_input.hpp"
#include "trace/view/view.hpp"
#include "trace_chunks.hpp"

namespace opc::ui {
namespace {

using testing::fixture_chunk;
using testing::tapped;

// A store of `n` records; every third a PublishRequest, the others ReadRequests, one without
// a service (a HEL) at number 5.
TraceStore store_of(std::uint32_t n) {
  // Each chunk completes a message of its own, so record numbers equal `i`. All are outgoing, so
  // nothing pairs up.
  TraceStore store = new_trace_store();
  const auto read = fixture_chunk("ReadRequest");
  const auto publish = fixture_chunk("PublishRequest");
  // At eight bytes this chunk is shorter than the 24-byte header, so `tapped` writes no request id
  // into its bytes and sets it on the entry alone.
  const std::vector<std::uint8_t> hello = {'H', 'E', 'L', 'F', 8, 0, 0, 0};
  for (std::uint32_t i = 0; i < n; ++i) {
    // 5 is not a multiple of 3, so the HEL takes the place of a ReadRequest and the number of
    // PublishRequests is unaffected.
    if (i == 5) {
      build_trace_records(store, tapped(hello, i, true));
    } else {
      build_trace_records(store, tapped(i % 3 == 0 ? publish : read, i, true));
    }
  }
  return store;
}

// Names are matched whole, with or without a Request or Response ending. "Rea" is no match for
// Read, "Republish" does not count as Publish, and a missing name falls into Other.
TEST(OpcuaTraceFilters, ServiceClasses) {
  const std::vector<std::pair<std::optional<std::string_view>, ServiceClass>> cases = {
      {"Publish", ServiceClass::Publish},           {"PublishResponse", ServiceClass::Publish},
      {"Call", ServiceClass::BrowseCall},           {"Write", ServiceClass::ReadWrite},
      {"ReadRequest", ServiceClass::ReadWrite},     {"Republish", ServiceClass::Other},
      {"RepublishRequest", ServiceClass::Other},    {"HistoryRead", ServiceClass::Other},
      {"BrowseNextRequest", ServiceClass::BrowseCall}, {"TranslateBrowsePathsToNodeIds", ServiceClass::Other},
      {"Rea", ServiceClass::Other},                 {std::nullopt, ServiceClass::Other},
  };
  for (const auto& [name, cls] : cases) EXPECT_EQ(service_class(name), cls) << name.value_or("(none)");
}

TEST(OpcuaTraceFilters, VisibleSequencesWithCutOffAndClass) {
  TraceStore store = store_of(150);
  // The cut-off is exclusive: with 100 the list runs from 99 down to 0, though the store holds
  // records up to 149.
  const auto all = visible_trace_seqs(store, 100, trace_class_all);
  ASSERT_EQ(all.size(), 100u);
  EXPECT_EQ(all.front(), 99u) << "newest first, below the cut-off";
  EXPECT_EQ(all.back(), 0u);
  // Reading the list backwards has to give rising numbers, which proves the order of the rows
  // between the two ends as well.
  EXPECT_TRUE(std::is_sorted(all.rbegin(), all.rend()));
  const auto other = visible_trace_seqs(store, 100, 3);
  EXPECT_EQ(other, std::vector<std::uint64_t>{5}) << "class 3 holds the record without a service";
  EXPECT_NE(std::find(all.begin(), all.end(), 5u), all.end()) << "class 255 passes it too";
  // Class 0 is Publish: records 0, 3, 6 and so on to 147 make 50. Without a cut-off the whole
  // store is searched.
  const auto publish = visible_trace_seqs(store, std::nullopt, 0);
  EXPECT_EQ(publish.size(), 50u);
  // A wrapped store keeps strictly falling numbers.
  store.max_records = 40;
  // Lowering the limit takes effect with the next record. Number 150 arrives and the oldest go
  // until 40 are left, 111 to 150; numbers are not handed out again.
  build_trace_records(store, tapped(fixture_chunk("ReadRequest"), 999, true));
  const auto wrapped = visible_trace_seqs(store, std::nullopt, trace_class_all);
  ASSERT_EQ(wrapped.size(), 40u);
  EXPECT_EQ(wrapped.front(), 150u);
  EXPECT_EQ(wrapped.back(), 111u);
}

TEST(OpcuaTraceCaches, CountsAndListFollowTheirKeys) {
  TraceStore store = store_of(10);
  TraceViewState& state = trace_view_state(store, std::nullopt);
  const auto counts = trace_class_counts(store, state);
  // The array has slots for Publish, read/write and browse/call. Records 0, 3, 6 and 9 are
  // Publish, and 1, 2, 4, 7 and 8 are reads. The HEL at 5 appears in no slot, so the sum is 9 for
  // ten records.
  EXPECT_EQ(counts, (std::array<std::uint64_t, 3>{4, 5, 0}));
  const auto list = trace_visible_list(store, state, std::nullopt);
  // The results are pointers, so this compares identity: the second call has to return the cached
  // list itself, not an equal one built again.
  EXPECT_EQ(trace_visible_list(store, state, std::nullopt), list) << "same key, same list";
  trace_toggle_pause(store, state);
  // Pausing stores the next record number as the cut-off. Records 0 to 9 stay visible and the one
  // added below, number 10, lies beyond it.
  EXPECT_EQ(state.cut_off, 10u);
  build_trace_records(store, tapped(fixture_chunk("PublishRequest"), 50, true));
  EXPECT_EQ(trace_class_counts(store, state), counts) << "a paused view does not count the new record";
  EXPECT_EQ(trace_visible_list(store, state, std::nullopt)->size(), 10u);
  trace_toggle_pause(store, state);
  // The second toggle lifts the cut-off, and the PublishRequest that came in meanwhile raises the
  // count from 4 to 5.
  EXPECT_EQ(trace_class_counts(store, state)[0], 5u);
  EXPECT_EQ(trace_visible_list(store, state, std::nullopt)->front(), 10u) << "after Follow it shows at the top";
  // Problems only needs digests: the fixture requests have no bad status; the HEL cut at its
  // header does not decode, which is a problem.
  state.problems_only = true;
  // The filter has to look into the messages, so it makes a digest for all 11 records, the ten of
  // `store_of` and the one added while paused.
  EXPECT_EQ(*trace_visible_list(store, state, std::nullopt), std::vector<std::uint64_t>{5});
  EXPECT_EQ(store.digests.size(), 11u) << "each record's digest made once";
}

// A subscription view is keyed by the client's own id, 7 here, while the messages carry the
// server's id. The filter therefore goes through the store's subscription list, whose entries are
// server id, keep-alive count and client id.
TEST(OpcuaTraceCaches, SubscriptionFilter) {
  TraceStore store = new_trace_store();
  build_trace_records(store, tapped(fixture_chunk("PublishRequest"), 1, true));   // acks 3000000010, 3000000012
  build_trace_records(store, tapped(fixture_chunk("PublishResponse"), 1, false));  // sub 3000000011
  build_trace_records(store, tapped(fixture_chunk("ReadRequest"), 2, true));
  TraceViewState& state = trace_view_state(store, 7);
  EXPECT_TRUE(trace_visible_list(store, state, 7)->empty()) << "no such subscription";
  store.views.subscriptions = {{std::nullopt, std::nullopt, 7}};
  // The subscription list is changed by hand here, so the generation is raised by hand too, to
  // mark the store as changed for the cached lists.
  ++store.generation;
  EXPECT_TRUE(trace_visible_list(store, state, 7)->empty()) << "no server id yet";
  // The empty text depends on the filter: a subscription view speaks of missing Publish traffic,
  // not of messages in general.
  EXPECT_STREQ(trace_empty_text(store, state, 7).title, "No Publish traffic for this subscription");
  store.views.subscriptions = {{3000000011, 10, 7}};
  ++store.generation;
  // Server id 3000000011 occurs in the PublishResponse, which is record 1.
  EXPECT_EQ(*trace_visible_list(store, state, 7), std::vector<std::uint64_t>{1});
  store.views.subscriptions = {{3000000012, 10, 7}};
  ++store.generation;
  // Server id 3000000012 occurs among the acknowledgements of the PublishRequest, so a request can
  // match as well. The ReadRequest, record 2, matches neither id.
  EXPECT_EQ(*trace_visible_list(store, state, 7), std::vector<std::uint64_t>{0});
  EXPECT_EQ(&trace_view_state(store, std::nullopt), &store.views.states[std::nullopt]);
  // `state` was obtained before the entry without a filter was asked for, and it must still be a
  // different object, so that a change in one view does not reach the other.
  EXPECT_NE(&trace_view_state(store, std::nullopt), &state) << "each filter keeps its own state";
}

TEST(OpcuaTraceSelection, NewestFollowsReplacedAndJumps) {
  TraceStore store = store_of(6);
  TraceViewState state;
  auto visible = visible_trace_seqs(store, std::nullopt, trace_class_all);
  // Nothing is selected yet, so the first row is taken.
  trace_keep_selection(store, state, visible);
  EXPECT_EQ(state.selected, 5u) << "the newest visible record";
  state.selected_field = 3;
  build_trace_records(store, tapped(fixture_chunk("ReadRequest"), 40, true));
  visible = visible_trace_seqs(store, std::nullopt, trace_class_all);
  trace_keep_selection(store, state, visible);
  // Record 6 is now at the top, but the selection is a record number and not a row, so it stays on
  // 5 with its field.
  EXPECT_EQ(state.selected, 5u) << "the selection follows its record";
  EXPECT_EQ(state.selected_field, 3u);
  // The selected record leaves the store: the newest visible one replaces it, fields cleared.
  state.selected = 0;
  // The store has seen eight records, 0 to 7, and keeps 5, 6 and 7. Record 0 is gone, so 7 takes
  // over; the chosen field belonged to the old message and is cleared.
  store.max_records = 3;
  build_trace_records(store, tapped(fixture_chunk("ReadRequest"), 41, true));
  visible = visible_trace_seqs(store, std::nullopt, trace_class_all);
  trace_keep_selection(store, state, visible);
  EXPECT_EQ(state.selected, 7u);
  EXPECT_FALSE(state.selected_field);
  // Arrow keys: up on the first row and down on the last do nothing.
  EXPECT_EQ(trace_key_step(state, visible, true, false), std::nullopt);
  // The list is 7, 6, 5 with the newest first, so Down moves to a lower number and Up to a higher
  // one.
  EXPECT_EQ(trace_key_step(state, visible, false, true), 6u);
  state.selected = 5;
  EXPECT_EQ(trace_key_step(state, visible, false, true), std::nullopt);
  EXPECT_EQ(trace_key_step(state, visible, true, false), 6u);
  state.selected = 1;  // not visible
  // A selection without a row has no neighbour to step to, so both keys are ignored.
  EXPECT_EQ(trace_key_step(state, visible, true, true), std::nullopt);
  // A jump selects, clears the field and scrolls on the next frame; a click does not scroll.
  state.selected_field = 2;
  // The jump target may lie outside the rows on screen, hence the scroll target; a clicked row is
  // already in view.
  trace_jump(state, 6);
  EXPECT_EQ(state.selected, 6u);
  EXPECT_EQ(state.scroll_target, 6u);
  EXPECT_FALSE(state.selected_field);
  // Cleared by hand so that the check after the click shows that `trace_select` did not set it.
  state.scroll_target.reset();
  trace_select(state, 7);
  EXPECT_FALSE(state.scroll_target);
  // Problems only keeps a selected record that the list no longer shows.
  state.problems_only = true;
  // The list holds just 5, yet 7 stays selected because the store still has it. Had it been
  // evicted, as above, it would have been replaced.
  trace_keep_selection(store, state, {5});
  EXPECT_EQ(state.selected, 7u);
}

TEST(OpcuaTraceSelection, EmptyStates) {
  TraceStore empty = new_trace_store();
  TraceViewState state;
  // An empty store and a filter that hides everything get different titles, so the user can tell
  // whether any traffic has arrived.
  EXPECT_STREQ(trace_empty_text(empty, state, std::nullopt).title, "No messages yet");
  TraceStore store = store_of(2);
  EXPECT_STREQ(trace_empty_text(store, state, std::nullopt).title, "No messages match");
  state.problems_only = true;
  // With problems only switched on, the general title wins even in a subscription view, as the
  // missing rows may be due to that filter.
  EXPECT_STREQ(trace_empty_text(store, state, 3).title, "No messages match");
}

TEST(OpcuaTracePanelTexts, LatencyAndSize) {
  const std::vector<std::pair<double, const char*>> latency = {
      {3.44, "3.4 ms"}, {9.96, "10.0 ms"}, {10, "10 ms"}, {12.6, "13 ms"}, {0, "0.0 ms"}};
  // Values below 10 get one decimal and values from 10 on get none. The form is chosen before
  // rounding, which is why 9.96 shows as "10.0" while 10 shows as "10".
  for (const auto& [ms, text] : latency) EXPECT_EQ(latency_text(ms), text);
  EXPECT_EQ(latency_cell_text(9.96), "10.0");
  EXPECT_EQ(latency_cell_text(10.4), "10");
  TraceRecord r;
  r.message.resize(1234);
  r.chunks = 1;
  r.wire_size = 1234;
  // The wire size equals the decoded size and there is one chunk, so neither is mentioned.
  EXPECT_EQ(trace_size_text(r, 0), "1,234 B decoded");
  r.wire_size.reset();
  // The second argument is the security mode. A missing wire size is called unknown in mode 2; in
  // mode 1 the same record says nothing about it.
  EXPECT_EQ(trace_size_text(r, 2), "1,234 B decoded · wire size unknown (RSA)");
  EXPECT_EQ(trace_size_text(r, 1), "1,234 B decoded");
  r.wire_size = 1300;
  r.chunks = 3;
  // The wire size differs from the decoded one and the message had several chunks, so both parts
  // are added.
  EXPECT_EQ(trace_size_text(r, 2), "1,234 B decoded · 1,300 B on the wire · 3 chunks");
}

TEST(OpcuaTracePanelTexts, TitlesPairsAndSuffixes) {
  TraceRecord r;
  // Without a service name the direction alone decides the title; a new record counts as sent.
  EXPECT_EQ(trace_record_title(r), "UnknownRequest");
  r.received = true;
  EXPECT_EQ(trace_record_title(r), "UnknownResponse");
  r.service = "ReadResponse";
  EXPECT_EQ(trace_record_title(r), "ReadResponse");
  TraceStore store = new_trace_store();
  // Both chunks use request id 9, which pairs them, and are captured at 0 and 12 ms, the source of
  // the latency and times below.
  build_trace_records(store, tapped(fixture_chunk("ReadRequest"), 9, true, 0));
  build_trace_records(store, tapped(fixture_chunk("ReadResponse"), 9, false, 12));
  const TraceMessageTexts request = trace_message_texts(store, store.records[0]);
  // The pair names the other side and gives its record number, so each message can lead to its
  // partner.
  EXPECT_EQ(request.pair, (std::pair<std::string, std::uint64_t>{"Response", 1}));
  EXPECT_EQ(request.time_suffix, "answered in 12 ms");
  EXPECT_EQ(request.subtitle, "req 9 · seq 1");
  // The capture time at 0 ms is 116444736000000000 ticks of 100 ns since 1601, the start of 1970,
  // so the clock reads midnight.
  EXPECT_EQ(request.time, "00:00:00.000");
  EXPECT_EQ(request.channel, "SecureChannelId 1 · TokenId 1 · None");
  const TraceMessageTexts response = trace_message_texts(store, store.records[1]);
  EXPECT_EQ(response.pair, (std::pair<std::string, std::uint64_t>{"Request", 0}));
  // The same 12 ms are worded from each side: the request was answered in that time, the response
  // came after it.
  EXPECT_EQ(response.time_suffix, "12 ms after the request");
  EXPECT_EQ(response.time, "00:00:00.012");
  EXPECT_FALSE(response.security_note);
  EXPECT_FALSE(response.keep_alive);
}

TEST(OpcuaTracePanelTexts, KeepAliveAndSecurityNotes) {
  TraceStore store = new_trace_store();
  MessageDigest d;
  d.keep_alive = true;
  d.subscription_ids = {4};
  d.sequence_number = 42;
  // The note finds the interval count through the digest's subscription id: 4 matches this entry,
  // whose keep-alive count is 10.
  store.views.subscriptions = {{4, 10, 1}};
  EXPECT_EQ(trace_keep_alive_note(store, d),
            "Nothing to report for 10 publishing intervals (MaxKeepAliveCount). Carries the next sequence number, 42, "
            "without using it; nothing to acknowledge.");
  store.views.subscriptions = {{4, std::nullopt, 1}};
  d.sequence_number.reset();
  // Count and sequence number are optional on their own terms. Each missing one drops its part of
  // the sentence and leaves the rest readable.
  EXPECT_EQ(trace_keep_alive_note(store, d),
            "Nothing to report. Carries the next sequence number without using it; nothing to acknowledge.");
  d.keep_alive = false;
  EXPECT_FALSE(trace_keep_alive_note(store, d));
  // The arguments are the security mode, the policy and whether the message is an
  // OpenSecureChannel. Mode 0 has no note; in mode 2 the text differs between an OpenSecureChannel
  // and other messages.
  EXPECT_FALSE(trace_security_note(0, 0, false));
  EXPECT_FALSE(trace_security_note(1, 1, true)) << "a signed OpenSecureChannel gets no note";
  EXPECT_TRUE(trace_security_note(1, 1, false)->starts_with("This channel is signed, not encrypted"));
  EXPECT_TRUE(trace_security_note(2, 1, true)->starts_with("This channel is encrypted. The OpenSecureChannel"));
  EXPECT_TRUE(trace_security_note(2, 5, false)->starts_with("This channel is encrypted. The bytes below"));
}

TEST(OpcuaTracePanelTexts, RedactedFieldsAndActions) {
  TraceStore store = new_trace_store();
  TraceEntry chunk = tapped(fixture_chunk("ActivateSessionRequest"), 3, true);
  // As the tap leaves it: the password's bytes replaced by '*'.
  for (const DissectedField& f : dissect_chunk(chunk.bytes, DecodeLimits{}, true).fields)
    if (!f.is_group && (f.name.view() == "Password" || f.name.view() == "TokenData") && f.end > f.start + 4)
      std::fill(chunk.bytes.begin() + static_cast<std::ptrdiff_t>(f.start + 4),
                chunk.bytes.begin() + static_cast<std::ptrdiff_t>(f.end), std::uint8_t{'*'});
  chunk.redacted = true;
  build_trace_records(store, chunk);
  const RecordDissection& d = trace_record_dissection(store, store.records[0]);
  EXPECT_TRUE(d.password_masked);
  std::size_t redacted = 0;
  for (const DissectedField& f : d.fields.fields) {
    if (!f.is_group && (f.name.view() == "Password" || f.name.view() == "TokenData")) {
      EXPECT_EQ(f.value_text, "password redacted");
      ++redacted;
    }
  }
  // Guards the loop above, which would pass without checking anything if neither field were found.
  EXPECT_GT(redacted, 0u);
  // A second request returns the same object, so the dissection is kept with the store and not
  // made again.
  EXPECT_EQ(&trace_record_dissection(store, store.records[0]), &d);
  TraceViewState state;
  std::vector<OpcUiAction> actions;
  // One outcome can carry several clicks at once: two become actions for the application, the
  // picked field goes into the view state, and the jump comes back as the return value for the
  // caller to carry out.
  TraceMessageClicks outcome;
  outcome.copy_hex = outcome.open_decoder = true;
  outcome.picked_field = 4;
  outcome.jump = 0;
  EXPECT_EQ(apply_panel_clicks(actions, state, store.records[0], outcome), 0u);
  ASSERT_EQ(actions.size(), 2u);
  const auto* as_copy_text = action_if<action::CopyText>(actions[0]);
  ASSERT_NE(as_copy_text, nullptr);
  EXPECT_EQ(as_copy_text->label, "Hex");
  // 4D 53 47 46 is "MSGF", the start of a final message chunk, so the copied hex begins at the
  // header.
  EXPECT_TRUE(as_copy_text->text.starts_with("4D 53 47 46 "));
  const auto* as_decode_hex = action_if<action::DecodeHex>(actions[1]);
  ASSERT_NE(as_decode_hex, nullptr);
  // The decoder gets the same text as the clipboard.
  EXPECT_EQ(as_decode_hex->hex, as_copy_text->text);
  EXPECT_EQ(state.selected_field, 4u);
  // The picked field may be out of sight, so a scroll to it is requested along with the selection.
  EXPECT_TRUE(state.field_scroll);
}

TEST(OpcuaTraceCells, Texts) {
  TraceStore store = new_trace_store();
  build_trace_records(store, tapped(fixture_chunk("ReadRequest"), 9, true, 0));
  build_trace_records(store, tapped(fixture_chunk("ReadResponse"), 9, false, 3));
  // Rows index this list, not the store: row 0 is the response, row 1 the request, row 2 names a
  // record that does not exist, and row 3 is past the end.
  const std::vector<std::uint64_t> visible = {1, 0, 7};
  const auto cell = [&](std::size_t row, TraceColumn c) { return trace_cell_text(store, visible, row, c); };
  EXPECT_EQ(cell(0, TraceColumn::service).text, "Read");
  EXPECT_EQ(cell(0, TraceColumn::service).secondary, " Response");
  EXPECT_EQ(cell(1, TraceColumn::direction).text, "\u2192");
  EXPECT_EQ(cell(0, TraceColumn::direction).colour, vantry::Role::success);
  EXPECT_EQ(cell(0, TraceColumn::handle).text, "3000000003");
  EXPECT_EQ(cell(0, TraceColumn::latency).text, "3.0");
  // The latency stands on the response's row; the request's cell stays empty although the two are
  // paired.
  EXPECT_EQ(cell(1, TraceColumn::latency).text, "");
  EXPECT_EQ(cell(0, TraceColumn::status).text, "Bad_NodeIdUnknown");
  EXPECT_EQ(cell(0, TraceColumn::status).colour, vantry::Role::danger);
  EXPECT_EQ(cell(1, TraceColumn::status).text, "") << "a request has no status";
  EXPECT_EQ(cell(2, TraceColumn::summary), TraceCell{}) << "a record not in the store draws nothing";
  // Past the end of the list the cell is empty, just as it is for a record the store does not
  // have.
  EXPECT_EQ(cell(3, TraceColumn::time), TraceCell{});
  const std::vector<std::pair<std::optional<std::string>, std::string>> names = {
      {"ReadRequest", "Read"}, {"Request", ""}, {"ServiceFault", "ServiceFault"},
      {std::nullopt, "Unknown"}, {"PublishResponse", "Publish"}};
  // The Request or Response ending is cut off, even when nothing else remains. "ServiceFault" has
  // no such ending and stays whole.
  for (const auto& [name, shown] : names) EXPECT_EQ(service_short_name(name), shown);
  EXPECT_EQ(trace_time_text(116444736000000000), "00:00:00.000");
  EXPECT_EQ(trace_time_text(0), "00:00:00.000");
}

// `total` is how many chunks the engine has seen so far and `ring` what it still holds. They are
// set separately so that a test can describe lost chunks or a restarted count.
ConnectionRecord engine_record(std::uint64_t total, std::vector<TraceEntry> ring) {
  ConnectionRecord r;
  r.chunks_seen = total;
  r.trace.assign(ring.begin(), ring.end());
  return r;
}

// The feed compares the engine's chunk count with the number the store has consumed. The three
// steps cover an unchanged count, one that ran ahead of the ring, and one that fell.
TEST(OpcuaTraceLiveFeed, ResetAndGap) {
  TraceStore store = new_trace_store();
  const auto read = fixture_chunk("ReadRequest");
  std::vector<TraceEntry> ring;
  for (std::uint32_t i = 0; i < 4; ++i) ring.push_back(tapped(read, i, true));
  ConnectionRecord record = engine_record(4, ring);
  record.mode = SecurityMode::Sign;
  record.policy = SecurityPolicy::Basic256Sha256;
  SubscriptionRecord sub;
  sub.sub = SubId{2};
  sub.server_id = 77;
  sub.revised_keep_alive = 10;
  record.subscriptions.push_back(sub);
  feed_trace_store(store, record);
  EXPECT_EQ(store.records.size(), 4u);
  EXPECT_EQ(store.security_mode, 1);
  EXPECT_EQ(store.security_policy, 1);
  // The entry takes the server id, the revised keep-alive count and the client's id, in that
  // order.
  EXPECT_EQ(store.views.subscriptions, (std::vector<SubscriptionTraceInfo>{{77, 10, 2}}));
  const std::uint64_t generation = store.generation;
  feed_trace_store(store, record);
  EXPECT_EQ(store.records.size(), 4u) << "a second feed in one frame takes nothing";
  // The count is still 4, so nothing is new. The generation must not move either, or caches tied
  // to it would be rebuilt in each frame.
  EXPECT_EQ(store.generation, generation);

  // A gap: the engine's ring moved on by 10 while it holds only 3; a message whose first
  // chunk came before the gap is not joined with what follows.
  TraceEntry first_half = tapped(read, 50, true);
  // Turning 'F' into 'C' makes this an intermediate chunk, so it waits in `pending` for a final
  // one.
  first_half.bytes[3] = 'C';
  record = engine_record(5, {first_half});
  feed_trace_store(store, record);
  EXPECT_EQ(store.pending.size(), 1u);
  TraceEntry second_half = tapped(read, 50, true);
  // Five chunks were consumed and 15 have been seen, so ten are new but three are left in the
  // ring: seven were lost. The last one has request id 50, the same as the waiting half, and would
  // join it if `pending` survived the gap.
  record = engine_record(15, {tapped(read, 60, true), tapped(read, 61, true), second_half});
  feed_trace_store(store, record);
  // Four records from the first feed and three from this one; the half message from before the gap
  // made none.
  EXPECT_EQ(store.records.size(), 7u);
  EXPECT_EQ(store.records.back().chunks, 1u) << "not joined across the gap";
  EXPECT_TRUE(store.pending.empty());

  // The engine counts again from zero: the store empties and numbers keep rising.
  (void)digest_for_seq(store, store.records.back().number);
  const std::uint64_t next = store.next_number;
  // A count of 2 after 15 cannot be a continuation, so the old records go and both chunks are
  // taken as new. Numbering goes on from `next`, which keeps an old record number from meaning a
  // new record.
  record = engine_record(2, {tapped(read, 1, true), tapped(read, 2, true)});
  feed_trace_store(store, record);
  ASSERT_EQ(store.records.size(), 2u);
  EXPECT_EQ(store.records.front().number, next);
  EXPECT_EQ(store.digests.size(), 0u);
  EXPECT_EQ(store.views.consumed, 2u);
}

// Stores are kept by connection id. Erasing reports whether there was one to erase, so a repeated
// or unknown id gives false and leaves the others alone.
TEST(OpcuaTraceLiveFeed, ADeletedConnectionsStoreIsErased) {
  const auto read = fixture_chunk("ReadRequest");
  std::map<std::string, TraceStore> stores;
  for (const char* id : {"line1", "line2"}) {
    TraceStore& store = stores.try_emplace(id, new_trace_store()).first->second;
    feed_trace_store(store, engine_record(3, {tapped(read, 1, true), tapped(read, 2, true), tapped(read, 3, true)}));
    ASSERT_EQ(store.records.size(), 3u);
  }
  EXPECT_TRUE(erase_trace_store(stores, "line1"));
  EXPECT_FALSE(erase_trace_store(stores, "line1")) << "erased once";
  EXPECT_FALSE(erase_trace_store(stores, "line3"));
  ASSERT_EQ(stores.size(), 1u);
  EXPECT_EQ(stores.at("line2").records.size(), 3u) << "the other connection keeps its trace";

  // A connection saved again under the id starts empty, even when its engine count is lower.
  TraceStore& again = stores.try_emplace("line1", new_trace_store()).first->second;
  EXPECT_TRUE(again.records.empty());
  feed_trace_store(again, engine_record(1, {tapped(read, 9, true)}));
  ASSERT_EQ(again.records.size(), 1u);
  EXPECT_EQ(again.records.front().request_id, 9u);
}

TEST(OpcuaTraceToolbar, FitModes) {
  // Full = S + P + F + 4 × 2 + 12; compact = S + 28 + 28 + 8 + 12.
  EXPECT_EQ(trace_toolbar_mode(520, 300, 110, 80), ToolbarFit::Full);
  EXPECT_EQ(trace_toolbar_mode(509, 300, 110, 80), ToolbarFit::IconButtons);
  EXPECT_EQ(trace_toolbar_mode(376, 300, 110, 80), ToolbarFit::IconButtons);
  EXPECT_EQ(trace_toolbar_mode(375, 300, 110, 80), ToolbarFit::CompactSegments);
  // Without the class filter: compact = 28 + 28 + 4 + 12.
  EXPECT_EQ(trace_toolbar_mode(206, 0, 110, 80), ToolbarFit::Full);
  EXPECT_EQ(trace_toolbar_mode(72, 0, 110, 80), ToolbarFit::IconButtons);
  EXPECT_EQ(trace_toolbar_mode(71, 0, 110, 80), ToolbarFit::CompactSegments);
  // Recording toolbar: F = G + W + 4 + 12, I = G + 4 + 28 + 12.
  EXPECT_EQ(recording_toolbar_fit(300, 150, 134), ToolbarFit::Full);
  EXPECT_EQ(recording_toolbar_fit(299, 150, 134), ToolbarFit::IconButtons);
  EXPECT_EQ(recording_toolbar_fit(194, 150, 134), ToolbarFit::IconButtons);
  EXPECT_EQ(recording_toolbar_fit(193, 150, 134), ToolbarFit::CompactSegments);
}

TEST(OpcuaTraceDecoder, ListStepAndChips) {
  // The columns are: something selected, its index, the number of rows, Up, Down, then the
  // expected result as changed and next index. When nothing changes, the index comes back as it
  // was.
  const std::vector<std::tuple<bool, std::size_t, std::size_t, bool, bool, bool, std::size_t>> steps = {
      {false, 0, 0, false, true, false, 0},  // no rows
      {false, 0, 5, false, true, true, 0},   // Down selects the first row
      {false, 0, 5, true, false, false, 0},  // Up with nothing selected
      {true, 3, 5, true, false, true, 2},
      {true, 0, 5, true, false, false, 0},   // Up on the first row
      {true, 3, 5, false, true, true, 4},
      {true, 4, 5, false, true, false, 4},   // Down on the last row
  };
  for (const auto& [selected, index, rows, up, down, changed, next] : steps) {
    EXPECT_EQ(decoder_list_step(selected, index, rows, up, down), std::make_pair(changed, next));
  }
  const ChipStrip one = decoder_chip_strip(0, 0, 500, {100, 120}, {true, false});
  EXPECT_EQ(one.rows, 1u);
  // The strip starts 12 in, and chips are 10 apart. A flagged chip is 33 wider than its text, 133
  // for 100; one without the flag is 16 wider, 136 for 120.
  EXPECT_FLOAT_EQ(one.chips[1].x, 12 + 133 + 10);
  EXPECT_FLOAT_EQ(one.chips[1].width, 136);
  EXPECT_FLOAT_EQ(one.height, 35);
  const ChipStrip two = decoder_chip_strip(0, 0, 300, {100, 120, 50}, {true, true, false});
  // The second chip would run from 155 to 308, past the width of 300, so it wraps. The third fits
  // behind it, from 175 to 241, which leaves two rows.
  EXPECT_EQ(two.rows, 2u);
  EXPECT_FLOAT_EQ(two.chips[1].y, 32);
  // Rows are 22 high with 4 between them, and 13 are added around the whole: 61 for two rows, 35
  // for one.
  EXPECT_FLOAT_EQ(two.height, 2 * 22 + 4 + 13);
  // 960 is the last width at which the panel goes below.
  EXPECT_TRUE(decoder_panel_below(960));
  EXPECT_FALSE(decoder_panel_below(961));
  // The end offset is exclusive, so 24 to 28 shows 27 as the last byte. A field of one byte and an
  // empty one both show the start alone.
  EXPECT_EQ(field_offset_text(24, 28), "24\u201327");
  EXPECT_EQ(field_offset_text(9, 10), "9");
  EXPECT_EQ(field_offset_text(9, 9), "9");
  // The height is limited for long messages: 250 times the bytes give 520 against 28, not 250
  // times as much.
  EXPECT_FLOAT_EQ(decoder_hex_height(4000, 2000), 520);
  EXPECT_FLOAT_EQ(decoder_hex_height(16, 2000), 28);
}

// A complete recording started at 1,000,000 ms, with 2048 bytes and 1234 values. The end time is
// optional and independent of the state, so a test can leave it out while the state stays
// Complete.
RecordingView recording(std::optional<std::uint64_t> ended) {
  RecordingView v;
  v.info.manifest.server_name = "Line 1 bench";
  v.info.manifest.started_ms = 1'000'000;
  v.info.manifest.ended_ms = ended;
  v.info.manifest.state = RecordingState::Complete;
  v.info.size = 2048;
  v.rows = 1234;
  return v;
}

TEST(OpcuaTraceRecordingViewer, SummaryNotesAndCaptions) {
  RecordingView v = recording(1'000'000 + 65'000);
  // The 65 seconds between start and end are shown as whole minutes.
  EXPECT_EQ(recording_summary_text(v), "Line 1 bench · 1 min · 1,234 values · 0 messages · 2.0 KB · read-only");
  v = recording(std::nullopt);
  // The summary says "not saved" when the end time is missing, whereas the notes go by the state,
  // which is still Complete here.
  EXPECT_EQ(recording_summary_text(v), "Line 1 bench · not saved · 1,234 values · 0 messages · 2.0 KB · read-only");
  EXPECT_TRUE(recording_notes(v).empty()) << "a complete recording without losses has no note";
  v.info.manifest.dropped_values = 1234;
  v.info.manifest.state = RecordingState::Recording;
  v.problem_count = 1;
  v.problems = {"values.csv line 4: not a number"};
  auto notes = recording_notes(v);
  // Notes come in a fixed order: losses, then the state, then reading problems. One lost kind is
  // enough for the first note, which then states both counts, even a zero.
  ASSERT_EQ(notes.size(), 3u);
  EXPECT_EQ(notes[0].title, "1,234 values and 0 chunks are missing.");
  EXPECT_EQ(notes[1].title, "This recording was not saved.");
  EXPECT_EQ(notes[2].title, "1 problem reading the files.");
  EXPECT_EQ(notes[2].body, "values.csv line 4: not a number");
  v.info.manifest.dropped_values = 0;
  v.info.manifest.state = RecordingState::Failed;
  v.info.manifest.error = "No space left on device.";
  v.problem_count = 7;
  v.problems = {"a", "b", "c", "d", "e"};
  notes = recording_notes(v);
  // With no dropped values the loss note disappears, and the failed write moves to the front.
  ASSERT_EQ(notes.size(), 2u);
  EXPECT_EQ(notes[0].title, "The disk refused a write.");
  EXPECT_EQ(notes[0].body, "No space left on device. The recording ends where it failed.");
  EXPECT_EQ(notes[0].tone, vantry::Role::danger);
  // The title uses the full count of 7, while the body joins the five texts that were kept, so the
  // two numbers may differ.
  EXPECT_EQ(notes[1].title, "7 problems reading the files.");
  EXPECT_EQ(notes[1].body, "a · b · c · d · e");
  EXPECT_EQ(recording_picker_hint(7000), "Up to four series, each one value per 7 s");
  // A slot of exactly one second drops the number from the wording.
  EXPECT_EQ(recording_picker_hint(1000), "Up to four series, each one value per second");
  v = recording(std::nullopt);
  // Slot count and length are set directly, since the caption needs no chart data: 1000 ms is
  // written as 1 s.
  v.chart_slots = 2;
  v.chart_slot_ms = 1000;
  EXPECT_EQ(recording_window_caption(v), "the whole recording · 1 s · by ServerTimestamp");
}

}  // namespace
}  // namespace opc::ui
