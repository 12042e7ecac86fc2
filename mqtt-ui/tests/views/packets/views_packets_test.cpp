// The packets page's model: counts whatever the filters, the selection rule, the jump, the
// "not acked" and reason rules, and the export's name, blocks and failures.
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include <gtest/gtest.h>

#include "korv/downloads.hpp"
#include "korv/read_file.hpp"
#include "mqtt/pcapng.hpp"
#include "packet_fixture.hpp"
#include "views/common/glyph.hpp"
#include "views/page_state.hpp"
#include "views/packets/packets_model.hpp"

namespace mqtt::ui {
namespace {

using mqtt::engine::RecordedPacket;
using mqtt_ui_test::packet;
using mqtt_ui_test::session_of;

// The counts come from the whole log and not from the filtered list. Of the eight packets one is a
// PUBLISH, two are acknowledgements (SUBACK and PUBACK) and five are neither, and 1 + 2 + 5 gives
// the total of 8. The acks group then lists two packets while the counts stay as they were.
TEST(PacketCountsOfTheLog, StayWhateverTheFilters) {
  auto s = session_of({packet(1, 1), packet(2, 2), packet(8, 3), packet(9, 4, "a"), packet(3, 5, "a"),
                       packet(4, 6), packet(12, 7), packet(13, 8)});
  EXPECT_EQ(packet_counts(s.packets), (PacketCounts{8, 1, 2, 5}));
  PacketsViewState state;
  state.group = PacketGroup::acks;
  const auto visible = visible_packets(s.packets, state.filter());
  ASSERT_EQ(visible.size(), 2u);
  EXPECT_EQ(visible[0]->packet_type, 4) << "the PUBACK, newest first";
  EXPECT_EQ(visible[1]->packet_type, 9) << "the SUBACK is listed, its SUBSCRIBE is not";
  EXPECT_EQ(packet_counts(s.packets), (PacketCounts{8, 1, 2, 5}));
}

// settle_selection picks from the list it is given and writes its choice back to the state. Packet
// 2 wins at first although 3 and 4 are newer, because a DDATA is preferred when there is no
// earlier choice.
TEST(PacketSelection, KeptWhileVisibleElseNewestDdataElseNewest) {
  auto ddata = packet(3, 2, "spBv1.0/G/DDATA/n/d");
  ddata.sparkplug_type = mqtt::sparkplug::SparkplugMessageType::DDATA;
  auto s = session_of({packet(3, 1, "a"), ddata, packet(3, 3, "b"), packet(4, 4)});
  PacketsViewState state;
  auto visible = visible_packets(s.packets, state.filter());
  EXPECT_EQ(settle_selection(state, visible)->number, 2u) << "the newest DDATA";
  EXPECT_EQ(state.selected, 2u);

  state.selected = 3;
  // The field is set together with a valid selection, so the next call must leave both alone.
  state.inspector_state.field = 4;
  EXPECT_EQ(settle_selection(state, visible)->number, 3u);
  EXPECT_EQ(state.inspector_state.field, 4u) << "a kept selection keeps its field";

  state.topic = "a";
  // The list has to be built again after each change of filter, since settle_selection sees only
  // the list and does not apply the filter itself.
  visible = visible_packets(s.packets, state.filter());
  EXPECT_EQ(settle_selection(state, visible)->number, 1u) << "filtered out: no DDATA visible, the newest shown";
  EXPECT_FALSE(state.inspector_state.field) << "a new choice clears the field";

  state.topic = "nothing";
  visible = visible_packets(s.packets, state.filter());
  // An empty list gives a null pointer, so callers must check the result before using it.
  EXPECT_EQ(settle_selection(state, visible), nullptr);
}

// The result is cached in the state under the packet's number. Comparing pointers shows that the
// second call left the stored result in place.
TEST(PacketSelection, DecodedOncePerSelection) {
  auto s = session_of({packet(3, 1, "a"), packet(12, 2)});
  // A fixed header needs at least two bytes, so this one cannot be decoded.
  s.packets[1].bytes = {0xC0};  // cut short
  PacketsViewState state;
  state.selected = 1;
  decode_selected(state, s.packets[0]);
  ASSERT_NE(decoded_packet(state), nullptr);
  const auto* first = decoded_packet(state);
  decode_selected(state, s.packets[0]);
  EXPECT_EQ(decoded_packet(state), first) << "not decoded again";
  state.selected = 2;
  decode_selected(state, s.packets[1]);
  EXPECT_EQ(state.decoded_seq, 2u);
  EXPECT_EQ(decoded_packet(state), nullptr) << "the failure is cached";
  // Two layers are checked: the outer one is filled, meaning that decoding was tried, and the
  // inner one holds an error. This tells a cached failure from a packet not decoded yet.
  EXPECT_TRUE(state.decoded && !*state.decoded);
}

// A jump must reach its packet whatever was hidden before, so it drops the pause, the topic, the
// problems switch and the group, along with the field chosen for the previous packet.
TEST(PacketJump, ClearsEveryFilter) {
  PacketsViewState state;
  state.paused_at = 3;
  state.topic = "x";
  state.problems_only = true;
  state.group = PacketGroup::publish;
  state.inspector_state.field = 2;
  state.jump_to(9);
  EXPECT_EQ(state.selected, 9u);
  EXPECT_FALSE(state.paused_at);
  EXPECT_FALSE(state.topic);
  EXPECT_FALSE(state.problems_only);
  EXPECT_EQ(state.group, PacketGroup::all);
  EXPECT_FALSE(state.inspector_state.field);
  // Packet 9 is a PUBACK without a topic, which the old group and topic would both have hidden.
  // Packet 10 is newer, so getting 9 shows that the jump's choice was kept and not replaced by the
  // newest.
  auto s = session_of({packet(4, 9), packet(3, 10, "y")});
  EXPECT_EQ(settle_selection(state, visible_packets(s.packets, state.filter()))->number, 9u);
}

// A packet counts as not acked only if the session holds its acks, no answer is linked, it was
// received and its QoS is above 0. Each step breaks one of these and the next puts it back, so a
// failure points at a single condition.
TEST(PacketCells, NotAckedAndTheReasonRules) {
  auto received = packet(3, 1, "a");
  received.qos = 1;
  received.packet_id = 7;
  auto s = session_of({received});
  EXPECT_FALSE(not_acked(s, s.packets[0])) << "acks not held";
  s.acks_held = true;
  EXPECT_TRUE(not_acked(s, s.packets[0]));
  EXPECT_EQ(reason_cell(s, s.packets[0]), (ReasonCell{ReasonCell::Kind::not_acked, "not acked"}));
  s.packets[0].link = 2;
  EXPECT_FALSE(not_acked(s, s.packets[0])) << "answered";
  s.packets[0].link.reset();
  s.packets[0].direction = korv::PacketDirection::sent;
  EXPECT_FALSE(not_acked(s, s.packets[0])) << "sent by the client";
  s.packets[0].direction = korv::PacketDirection::received;
  s.packets[0].qos = 0;
  EXPECT_FALSE(not_acked(s, s.packets[0])) << "QoS 0";

  auto gap = packet(3, 2, "spBv1.0/G/NDATA/n");
  gap.seq_gap = mqtt::engine::SeqGap{"NDATA n", 0, 4, 7, 3};
  // The packet has both a gap and a reason code of 0x80, so the cell must choose between them.
  gap.code = 0x80;
  EXPECT_EQ(reason_cell(s, gap), (ReasonCell{ReasonCell::Kind::seq_gap, "seq gap 3"})) << "the gap comes first";

  struct Case {
    std::uint8_t type, code;
    ReasonCell::Kind kind;
    const char* text;
  };
  // The wording depends on the packet type as well as the code: 0x00 is "Normal disconnection" for
  // type 14 but "Success" for type 4. The first row shows that failure is not simply 0x80 and
  // above, since 0x04 on a DISCONNECT counts as one too.
  const Case codes[] = {
      {14, 0x04, ReasonCell::Kind::failure, "0x04 Disconnect with Will Message"},
      {14, 0x00, ReasonCell::Kind::plain, "0x00 Normal disconnection"},
      {9, 0x80, ReasonCell::Kind::failure, "0x80 Unspecified error"},
      {4, 0x00, ReasonCell::Kind::plain, "0x00 Success"},
      {2, 0x86, ReasonCell::Kind::failure, "0x86 Bad User Name or Password"},
  };
  for (const auto& c : codes) {
    auto p = packet(c.type, 3);
    p.code = c.code;
    EXPECT_EQ(reason_cell(s, p), (ReasonCell{c.kind, c.text})) << int(c.type) << " " << int(c.code);
  }
  // A PINGREQ has no reason code, so its cell stays empty and does not show 0x00.
  EXPECT_EQ(reason_cell(s, packet(12, 4)).kind, ReasonCell::Kind::empty);
}

// PUBLISH and SUBSCRIBE show a QoS digit, with R and D added for retain and dup. A PINGREQ has no
// QoS, so its first byte is shown in hex instead, with "00" when no bytes were kept.
TEST(PacketCells, QosAndSubtitle) {
  auto p = packet(3, 1, "a");
  p.qos = 1;
  p.retain = p.dup = true;
  p.packet_id = 17;
  const QosCell q = qos_cell(p);
  EXPECT_EQ(q.digit + q.flags, "1 R D");
  EXPECT_EQ(qos_cell(packet(12, 2)).hex, "C0");
  auto empty = packet(12, 3);
  empty.bytes.clear();
  EXPECT_EQ(qos_cell(empty).hex, "00");
  EXPECT_EQ(qos_cell(packet(8, 4)).digit, "0") << "a SUBSCRIBE without QoS shows 0";
  EXPECT_EQ(inspector_subtitle(p), fmt::format("pid 17 \u00b7 {} B", p.bytes.size()));
  EXPECT_EQ(inspector_subtitle(packet(12, 5)), "2 B");
}

// The flag chooses between "kept" and "recorded". The TLS label grows with what is known: the
// session flag alone gives a general phrase, a summary adds the version, and the cipher suite
// brings its parentheses with it only when present.
TEST(PacketStatus, KeptRecordedAndTls) {
  EXPECT_EQ(kept_text(5000, false), "5,000 kept \u00b7 newest first");
  EXPECT_EQ(kept_text(12, true), "12 recorded \u00b7 newest first");
  mqtt::engine::MqttSessionRecord s;
  EXPECT_EQ(tls_label(s).text, "no TLS: this is the wire");
  s.tls = true;
  EXPECT_EQ(tls_label(s).text, "decoded inside the client \u00b7 TLS on the wire");
  s.tls_summary.emplace();
  s.tls_summary->version = "TLS 1.3";
  s.tls_summary->cipher_suite = "TLS_AES_128_GCM_SHA256";
  EXPECT_EQ(tls_label(s).text, "decoded inside the client \u00b7 TLS 1.3 (TLS_AES_128_GCM_SHA256) on the wire");
  s.tls_summary->cipher_suite.reset();
  EXPECT_EQ(tls_label(s).text, "decoded inside the client \u00b7 TLS 1.3 on the wire");
}

// Colons, slashes and backslashes in the name become hyphens, and the time is cut down to whole
// seconds: 999 ms gives 0, not 1.
TEST(PacketExport, NameBlocksAndToasts) {
  EXPECT_EQ(packets_export_name("plant:a\\b/c", 1'700'000'000'999), "plant-a-b-c-packets-1700000000.pcapng");
  EXPECT_EQ(packets_export_name("line/a", 999), "line-a-packets-0.pcapng");

  auto aliased = packet(3, 2, "plant/line-a/temp");
  aliased.topic_empty = true;
  // The sent packet is expected with 0 as the second argument of its block and the received one
  // with 1.
  aliased.direction = korv::PacketDirection::sent;
  auto s = session_of({packet(12, 1), aliased, packet(13, 3)});
  const auto visible = visible_packets(s.packets, {});
  const std::string bytes = packets_export_bytes(visible);
  // The program's name and version are part of the header bytes, so this string must change
  // together with the one the export writes.
  const mqtt::Bytes header = mqtt::pcapng_header_blocks("Korvel 0.2.0");
  ASSERT_GT(bytes.size(), header.size());
  EXPECT_EQ(bytes.substr(0, header.size()), std::string(header.begin(), header.end()));
  // Block times are in microseconds, hence the factor of 1000. The visible list is newest first,
  // so the export has to walk it backwards for packet 1 to come right after the header.
  const auto first = mqtt::pcapng_packet_block(s.packets[0].time_ms * 1000, 1, s.packets[0].bytes, "#1");
  EXPECT_EQ(bytes.substr(header.size(), first.size()), std::string(first.begin(), first.end())) << "oldest first";
  const auto second =
      mqtt::pcapng_packet_block(aliased.time_ms * 1000, 0, aliased.bytes, "#2 topic=plant/line-a/temp");
  EXPECT_EQ(bytes.substr(header.size() + first.size(), second.size()), std::string(second.begin(), second.end()));

  // The process id keeps test runs at the same time apart, and the removal clears what an earlier
  // run with the same id may have left.
  const auto dir = std::filesystem::path(::testing::TempDir()) / fmt::format("mq-export-{}", ::getpid());
  std::filesystem::remove_all(dir);
  std::filesystem::create_directories(dir);
  const auto done = export_packets(dir, "line/a", 5'000, visible);
  EXPECT_EQ(done.title, "3 packets exported");
  EXPECT_EQ(done.body, (dir / "line-a-packets-5.pcapng").string());
  EXPECT_EQ(done.glyph, MQ_GLYPH("download"));
  EXPECT_EQ(korv::read_whole_file(dir / "line-a-packets-5.pcapng").value(), bytes);

  // The name and second are those of the export above, so the path is the same. An empty list
  // still writes the header, and finding nothing else in the file shows that it was replaced and
  // not appended to.
  const auto none = export_packets(dir, "line/a", 5'000, {});
  EXPECT_EQ(none.title, "0 packets exported") << "the same second replaces the file";
  EXPECT_EQ(korv::read_whole_file(dir / "line-a-packets-5.pcapng").value(), std::string(header.begin(), header.end()));

  // A regular file stands where the folder should be, so the export cannot create its file there.
  // Only the path and the ": " are compared, as the reason after them comes from the system and
  // can vary.
  std::ofstream(dir / "plain-file") << "x";
  const auto failed = export_packets(dir / "plain-file", "line/a", 5'000, visible);
  EXPECT_EQ(failed.title, "Export failed");
  EXPECT_TRUE(failed.body.starts_with((dir / "plain-file" / "line-a-packets-5.pcapng").string() + ": ")) << failed.body;
  EXPECT_EQ(failed.glyph, MQ_GLYPH("circle-x"));
  std::filesystem::remove_all(dir);
}

// The sources are added from the weakest to the strongest, and each one takes over from the last:
// the temporary folder, then Downloads under the home folder, then the folder named in
// user-dirs.dirs. In another order the weaker ones would never be seen.
TEST(DownloadsFolder, UserDirsThenHomeThenTemporary) {
  const auto root = std::filesystem::path(::testing::TempDir()) / fmt::format("mq-dl-{}", ::getpid());
  std::filesystem::remove_all(root);
  std::filesystem::create_directories(root / "home" / ".config");
  const std::string home = (root / "home").string();
  std::map<std::string, std::string> env{{"HOME", home}, {"XDG_CONFIG_HOME", ""}};
  // Answers from the map in place of the real environment, so the result does not depend on who
  // runs the test. A name that is not in the map counts as unset.
  const korv::EnvLookup lookup = [&](const char* name) -> std::optional<std::string> {
    auto it = env.find(name);
    if (it == env.end()) return std::nullopt;
    return it->second;
  };
  const auto temp = std::filesystem::temp_directory_path();
  EXPECT_EQ(korv::downloads_folder(lookup), temp) << "no Downloads folder";
  std::filesystem::create_directories(root / "home" / "Downloads");
  EXPECT_EQ(korv::downloads_folder(lookup), root / "home" / "Downloads");
  std::filesystem::create_directories(root / "home" / "Fetched");
  // Written while Downloads still exists, so this shows that the file's entry wins over it. $HOME
  // is replaced by the home folder, and the comment line is skipped.
  std::ofstream(root / "home" / ".config" / "user-dirs.dirs") << "# comment\nXDG_DOWNLOAD_DIR=\"$HOME/Fetched\"\n";
  EXPECT_EQ(korv::downloads_folder(lookup), root / "home" / "Fetched");
  // $HOME is the only expansion these cases accept; a command substitution makes the whole entry
  // invalid and is not run.
  EXPECT_EQ(korv::user_dirs_download("XDG_DOWNLOAD_DIR=\"$(rm -rf x)/y\"", "/h"), std::nullopt) << "never a shell";
  EXPECT_EQ(korv::user_dirs_download("XDG_DOWNLOAD_DIR=\"/abs/dl\"", "/h"), std::filesystem::path("/abs/dl"));
  std::filesystem::remove_all(root);
}

TEST(PacketsPreset, TopicAndPacketSelections) {
  PageState state = default_page_state(PageKind::packets);
  // A reference into the variant, so the checks after apply_preset see its changes only while the
  // state goes on holding a PacketsViewState.
  auto& p = std::get<PacketsViewState>(state);
  p.selected = 5;
  ASSERT_TRUE(apply_preset(state, PagePreset{PageKind::packets, "plant/"}));
  EXPECT_EQ(p.topic, "plant/");
  // The earlier choice of packet 5 is dropped along with the change of topic, so the view chooses
  // again from the packets that match.
  EXPECT_FALSE(p.selected);
}

}  // namespace
}  // namespace mqtt::ui
