/*
 * Supplies the frame decoder with the MQTT formats it can be asked for and with ready-made inputs
 * to try them on. The inputs sit in two constant tables of hex text, one of whole packets and one
 * of Sparkplug B payloads, and mqtt_decoder_samples turns both into byte vectors through bytes_of.
 * Nothing is cached: each call to the two public functions builds a new list that the caller owns.
 * The format ids given out here are also the ones detect_mqtt_frame answers with, so the two have
 * to change together.
 */
#include "views/decoder/samples.hpp"

#include <array>
#include <string>
#include <string_view>

#include "mqtt/payload.hpp"

namespace mqtt::ui {
namespace {

// One row of the packet table. The array's size is written out, so one row too many does not
// compile, while a size larger than the number of rows leaves rows with empty fields at the end,
// which would still be listed as samples.
struct PacketSample {
  // Goes out unchanged as the sample's id, unlike a payload's name, which gains a prefix.
  std::string_view id;
  std::string_view label;
  // Two digits a byte without separators, so "c000" stands for two bytes.
  std::string_view hex;
};
// A payload row has no label of its own: mqtt_decoder_samples makes both the id and the label from
// the name.
struct PayloadSample {
  std::string_view name;
  std::string_view hex;
};

// The 34 packets: id, label and the packet's bytes as hex.
constexpr std::array<PacketSample, 34> packet_samples{{
    {"connect_v5_will_user", "CONNECT · v5 · will, user name, password",
     "109b0100044d51545405ee003c121100000e10210040270010000022000a1701000c6b6f7276656c2d6f707330371f180000000a020000025801010300106170706c69636174696f6e2f6a736f6e0020636f6c642f636c69656e74732f6b6f7276656c2d6f707330372f73746174757300107b226f6e6c696e65223a66616c73657d00086b6f72762d6f707300103f91c2075eaa18d4660be3729c41f528"},
    {"connect_v311_will_user", "CONNECT · 3.1.1 · will, user name, password",
     "103c00044d51545404c6003c000a6a736f6e2d7075622d31000c62656e63682f73746174757300076f66666c696e65000562656e63680006736563726574"},
    {"connect_v5_empty_id", "CONNECT · v5 · empty client id",
     "100d00044d5154540502001e000000"},
    {"connack_v5_props", "CONNACK · v5 · granted properties",
     "202f00002c1100000708210014270004000022000a1200106175746f2d36433146304139322d334213001e280129012a01"},
    {"connack_v5_bad_auth", "CONNACK · v5 · 0x86 Bad User Name or Password",
     "20150086121f000f6261642063726564656e7469616c73"},
    {"connack_v311_accepted", "CONNACK · 3.1.1 · session present",
     "20020100"},
    {"connack_v311_not_authorized", "CONNACK · 3.1.1 · 5 not authorized",
     "20020005"},
    {"publish_v5_qos0_json", "PUBLISH · v5 · QoS 0 JSON",
     "3036001262656e63682f73656e736f72732f666c6f771501010300106170706c69636174696f6e2f6a736f6e7b226c706d223a31322e367d"},
    {"publish_v5_qos1_retain_user_prop", "PUBLISH · v5 · QoS 1 retained, User Property",
     "33510020636f6c642f6c696e652d612f636f6d70726573736f722f63312f73746174757347191c0200000384260006736f75726365000a6c696e652d612d706c630b037b2272756e6e696e67223a747275657d"},
    {"publish_v5_qos2_dup", "PUBLISH · v5 · QoS 2 DUP",
     "3c27001e636f6c642f616c61726d732f6c696e652d612f636f6c642d726f6f6d2d33000700646f6f72"},
    {"publish_v5_alias_empty_topic", "PUBLISH · v5 · Topic Alias, empty Topic Name",
     "3009000003230003010203"},
    {"publish_v311_qos1", "PUBLISH · 3.1.1 · QoS 1",
     "321c001462656e63682f73656e736f72732f74656d702d31000a32312e34"},
    {"publish_v5_clear_retained", "PUBLISH · v5 · clear a retained DCMD",
     "3333002e73704276312e302f436f6c6453746f726167652f44434d442f67772d6c696e652d612f636f6c642d726f6f6d2d320c1d00"},
    {"puback_v5_success_short", "PUBACK · v5 · Success, short form",
     "40024719"},
    {"puback_v5_no_subscribers", "PUBACK · v5 · 0x10 No matching subscribers",
     "40030c1d10"},
    {"pubrec_v5_success", "PUBREC · v5",
     "50020007"},
    {"pubrel_v5_success", "PUBREL · v5",
     "62020007"},
    {"pubrel_v5_not_found", "PUBREL · v5 · 0x92 Packet Identifier not found",
     "62110007920d1f000a756e6b6e6f776e206964"},
    {"pubcomp_v311", "PUBCOMP · 3.1.1",
     "70020007"},
    {"subscribe_v5_options_id", "SUBSCRIBE · v5 · Retain As Published, Subscription Identifier",
     "82140c1d020b06000c636f6c642f2b2f636d642f2309"},
    {"subscribe_v5_share_nl_rh", "SUBSCRIBE · v5 · $share, No Local, Retain Handling 2",
     "82240c1e030bc801001b2473686172652f76616e7472792f636f6c642f616c61726d732f2326"},
    {"subscribe_v311_two", "SUBSCRIBE · 3.1.1 · two filters",
     "821c0001000762656e63682f2301000d245359532f62726f6b65722f2300"},
    {"suback_v5_granted1", "SUBACK · v5 · Granted QoS 1",
     "90040c1d0001"},
    {"suback_v5_refused", "SUBACK · v5 · 0x9E Shared Subscriptions not supported",
     "90150c1e111f000e6e6f2073686172656420737562739e"},
    {"suback_v311_two", "SUBACK · 3.1.1 · QoS 1 and Failure",
     "900400010180"},
    {"unsubscribe_v5", "UNSUBSCRIBE · v5 · two filters",
     "a21d000400000762656e63682f23000f73704276312e302f42656e63682f23"},
    {"unsuback_v5", "UNSUBACK · v5 · Success, No subscription existed",
     "b0050004000011"},
    {"unsuback_v311", "UNSUBACK · 3.1.1",
     "b0020004"},
    {"pingreq", "PINGREQ",
     "c000"},
    {"pingresp", "PINGRESP",
     "d000"},
    {"disconnect_v5_normal", "DISCONNECT · v5 · Normal disconnection",
     "e000"},
    {"disconnect_v5_shutting_down", "DISCONNECT · v5 · 0x8B Server shutting down",
     "e0168b141f001162726f6b65722072657374617274696e67"},
    {"disconnect_v311", "DISCONNECT · 3.1.1",
     "e000"},
    {"auth_v5_continue", "AUTH · v5 · Continue authentication",
     "f017181515000b534352414d2d5348412d311600049a3c71e0"},
}};

// The 5 Sparkplug B payloads: name and the payload's bytes as hex.
constexpr std::array<PayloadSample, 5> payload_samples{{
    {"nbirth",
     "088080b3c19c3312120a056264536571188080b3c19c332004580712230a144e6f646520436f6e74726f6c2f526562697274681002188080b3c19c33200b700012270a1350726f706572746965732f4669726d776172651004188080b3c19c33200c7a05342e322e3112240a144d6f646275732f506f6c6c20696e74657276616c1005188080b3c19c33200750e8071800"},
    {"ddata_alias",
     "08e887b3c19c331210101018c881b3c19c33200965333393c1120d101318c881b3c19c33200b7001120d101518c881b3c19c33200650031875"},
    {"ddata_negatives",
     "088080b3c19c33120a1028200250fbffffff0f120a1029200150ffffffff0f120d102a200a695c8fc2f5285c0b401207102b200458b92018ff01"},
    {"ndeath",
     "088080b3c19c33120b0a05626453657120045807"},
    {"ncmd_rebirth",
     "088080b3c19c3312210a144e6f646520436f6e74726f6c2f52656269727468188080b3c19c33200b7001"},
}};

// Text that parse_hex_payload cannot read gives an empty vector and no error, so a mistyped digit
// in a table shows up as a sample without bytes.
std::vector<std::uint8_t> bytes_of(std::string_view hex) { return mqtt::parse_hex_payload(hex).value_or(mqtt::Bytes{}); }

}  // namespace

// The order matters: format_of falls back to the first entry, so the list must not be empty and
// its head serves as the default format.
std::vector<korv::DecoderFormat> mqtt_decoder_formats() {
  return {{"mqtt5", "MQTT 5"}, {"mqtt311", "MQTT 3.1.1"}, {"spb", "Sparkplug B payload"}};
}

// Packets come first and payloads after them, both in table order.
std::vector<korv::DecoderSample> mqtt_decoder_samples() {
  std::vector<korv::DecoderSample> out;
  // 34 + 5 = 39 samples are known beforehand, so the vector grows once.
  out.reserve(packet_samples.size() + payload_samples.size());
  // The tables hold views, so id and label are copied into strings that the sample owns.
  for (const auto& s : packet_samples) out.push_back({std::string(s.id), std::string(s.label), bytes_of(s.hex)});
  for (const auto& s : payload_samples) {
    std::string label = "Sparkplug B payload \u00b7 ";
    // Underscores become spaces in the label but stay in the id: "ddata_alias" gives the label
    // "Sparkplug B payload · ddata alias" and the id "spb_ddata_alias".
    for (char c : s.name) label += c == '_' ? ' ' : c;
    // The prefix keeps payload ids apart from packet ids, none of which starts with "spb_".
    out.push_back({"spb_" + std::string(s.name), std::move(label), bytes_of(s.hex)});
  }
  return out;
}

}  // namespace mqtt::ui
