// The packet inspector's model: the field spans, the fixed-header size, the paired lookup at
// the log's edge, its seven notes and the field toggle; and its frame over a packet of
// megabytes.
#include <fmt/format.h>
#include <gtest/gtest.h>

#include "mqtt/decode.hpp"
#include "vantry/headless.hpp"
#include "vantry/record.hpp"
#include "packet_fixture.hpp"
#include "views/common/glyph.hpp"
#include "views/packets/field_spans.hpp"
#include "views/packets/packet_pane.hpp"
#include "views/packets/packet_pane_model.hpp"
#include "views/packets/packets_model.hpp"
#include "views/packets/packets_view.hpp"

namespace mqtt::ui {
namespace {

using mqtt::engine::RecordedPacket;
using mqtt_ui_test::packet;
using mqtt_ui_test::session_of;

// The expected colours and marks are two arrays read by the same index as the fields, so a field
// added in the middle needs an entry in both at that position. By the rows here the mark goes to
// names that end in "Length", whatever their role: "Remaining Length", "Will Property Length" and
// the bare "Length" have it.
TEST(FieldSpans, ClassesColoursAndLengthFields) {
  mqtt::Fields fields;
  // Appends to fields by reference, so the order of the calls below is the order of the spans.
  // Type and value are the same for each row because the loop only checks that they are carried
  // over.
  const auto field = [&](std::string name, mqtt::FieldRole role, std::size_t a, std::size_t b, bool section = false) {
    mqtt::MqttPacketField f;
    f.name = std::move(name);
    f.data_type = "type";
    f.value = "value";
    f.start = a;
    f.end = b;
    f.role = role;
    f.section = section;
    f.depth = section ? 0 : 1;
    fields.push_back(f);
  };
  field("Fixed header", mqtt::FieldRole::FixedHeader, 0, 2, true);
  field("Remaining Length", mqtt::FieldRole::FixedHeader, 1, 2);
  field("Packet Identifier", mqtt::FieldRole::PacketId, 2, 4);
  field("Will Property Length", mqtt::FieldRole::Property, 4, 5);
  field("Topic Name", mqtt::FieldRole::Topic, 5, 8);
  field("Reason Code", mqtt::FieldRole::ReasonCode, 8, 9);
  field("Payload", mqtt::FieldRole::Payload, 9, 12);
  // A near miss for the mark: the name contains "Length" but does not end with it, so marked[7] is
  // false.
  field("Lengths", mqtt::FieldRole::Ordinary, 12, 13);
  // Start equals end here and in the next row. Only the section flag differs, and it alone decides
  // whether the span gets a range.
  field("Derived", mqtt::FieldRole::Ordinary, 13, 13);
  field("Empty section", mqtt::FieldRole::Ordinary, 13, 13, true);
  // The role comes from a cast of 9 instead of an enumerator. Colour 0 is expected for it, while
  // the name still earns the mark, so the two are decided separately.
  field("Length", static_cast<mqtt::FieldRole>(9), 13, 14);
  const auto spans = field_spans(fields);
  // This has to stop the test on a mismatch, since the loop and the direct indexes below read
  // fields and spans side by side.
  ASSERT_EQ(spans.size(), fields.size());
  const std::uint8_t colours[] = {1, 1, 3, 4, 5, 6, 0, 0, 0, 0, 0};
  const bool marked[] = {false, true, false, true, false, false, false, false, false, false, true};
  for (std::size_t i = 0; i < spans.size(); ++i) {
    EXPECT_EQ(spans[i].colour, colours[i]) << spans[i].name;
    EXPECT_EQ(spans[i].marked, marked[i]) << spans[i].name;
    EXPECT_EQ(spans[i].name, fields[i].name);
    EXPECT_EQ(spans[i].type, "type");
    EXPECT_EQ(spans[i].value, "value");
    EXPECT_EQ(spans[i].group, fields[i].section);
  }
  EXPECT_FALSE(spans[8].range) << "a derived field has no bytes";
  EXPECT_TRUE(spans[9].range) << "a section row always has its range";
  // The end is exclusive: 5 to 8 covers the three bytes 5, 6 and 7.
  EXPECT_EQ(spans[4].range, (vantry::ByteRange{5, 8}));
}

// The size is one type byte plus the bytes of the Remaining Length, where a set high bit means
// that another length byte follows. For 0x30 0xC5 0x01 the second byte continues and the third
// ends it, which makes 3. An encoding that never ends within its four bytes, or within the bytes
// given, falls back to 2.
TEST(FixedHeader, SizeAndRemainingLength) {
  EXPECT_EQ(fixed_header_size(std::vector<std::uint8_t>{0xC0, 0x00}), 2u);
  EXPECT_EQ(fixed_header_size(std::vector<std::uint8_t>{0x30, 0xC5, 0x01}), 3u);
  EXPECT_EQ(fixed_header_size(std::vector<std::uint8_t>{0x30, 0xFF, 0xFF, 0xFF, 0x7F}), 5u);
  EXPECT_EQ(fixed_header_size(std::vector<std::uint8_t>{0x30, 0xFF, 0xFF, 0xFF, 0xFF}), 2u) << "past four bytes";
  EXPECT_EQ(fixed_header_size(std::vector<std::uint8_t>{0x30, 0x80}), 2u) << "ends inside the encoding";
  EXPECT_EQ(fixed_header_size(std::vector<std::uint8_t>{0x30}), 2u);

  // Decodes with the field list recorded. The result is kept in a local at each use because
  // size_row takes a pointer to the decoded packet.
  const auto decode = [](const RecordedPacket& p) {
    mqtt::DecodeOptions o;
    o.record_fields = true;
    return mqtt::decode_packet(p.bytes, o);
  };
  const auto ping = packet(12, 1);
  const auto ping_decoded = decode(ping);
  ASSERT_TRUE(ping_decoded);
  const SizeRow ping_row = size_row(ping, &*ping_decoded);
  EXPECT_EQ(ping_row.size + ping_row.remaining, "2 B \u00b7 Remaining Length 0");

  RecordedPacket big = packet(3, 2, "a/b");
  // The remaining 197 bytes are 2 for the topic's length, 3 for "a/b", 1 for an empty property
  // list and 191 of payload. 197 is above 127, so its length takes two bytes, and with the type
  // byte the packet is 200 bytes.
  big.bytes = mqtt_ui_test::publish_bytes("a/b", 0, 0, std::string(191, 'x'));
  ASSERT_EQ(big.bytes.size(), 200u);
  const auto big_decoded = decode(big);
  ASSERT_TRUE(big_decoded);
  const SizeRow big_row = size_row(big, &*big_decoded);
  EXPECT_EQ(big_row.size + big_row.remaining, "200 B \u00b7 Remaining Length 197");

  RecordedPacket large = packet(3, 3, "a/b");
  // The same sum with 1,225 bytes of payload gives 1,231 remaining and 1,234 in total, enough to
  // show the thousands separator.
  large.bytes = mqtt_ui_test::publish_bytes("a/b", 0, 0, std::string(1225, 'x'));
  ASSERT_EQ(large.bytes.size(), 1234u);
  EXPECT_EQ(size_row(large, nullptr).size, "1,234 B");
  EXPECT_EQ(size_row(large, nullptr).remaining, " \u00b7 Remaining Length 0") << "no decoding";

  // Dropped for its size: no bytes kept, the size it was announced with.
  RecordedPacket dropped = packet(3, 3, "a/b");
  dropped.bytes.clear();
  // With no bytes to measure, the header is worked out from the announced size. A Remaining Length
  // of 2,000,000 fits in three length bytes, so the header is 4 bytes and 2,000,004 - 4 gives the
  // figure shown.
  dropped.dropped = mqtt::engine::DroppedUnread{2'000'004, 1'048'576, "too large"};
  EXPECT_EQ(size_row(dropped, nullptr).size + size_row(dropped, nullptr).remaining,
            "2,000,004 B \u00b7 Remaining Length 2,000,000");
}

// A link holds the number of the other packet, not its index. The log here runs from 10 to 12, so
// links 11 and 10 resolve while 9 and 14 fall just outside either end. The addresses are compared,
// so the result has to point into the session's own packets and not at a copy.
TEST(PairedEntry, OnlyWhileItIsInTheLog) {
  auto s = session_of({packet(3, 10, "a"), packet(4, 11), packet(4, 12)});
  s.packets[0].link = 11;
  s.packets[1].link = 10;
  s.packets[2].link = 9;  // dropped from the log
  EXPECT_EQ(paired_entry(s, s.packets[0]), &s.packets[1]);
  EXPECT_EQ(paired_entry(s, s.packets[1]), &s.packets[0]) << "the oldest entry of the log";
  EXPECT_EQ(paired_entry(s, s.packets[2]), nullptr);
  auto lone = packet(4, 13);
  lone.link = 14;
  EXPECT_EQ(paired_entry(s, lone), nullptr) << "newer than the newest";
  EXPECT_EQ(paired_entry(s, packet(12, 1)), nullptr) << "never paired";

  // The first argument is the packet being viewed and the second is its pair. The text names the
  // pair's type, and the sign of 1012 - 1000 picks "before" or "after", so swapping the two
  // changes both words but not the 12 ms.
  auto publish = packet(3, 10, "a");
  publish.time_ms = 1000;
  auto ack = packet(4, 11);
  ack.time_ms = 1012;
  EXPECT_EQ(time_difference_text(publish, ack), " \u00b7 12 ms before PUBACK");
  EXPECT_EQ(time_difference_text(ack, publish), " \u00b7 12 ms after PUBLISH");
}

// Reduces the notes to their text in order, so that comparing with a whole vector also proves that
// no extra note appeared. The decoded packet may be null.
std::vector<std::string> note_texts(const mqtt::engine::MqttSessionRecord& s, const RecordedPacket& p,
                                    const mqtt::DecodedPacket* d) {
  std::vector<std::string> out;
  for (const auto& n : inspector_notes(s, p, d)) out.push_back(n.text());
  return out;
}

// One session is shared by all the cases and changed as they go, so their order matters: a setting
// left on shows up in the whole-list comparisons further down.
TEST(InspectorNotes, TheSevenNotes) {
  auto s = session_of({});
  // TLS
  s.tls_summary.emplace();
  s.tls_summary->version = "TLS 1.3";
  s.tls_summary->cipher_suite = "TLS_AES_256_GCM_SHA384";
  EXPECT_EQ(note_texts(s, packet(12, 1), nullptr),
            (std::vector<std::string>{"On the wire these bytes travel inside TLS 1.3 records (TLS_AES_256_GCM_SHA384). "
                                      "Korvel shows the packet as the client read or wrote it."}));
  // Without this reset the TLS note would be added to the notes of each later case.
  s.tls_summary.reset();

  // topic alias: a PUBLISH with an empty topic and Topic Alias 1
  RecordedPacket aliased = packet(3, 2, "plant/temp");
  // The length 0x07 counts the seven bytes after it: two for an empty topic, one for the size of
  // the properties, three for the alias property and one of payload. A change to any part must
  // keep that count right.
  aliased.bytes = {0x30, 0x07, 0x00, 0x00, 0x03, 0x23, 0x00, 0x01, '5'};
  aliased.topic_empty = true;
  mqtt::DecodeOptions o;
  // The bytes hold no topic name, so plant/temp can only come from the recorded packet or from
  // this hint.
  o.topic_hint = "plant/temp";
  o.record_fields = true;
  const auto decoded = mqtt::decode_packet(aliased.bytes, o);
  ASSERT_TRUE(decoded) << decoded.error().text();
  // The request stays in the session for the rest of the test. Its value 3 is the "allowed 3
  // aliases" of the note.
  s.connect_request.emplace();
  s.connect_request->properties.push_back(mqtt::MqttProperty::integer(mqtt::PropertyKind::TopicAliasMaximum, 3));
  const auto alias_notes = inspector_notes(s, aliased, &*decoded);
  ASSERT_EQ(alias_notes.size(), 1u);
  EXPECT_EQ(alias_notes[0].glyph, MQ_GLYPH("waypoints"));
  EXPECT_EQ(alias_notes[0].text(),
            "Topic Name is empty: Topic Alias 1 stands for plant/temp, set earlier in this session. The client allowed 3 "
            "aliases (CONNECT Topic Alias Maximum).");
  // The decoded packet still carries the alias property. Clearing the recorded flag alone removes
  // the note.
  aliased.topic_empty = false;
  EXPECT_TRUE(note_texts(s, aliased, &*decoded).empty()) << "not via an alias";

  // sequence gap
  auto gap = packet(3, 3, "spBv1.0/G/NDATA/n");
  // QoS 1 keeps the Sparkplug QoS 0 note out of the list, which is compared as a whole.
  gap.qos = 1;
  gap.seq_gap = mqtt::engine::SeqGap{"NDATA n", 0, 4, 5, 1};
  gap.sparkplug_type = mqtt::sparkplug::SparkplugMessageType::NDATA;
  EXPECT_EQ(note_texts(s, gap, nullptr),
            (std::vector<std::string>{"Sequence gap. Expected seq 4, got 5: 1 Sparkplug message never arrived. NDATA and "
                                      "DDATA are QoS 0, so nothing retries; a host should ask for a Rebirth."}));
  // Only the missed count changes while expected and got stay at 4 and 5, so the text takes its
  // number, and the plural, from this field and not from a subtraction.
  gap.seq_gap->missed = 3;
  EXPECT_NE(note_texts(s, gap, nullptr)[0].find("3 Sparkplug messages never"), std::string::npos);

  // retained command, with the Sparkplug QoS 0 note after it
  auto command = packet(3, 4, "spBv1.0/G/DCMD/n/d");
  command.retain = true;
  command.sparkplug_type = mqtt::sparkplug::SparkplugMessageType::DCMD;
  const auto command_notes = inspector_notes(s, command, nullptr);
  ASSERT_EQ(command_notes.size(), 2u);
  EXPECT_TRUE(command_notes[0].highlighted);
  EXPECT_EQ(command_notes[0].glyph, MQ_GLYPH("shield-alert"));
  EXPECT_TRUE(command_notes[0].text().starts_with("A retained command. Sparkplug forbids retain"));
  EXPECT_EQ(command_notes[1].text(),
            "Sparkplug BIRTH and DATA messages are QoS 0, not retained: no packet identifier, no acknowledgement.");
  auto retained_data = packet(3, 5, "spBv1.0/G/NDATA/n");
  retained_data.retain = true;
  retained_data.qos = 1;
  EXPECT_TRUE(note_texts(s, retained_data, nullptr).empty()) << "only commands";

  // NDEATH whatever its QoS
  auto death = packet(3, 6, "spBv1.0/G/NDEATH/n");
  death.sparkplug_type = mqtt::sparkplug::SparkplugMessageType::NDEATH;
  // Set to 0 on purpose: the note says QoS 1 because that is the rule for an NDEATH, not because
  // it reads this field.
  death.qos = 0;
  EXPECT_EQ(note_texts(s, death, nullptr), (std::vector<std::string>{"Sparkplug NDEATH is the edge node's will, QoS 1."}));

  // not acknowledged, with Receive Maximum 65535 when the CONNECT named none
  auto held = packet(3, 7, "a");
  held.qos = 1;
  // This flag belongs to the session and not to the packet, so it stays in force for the rest of
  // the test.
  s.acks_held = true;
  s.inbound_in_flight = 4;
  EXPECT_EQ(note_texts(s, held, nullptr),
            (std::vector<std::string>{"Not acknowledged yet: the client holds its acks (slow consumer). With 4 of 65535 "
                                      "in flight the broker must stop sending QoS 1 and 2 (Receive Maximum)."}));
  // The limit in the note now comes from the CONNECT, so 65535 gives way to 20 while the 4 in
  // flight stay the same.
  s.connect_request->properties.push_back(mqtt::MqttProperty::integer(mqtt::PropertyKind::ReceiveMaximum, 20));
  EXPECT_NE(note_texts(s, held, nullptr)[0].find("4 of 20 in flight"), std::string::npos);
}

// A click on the chosen row clears the choice; a click on another row moves it there directly,
// without an empty state in between.
TEST(InspectorField, ARowClickTogglesIt) {
  std::optional<std::size_t> field;
  toggle_field(field, 2);
  EXPECT_EQ(field, 2u);
  toggle_field(field, 2);
  EXPECT_FALSE(field);
  toggle_field(field, 1);
  toggle_field(field, 3);
  EXPECT_EQ(field, 3u);
}

TEST(InspectorFrames, APacketOfMegabytesPaintsOnlyTheHexRowsInViewWithColoursKept) {
  vantry::HeadlessUi ui({1440, 900});
  RecordedPacket big = packet(3, 1, "big");
  big.qos = 0;
  // The remaining 1,048,582 bytes need three length bytes, so the header ends at byte 4. The
  // topic's length takes bytes 4 and 5 and "big" takes 6 to 8, which is why index 7 is checked as
  // topic below.
  big.bytes = mqtt_ui_test::publish_bytes("big", 0, 0, std::string(1 << 20, '\xAB'));
  auto session = session_of({big});
  MqttProfile profile;
  profile.id = "line-a";
  PacketsViewState state;
  state.selected = 1;
  std::vector<MqttUiRequest> actions;
  for (int i = 0; i < 3; ++i)
    ui.frame([&] {
      MqttViewContext ctx{profile, actions, &session, 1'700'000'000'000};
      mqtt_packets_view(ctx, state);
    });
  const auto& bytes = session.packets.front().bytes;
  // One colour for each byte of the packet. It must stop the test on failure, because the next
  // checks index into the vector and call back() on it.
  ASSERT_EQ(state.decoded_colours.size(), bytes.size()) << "the hex view's colours are made once, with the decoding";
  EXPECT_EQ(state.decoded_colours[0], 1) << "the fixed header";
  EXPECT_EQ(state.decoded_colours[7], 5) << "the topic";
  EXPECT_EQ(state.decoded_colours.back(), 0) << "the payload";
  EXPECT_TRUE(vantry::kit_find_text(fmt::format("{}", bytes.size())));
  std::size_t hex_rows = 0;
  for (const auto& r : vantry::kit_recorded())
    if (r.kind == vantry::DrawKind::text && r.text.starts_with("AB AB")) ++hex_rows;
  // The lower bound keeps the upper one from passing on an empty recording. Fewer than 60 rows
  // could hold the whole payload only at more than 17,000 bytes a row, so the rest was not
  // painted.
  EXPECT_GT(hex_rows, 0u);
  EXPECT_LT(hex_rows, 60u) << "no more hex rows than fit in the inspector";
}

// A PUBLISH above the client's Maximum Packet Size is read past without its bytes: its row
// and its inspector both say why, and the inspector does not call it undecodable.
TEST(InspectorFrames, APacketDroppedUnreadSaysWhyInItsRowAndInspector) {
  // The summary is later compared as a whole sentence, so the window must be wide enough for the
  // row to show it without eliding it.
  vantry::HeadlessUi ui({2400, 900});
  const std::string why = "the broker sent a packet of 2097171 bytes, above this client's Maximum Packet Size of 1048576";
  RecordedPacket dropped = packet(3, 1);
  dropped.bytes.clear();
  dropped.qos = 1;
  dropped.packet_id = 1;
  dropped.problem = true;
  // A Remaining Length of 2,097,166 is above 2,097,151, the most that three length bytes can hold,
  // so the header is 5 bytes and the total is 2,097,171.
  dropped.dropped = mqtt::engine::DroppedUnread{2'097'171, 1'048'576, why};
  dropped.summary = why + " \u00b7 dropped unread";
  auto session = session_of({dropped});
  MqttProfile profile;
  profile.id = "line-a";
  // Nothing is selected here. The inspector shows the packet because the view settles on the only
  // one in the list.
  PacketsViewState state;
  std::vector<MqttUiRequest> actions;
  for (int i = 0; i < 3; ++i)
    ui.frame([&] {
      MqttViewContext ctx{profile, actions, &session, 1'700'000'000'000};
      mqtt_packets_view(ctx, state);
    });
  // Three frames were run, yet exactly two hits are wanted, so the count depends on the recording
  // not adding up over frames.
  std::size_t said = 0;
  for (const auto& r : vantry::kit_recorded()) {
    // Works on a copy and removes only the line breaks. The space before each break remains, so a
    // wrapped note becomes equal to the unwrapped sentence again.
    std::string text = r.text;  // a wrapped note breaks its lines after a space
    std::erase(text, '\n');
    if (r.kind == vantry::DrawKind::text && text == why + " \u00b7 dropped unread") ++said;
  }
  EXPECT_EQ(said, 2u) << "the row's summary and the inspector's note";
  EXPECT_FALSE(vantry::kit_find_text("These bytes do not decode as a packet."));
  // Its size on the wire, never the 0 bytes kept: the bytes column (elided at its 60 pt), the
  // inspector's size row and its subtitle.
  std::size_t column = 0;
  // The prefix stops early because the column cuts the number short. Leaving out text with " B"
  // skips the size row, and the subtitle has no separators, so only the column can match.
  for (const auto& r : vantry::kit_recorded())
    if (r.kind == vantry::DrawKind::text && r.text.starts_with("2,097,1") && r.text.find(" B") == std::string::npos) ++column;
  EXPECT_EQ(column, 1u);
  // The Remaining Length it was announced with, not the 0 of the bytes kept.
  EXPECT_TRUE(vantry::kit_find_text("2,097,171 B \u00b7 Remaining Length 2,097,166"));
  EXPECT_TRUE(vantry::kit_find_text("pid 1 \u00b7 2097171 B"));
}

}  // namespace
}  // namespace mqtt::ui
