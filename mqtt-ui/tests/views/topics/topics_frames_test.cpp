// Headless frames of the topics page: the segments, header and empty states it draws, the
// rows and hex rows it lays out (only those in view), and the requests its buttons queue.
#include <gtest/gtest.h>

#include <algorithm>

#include <fmt/format.h>

#include "headless_clicks.hpp"
#include "mqtt/engine/records.hpp"
#include "vantry/headless.hpp"
#include "vantry/record.hpp"
#include "views/topics/details_panes.hpp"
#include "views/topics/topics_model.hpp"
#include "views/topics/topics_view.hpp"

namespace mqtt::ui {
namespace {

using mqtt::engine::TopicEntry;
// The fixed clock, in milliseconds. body() hands it to the page, so ages, rates and the two-minute
// chart come out the same on each run; test times are written as offsets from it.
constexpr std::int64_t now = 1'700'000'100'000;

// Builds a topic with one message, received 2 s before now at QoS 1. The retained flag sets both
// the message's RETAIN bit and retained_present. No arrivals are filled in, so such a topic adds
// nothing to a rate.
TopicEntry entry(std::string name, std::string_view payload, bool retained = false) {
  TopicEntry t;
  t.name = std::move(name);
  mqtt::engine::LastMessage last;
  // Copied by range, so zero bytes and bytes that are not UTF-8 survive; the length comes from the
  // view, not from a terminator.
  last.payload = mqtt::Bytes(payload.begin(), payload.end());
  last.time_ms = now - 2'000;
  last.qos = 1;
  last.retain = retained;
  t.last = std::move(last);
  t.messages = 1;
  t.retained_present = retained;
  return t;
}

// Holds what the page reads and writes between frames. A test changes profile, session or state,
// draws again, then looks at the recorded drawing or at the queued requests. googletest builds a
// fresh fixture for each test, so nothing carries over.
struct TopicsFrames : ::testing::Test {
  vantry::HeadlessUi ui{{1440, 900}};
  MqttProfile profile;
  mqtt::engine::MqttSessionRecord session;
  TopicsPageState state;
  // Requests pile up here across frames. The fixture does not clear them, so a test that wants to
  // count only new ones clears the vector itself.
  std::vector<MqttUiRequest> actions;
  std::vector<MqttTopicMap> maps;

  TopicsFrames() {
    profile.id = "e2e";
    profile.name = "E2E broker";
    session.conn = "e2e";
    session.phase.tag = mqtt::engine::PhaseTag::Connected;
  }
  // Files the entry under its own name, so key and name agree. A second add with the same name
  // replaces the first entry.
  void add(TopicEntry t) {
    std::string name = t.name;
    session.topics[name] = std::move(t);
  }
  // The context is rebuilt on each call, so a change made between two frames reaches the next one.
  // The function captures this and must not outlive the fixture.
  std::function<void()> body() {
    return [this] {
      MqttViewContext ctx{profile, actions, &session, now};
      mqtt_topics_view(ctx, state, maps);
    };
  }
  // A change to the state shows in the recorded drawing only after a frame has run, so tests call
  // this between a change and its checks. Several frames give the page time to settle, for
  // instance on a default selection.
  void frames(int n = 3) {
    for (int i = 0; i < n; ++i) ui.frame(body());
  }
  // Matches a part of a text anywhere on the page, grid and inspector alike, so a hit does not
  // tell which of them painted it. Use it where the full text is long or varies.
  static bool painted_with(std::string_view part) {
    for (const auto& r : vantry::kit_recorded())
      if (r.kind == vantry::DrawKind::text && r.text.find(part) != std::string::npos) return true;
    return false;
  }
  // Clicks the centre of the painted text `label`; false when it is not painted.
  bool click(std::string_view label) {
    // Draws first, so the label is looked up where the current state puts it; a caller may change
    // the state and click without calling frames().
    frames(1);
    const vantry::DrawRecord* r = vantry::kit_find_text(label);
    if (!r) return false;
    // The pointer goes to the middle of the text, so a label from x 100 to 160 is hit at 130. The
    // frame that follows lets the page see the pointer there before the press.
    ui.move({(r->min.x + r->max.x) / 2, (r->min.y + r->max.y) / 2});
    frames(1);
    ui.click({(r->min.x + r->max.x) / 2, (r->min.y + r->max.y) / 2}, body());
    return true;
  }
  // Clicks the lowest painting of `label` (the inspector's subtitle may read "QoS 1" above the
  // publish box, the strip's "Publish…" stands above the box's); false when it is not painted.
  bool click_lowest(const std::string& label) {
    frames(1);
    const vantry::DrawRecord* found = nullptr;
    // Screen y grows downwards, so the largest min.y is the lowest text. The whole text must be
    // equal here, and of two at the same height the one recorded first stays.
    for (const auto& r : vantry::kit_recorded())
      if (r.kind == vantry::DrawKind::text && r.text == label && (!found || r.min.y > found->min.y)) found = &r;
    if (!found) return false;
    // The centre is copied out while the record is current, because another frame is drawn before
    // the click.
    const ImVec2 at{(found->min.x + found->max.x) / 2, (found->min.y + found->max.y) / 2};
    ui.move(at);
    frames(1);
    ui.click(at, body());
    return true;
  }
  // Picks the requests of one type out of the queue, in the order they were queued, as copies. It
  // removes nothing, so a later call returns the earlier requests again.
  template <class T>
  std::vector<T> queued() const {
    std::vector<T> out;
    for (const auto& a : actions)
      if (const auto* x = std::get_if<T>(&a)) out.push_back(*x);
    return out;
  }
};

TEST_F(TopicsFrames, SegmentsHeaderAndTheEmptyStates) {
  frames();
  EXPECT_TRUE(painted_with("Nothing arrived on this view yet.")) << "connected with no topic: the view, empty";
  EXPECT_TRUE(vantry::kit_find_text("0 topics"));
  // The rate is 0.0 and the subscription count 0 because the session has neither arrivals nor
  // subscription rows.
  EXPECT_TRUE(painted_with("0.0 msg/s in \u00b7 0 subscriptions"));

  add(entry("site/line1/temp", "{\"temp\":21.5}", true));
  add(entry("$SYS/broker/uptime", "12 seconds"));
  state.filter = "site/line1/#";
  frames();
  EXPECT_TRUE(vantry::kit_find_text("1 topics"));
  // With a wildcard in it the filter is matched level by level: line1 is compared with site and
  // fails. Read as a plain part of the name, line1 would have been found in the middle.
  state.filter = "line1/#";
  frames();
  EXPECT_TRUE(vantry::kit_find_text("0 topics")) << "a wildcard filter matches from the first level";
  // Back to a filter that lists the retained topic, since the inspector texts checked next need a
  // selected row.
  state.filter = "site/line1/#";
  frames();
  EXPECT_TRUE(vantry::kit_find_text("MQTT wildcards: + one level, # the rest"));
  EXPECT_TRUE(vantry::kit_find_text("retained on the broker"));
  for (const char* label : {"All", "Sparkplug", "JSON", "Retained", "$SYS", "Export CSV", "Packets", "Publish\u2026"})
    EXPECT_TRUE(vantry::kit_find_text(label)) << label;

  // MQTT allows # only as the last level, so this filter can match no topic. The page says so with
  // the filter as typed instead of reporting an error.
  state.filter = "a/#/b";
  frames();
  EXPECT_TRUE(vantry::kit_find_text("Nothing received matches a/#/b."));
  EXPECT_TRUE(vantry::kit_find_text("No topic matches"));

  session.phase.tag = mqtt::engine::PhaseTag::Disconnected;
  // The table has to be emptied as well as the phase changed: a disconnected page that still holds
  // topics goes on listing them, as the strip button test checks.
  session.topics.clear();
  frames();
  EXPECT_FALSE(vantry::kit_find_text("No topic matches")) << "not connected and nothing seen: the disconnected notice";
}

TEST_F(TopicsFrames, SegmentCountsArePlainDecimal) {
  // The {} payload makes the topics JSON too, so All and JSON both come to 1234. The even i from 0
  // to 1233 are retained, which gives 617.
  for (int i = 0; i < 1234; ++i) add(entry(fmt::format("plant/{:04}", i), "{}", i % 2 == 0));
  frames();
  EXPECT_TRUE(vantry::kit_find_text("1234")) << "All";
  EXPECT_TRUE(vantry::kit_find_text("617")) << "Retained";
  // The header does group its number, as in "2,000 topics" further down, so this check relies on
  // kit_find_text comparing the whole text and not a part.
  EXPECT_FALSE(vantry::kit_find_text("1,234")) << "a segment count carries no grouping";
}

TEST_F(TopicsFrames, TheStripButtonsAndADoubleClickQueueTheirRequests) {
  add(entry("a/b", "1"));
  add(entry("spBv1.0/G/DDATA/gw/cold-room-1", "2"));
  frames();
  // In name order a/b comes first, so a page that simply took the first row would fail here.
  EXPECT_EQ(state.selected, "spBv1.0/G/DDATA/gw/cold-room-1") << "the cold room is the default selection, though not first";

  ASSERT_TRUE(click("Publish\u2026"));
  ASSERT_TRUE(click("Packets"));
  auto pages = queued<ui_request::OpenPage>();
  ASSERT_EQ(pages.size(), 1u);
  EXPECT_EQ(pages[0].connection, "e2e");
  EXPECT_EQ(pages[0].page, PageKind::packets);
  EXPECT_FALSE(pages[0].preset) << "the packets page with no topic";
  const auto publish = queued<ui_request::OpenPublishDialog>();
  ASSERT_EQ(publish.size(), 1u);
  // No topic, no payload and no QoS given: the strip's button passes on nothing of the selected
  // topic, although one is selected.
  EXPECT_EQ(publish[0].publish, (OpenPublish{"e2e", std::nullopt, std::nullopt, false, 0, false, false}));

  // The double click has two effects: its click selects the row, and the pair queues a packets
  // page preset to the topic's name. The strip's request is still in the queue, so the new one is
  // the second.
  ASSERT_TRUE(mqtt_ui_test::double_click_leftmost(ui, "a/b", body()));
  EXPECT_EQ(state.selected, "a/b") << "the click selects the row";
  pages = queued<ui_request::OpenPage>();
  ASSERT_EQ(pages.size(), 2u);
  EXPECT_EQ(pages[1].page, PageKind::packets);
  ASSERT_TRUE(pages[1].preset);
  EXPECT_EQ(pages[1].preset->text, "a/b");

  // Not connected, but the table holds topics: the rows stay listed.
  session.phase.tag = mqtt::engine::PhaseTag::Disconnected;
  frames();
  EXPECT_TRUE(vantry::kit_find_text("2 topics"));
}

TEST_F(TopicsFrames, OnlyTheVisibleRowsAreLaidOut) {
  for (int i = 0; i < 10'000; ++i) add(entry(fmt::format("bench/t/row{:05}", i), "21.5"));
  frames();
  std::size_t rows = 0;
  for (const auto& r : vantry::kit_recorded())
    if (r.kind == vantry::DrawKind::text && r.text.starts_with("bench/t/row")) ++rows;
  // The lower bound keeps a page that painted no rows from passing. The upper one leaves slack for
  // row height and for the selected topic's name in the inspector.
  EXPECT_GT(rows, 10u);
  EXPECT_LT(rows, 60u) << "the grid paints the rows in view, not 10,000";
}

TEST_F(TopicsFrames, TheListFollowsMessagesNewTopicsAndFilterChanges) {
  // As the session records them: the table changes with a received packet naming the topic.
  const auto receive = [&](const std::string& name, std::string_view payload) {
    // For a new name this creates an empty entry, so messages starts at 0 and becomes 1 below. For
    // a known one the count and the arrivals are carried over into the fresh entry.
    TopicEntry& t = session.topics[name];
    TopicEntry fresh = entry(name, payload);
    fresh.messages = t.messages + 1;
    fresh.arrivals = t.arrivals;
    // One second old, so inside the 30 s rate window.
    fresh.arrivals.push_back(now - 1'000);
    t = std::move(fresh);
    mqtt::engine::RecordedPacket p;
    // Numbers rise by one with each packet. The entry is already in the table when its packet is
    // appended, and both are there before the next frame is drawn.
    p.number = ++session.packet_counter;
    p.topic = name;
    session.packets.push_back(std::move(p));
  };
  // The grid's topic column, top to bottom (the inspector on its right also names the topic).
  const auto painted_rows = [] {
    std::vector<const vantry::DrawRecord*> cells;
    for (const auto& r : vantry::kit_recorded())
      if (r.kind == vantry::DrawKind::text && r.text.starts_with("plant/")) cells.push_back(&r);
    std::vector<std::string> rows;
    // Needed before the next step: on an empty list min_element returns the end, which must not be
    // dereferenced.
    if (cells.empty()) return rows;
    // The grid lies left of the inspector, so the smallest x marks its topic column. Texts more
    // than one pixel to the right are dropped, and the rest is sorted by height, as the order of
    // painting need not be the order on screen.
    const float column = (*std::min_element(cells.begin(), cells.end(), [](auto* a, auto* b) { return a->min.x < b->min.x; }))->min.x;
    std::erase_if(cells, [&](auto* r) { return r->min.x > column + 1; });
    std::sort(cells.begin(), cells.end(), [](auto* a, auto* b) { return a->min.y < b->min.y; });
    for (auto* r : cells) rows.push_back(r->text);
    return rows;
  };
  for (int i = 0; i < 2'000; ++i) receive(fmt::format("plant/m{:04}", i), "{\"v\":1}");
  // Set before the first frame, so the page finds a listed selection and does not choose its
  // default.
  state.selected = "plant/m0003";
  frames();
  EXPECT_TRUE(vantry::kit_find_text("2,000 topics"));
  receive("plant/a-first", "{\"v\":2}");
  frames();
  EXPECT_TRUE(vantry::kit_find_text("2,001 topics")) << "a new topic is counted";
  // Asserted, because front() on an empty list is undefined.
  ASSERT_FALSE(painted_rows().empty());
  EXPECT_EQ(painted_rows().front(), "plant/a-first") << "and listed in name order";
  EXPECT_EQ(state.selected, "plant/m0003") << "the selection stays";
  // The expected text is worked out from the session as it now stands, so this catches a header
  // left over from before the new arrival, not a wrong formula.
  EXPECT_TRUE(painted_with(rate_line(session, now))) << "the header's rate counts its arrival";

  state.segment = segment_json;
  frames();
  EXPECT_TRUE(vantry::kit_find_text("2,001 topics"));
  // A bare number is valid JSON, yet the segment does not count it: the total falls from 2,001 to
  // 2,000. It takes an object or an array, such as {"v":3} below, to bring the topic back.
  receive("plant/a-first", "21.5");
  frames();
  EXPECT_TRUE(vantry::kit_find_text("2,000 topics")) << "a topic no longer JSON leaves the JSON segment";
  EXPECT_EQ(painted_rows().front(), "plant/m0000");
  receive("plant/a-first", "{\"v\":3}");
  frames();
  EXPECT_EQ(painted_rows().front(), "plant/a-first") << "and comes back with a JSON payload";

  // No wildcard, so this is a part of the name with case ignored. It fits m1900 to m1999, which is
  // 100 rows; m0190 is not among them, as its m is followed by 01. The JSON segment is still
  // chosen.
  state.filter = "M19";
  frames();
  EXPECT_TRUE(vantry::kit_find_text("100 topics")) << "the filter narrows the rows";
  EXPECT_EQ(painted_rows().front(), "plant/m1900");
  EXPECT_EQ(state.selected, "plant/m1900") << "a selection filtered away moves to the first row";
  receive("plant/m19x", "{\"v\":4}");
  frames();
  EXPECT_TRUE(vantry::kit_find_text("101 topics")) << "a new topic the filter lets through is listed";
  receive("plant/m20x", "{\"v\":4}");
  frames();
  EXPECT_TRUE(vantry::kit_find_text("101 topics")) << "one it does not, is not";

  // The table changes here without a packet, and the rows must follow all the same. The erased
  // topic was also the selected one. Of the 101 rows 100 are left: m1901 to m1999 and m19x.
  session.topics.erase("plant/m1900");
  frames();
  EXPECT_TRUE(vantry::kit_find_text("100 topics")) << "a topic gone from the table is gone from the rows";
  EXPECT_EQ(painted_rows().front(), "plant/m1901");
}

TEST_F(TopicsFrames, TheHexViewPaintsOnlyTheRowsInView) {
  // 0xAB can only continue a UTF-8 character, never start one, so the megabyte counts as binary.
  // The header gives its size, 1048576, without grouping.
  std::string big(1 << 20, '\xAB');
  add(entry("bench/big", big));
  state.payload_view = PayloadView::hex;
  frames();
  EXPECT_TRUE(vantry::kit_find_text("Payload"));
  EXPECT_TRUE(painted_with("binary \u00b7 1048576 B"));
  std::size_t hex_rows = 0;
  for (const auto& r : vantry::kit_recorded())
    if (r.kind == vantry::DrawKind::text && r.text.starts_with("AB AB")) ++hex_rows;
  // The grid's preview of a binary payload is hex as well and may be counted here, so the bounds
  // are loose.
  EXPECT_GT(hex_rows, 0u);
  EXPECT_LT(hex_rows, 60u) << "no more hex rows than fit in the panel";
}

TEST_F(TopicsFrames, TheHexViewScrollsInItsBoxAndShowsBytesChangedInPlace) {
  add(entry("bench/big", std::string(1 << 20, '\xAB')));
  state.payload_view = PayloadView::hex;
  frames();
  const auto hex_rows = [](std::string_view start) {
    std::size_t n = 0;
    for (const auto& r : vantry::kit_recorded())
      if (r.kind == vantry::DrawKind::text && r.text.starts_with(start)) ++n;
    return n;
  };
  EXPECT_GT(hex_rows("AB AB"), 3u);
  EXPECT_LT(hex_rows("AB AB"), 20u) << "a payload taller than the box scrolls inside it";
  // The same bytes object, other contents: the rows in view are laid out again.
  auto& bytes = session.topics["bench/big"].last->payload;
  std::fill(bytes.begin(), bytes.end(), std::uint8_t{0xCD});
  frames();
  // Zero also covers the grid's preview, so neither place may keep the old bytes. A run of 0xCD is
  // not valid UTF-8 either, so the payload stays binary.
  EXPECT_EQ(hex_rows("AB AB"), 0u);
  EXPECT_GT(hex_rows("CD CD"), 3u);
}

TEST_F(TopicsFrames, ATextPayloadPaintsOnlyTheRowsInView) {
  // Base64 as mosquitto_pub -f sends a file: lines of 76 characters, or one line without a
  // break; the session keeps the start of an 8 MiB payload and counts the rest.
  static constexpr char alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  for (const std::size_t line : {std::size_t{76}, std::size_t{0}}) {
    for (const auto& [view, name] : {std::pair{PayloadView::text, "text"}, std::pair{PayloadView::decoded, "decoded"}}) {
      SCOPED_TRACE(fmt::format("line {} view {}", line, name));
      std::string kept;
      // A fixed start and three shift steps give varied characters that are the same on each run,
      // so the payload's end is not likely to turn up near its beginning by chance.
      std::uint32_t x = 2463534242u;
      while (kept.size() < mqtt::engine::topic_payload_kept) {
        x ^= x << 13;
        x ^= x >> 17;
        x ^= x << 5;
        kept += line > 0 && kept.size() % (line + 1) == line ? '\n' : alphabet[x % 64];
      }
      session.topics.clear();
      TopicEntry t = entry("site/blob", kept);
      // 8388608 - 65536 leaves 8323072 bytes cut, or 7.94 MB, shown as 7.9. The header adds kept
      // and cut up again to 8388608.
      t.last->cut = 8 * 1'048'576 - mqtt::engine::topic_payload_kept;
      add(std::move(t));
      state.payload_view = view;
      frames();
      EXPECT_TRUE(painted_with("text \u00b7 8388608 B"));
      EXPECT_TRUE(painted_with("\u2026 7.9 MB more not kept"));
      const vantry::DrawRecord* block = nullptr;
      // The grid's preview may begin with the same 24 characters, so the longest match is taken as
      // the pane's block. 24 is less than a line, so the prefix holds no break.
      for (const auto& r : vantry::kit_recorded())
        if (r.kind == vantry::DrawKind::text && r.text.starts_with(kept.substr(0, 24)) && (!block || r.text.size() > block->text.size()))
          block = &r;
      ASSERT_NE(block, nullptr) << "the payload's first row is painted";
      // The visible rows are one text with breaks between them. The payload without a break must
      // pass too, so the pane has to wrap it itself.
      const auto rows = std::count(block->text.begin(), block->text.end(), '\n') + 1;
      EXPECT_GT(rows, 5);
      EXPECT_LT(rows, 60) << "the rows in view, not the whole payload";
      EXPECT_FALSE(painted_with(kept.substr(kept.size() - 40))) << "the payload's end lies far below the view";
    }
  }
}

TEST_F(TopicsFrames, ABinaryPayloadInTheDecodedViewIsAnEmptyTextBlock) {
  // The length is given because the third byte is zero, which would otherwise end the view after
  // two bytes.
  add(entry("site/bin", std::string_view("\xFF\xFE\x00\x01", 4)));
  state.payload_view = PayloadView::decoded;
  frames();
  EXPECT_TRUE(painted_with("binary \u00b7 4 B")) << "the header names the kind";
  EXPECT_FALSE(painted_with("neither JSON nor text")) << "no note of its own";
  // The bytes are the Hex view's: the Decoded view paints them only where the table does.
  const auto bytes_painted = [] {
    std::size_t n = 0;
    for (const auto& r : vantry::kit_recorded()) n += r.kind == vantry::DrawKind::text && r.text.find("FF FE 00 01") != std::string::npos;
    return n;
  };
  const std::size_t decoded = bytes_painted();
  state.payload_view = PayloadView::hex;
  frames();
  // The grid paints the bytes in both views, so the counts are compared: the Hex view must add at
  // least one painting of its own.
  EXPECT_LT(decoded, bytes_painted());
}

TEST_F(TopicsFrames, APayloadKeptInPartSaysWhatWasCut) {
  struct Case {
    PayloadView view;
    const char* name;
    std::string shown;  // painted by the view itself
  };
  // 7B 22 74 65 are the bytes of {"te, the start of the same payload that the other two views show
  // as text.
  const std::vector<Case> cases = {{PayloadView::decoded, "decoded", "\"temp\":21.5"},
                                   {PayloadView::text, "text", "\"temp\":21.5"},
                                   {PayloadView::hex, "hex", "7B 22 74 65"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    session.topics.clear();
    std::string kept = "{\"temp\":21.5,\"log\":\"";
    while (kept.size() < mqtt::engine::topic_payload_kept) kept += "door open ";
    kept.resize(mqtt::engine::topic_payload_kept);
    TopicEntry t = entry("site/big", kept);
    // 20 MiB less the 64 KiB kept is 20905984 bytes, or 19.94 MB, shown as 19.9.
    t.last->cut = 20 * 1'048'576 - mqtt::engine::topic_payload_kept;
    add(std::move(t));
    state.payload_view = c.view;
    frames();
    EXPECT_TRUE(painted_with("JSON \u00b7 20971520 B"));
    EXPECT_TRUE(painted_with("\u2026 19.9 MB more not kept"));
    EXPECT_TRUE(painted_with(c.shown));
  }
  session.topics.clear();
  add(entry("site/small", "{\"temp\":21.5}"));
  frames();
  EXPECT_FALSE(painted_with("more not kept")) << "a payload kept whole says nothing of a cut";

  // A cut through a character: the row and the pane still read the start as text.
  session.topics.clear();
  std::string split = "caf\xC3\xA9 door open ";
  while (split.size() < mqtt::engine::topic_payload_kept - 1) split += "door open ";
  split.resize(mqtt::engine::topic_payload_kept - 1);
  // 0xC3 starts a two-byte character whose second byte is the one byte cut. Kept and cut make
  // 65536 + 1 = 65537, the size in the header.
  split += "\xC3";
  TopicEntry t = entry("site/split", split);
  t.last->cut = 1;
  add(std::move(t));
  state.payload_view = PayloadView::text;
  frames();
  EXPECT_TRUE(painted_with("caf\xC3\xA9 door open")) << "the row's preview and the pane's text, not hex";
  EXPECT_FALSE(painted_with("63 61 66 C3")) << "no hex preview";
  EXPECT_TRUE(painted_with("text \u00b7 65537 B"));
  EXPECT_TRUE(painted_with("\u2026 1 B more not kept"));
}

TEST_F(TopicsFrames, ADeviceWhoseBirthWasNotSeenIsNotCalledDead) {
  struct Case {
    const char* name;
    bool node_born, node_online, device_born;
    std::optional<std::uint64_t> device_died_ms;
    bool dead;
  };
  const std::vector<Case> cases = {
      {"no birth of the node or the device", false, false, false, std::nullopt, false},
      {"the node online, no DBIRTH yet", true, true, false, std::nullopt, false},
      {"a DDEATH seen", true, true, true, now - 5'000, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    session.topics.clear();
    // The nodes are cleared with the topics; otherwise a birth or death time from the previous
    // case would still stand, as unset ones are not written over below.
    session.sparkplug.nodes.clear();
    add(entry("spBv1.0/G4/DDATA/EdgeC/D1", "x"));
    // The key's group and edge node must equal those levels of the topic name, or the page does
    // not find the device.
    auto& node = session.sparkplug.nodes[{"G4", "EdgeC"}];
    node.group = "G4";
    node.edge_node = "EdgeC";
    node.online = c.node_online;
    if (c.node_born) node.born_ms = now - 60'000;
    auto& device = node.devices["D1"];
    device.device = "D1";
    if (c.device_born) device.born_ms = now - 50'000;
    device.died_ms = c.device_died_ms;
    frames();
    // The last case has a message 2 s old and a death 5 s old, and the device still counts as
    // dead.
    EXPECT_EQ(painted_with("D1 is dead."), c.dead);
    EXPECT_EQ(painted_with("DDEATH at "), c.dead);
    if (c.dead) {
      EXPECT_TRUE(painted_with("(5 s ago)"));
    }
  }
}

TEST_F(TopicsFrames, ReadOnlyHidesPublishing) {
  profile.safety = SafetyLevel::read_only;
  TopicEntry cmd = entry("spBv1.0/G1/DCMD/N1/D1", "", true);
  // Set by hand: entry() does not derive it from the DCMD in the name. The notice must stay on a
  // read-only connection while both buttons go.
  cmd.retained_command = true;
  add(cmd);
  frames();
  EXPECT_FALSE(vantry::kit_find_text("Publish\u2026"));
  EXPECT_FALSE(vantry::kit_find_text("Clear retained\u2026"));
  EXPECT_TRUE(painted_with("Retained command."));
  EXPECT_TRUE(painted_with("E2E broker is read-only."));
}

TEST_F(TopicsFrames, ClearRetainedAndTheCommandButtonQueueThePublishDialog) {
  TopicEntry cmd = entry("spBv1.0/G1/DCMD/N1/D1", "", true);
  cmd.retained_command = true;
  add(cmd);
  ASSERT_TRUE(click("Clear retained\u2026"));
  auto opened = queued<ui_request::OpenPublishDialog>();
  ASSERT_EQ(opened.size(), 1u);
  // In MQTT an empty retained message removes the retained one, so the request carries retain at
  // QoS 1 and no payload.
  EXPECT_EQ(opened[0].publish, (OpenPublish{"e2e", "spBv1.0/G1/DCMD/N1/D1", std::nullopt, true, 1, true, true}));

  actions.clear();
  session.topics.clear();
  add(entry("spBv1.0/G1/DDATA/N1/D1", "x"));
  ASSERT_TRUE(click("DCMD\u2026"));
  opened = queued<ui_request::OpenPublishDialog>();
  ASSERT_EQ(opened.size(), 1u);
  // The selected topic is DDATA; the button swaps the message type for DCMD and keeps group, node
  // and device. No QoS is given, so the dialog is left to choose.
  EXPECT_EQ(opened[0].publish.topic, "spBv1.0/G1/DCMD/N1/D1");
  EXPECT_FALSE(opened[0].publish.qos_given);
  EXPECT_FALSE(vantry::kit_find_text("Rebirth N1\u2026")) << "the node is not in the host view";
}

TEST_F(TopicsFrames, ThePublishBoxAndTheJsonChart) {
  TopicEntry t = entry("site/line1/temp", "{\"ts\":1700000000000,\"temp\":21.5}");
  // Ten seconds old, so it falls within the chart's two minutes. The series is named after temp,
  // not ts, although ts comes first and is a number too.
  t.samples.push_back({now - 10'000, 21.5});
  t.last->properties.push_back(mqtt::MqttProperty::text(mqtt::PropertyKind::ContentType, "application/json"));
  add(t);
  frames();
  EXPECT_TRUE(painted_with("JSON \u00b7 32 B"));
  EXPECT_TRUE(vantry::kit_find_text("last 2 min \u00b7 $.temp"));
  EXPECT_TRUE(vantry::kit_find_text("32 bytes \u00b7 JSON, Content Type application/json"));
  EXPECT_TRUE(vantry::kit_find_text("Content Type application/json"));
  ASSERT_TRUE(click("Publish\u2026"));
  const auto opened = queued<ui_request::OpenPublishDialog>();
  ASSERT_FALSE(opened.empty());
  // Two buttons read "Publish…" here. The box's own would carry the JSON text as payload, so an
  // empty payload shows that the strip's was clicked.
  EXPECT_EQ(opened.back().publish.payload, std::nullopt) << "the strip's Publish… names no topic";
}

TEST_F(TopicsFrames, EachQosSegmentIsItsOwnAndThePublishBoxOpensTheDialogWithIt) {
  TopicEntry t = entry("site/line1/temp", "{\"ts\":1700000000000,\"temp\":21.5}");
  t.samples.push_back({now - 10'000, 21.5});
  add(t);
  frames();
  // The toolkit's record marks widgets that share an id. Two QoS segments with one id could not be
  // told apart by a click, so this is checked before the clicking.
  for (const auto& r : vantry::kit_recorded())
    EXPECT_NE(r.role, "duplicate-id") << "two widgets of the inspector share an id at " << r.min.x << "," << r.min.y;
  // The form starts at QoS 1, from the entry. The order 2, 1, 0, 2 changes the choice at each step
  // and comes back to one used before.
  for (const std::uint8_t qos : {std::uint8_t{2}, std::uint8_t{1}, std::uint8_t{0}, std::uint8_t{2}}) {
    SCOPED_TRACE(qos);
    ASSERT_TRUE(click_lowest(fmt::format("QoS {}", qos)));
    actions.clear();
    // The publish box's button, the lowest "Publish…" (the strip's is at the top).
    ASSERT_TRUE(click_lowest("Publish\u2026"));
    const auto opened = queued<ui_request::OpenPublishDialog>();
    ASSERT_EQ(opened.size(), 1u);
    EXPECT_EQ(opened[0].publish.topic, "site/line1/temp");
    EXPECT_TRUE(opened[0].publish.qos_given);
    EXPECT_EQ(opened[0].publish.qos, qos);
  }
}

TEST_F(TopicsFrames, EachTopicKeepsItsFormAndALiveConnectionPublishesWithTheDangerButton) {
  // The fill behind the lowest painted `label`: the button's own colour.
  const auto fill_behind = [](const std::string& label) -> std::optional<vantry::Color> {
    const vantry::DrawRecord* text = nullptr;
    for (const auto& r : vantry::kit_recorded())
      if (r.kind == vantry::DrawKind::text && r.text == label && (!text || r.min.y > text->min.y)) text = &r;
    if (!text) return std::nullopt;
    const ImVec2 c{(text->min.x + text->max.x) / 2, (text->min.y + text->max.y) / 2};
    std::optional<vantry::Color> fill;
    // Later fills lie over earlier ones, so the last one that contains the text's centre is the
    // button's and not the panel's below it. With no such text the result is empty and the
    // comparison fails.
    for (const auto& r : vantry::kit_recorded())
      if (r.kind == vantry::DrawKind::fill && r.min.x <= c.x && c.x <= r.max.x && r.min.y <= c.y && c.y <= r.max.y) fill = r.color;
    return fill;
  };
  add(entry("site/a", "first", false));
  add(entry("site/b", "second", false));
  state.selected = "site/a";
  frames();
  ASSERT_TRUE(click_lowest("QoS 2"));
  ASSERT_TRUE(click_lowest("Retain"));
  // Another topic has a form of its own; coming back finds the first as it was left.
  state.selected = "site/b";
  frames();
  state.selected = "site/a";
  frames();
  actions.clear();
  ASSERT_TRUE(click_lowest("Publish\u2026"));
  auto opened = queued<ui_request::OpenPublishDialog>();
  ASSERT_EQ(opened.size(), 1u);
  // The payload is the topic's last message, while QoS 2 and retain are the two clicks made before
  // the switch to site/b and back.
  EXPECT_EQ(opened[0].publish, (OpenPublish{"e2e", "site/a", "first", true, 2, true, false}));
  ASSERT_TRUE(state.forms.contains("site/b"));
  // Drawing site/b was enough to create its form: its own payload, the entry's QoS 1 and retain
  // off, with nothing taken over from site/a.
  EXPECT_EQ(state.forms.at("site/b"), (PublishForm{"second", 1, 0}));

  const vantry::Palette pal = vantry::kit_theme();
  // The pointer still rests on the button just clicked; it is moved away so that the plain colour
  // is compared and not a hover shade.
  ui.move({0, 0});
  frames();
  EXPECT_EQ(fill_behind("Publish\u2026"), pal[vantry::Role::accent]) << "a bench connection: primary";
  profile.safety = SafetyLevel::live;
  frames();
  EXPECT_EQ(fill_behind("Publish\u2026"), pal[vantry::Role::danger]) << "a live connection: danger";
}

// The inspector's Subscriptions rows: one per matching filter, the label on the first only; a
// click on one with an identifier opens the subscriptions page on it, one without does
// nothing. A topic without a message yet says so and shows no rows.
TEST_F(TopicsFrames, ASubscriptionRowClickOpensItsPageAndATopicWithoutAMessageShowsNoRows) {
  add(entry("plant/line1/temp", "21.5"));
  // The 7 is the subscription identifier, and the second row has none. Both filters match the
  // topic, so both rows are listed.
  session.subscription_rows = {{"plant/#", {}, 7, {}, {}, {}, {}}, {"plant/+/temp", {}, std::nullopt, {}, {}, {}, {}}};
  state.selected = "plant/line1/temp";
  frames();
  EXPECT_TRUE(vantry::kit_find_text("7 plant/#"));
  ASSERT_TRUE(click("plant/+/temp")) << "no leading blank without an identifier";
  EXPECT_TRUE(queued<ui_request::OpenPage>().empty());
  ASSERT_TRUE(click("7 plant/#"));
  const auto pages = queued<ui_request::OpenPage>();
  ASSERT_EQ(pages.size(), 1u);
  EXPECT_EQ(pages[0].connection, "e2e");
  EXPECT_EQ(pages[0].page, PageKind::subs);
  ASSERT_TRUE(pages[0].preset);
  EXPECT_EQ(pages[0].preset->number, 7u);

  // Built by hand because entry() always fills in a last message. The name matches plant/#, so the
  // missing row is due to the missing message and not to the filter.
  TopicEntry quiet;
  quiet.name = "plant/line1/idle";
  add(std::move(quiet));
  state.selected = "plant/line1/idle";
  frames();
  EXPECT_TRUE(vantry::kit_find_text("Nothing received yet."));
  EXPECT_FALSE(vantry::kit_find_text("Received"));
  EXPECT_FALSE(vantry::kit_find_text("7 plant/#")) << "no rows";
}

TEST(TopicMetricChips, TheChosenOneStaysVisible) {
  const std::array<float, 6> widths{50, 50, 50, 50, 50, 50};
  // Three segments need 3 × 50 + 2 × 2 + 4 = 158.
  EXPECT_EQ(metric_chip_indices(widths, 158, 5), (std::vector<std::size_t>{0, 1, 5}));
  EXPECT_EQ(metric_chip_indices(widths, 158, 1), (std::vector<std::size_t>{0, 1, 2}));
  // All six would need 6 × 50 + 5 × 2 + 4 = 314 and would fit, so the four here are a cap on the
  // number, not on the width.
  EXPECT_EQ(metric_chip_indices(widths, 1000, 0), (std::vector<std::size_t>{0, 1, 2, 3}));
  // Not even one segment fits into 10, yet the chosen one is still returned, so the list does not
  // come back empty.
  EXPECT_EQ(metric_chip_indices(widths, 10, 4), (std::vector<std::size_t>{4}));
}

}  // namespace
}  // namespace mqtt::ui
