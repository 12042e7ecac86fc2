// The decoder of pasted frames, on the sample frames and on every edge of each decoding.
#include <gtest/gtest.h>

#include <chrono>

#include "decoder_samples.hpp"
#include "demo/frame_decoder.hpp"
#include "fmt/value_text.hpp"

namespace korvel {
namespace {

using Rows = std::vector<DecodeRow>;

// Goes from hex text to bytes to rows. The first argument is a format id such as "mb-tcp" or
// "spb", the same ids the sample table has in its second column.
Rows decode(const std::string& kind, const std::string& hex) { return decode_pasted_frame(kind, parse_hex_bytes(hex)); }

// Gives the first row of that name, so with repeated fields the later ones are seen only through
// names() or a comparison of all rows. "(none)" stands for a missing row, which lets a test assert
// that a row is absent.
std::string value(const Rows& rows, const std::string& name) {
  for (const auto& r : rows) {
    if (r.name == name) return r.value;
  }
  return "(none)";
}

std::vector<std::string> names(const Rows& rows) {
  std::vector<std::string> out;
  for (const auto& r : rows) out.push_back(r.name);
  return out;
}

TEST(Decoder, Samples) {
  const auto samples = decoder_samples();
  // The count is fixed so that a sample lost from the table, or a table that could not be opened,
  // fails here instead of shortening the loop. Adding a sample means raising it.
  ASSERT_EQ(samples.size(), 13u);
  for (const auto& s : samples) {
    const Rows rows = decode(s.format, s.hex);
    ASSERT_FALSE(rows.empty());
    EXPECT_EQ(rows[0].name, "result");
    // The first row carries the verdict, and ua-broken is the one sample that must be judged a
    // failure.
    EXPECT_EQ(is_failure_verdict(rows), s.id == "ua-broken") << s.id << ": " << rows[0].value;
  }
  const Rows tcp = decode("mb-tcp", decoder_sample("mb-tcp-resp").hex);
  // Whole lists are compared, so the order of the rows is fixed as well as their text. The 14 data
  // bytes are shown as seven 16-bit words.
  EXPECT_EQ(tcp, (Rows{{"result", "Modbus TCP ADU"},
                       {"transaction", "42"},
                       {"protocol", "0"},
                       {"length", "17"},
                       {"unit", "1"},
                       {"function", "03 Read Holding Registers"},
                       {"byte count", "14"},
                       {"registers", "7 \xC2\xB7 0003 072B 072B 0264 02CA 00E9 04EC"}}));
  const Rows exc = decode("mb-rtu", decoder_sample("mb-rtu-exc").hex);
  EXPECT_EQ(exc, (Rows{{"result", "RTU frame \xC2\xB7 CRC ok"},
                       {"unit", "30"},
                       {"function", "03 Read Holding Registers"},
                       {"exception", "02 Illegal Data Address"},
                       {"CRC", "F1 37"}}));
  // This is a write request, so it shows a start and a quantity, and the quantity of 5 matches the
  // five words listed.
  const Rows req = decode("mb-rtu", decoder_sample("mb-rtu-req").hex);
  EXPECT_EQ(value(req, "result"), "RTU frame \xC2\xB7 CRC ok");
  EXPECT_EQ(value(req, "start"), "15");
  EXPECT_EQ(value(req, "quantity"), "5");
  EXPECT_EQ(value(req, "values"), "0013 000A 001A 000C 001F");
  const Rows hel = decode("ua", decoder_sample("ua-hello").hex);
  EXPECT_EQ(hel, (Rows{{"result", "UA TCP chunk"},
                       {"MessageType", "HEL"},
                       {"ChunkType", "F (final)"},
                       {"MessageSize", "63"},
                       {"ProtocolVersion", "0"},
                       {"ReceiveBufferSize", "65535"},
                       {"SendBufferSize", "65535"},
                       {"MaxMessageSize", "0"},
                       {"MaxChunkCount", "0"},
                       {"EndpointUrl", "opc.tcp://localhost:4841/korvel"}}));
  const Rows err = decode("ua", decoder_sample("ua-err").hex);
  EXPECT_EQ(value(err, "Error"), "0x80130000");
  EXPECT_EQ(value(err, "Reason"), "Certificate validation failed");
  // The header announces 133 bytes and 70 were pasted. The verdict gives both numbers, so the user
  // can see how much is missing.
  EXPECT_EQ(value(decode("ua", decoder_sample("ua-broken").hex), "result"), "truncated: 70 of 133 bytes");
  EXPECT_EQ(value(decode("ua", decoder_sample("ua-read").hex), "SecureChannelId"), "7");
  const Rows pub = decode("mqtt5", decoder_sample("mq-pub").hex);
  EXPECT_EQ(value(pub, "result"), "PUBLISH packet");
  EXPECT_EQ(value(pub, "flags"), "DUP 0 \xC2\xB7 QoS 1 \xC2\xB7 retain 0");
  EXPECT_EQ(value(pub, "topic"), "cold/line-a/compressor/c1/status");
  EXPECT_EQ(value(pub, "packet id"), "18321");
  EXPECT_EQ(value(pub, "properties"), "49 bytes");
  EXPECT_EQ(value(pub, "payload"), "56 bytes");
  EXPECT_EQ(value(decode("mqtt5", decoder_sample("mq-sub").hex), "packet id"), "3106");
  const Rows ddata = decode("spb", decoder_sample("mq-ddata").hex);
  EXPECT_EQ(ddata, (Rows{{"result", "Sparkplug B payload"},
                         {"timestamp", "2026-10-19T15:31:04.798Z"},
                         {"seq", "214"},
                         {"metrics", "2"}}));
}

TEST(Decoder, Modbus) {
  // Refused input gives a result row whose third value is true. The expected rows of accepted
  // input leave that value out.
  EXPECT_EQ(decode("mb-tcp", "00 01 00 00 00"), (Rows{{"result", "too short for an MBAP header", true}}));
  // Six bytes are enough: transaction, protocol and length take two each. A length of 0 agrees
  // with the zero bytes that follow, so the verdict is good, and there is no unit or function row.
  EXPECT_EQ(names(decode("mb-tcp", "00 01 00 00 00 00")), (std::vector<std::string>{"result", "transaction", "protocol", "length"}));
  EXPECT_EQ(value(decode("mb-tcp", "00 01 00 00 00 00"), "result"), "Modbus TCP ADU");
  // The length field says 7 but six bytes follow, and the protocol is 1 instead of 0. The verdict
  // reports the length, yet the remaining rows are still decoded: 00 6B is address 107.
  const Rows off = decode("mb-tcp", "00 01 00 01 00 07 01 03 00 6B 00 03");
  EXPECT_EQ(value(off, "result"), "MBAP length does not match the bytes");
  EXPECT_EQ(value(off, "protocol"), "1");
  EXPECT_EQ(value(off, "unit"), "1");
  EXPECT_EQ(value(off, "address"), "107");
  EXPECT_EQ(value(off, "value / quantity"), "3");

  // Three bytes cannot hold a unit, a function and a two-byte CRC, so no other row is given.
  EXPECT_EQ(decode("mb-rtu", "01 03 02"), (Rows{{"result", "too short for an RTU frame", true}}));
  const Rows wrong = decode("mb-rtu", "01 03 02 00 0A 00 00");
  // A wrong CRC fails the verdict but does not stop the decoding. The last two bytes are kept out
  // of the registers and shown in the CRC row.
  EXPECT_EQ(wrong, (Rows{{"result", "RTU frame \xC2\xB7 CRC wrong", true},
                         {"unit", "1"},
                         {"function", "03 Read Holding Registers"},
                         {"byte count", "2"},
                         {"registers", "1 \xC2\xB7 000A"},
                         {"CRC", "00 00  (expected other)"}}));

  // These start at the function code, without unit or CRC. The high bit marks an exception: 83 is
  // function 3 and FF is 127. Function codes print in decimal (10 hex is 16), exception codes in
  // hex (0B). For a read, "03 03 01 02 03" is a response because its byte count 3 matches the
  // three bytes left, while in "03 00 6B 00 03" the count 0 does not, so it is read as address and
  // quantity. An odd last byte counts as a register of its own, and PDUs cut short lose only the
  // rows they cannot fill.
  struct {
    const char* pdu;
    Rows rows;
  } pdus[] = {
      {"83 02", {{"function", "03 Read Holding Registers"}, {"exception", "02 Illegal Data Address"}}},
      {"83 07", {{"function", "03 Read Holding Registers"}, {"exception", "07 unknown exception"}}},
      {"83", {{"function", "03 Read Holding Registers"}}},
      {"03 00 6B 00 03", {{"function", "03 Read Holding Registers"}, {"address", "107"}, {"value / quantity", "3"}}},
      {"03 03 01 02 03", {{"function", "03 Read Holding Registers"}, {"byte count", "3"}, {"registers", "2 \xC2\xB7 0102 03"}}},
      {"04 00", {{"function", "04 Read Input Registers"}, {"byte count", "0"}, {"registers", "0 \xC2\xB7 "}}},
      {"01 01 05", {{"function", "01 Read Coils"}, {"byte count", "1"}}},
      {"02", {{"function", "02 Read Discrete Inputs"}}},
      {"10 00 01 00 02 04 00 0A 01 02",
       {{"function", "16 Write Multiple Registers"}, {"start", "1"}, {"quantity", "2"}, {"values", "000A 0102"}}},
      {"10 00 01 00 02 04", {{"function", "16 Write Multiple Registers"}, {"start", "1"}, {"quantity", "2"}}},
      {"10 00 01", {{"function", "16 Write Multiple Registers"}}},
      {"06 00 01 00 FF", {{"function", "06 Write Single Register"}, {"address", "1"}, {"value / quantity", "255"}}},
      {"05 00 01", {{"function", "05 Write Single Coil"}}},
      {"07", {{"function", "07 unknown function"}}},
      {"FF 0B", {{"function", "127 unknown function"}, {"exception", "0B Gateway Target Device Failed to Respond"}}},
  };
  for (const auto& c : pdus) {
    Rows rows;
    // The function writes into the list it is given, so each case needs a new one.
    modbus_pdu_rows(rows, parse_hex_bytes(c.pdu));
    EXPECT_EQ(rows, c.rows) << c.pdu;
  }
}

TEST(Decoder, Mqtt) {
  // The high half of the first byte is the type and the low half the flags: C0 is type 12 with
  // flags 0000.
  EXPECT_EQ(decode("mqtt5", "C0 00"), (Rows{{"result", "PINGREQ packet"},
                                           {"type", "12 PINGREQ"},
                                           {"flags", "0000"},
                                           {"Remaining Length", "0"}}));
  // A PUBLISH with an empty body passes the fixed header check but has nothing to read a topic
  // from, so neither a topic nor a payload row appears.
  EXPECT_EQ(names(decode("mqtt5", "30 00")), (std::vector<std::string>{"result", "type", "flags", "Remaining Length"}));
  const std::string refused = "not a whole MQTT packet: fixed header or Remaining Length do not match";
  // In order: nothing; no length byte; SUBSCRIBE without its required flags 0010; PUBLISH with QoS
  // 3; one body byte missing; one byte too many; type 0; a length that stops on a continuation
  // byte; a length of five bytes where four are allowed; DISCONNECT with flags set; and PUBREL
  // with its body missing.
  for (const char* bad : {"", "C0", "80 00", "36 00", "C0 01", "C0 00 00", "00 00", "30 80", "30 FF FF FF FF 01",
                          "E2 00", "62 01"}) {
    EXPECT_EQ(decode("mqtt311", bad), (Rows{{"result", refused, true}})) << bad;
  }
  // SUBSCRIBE, and UNSUBSCRIBE on the next line, begin their body with the packet id, so 00 05 is
  // 5.
  EXPECT_EQ(value(decode("mqtt311", "82 02 00 05"), "packet id"), "5");
  EXPECT_EQ(value(decode("mqtt311", "A2 02 00 06"), "packet id"), "6");
  // PUBREL must carry flags 0010, so here they are valid, whereas E2 above is refused for the same
  // bits.
  EXPECT_EQ(value(decode("mqtt311", "62 00"), "flags"), "0010");

  // The body of a CONNACK is the acknowledge flags, 01, then the code, 00. MQTT 3.1.1 calls the
  // second a return code and MQTT 5 a reason code, so the same bytes give differently named rows.
  const Rows ack311 = decode("mqtt311", "20 02 01 00");
  EXPECT_EQ(value(ack311, "session present"), "1");
  EXPECT_EQ(value(ack311, "return code"), "0x00");
  EXPECT_EQ(decode("mqtt5", "20 02 01 00").back(), (DecodeRow{"reason code", "0x00"}));

  // PUBLISH QoS 0, topic "a/b", payload "hi".
  const Rows p0 = decode("mqtt311", "30 07 00 03 61 2F 62 68 69");
  // Of the 7 body bytes, 2 are the topic's length and 3 the topic, which leaves 2 for the payload.
  // A packet id is present only from QoS 1 up.
  EXPECT_EQ(value(p0, "topic"), "a/b");
  EXPECT_EQ(value(p0, "packet id"), "(none)");
  EXPECT_EQ(value(p0, "payload"), "2 bytes");
  // A topic longer than the packet: no topic row, no payload left.
  const Rows longer = decode("mqtt5", "30 04 00 10 61 62");
  // The topic's length says 16 and two bytes remain.
  EXPECT_EQ(value(longer, "topic"), "(none)");
  EXPECT_EQ(value(longer, "payload"), "0 bytes");
  // Properties that claim more bytes than there are fail the MQTT 5 reading: the view gives the
  // length and the bytes after it, and no payload.
  const std::string past = "not an MQTT 5 PUBLISH: the properties run past the packet";
  // FF FF 7F is the varint 127 + 127 * 128 + 127 * 16384 = 2097151. It uses up the last of the 6
  // body bytes, so nothing follows it.
  const Rows props = decode("mqtt5", "30 06 00 01 61 FF FF 7F");
  EXPECT_EQ(value(props, "result"), past);
  EXPECT_EQ(value(props, "properties"), "2097151 bytes, only 0 bytes follow");
  EXPECT_EQ(value(props, "payload"), "(none)");
  // A 3.1.1 PUBLISH read as MQTT 5: "h" taken for a property length of 104.
  const std::string hello = "30 0C 00 05 61 2F 62 2F 63 68 65 6C 6C 6F";
  const Rows as5 = decode("mqtt5", hello);
  EXPECT_EQ(value(as5, "result"), past);
  EXPECT_TRUE(is_failure_verdict(as5));
  EXPECT_EQ(value(as5, "properties"), "104 bytes, only 4 bytes follow");
  // Version 3.1.1 has no property length, so 68 stays in the payload and "hello" is counted in
  // full, 5 bytes.
  const Rows as311 = decode("mqtt311", hello);
  EXPECT_EQ(value(as311, "result"), "PUBLISH packet");
  EXPECT_EQ(value(as311, "topic"), "a/b/c");
  EXPECT_EQ(value(as311, "payload"), "5 bytes");
  // Invalid UTF-8 in a topic is replaced.
  EXPECT_EQ(value(decode("mqtt311", "30 03 00 01 FF"), "topic"), "\xEF\xBF\xBD");

  const auto h = mqtt_fixed_header(parse_hex_bytes("82 23 0C 22 02 0B 05 00 1B 24 73 68 61 72 65 2F 76 61 6E 74 72 79 2F "
                                                   "63 6F 6C 64 2F 61 6C 61 72 6D 73 2F 23 02"));
  ASSERT_TRUE(h);
  // 82 splits into type 8 and flags 2, and 23 hex is 35. With the two header bytes that makes 37,
  // exactly the number of bytes given.
  EXPECT_EQ(*h, (MqttFixedHeader{35, 8, 2, 2}));
  EXPECT_EQ(mqtt_fixed_header(parse_hex_bytes("30 80 01" + std::string(128 * 3, ' ').replace(0, 0, ""))), std::nullopt);
}

TEST(Decoder, VarintsAndWords) {
  // Offset 0 holds 22 + 1 * 128 = 150. Offset 2 holds the largest value: nine bytes of seven bits
  // and one last bit make 64. Offset 12 is a continuation byte with nothing after it, offset 13 is
  // the end, and 1000 lies far past it. The second number returned is how many bytes were used.
  const auto b = parse_hex_bytes("96 01 FF FF FF FF FF FF FF FF FF 01 80");
  EXPECT_EQ(varint_at(b, 0), (std::make_pair(std::uint64_t{150}, std::size_t{2})));
  EXPECT_EQ(varint_at(b, 2), (std::make_pair(UINT64_MAX, std::size_t{10})));
  EXPECT_EQ(varint_at(b, 12), std::nullopt);
  EXPECT_EQ(varint_at(b, 13), std::nullopt);
  EXPECT_EQ(varint_at(b, 1000), std::nullopt);
  // Ten bytes are the most a 64-bit varint may take. Here the tenth still asks for another, so the
  // value is refused although its bytes are all present.
  const auto eleven = parse_hex_bytes("FF FF FF FF FF FF FF FF FF FF 01");
  EXPECT_EQ(varint_at(eleven, 0), std::nullopt);
  EXPECT_EQ(u32_le_at(parse_hex_bytes("01 02 03 04"), 0), 0x04030201u);
  EXPECT_EQ(u32_le_at(parse_hex_bytes("01 02 03 04"), 1), std::nullopt);
  // An offset of SIZE_MAX guards the bounds check: offset + 4 would wrap to 3 and look as if it
  // fitted in four bytes.
  EXPECT_EQ(u32_le_at(parse_hex_bytes("01 02 03 04"), SIZE_MAX), std::nullopt);
}

TEST(Decoder, SparkplugAndUa) {
  // An empty protobuf message is valid and simply has no fields. The metrics row is given even
  // when the count is 0, unlike timestamp and seq.
  EXPECT_EQ(decode("spb", ""), (Rows{{"result", "Sparkplug B payload"}, {"metrics", "0"}}));
  // A tag is the field number times 8 plus the wire type. 18 is field 3 as a varint, 12 is field 2
  // with a length, and 1B is field 3 with wire type 3, a group, which is refused. The rows read
  // before the refusal stay.
  EXPECT_EQ(decode("spb", "18 05 12 00 1B"), (Rows{{"result", "not a whole protobuf message", true}, {"seq", "5"}, {"metrics", "1"}}));
  EXPECT_EQ(value(decode("spb", "18 05 18 06"), "seq"), "5");  // repeated fields give repeated rows
  EXPECT_EQ(names(decode("spb", "18 05 18 06")), (std::vector<std::string>{"result", "seq", "seq", "metrics"}));
  EXPECT_EQ(value(decode("spb", "09 01 02"), "result"), "not a whole protobuf message");
  EXPECT_EQ(value(decode("spb", "0D 01 02 03 04"), "result"), "Sparkplug B payload");
  // A metric cut short still counts: its length was read before the bytes ran out.
  EXPECT_EQ(decode("spb", "18 05 12 05 00"),
            (Rows{{"result", "not a whole protobuf message", true}, {"seq", "5"}, {"metrics", "1"}}));
  EXPECT_EQ(value(decode("spb", "1A 05 00"), "metrics"), "0");  // not a metric field
  // A tag whose value is missing altogether.
  EXPECT_EQ(value(decode("spb", "08"), "result"), "not a whole protobuf message");

  // The wrap input: a length near 2^64 must not wrap the position round to the start.
  const auto start = std::chrono::steady_clock::now();
  // Adding the length 2^64 - 11 to position 11 gives 0 in 64 bits, so the length has to be
  // compared with the bytes left, not added first. The field is number 1, so it does not count as
  // a metric.
  EXPECT_EQ(decode("spb", "0A F5 FF FF FF FF FF FF FF FF 01"),
            (Rows{{"result", "not a whole protobuf message", true}, {"metrics", "0"}}));
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(1));

  // The header is eight bytes: three of type, one of chunk type and a 4-byte size. Seven are
  // given.
  EXPECT_EQ(decode("ua", "48 45 4C 46 3F 00 00"), (Rows{{"result", "too short for a UA TCP header", true}}));
  // A HEL that says 60 bytes with a URL of 20, pasted as 40 bytes.
  std::string hel = "48 45 4C 46 3C 00 00 00 00 00 00 00 FF FF 00 00 FF FF 00 00 00 00 00 00 00 00 00 00 14 00 00 00";
  // The fixed part above is 32 bytes, and these eight make 40. Numbers that arrived whole are
  // still shown, but a URL with 8 of its 20 bytes is left out instead of being shown in part.
  for (int i = 0; i < 8; ++i) hel += " 61";
  const Rows cut = decode("ua", hel);
  EXPECT_EQ(value(cut, "result"), "truncated: 40 of 60 bytes");
  EXPECT_EQ(value(cut, "MaxChunkCount"), "0");
  EXPECT_EQ(value(cut, "EndpointUrl"), "(none)");
  // A null URL gives no row; a fourth byte of 'X' is an abort chunk.
  const Rows null_url = decode("ua", "41 43 4B 58 20 00 00 00 00 00 00 00 FF FF 00 00 FF FF 00 00 00 00 00 00 00 00 00 00 FF FF FF FF");
  EXPECT_EQ(value(null_url, "ChunkType"), "A (abort)");
  EXPECT_EQ(value(null_url, "EndpointUrl"), "(none)");
  // After the 8-byte header come two little-endian numbers, channel 5 and token 6. 43 is the
  // letter C, an intermediate chunk.
  EXPECT_EQ(value(decode("ua", "4F 50 4E 43 10 00 00 00 05 00 00 00 06 00 00 00"), "TokenId"), "6");
  EXPECT_EQ(value(decode("ua", "4F 50 4E 43 10 00 00 00 05 00 00 00 06 00 00 00"), "ChunkType"), "C (intermediate)");
  // The error code is little-endian, so 00 00 01 80 reads as 0x80010000. The reason is shown even
  // though its length field is FF FF FF FF, unlike the endpoint URL, which that length suppresses.
  const Rows err = decode("ua", "45 52 52 46 14 00 00 00 00 00 01 80 FF FF FF FF 61 62");
  EXPECT_EQ(value(err, "Error"), "0x80010000");
  EXPECT_EQ(value(err, "Reason"), "ab");
  // Each byte that is not valid UTF-8 becomes its own replacement character, so three bytes give
  // three.
  EXPECT_EQ(value(decode("ua", "FF FE FD 46 08 00 00 00"), "MessageType"), "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD");

  // An unknown format is reported in the same result row, but without the third value that marks
  // refused frames.
  EXPECT_EQ(decode("mb-ascii", "01"), (Rows{{"result", "unknown mode mb-ascii"}}));
  EXPECT_EQ(decode("", ""), (Rows{{"result", "unknown mode "}}));
}

}  // namespace
}  // namespace korvel
