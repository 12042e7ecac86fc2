// The frame decoder's MQTT formats and samples, the decoded view's summary, notes and errors,
// and the samples as outside decoders read them: npm mqtt-packet and sparkplug-payload, and
// tshark over a capture text2pcap makes of each packet.
#include <fstream>

#include <fmt/format.h>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "views/decoder/decode_model.hpp"
#include "views/decoder/decode_view.hpp"
#include "views/decoder/samples.hpp"
#include "korv_test/process.hpp"
#include "korv_test/temp_dir.hpp"
#include "mqtt/decode.hpp"
#include "packet_fixture.hpp"
#include "vantry/headless.hpp"
#include "vantry/record.hpp"

namespace mqtt::ui {
namespace {

using nlohmann::json;

const korv::DecoderSample& sample(std::string_view id) {
  // Static, so that the returned reference stays valid after the call and the list is built once.
  // An unknown name records a failure and gives the first sample, which lets the caller run on.
  static const auto samples = mqtt_decoder_samples();
  for (const auto& s : samples)
    if (s.name == id) return s;
  ADD_FAILURE() << "no sample " << id;
  return samples.front();
}

// The MQTT samples with the protocol level their label gives (4 for "3.1.1", else 5).
int sample_level(const korv::DecoderSample& s) { return s.description.find("3.1.1") != std::string::npos ? 4 : 5; }

// The ids are the strings that `decode_frame` takes as its format, and the labels are what a
// reader sees.
TEST(DecoderFormats, ThreeInOrder) {
  const auto f = mqtt_decoder_formats();
  ASSERT_EQ(f.size(), 3u);
  EXPECT_EQ(f[0].id, "mqtt5");
  EXPECT_EQ(f[0].label, "MQTT 5");
  EXPECT_EQ(f[1].id, "mqtt311");
  EXPECT_EQ(f[1].label, "MQTT 3.1.1");
  EXPECT_EQ(f[2].id, "spb");
  EXPECT_EQ(f[2].label, "Sparkplug B payload");
}

// The first 34 samples are MQTT packets and the last five Sparkplug payloads. The peer tests below
// use the same bounds, so a new sample means changing 34 and 39 there too.
TEST(DecoderSamples, ThirtyNineFromTheFirstConnectToTheRebirth) {
  const auto s = mqtt_decoder_samples();
  ASSERT_EQ(s.size(), 39u);
  EXPECT_EQ(s.front().name, "connect_v5_will_user");
  EXPECT_EQ(s.front().description, "CONNECT \u00b7 v5 \u00b7 will, user name, password");
  EXPECT_EQ(s[33].name, "auth_v5_continue");
  EXPECT_EQ(s[35].name, "spb_ddata_alias");
  EXPECT_EQ(s[35].description, "Sparkplug B payload \u00b7 ddata alias");
  EXPECT_EQ(s.back().name, "spb_ncmd_rebirth");
  for (const auto& x : s) EXPECT_FALSE(x.bytes.empty()) << x.name;
  // Each packet decodes whole, at its level, to the type its label names.
  for (std::size_t i = 0; i < 34; ++i) {
    const DecodedFrame f = decode_frame(sample_level(s[i]) == 4 ? "mqtt311" : "mqtt5", s[i].bytes);
    EXPECT_TRUE(f.ok) << s[i].name << ": " << (f.error ? f.error->sentence : "");
    // The label starts with the packet type, so "CONNECT · v5 · will, user name, password" gives
    // "CONNECT".
    const std::string type = s[i].description.substr(0, s[i].description.find(' '));
    EXPECT_EQ(f.summary, fmt::format("MQTT {} \u00b7 {}", sample_level(s[i]) == 4 ? "3.1.1" : "5", type)) << s[i].name;
    // The size is tested first because a packet may have a single note. A second note is allowed,
    // such as a reason code; what must not appear is a problem note about bytes left over.
    EXPECT_EQ(f.notes.size() > 1 && !f.notes[1].plain && f.notes[1].text.ends_with("left over"), false) << s[i].name;
  }
  for (std::size_t i = 34; i < 39; ++i) EXPECT_TRUE(decode_frame("spb", s[i].bytes).ok) << s[i].name;
}

// Puts "! " before a note that is not plain, so one list of strings shows both the text and
// whether it is marked as a problem.
std::vector<std::string> note_texts(const DecodedFrame& f) {
  std::vector<std::string> out;
  for (const auto& n : f.notes) out.push_back((n.plain ? "" : "! ") + n.text);
  return out;
}

TEST(DecodeView, TheEdgeCases) {
  const std::string implied = "Without a reason code this packet reads the same in MQTT 3.1.1 and 5: Success is implied.";
  struct Case {
    const char* id;
    const char* format;
    const char* summary;
    std::vector<std::string> notes;
    std::vector<std::string> info;
  };
  // The two CONNECT cases choose the wrong format on purpose: a CONNECT carries its own protocol
  // level, and that wins over the chosen format. A PUBACK with Remaining Length 2 holds just the
  // packet identifier, so success is implied; with length 3 the reason code is there and the hint
  // is dropped. That code is 0x10, below the 0x80 where MQTT 5 failures begin, so it gets no
  // problem note, unlike 0x86 and 0x8B.
  const std::vector<Case> cases = {
      {"puback_v5_success_short", "mqtt5", "MQTT 5 \u00b7 PUBACK", {"Remaining Length 2 matches"}, {implied}},
      {"puback_v5_no_subscribers", "mqtt5", "MQTT 5 \u00b7 PUBACK", {"Remaining Length 3 matches"}, {}},
      {"connack_v5_bad_auth", "mqtt5", "MQTT 5 \u00b7 CONNACK",
       {"Remaining Length 21 matches", "! 0x86 Bad User Name or Password"}, {}},
      {"suback_v311_two", "mqtt311", "MQTT 3.1.1 \u00b7 SUBACK", {"Remaining Length 4 matches"}, {}},
      {"connect_v311_will_user", "mqtt5", "MQTT 3.1.1 \u00b7 CONNECT", {"Remaining Length 60 matches"}, {}},
      {"connect_v5_will_user", "mqtt311", "MQTT 5 \u00b7 CONNECT", {"Remaining Length 155 matches"}, {}},
      {"disconnect_v5_normal", "mqtt5", "MQTT 5 \u00b7 DISCONNECT", {"Remaining Length 0 matches"}, {implied}},
      {"disconnect_v311", "mqtt311", "MQTT 3.1.1 \u00b7 DISCONNECT", {"Remaining Length 0 matches"}, {}},
      {"disconnect_v5_shutting_down", "mqtt5", "MQTT 5 \u00b7 DISCONNECT",
       {"Remaining Length 22 matches", "! 0x8B Server shutting down"}, {}},
      {"spb_ddata_alias", "spb", "Sparkplug B \u00b7 3 metrics \u00b7 seq 117", {},
       {"Metrics carry aliases and no names: this is NDATA or DDATA. The names are in the BIRTH of the same edge node; "
        "a decoder without it can only show the aliases."}},
      {"spb_ndeath", "spb", "Sparkplug B \u00b7 1 metric", {}, {}},
      {"spb_nbirth", "spb", "Sparkplug B \u00b7 4 metrics \u00b7 seq 0", {}, {}},
  };
  for (const auto& c : cases) {
    const DecodedFrame f = decode_frame(c.format, sample(c.id).bytes);
    EXPECT_TRUE(f.ok) << c.id;
    EXPECT_EQ(f.summary, c.summary) << c.id;
    EXPECT_EQ(note_texts(f), c.notes) << c.id;
    EXPECT_EQ(f.info, c.info) << c.id;
    EXPECT_FALSE(f.fields.empty()) << c.id;
  }

  // Without a first byte there is no packet type to read, so the decoder stops at offset 0 and has
  // to report an error.
  const DecodedFrame empty5 = decode_frame("mqtt5", {});
  EXPECT_FALSE(empty5.ok);
  EXPECT_EQ(empty5.summary, "Stopped at byte 0");
  ASSERT_TRUE(empty5.error);
  // Zero bytes are a valid protobuf message with no fields, so both a decoded frame and a stop at
  // byte 0 are accepted.
  const DecodedFrame empty_spb = decode_frame("spb", {});
  EXPECT_TRUE(empty_spb.ok || empty_spb.summary == "Stopped at byte 0") << empty_spb.summary;

  // A copy, because the samples are shared between the tests. The packet itself still decodes
  // whole, and the two added bytes are reported in a note of their own.
  std::vector<std::uint8_t> extra = sample("pingreq").bytes;
  extra.push_back(0xAA);
  extra.push_back(0xBB);
  EXPECT_EQ(note_texts(decode_frame("mqtt5", extra)),
            (std::vector<std::string>{"Remaining Length 0 matches", "! 2 bytes left over"}));

  // The header still announces the full length, so the decoder runs out of bytes six short of the
  // end.
  std::vector<std::uint8_t> cut = sample("publish_v5_qos2_dup").bytes;
  cut.resize(cut.size() - 6);
  const DecodedFrame stopped = decode_frame("mqtt5", cut);
  EXPECT_FALSE(stopped.ok);
  ASSERT_TRUE(stopped.error);
  // The offset comes from the error and not from a fixed number, so the test ties the summary to
  // the error without saying where the decoder has to stop.
  EXPECT_EQ(stopped.summary, fmt::format("Stopped at byte {}", stopped.error->offset));
  EXPECT_TRUE(stopped.notes.empty());
  EXPECT_FALSE(stopped.fields.empty()) << "the fields read before it stopped";

  // The end is exclusive in the call and inclusive in the text: 3 to 6 covers bytes 3, 4 and 5. An
  // empty range has no last byte and shows its start twice.
  EXPECT_EQ(offset_text(3, 6), "3\u20135");
  EXPECT_EQ(offset_text(0, 0), "0\u20130");
}

TEST(DecodeView, TheSelectionTogglesAndAShorterFrameClearsIt) {
  // Holds the index of the selected field. The view takes it by reference and resets it while
  // drawing if the frame has no such field.
  std::optional<std::size_t> selection;
  decoder_click(selection, 5);
  EXPECT_EQ(selection, 5u);
  decoder_click(selection, 5);
  EXPECT_FALSE(selection);
  vantry::HeadlessUi ui;
  // The second click cleared the selection, so it is set again before anything is drawn.
  selection = 5;
  ui.frame([&] { mqtt_decode_view("mqtt5", sample("connect_v5_will_user").bytes, selection); });
  EXPECT_EQ(selection, 5u) << "the CONNECT has that many fields";
  ui.frame([&] { mqtt_decode_view("mqtt5", sample("pingreq").bytes, selection); });
  EXPECT_FALSE(selection) << "a PINGREQ has fewer";
}

// Runs a Node script from the peers directory and reads its standard output as JSON. A failed run
// is recorded with the script's error output first; if the output is then not JSON, `parse` throws
// and ends the test.
json run_peer(const std::string& script, const std::vector<std::string>& args) {
  std::vector<std::string> argv = {korv_test::node_program(), std::string(KORVEL_SOURCE_DIR) + "/tests/peers/" + script};
  argv.insert(argv.end(), args.begin(), args.end());
  const auto r = korv_test::run_capture(argv);
  EXPECT_TRUE(r.status.exited && r.status.code == 0) << r.err;
  return json::parse(r.out);
}

// Two lower-case digits for each byte and no separators; without the padding, 0x0A would become
// "a" and shift everything after it.
std::string hex_of(const std::vector<std::uint8_t>& bytes) {
  std::string out;
  for (auto b : bytes) out += fmt::format("{:02x}", b);
  return out;
}

TEST(DecodeView, AFrameOfMegabytesPaintsOnlyTheHexRowsInView) {
  // A PUBLISH at QoS 0 with a 1 MiB payload: the hex view stands at its full height in the
  // panel's scroll area, and only the rows that area shows are painted.
  std::vector<std::uint8_t> bytes = mqtt_ui_test::publish_bytes("big", 0, 0, std::string(1 << 20, '\xAB'));
  vantry::HeadlessUi ui({1440, 900});
  std::optional<std::size_t> selection;
  // Drawn several times because ImGui knows the content size of a scroll area only from the frame
  // before. The recording is read once the layout has settled.
  for (int i = 0; i < 3; ++i) ui.frame([&] { mqtt_decode_view("mqtt5", bytes, selection); });
  bool summary = false;
  std::size_t hex_rows = 0;
  for (const auto& r : vantry::kit_recorded()) {
    summary = summary || r.text.starts_with("MQTT 5 \u00b7 PUBLISH");
    // The payload is all 0xAB, so a full row of it starts this way, while the row with the
    // packet's header does not. That makes the count one of payload rows.
    if (r.kind == vantry::DrawKind::text && r.text.starts_with("AB AB")) ++hex_rows;
  }
  EXPECT_TRUE(summary);
  EXPECT_GT(hex_rows, 0u);
  EXPECT_LT(hex_rows, 60u) << "no more hex rows than fit in the window";

  // The kept decoding follows the bytes: one byte less is another frame.
  bytes.pop_back();
  // Removing the last byte leaves the vector's buffer at the same address, so a decoding kept by
  // address alone would be shown again here.
  for (int i = 0; i < 3; ++i) ui.frame([&] { mqtt_decode_view("mqtt5", bytes, selection); });
  bool stopped = false;
  for (const auto& r : vantry::kit_recorded()) stopped = stopped || r.text.starts_with("Stopped at byte ");
  EXPECT_TRUE(stopped) << "a packet one byte short is decoded again and stops";
}

TEST(DecoderSamplesPeer, MqttPacketParsesEveryPacketAsDescribed) {
  const auto s = mqtt_decoder_samples();
  korv_test::TempDir dir("mq-samples");
  json input = json::array();
  // The version goes with each packet because, apart from a CONNECT, the bytes do not say which
  // protocol level they belong to.
  for (std::size_t i = 0; i < 34; ++i) input.push_back({{"version", sample_level(s[i])}, {"hex", hex_of(s[i].bytes)}});
  // The stream is a temporary and closes at the end of this statement, so the file is complete
  // before the script opens it.
  std::ofstream(dir / "in.json") << input.dump();
  const json parsed = run_peer("mqtt_packet_table.js", {"parse", (dir / "in.json").string()});
  // Fatal, since the checks below index the answers by sample; the answers have to come back in
  // the order of the input.
  ASSERT_EQ(parsed.size(), 34u) << parsed.dump();
  for (std::size_t i = 0; i < 34; ++i) {
    std::string type = s[i].description.substr(0, s[i].description.find(' '));
    // `tolower` is defined for values of unsigned char, hence the cast before the call. The
    // library writes its commands in lower case, so "CONNECT" has to become "connect".
    for (auto& c : type) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    EXPECT_EQ(parsed[i].value("cmd", ""), type) << s[i].name << " " << parsed[i].dump();
  }
  // Finds an answer by the name of its sample, so the checks do not depend on positions. The
  // explicit return type avoids copying the JSON; the references stay good as long as `parsed`
  // does. An unknown name gives the first answer, which then fails on its values.
  const auto at = [&](std::string_view id) -> const json& {
    for (std::size_t i = 0; i < 34; ++i)
      if (s[i].name == id) return parsed[i];
    return parsed[0];
  };
  // These objects are const, and for them the library's `[]` requires that the key exists, where a
  // non-const object would insert a null.
  const json& c1 = at("connect_v5_will_user");
  EXPECT_EQ(c1["clientId"], "korvel-ops07");
  EXPECT_EQ(c1["keepalive"], 60);
  EXPECT_EQ(c1["username"], "korv-ops");
  EXPECT_EQ(c1["will"]["topic"], "cold/clients/korvel-ops07/status");
  EXPECT_EQ(c1["will"]["qos"], 1);
  EXPECT_EQ(c1["will"]["retain"], true);
  EXPECT_EQ(c1["properties"]["sessionExpiryInterval"], 3600);
  EXPECT_EQ(c1["properties"]["receiveMaximum"], 64);
  EXPECT_EQ(c1["properties"]["maximumPacketSize"], 1048576);
  EXPECT_EQ(c1["properties"]["topicAliasMaximum"], 10);
  EXPECT_EQ(c1["will"]["properties"]["willDelayInterval"], 10);
  EXPECT_EQ(c1["will"]["properties"]["contentType"], "application/json");
  EXPECT_EQ(at("connect_v311_will_user")["clientId"], "json-pub-1");
  EXPECT_EQ(at("connect_v5_empty_id")["clientId"], "");
  EXPECT_EQ(at("connect_v5_empty_id")["keepalive"], 30);
  EXPECT_EQ(at("connack_v5_props")["properties"]["assignedClientIdentifier"], "auto-6C1F0A92-3B");
  EXPECT_EQ(at("connack_v5_props")["properties"]["serverKeepAlive"], 30);
  EXPECT_EQ(at("connack_v5_bad_auth")["reasonCode"], 0x86);
  EXPECT_EQ(at("connack_v5_bad_auth")["properties"]["reasonString"], "bad credentials");
  EXPECT_EQ(at("connack_v311_accepted")["sessionPresent"], true);
  // A 3.1.1 CONNACK has a return code and an MQTT 5 one a reason code. The library keeps them in
  // separate fields, so the right field also shows that the right version was used.
  EXPECT_EQ(at("connack_v311_not_authorized")["returnCode"], 5);
  EXPECT_EQ(at("publish_v5_qos0_json")["topic"], "bench/sensors/flow");
  const json& p9 = at("publish_v5_qos1_retain_user_prop");
  EXPECT_EQ(p9["messageId"], 18201);
  EXPECT_EQ(p9["retain"], true);
  EXPECT_EQ(p9["qos"], 1);
  EXPECT_EQ(p9["properties"]["messageExpiryInterval"], 900);
  EXPECT_EQ(p9["properties"]["userProperties"]["source"], "line-a-plc");
  const json& p10 = at("publish_v5_qos2_dup");
  EXPECT_EQ(p10["dup"], true);
  EXPECT_EQ(p10["qos"], 2);
  EXPECT_EQ(p10["messageId"], 7);
  // MQTT 5 lets a PUBLISH leave its topic empty when an alias stands in for it, so both halves are
  // checked: alias 3 and no topic.
  EXPECT_EQ(at("publish_v5_alias_empty_topic")["properties"]["topicAlias"], 3);
  EXPECT_EQ(at("publish_v5_alias_empty_topic")["topic"], "");
  EXPECT_EQ(at("publish_v311_qos1")["messageId"], 10);
  EXPECT_EQ(at("publish_v5_clear_retained")["messageId"], 3101);
  // The same identifier as in the retained QoS 1 PUBLISH above, which this PUBACK would answer.
  EXPECT_EQ(at("puback_v5_success_short")["messageId"], 18201);
  EXPECT_EQ(at("puback_v5_no_subscribers")["reasonCode"], 0x10);
  EXPECT_EQ(at("pubrel_v5_not_found")["reasonCode"], 0x92);
  EXPECT_EQ(at("pubrel_v5_not_found")["properties"]["reasonString"], "unknown id");
  const json& sub = at("subscribe_v5_options_id");
  EXPECT_EQ(sub["messageId"], 3101);
  EXPECT_EQ(sub["properties"]["subscriptionIdentifier"], 6);
  EXPECT_EQ(sub["subscriptions"][0]["topic"], "cold/+/cmd/#");
  EXPECT_EQ(sub["subscriptions"][0]["qos"], 1);
  // The library shortens the subscription options: `rap` is Retain As Published, `nl` is No Local
  // and `rh` is Retain Handling.
  EXPECT_EQ(sub["subscriptions"][0]["rap"], true);
  const json& share = at("subscribe_v5_share_nl_rh");
  EXPECT_EQ(share["subscriptions"][0]["nl"], true);
  EXPECT_EQ(share["subscriptions"][0]["rh"], 2);
  // An identifier above 127 needs two bytes as a variable byte integer: 200 is written C8 01. The
  // 6 of the sample before fits in one.
  EXPECT_EQ(share["properties"]["subscriptionIdentifier"], 200);
  EXPECT_EQ(at("subscribe_v311_two")["subscriptions"].size(), 2u);
  EXPECT_EQ(at("suback_v5_refused")["granted"][0], 0x9E);
  // QoS 1 is granted for the first filter, and 128 (0x80) is the 3.1.1 code for a refused one. The
  // outer parentheses keep the macro from splitting its arguments at the comma inside the braces.
  EXPECT_EQ(at("suback_v311_two")["granted"], (json{1, 128}));
  EXPECT_EQ(at("unsubscribe_v5")["unsubscriptions"], (json{"bench/#", "spBv1.0/Bench/#"}));
  EXPECT_EQ(at("unsuback_v5")["granted"], (json{0, 0x11}));
  EXPECT_EQ(at("disconnect_v5_shutting_down")["reasonCode"], 0x8B);
  EXPECT_EQ(at("auth_v5_continue")["reasonCode"], 0x18);
  EXPECT_EQ(at("auth_v5_continue")["properties"]["authenticationMethod"], "SCRAM-SHA-1");
}

TEST(DecoderSamplesPeer, SparkplugPayloadReadsTheFivePayloads) {
  const auto s = mqtt_decoder_samples();
  korv_test::TempDir dir("mq-spb");
  json input = json::array();
  // The five payloads after the packets. The input is a plain list of hex strings, as a Sparkplug
  // payload has no version to pass along.
  for (std::size_t i = 34; i < 39; ++i) input.push_back(hex_of(s[i].bytes));
  std::ofstream(dir / "in.json") << input.dump();
  const json out = run_peer("sparkplug_table.js", {"decode", (dir / "in.json").string()});
  ASSERT_EQ(out.size(), 5u) << out.dump();
  // The script may give a number either as a JSON number or as a string, the usual way to carry
  // 64-bit integers out of JavaScript without losing digits. Turning both into text lets one
  // comparison serve for either.
  const auto num = [](const json& v) { return v.is_string() ? v.get<std::string>() : v.dump(); };
  EXPECT_EQ(num(out[0]["timestamp"]), "1760000000000");
  EXPECT_EQ(num(out[0]["seq"]), "0");
  EXPECT_EQ(out[0]["metrics"][0]["name"], "bdSeq");
  EXPECT_EQ(num(out[0]["metrics"][0]["value"]), "7");
  EXPECT_EQ(out[0]["metrics"][2]["value"], "4.2.1");
  EXPECT_EQ(num(out[0]["metrics"][1]["alias"]), "2");
  EXPECT_TRUE(out[0]["metrics"][3]["value"].is_null()) << "its UInt32 is in int_value, where the library does not look";
  EXPECT_EQ(num(out[1]["seq"]), "117");
  EXPECT_EQ(num(out[1]["metrics"][0]["alias"]), "16");
  // The tolerance leaves room for a 32-bit float, which at this size is off by less than 0.000001.
  EXPECT_NEAR(std::stod(num(out[1]["metrics"][0]["value"])), -18.4, 1e-5);
  EXPECT_EQ(out[1]["metrics"][1]["value"], true);
  EXPECT_EQ(num(out[1]["metrics"][2]["value"]), "3");
  EXPECT_EQ(num(out[2]["seq"]), "255");
  // Sparkplug carries signed integers in unsigned protobuf fields, so -5 and -1 come back only if
  // the reader applies the metric's data type.
  EXPECT_EQ(num(out[2]["metrics"][0]["value"]), "-5");
  EXPECT_EQ(num(out[2]["metrics"][1]["value"]), "-1");
  EXPECT_EQ(num(out[2]["metrics"][2]["value"]), "3.42");
  EXPECT_EQ(num(out[2]["metrics"][3]["value"]), "4153");
  // Both a missing key and a null count as no sequence number, since a decoder may report an unset
  // field either way.
  EXPECT_FALSE(out[3].contains("seq") && !out[3]["seq"].is_null()) << "the NDEATH has no seq";
  EXPECT_EQ(out[4]["metrics"][0]["name"], "Node Control/Rebirth");
  EXPECT_EQ(out[4]["metrics"][0]["value"], true);
}

TEST(DecoderSamplesPeer, TsharkReadsEveryPacketWithoutMalformed) {
  const auto s = mqtt_decoder_samples();
  korv_test::TempDir dir("mq-tshark");
  // Each packet gets a capture of its own, so an error can be put down to one sample. The files in
  // the directory are overwritten on every pass.
  for (std::size_t i = 0; i < 34; ++i) {
    std::string dump;
    for (std::size_t k = 0; k < s[i].bytes.size(); ++k) {
      if (k % 16 == 0) dump += fmt::format("{}{:06x}", k ? "\n" : "", k);
      dump += fmt::format(" {:02x}", s[i].bytes[k]);
    }
    dump += "\n";
    std::ofstream(dir / "in.txt") << dump;
    // The option puts a TCP header in front of the bytes, from port 40000 to 1883, since the
    // samples hold bare MQTT packets.
    auto made = korv_test::run_capture(
        {"text2pcap", "-q", "-T", "40000,1883", (dir / "in.txt").string(), (dir / "out.pcap").string()});
    ASSERT_TRUE(made.status.exited && made.status.code == 0) << made.err;
    // The capture holds one packet and mostly no CONNECT, so tshark cannot learn the protocol
    // level from the traffic and has to be told.
    const std::string version = sample_level(s[i]) == 4 ? "mqtt.default_version:MQTT v3.1.1" : "mqtt.default_version:MQTT v5.0";
    auto read = korv_test::run_capture({"tshark", "-n", "-r", (dir / "out.pcap").string(), "-d", "tcp.port==1883,mqtt",
                                        "-o", version, "-T", "fields", "-e", "mqtt.msgtype", "-e", "_ws.malformed"});
    ASSERT_TRUE(read.status.exited && read.status.code == 0) << read.err;
    // The two fields are printed in the order asked for with a tab between them: the packet type
    // first, then the mark of a malformed packet, which is empty for a good one. After the tab
    // nothing but the line end may remain.
    const auto tab = read.out.find('\t');
    ASSERT_NE(tab, std::string::npos) << s[i].name << ": " << read.out;
    const std::string malformed = read.out.substr(tab + 1);
    EXPECT_TRUE(malformed.find_first_not_of("\n") == std::string::npos) << s[i].name << " is Malformed: " << read.out;
    // The packet type is the upper half of the first byte, so a PINGREQ, 0xC0, gives 12.
    EXPECT_EQ(std::stoi(read.out.substr(0, tab)), s[i].bytes[0] >> 4) << s[i].name;
  }
}

}  // namespace
}  // namespace mqtt::ui
