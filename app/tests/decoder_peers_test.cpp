// The decoder against Wireshark's dissectors and protoc: the sample frames are written to pcaps
// with text2pcap, and tshark's fields must agree with what `korv-fmt decode` prints.
#include <gtest/gtest.h>

#include <chrono>
#include <map>
#include <sstream>

#include "decoder_samples.hpp"
#include "korv_test/process.hpp"
#include "korv_test/temp_dir.hpp"

namespace {

using Fields = std::vector<std::string>;

// The rows korv-fmt prints, by name (the last row of a name wins).
std::map<std::string, std::string> korv_decode(const std::string& format, const std::string& hex) {
  // The checks here are EXPECT because gtest's ASSERT macros need a function that returns void.
  // After a failed run the caller still gets whatever rows were printed.
  auto r = korv_test::run_capture({KORV_FMT, "decode", format, hex});
  EXPECT_EQ(r.status.code, 0);
  std::map<std::string, std::string> rows;
  std::istringstream in(r.out);
  for (std::string line; std::getline(in, line);) {
    const auto tab = line.find('\t');
    // Lines without a tab are skipped. Only the first tab splits, so a value may itself contain
    // tabs.
    if (tab != std::string::npos) rows[line.substr(0, tab)] = line.substr(tab + 1);
  }
  return rows;
}

// Runs the outside tools on one frame at a time. gtest builds a new fixture object for each test,
// so tests do not share the files in dir_, while calls within one test overwrite the same
// frame.txt and frame.pcap.
class DecoderPeers : public ::testing::Test {
 protected:
  // The frame as one TCP segment from `src` to `dst`, dissected as `proto` on port `port`;
  // returns the tab-separated values of the fields of its first packet.
  Fields tshark(const std::string& hex, int src, int dst, const std::string& proto, const Fields& fields,
                const Fields& extra = {}) {
    // text2pcap reads a hex dump whose lines begin with an offset, and offset zero starts a new
    // packet. The whole frame goes on one line, so it becomes one packet.
    korv_test::write_file(dir_ / "frame.txt", "000000 " + hex + "\n");
    const std::string pcap = (dir_ / "frame.pcap").string();
    auto t2p = korv_test::run_capture({"text2pcap", "-q", "-T", std::to_string(src) + "," + std::to_string(dst),
                                       (dir_ / "frame.txt").string(), pcap});
    EXPECT_EQ(t2p.status.code, 0) << t2p.err;
    // The lower port is taken as the server's, whichever way the frame travels: 5020 to 40000
    // gives 5020, and 40001 to 4840 gives 4840. A new test must keep its client port above the
    // server port, or the dissector is bound to the wrong one.
    const int port = src < dst ? src : dst;
    std::vector<std::string> argv = {"tshark", "-r", pcap, "-d", "tcp.port==" + std::to_string(port) + "," + proto};
    for (const auto& e : extra) argv.push_back(e);
    // A field that occurs several times in a packet is joined with '|' into one cell, so the cells
    // still line up with the requested fields.
    argv.insert(argv.end(), {"-T", "fields", "-E", "occurrence=a", "-E", "aggregator=|"});
    for (const auto& f : fields) argv.insert(argv.end(), {"-e", f});
    auto r = korv_test::run_capture(argv);
    EXPECT_EQ(r.status.code, 0) << r.err;
    Fields out;
    std::string line = r.out.substr(0, r.out.find('\n'));
    std::istringstream cells(line);
    for (std::string cell; std::getline(cells, cell, '\t');) out.push_back(cell);
    // getline gives no cell after a last tab, so an empty last field would be missing. Padding
    // with empty strings lets the tests index t by the position of the requested field.
    out.resize(fields.size());
    return out;
  }

  korv_test::TempDir dir_;
};

TEST_F(DecoderPeers, ModbusTcpResponse) {
  const auto s = decoder_sample("mb-tcp-resp");
  // The sample is a response, so it is sent from the server's port, 5020, and the preference names
  // that port to the dissector as a Modbus TCP port.
  const Fields t = tshark(s.hex, 5020, 40000, "mbtcp",
                          {"mbtcp.trans_id", "mbtcp.len", "mbtcp.unit_id", "modbus.func_code", "modbus.byte_cnt"},
                          {"-o", "mbtcp.tcp.port:5020"});
  // The length counts the unit, the function, the byte count and the data: 1 + 1 + 1 + 14 = 17.
  EXPECT_EQ(t, (Fields{"42", "17", "1", "3", "14"}));
  auto k = korv_decode(s.format, s.hex);
  EXPECT_EQ(k["transaction"], t[0]);
  EXPECT_EQ(k["length"], t[1]);
  EXPECT_EQ(k["unit"], t[2]);
  // tshark gives the bare code 3 while the decoder adds the function's name, so this row is
  // compared with its own text and not with t[3].
  EXPECT_EQ(k["function"], "03 Read Holding Registers");
  EXPECT_EQ(k["byte count"], t[4]);
}

TEST_F(DecoderPeers, ModbusRtuCrc) {
  const auto s = decoder_sample("mb-rtu-exc");
  // CRC checking has to be switched on by the preference, as the status field is what the test
  // compares.
  const Fields ok = tshark(s.hex, 5021, 40000, "mbrtu", {"mbrtu.crc16", "mbrtu.crc16.status", "modbus.exception_code"},
                           {"-o", "mbrtu.crc_verification:TRUE"});
  EXPECT_EQ(ok, (Fields{"0xf137", "1", "2"}));  // status 1: good
  auto k = korv_decode(s.format, s.hex);
  EXPECT_EQ(k["result"], "RTU frame \xC2\xB7 CRC ok");
  EXPECT_EQ(k["exception"], "02 Illegal Data Address");
  // tshark shows the two CRC bytes in frame order, as one number.
  std::string crc = k["CRC"];
  // The decoder prints "F1 37" and tshark "0xf137": lower-casing and dropping the space at index 2
  // makes them equal. The cast to unsigned char is needed because tolower is undefined for
  // negative values other than EOF.
  for (auto& c : crc) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  EXPECT_EQ("0x" + crc.substr(0, 2) + crc.substr(3, 2), ok[0]);

  // Unit 10, function 3, two data bytes: the frame is well formed up to its last two bytes, so the
  // CRC is what both decoders must object to.
  const std::string bad = "0A 03 02 00 0A 00 00";
  const Fields wrong = tshark(bad, 5021, 40000, "mbrtu", {"mbrtu.crc16.status"}, {"-o", "mbrtu.crc_verification:TRUE"});
  EXPECT_EQ(wrong, (Fields{"0"}));  // status 0: bad
  EXPECT_EQ(korv_decode("mb-rtu", bad)["result"], "RTU frame \xC2\xB7 CRC wrong");

  // Every RTU sample checks out in both.
  for (const char* id : {"mb-rtu-resp", "mb-rtu-req"}) {
    const auto r = decoder_sample(id);
    EXPECT_EQ(tshark(r.hex, 5021, 40000, "mbrtu", {"mbrtu.crc16.status"}, {"-o", "mbrtu.crc_verification:TRUE"}),
              (Fields{"1"}))
        << id;
    EXPECT_EQ(korv_decode(r.format, r.hex)["result"], "RTU frame \xC2\xB7 CRC ok") << id;
  }
}

TEST_F(DecoderPeers, OpcUaHelloAndError) {
  const auto hel = decoder_sample("ua-hello");
  const Fields t = tshark(hel.hex, 40001, 4840, "opcua",
                          {"opcua.transport.type", "opcua.transport.size", "opcua.transport.rbs",
                           "opcua.transport.sbs", "opcua.transport.endpoint"});
  // The size covers the 8-byte header, five 4-byte numbers, the 4-byte string length and the 31
  // characters of the URL: 8 + 20 + 4 + 31 = 63.
  EXPECT_EQ(t, (Fields{"HEL", "63", "65535", "65535", "opc.tcp://localhost:4841/korvel"}));
  auto k = korv_decode(hel.format, hel.hex);
  EXPECT_EQ(k["MessageType"], t[0]);
  EXPECT_EQ(k["MessageSize"], t[1]);
  EXPECT_EQ(k["ReceiveBufferSize"], t[2]);
  EXPECT_EQ(k["SendBufferSize"], t[3]);
  EXPECT_EQ(k["EndpointUrl"], t[4]);

  const auto err = decoder_sample("ua-err");
  const Fields e = tshark(err.hex, 40001, 4840, "opcua", {"opcua.transport.error", "opcua.transport.reason"});
  EXPECT_EQ(e, (Fields{"0x80130000", "Certificate validation failed"}));
  auto ke = korv_decode(err.format, err.hex);
  EXPECT_EQ(ke["Error"], e[0]);
  EXPECT_EQ(ke["Reason"], e[1]);
}

TEST_F(DecoderPeers, MqttSubscribeAndPublish) {
  // In MQTT only CONNECT carries the protocol version. These captures hold a single later packet,
  // so tshark must be told the version, or it could not know that properties are present.
  const Fields v5 = {"-o", "mqtt.default_version:MQTT v5.0"};
  const auto sub = decoder_sample("mq-sub");
  const Fields ts = tshark(sub.hex, 40002, 1883, "mqtt", {"mqtt.msgid"}, v5);
  EXPECT_EQ(ts, (Fields{"3106"}));
  EXPECT_EQ(korv_decode(sub.format, sub.hex)["packet id"], ts[0]);

  const auto pub = decoder_sample("mq-pub");
  const Fields tp = tshark(pub.hex, 40002, 1883, "mqtt", {"mqtt.topic", "mqtt.msgid", "mqtt.property_len"}, v5);
  EXPECT_EQ(tp, (Fields{"cold/line-a/compressor/c1/status", "18321", "49"}));
  auto k = korv_decode(pub.format, pub.hex);
  EXPECT_EQ(k["topic"], tp[0]);
  EXPECT_EQ(k["packet id"], tp[1]);
  // tshark gives the property length as a bare number, and the decoder writes its unit after it.
  EXPECT_EQ(k["properties"], tp[2] + " bytes");
}

TEST_F(DecoderPeers, SparkplugAgainstProtoc) {
  const auto s = decoder_sample("mq-ddata");
  korv_test::write_file(dir_ / "payload.hex", s.hex + "\n");
  auto bin = korv_test::run_capture({"xxd", "-r", "-p", (dir_ / "payload.hex").string(), (dir_ / "payload.bin").string()});
  // This is an ASSERT because protoc would otherwise read a missing or partial payload, and the
  // later mismatches would hide the real cause.
  ASSERT_EQ(bin.status.code, 0);
  // protoc reads the message from its standard input.
  auto r = korv_test::run_capture({"/bin/sh", "-c", "exec protoc --decode_raw < \"$0\"", (dir_ / "payload.bin").string()});
  ASSERT_EQ(r.status.code, 0) << r.err;
  std::vector<std::string> top;
  int depth = 0, blocks = 0;
  std::istringstream in(r.out);
  for (std::string line; std::getline(in, line);) {
    // protoc prints a nested message as "2 {", its fields indented, then a closing brace. Counting
    // the depth keeps a metric's inner fields out of the top list, and field 2 is counted as a
    // metric only at depth 0.
    if (line.ends_with("{")) {
      if (depth == 0 && line.starts_with("2 ")) ++blocks;
      ++depth;
    } else if (line.find_first_not_of(' ') != std::string::npos && line.substr(line.find_first_not_of(' ')) == "}") {
      --depth;
    } else if (depth == 0) {
      top.push_back(line);
    }
  }
  // Field 1 is the timestamp in milliseconds since 1970: 1792423864798 is
  // 2026-10-19T15:31:04.798Z, the text the decoder must print below. Field 3 is the sequence
  // number.
  EXPECT_EQ(top, (std::vector<std::string>{"1: 1792423864798", "3: 214"}));
  EXPECT_EQ(blocks, 2);
  auto k = korv_decode(s.format, s.hex);
  EXPECT_EQ(k["result"], "Sparkplug B payload");
  EXPECT_EQ(k["timestamp"], "2026-10-19T15:31:04.798Z");
  EXPECT_EQ(k["seq"], "214");
  EXPECT_EQ(k["metrics"], "2");
}

TEST_F(DecoderPeers, WrapInputReturnsAtOnce) {
  const auto start = std::chrono::steady_clock::now();
  // The length varint decodes to 2^64 - 11 and ends at position 11, so an unchecked sum would wrap
  // to exactly 0 and the parser would read the same field again without end.
  auto k = korv_decode("spb", "0A F5 FF FF FF FF FF FF FF FF 01");
  EXPECT_EQ(k["result"], "not a whole protobuf message");
  // The limit includes starting the korv-fmt process, which is why it is looser than a limit on
  // the decoding alone would be.
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(10));
}

}  // namespace
