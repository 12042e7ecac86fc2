// The demo's decoder slots, its clock-driven tag values and its address labels.
#include <algorithm>
#include <bit>
#include <charconv>
#include <cmath>
#include <cstring>

#include <fmt/format.h>
#include <imgui.h>

#include "demo/decode_view.hpp"
#include "demo/demo_front_end.hpp"
#include "demo/frame_decoder.hpp"
#include "fmt/value_text.hpp"
#include "korv/crc16.hpp"
#include "vantry/banner_layout.hpp"
#include "vantry/kit_fonts.hpp"
#include "vantry/paint.hpp"
#include "vantry/rows.hpp"
#include "vantry/text.hpp"
#include "vantry/theme.hpp"
#include "korv/text/durations.hpp"

namespace korvel {
namespace {

// One pasteable frame of the decoder page. The fields point at string literals, so the table is
// built at compile time and nothing owns or frees them. The hex text is turned into bytes when
// decoder_samples runs.
struct SampleRow {
  const char* id;
  korv::ProtocolKind kind;
  const char* label;
  const char* hex;
};

// The sample frames of the three protocols, in the order the decoder page offers them.
constexpr SampleRow sample_rows[] = {
    {"mb-rtu-resp", korv::kind_modbus, "RTU response, unit 10 cold room",
         "0A 03 28 FF 47 FF 07 7F FF FF 4C 00 14 00 03 00 00 00 06 00 50 00 1E 00 00 47 A6 45 81 C5 BA 02 "
         "EE 00 13 00 0A 00 1A 00 0C 00 18 E0 15"},
    {"mb-tcp-resp", korv::kind_modbus, "TCP response, unit 1 irrigation PLC",
         "00 2A 00 00 00 11 01 03 0E 00 03 07 2B 07 2B 02 64 02 CA 00 E9 04 EC"},
    {"mb-rtu-exc", korv::kind_modbus, "RTU exception 02, unit 30",
         "1E 83 02 F1 37"},
    {"mb-rtu-req", korv::kind_modbus, "RTU request FC16, controller clock",
         "0A 10 00 0F 00 05 0A 00 13 00 0A 00 1A 00 0C 00 1F D2 FC"},
    {"ua-publish", korv::kind_opcua, "PublishResponse",
         "4D 53 47 46 46 01 00 00 07 00 00 00 01 00 00 00 D7 31 00 00 EA 18 00 00 01 00 3D 03 20 7A 40 DA "
         "DE 5F DD 01 EB 18 00 00 00 00 00 00 00 00 00 00 00 00 00 00 02 00 00 00 01 00 00 00 1C 01 00 00 "
         "00 1C 01 00 00 00 2C 40 DA DE 5F DD 01 01 00 00 00 01 00 2B 03 01 E4 00 00 00 08 00 00 00 15 00 "
         "00 00 0D 0A 24 EB AA 41 80 26 06 AE DE 5F DD 01 80 A7 21 DA DE 5F DD 01 15 00 00 00 0D 0A BE 63 "
         "AC 41 A0 C7 0D AE DE 5F DD 01 A0 48 29 DA DE 5F DD 01 15 00 00 00 0D 0A 0A 76 A8 41 C0 68 15 AE "
         "DE 5F DD 01 C0 E9 30 DA DE 5F DD 01 15 00 00 00 0D 0A E5 E1 AA 41 E0 09 1D AE DE 5F DD 01 E0 8A "
         "38 DA DE 5F DD 01 15 00 00 00 0D 0A D6 DB AC 41 00 AB 24 AE DE 5F DD 01 00 2C 40 DA DE 5F DD 01 "
         "16 00 00 00 0D 0B 25 62 EF ED 0E 12 97 40 80 26 06 AE DE 5F DD 01 80 A7 21 DA DE 5F DD 01 16 00 "
         "00 00 0D 0B 73 E1 D4 98 58 0E 97 40 C0 68 15 AE DE 5F DD 01 C0 E9 30 DA DE 5F DD 01 16 00 00 00 "
         "0D 0B 3B DA 24 79 71 10 97 40 00 AB 24 AE DE 5F DD 01 00 2C 40 DA DE 5F DD 01 00 00 00 00 00 00 "
         "00 00 00 00 00 00"},
    {"ua-read", korv::kind_opcua, "ReadRequest",
         "4D 53 47 46 85 00 00 00 07 00 00 00 01 00 00 00 44 2F 00 00 E8 17 00 00 01 00 77 02 00 01 E0 EF "
         "B9 DA DE 5F DD 01 E8 17 00 00 00 00 00 00 FF FF FF FF 10 27 00 00 00 00 00 00 00 00 00 00 00 00 "
         "00 02 00 00 00 02 00 00 00 03 02 00 15 00 00 00 44 6F 73 69 6E 67 2E 44 6F 73 69 6E 67 53 65 74 "
         "70 6F 69 6E 74 0D 00 00 00 FF FF FF FF 00 00 FF FF FF FF 01 00 D2 08 0D 00 00 00 FF FF FF FF 00 "
         "00 FF FF FF FF"},
    {"ua-hello", korv::kind_opcua, "HEL",
         "48 45 4C 46 3F 00 00 00 00 00 00 00 FF FF 00 00 FF FF 00 00 00 00 00 00 00 00 00 00 1F 00 00 00 "
         "6F 70 63 2E 74 63 70 3A 2F 2F 6C 6F 63 61 6C 68 6F 73 74 3A 34 38 34 31 2F 6B 6F 72 76 65 6C"},
    {"ua-err", korv::kind_opcua, "ERR Bad_SecurityChecksFailed",
         "45 52 52 46 2D 00 00 00 00 00 13 80 1D 00 00 00 43 65 72 74 69 66 69 63 61 74 65 20 76 61 6C 69 "
         "64 61 74 69 6F 6E 20 66 61 69 6C 65 64"},
    {"ua-broken", korv::kind_opcua, "Truncated chunk",
         "4D 53 47 46 85 00 00 00 07 00 00 00 01 00 00 00 44 2F 00 00 E8 17 00 00 01 00 77 02 00 01 E0 EF "
         "B9 DA DE 5F DD 01 E8 17 00 00 00 00 00 00 FF FF FF FF 10 27 00 00 00 00 00 00 00 00 00 00 00 00 "
         "00 02 00 00 00 02"},
    {"mq-pub", korv::kind_mqtt, "v5 PUBLISH QoS 1 with properties",
         "32 8E 01 00 20 63 6F 6C 64 2F 6C 69 6E 65 2D 61 2F 63 6F 6D 70 72 65 73 73 6F 72 2F 63 31 2F 73 "
         "74 61 74 75 73 47 91 31 01 01 02 00 00 03 84 03 00 10 61 70 70 6C 69 63 61 74 69 6F 6E 2F 6A 73 "
         "6F 6E 26 00 06 73 6F 75 72 63 65 00 0A 6C 69 6E 65 2D 61 2D 70 6C 63 0B 03 7B 22 72 75 6E 6E 69 "
         "6E 67 22 3A 74 72 75 65 2C 22 73 75 63 74 69 6F 6E 5F 62 61 72 22 3A 31 2E 34 32 2C 22 64 69 73 "
         "63 68 61 72 67 65 5F 62 61 72 22 3A 31 34 2E 38 7D"},
    {"mq-connack", korv::kind_mqtt, "CONNACK with properties",
         "20 1C 00 00 19 11 00 00 07 08 21 00 14 27 00 04 00 00 22 00 0A 13 00 1E 28 01 29 01 2A 01"},
    {"mq-sub", korv::kind_mqtt, "SUBSCRIBE, shared, QoS 2",
         "82 23 0C 22 02 0B 05 00 1B 24 73 68 61 72 65 2F 76 61 6E 74 72 79 2F 63 6F 6C 64 2F 61 6C 61 72 "
         "6D 73 2F 23 02"},
    {"mq-ddata", korv::kind_mqtt, "Sparkplug DDATA payload (protobuf)",
         "08 DE D3 A6 A6 95 34 12 10 10 10 18 BE CD A6 A6 95 34 20 09 65 66 66 92 C1 12 10 10 16 18 BE CD "
         "A6 A6 95 34 20 09 65 00 1C 81 45 18 D6 01"},
};

// The largest multiple of p not above x.
std::int64_t floor_to(std::int64_t x, std::int64_t p) {
  // Integer division in C++ rounds toward zero, which for a negative x lands above it. With x = -1
  // and p = 1000 the quotient is 0 and the remainder -1, so q steps down to -1 and the result is
  // -1000. p must be positive.
  std::int64_t q = x / p;
  if (x % p != 0 && x < 0) --q;
  return q * p;
}

// Drops the fraction, then limits the value to the range of a signed 16-bit register. The limit
// has to come before the cast, because converting a double that does not fit the integer type is
// undefined.
std::int16_t clamp16(double x) {
  return static_cast<std::int16_t>(std::clamp(std::trunc(x), -32768.0, 32767.0));
}

// Temperature series of cold rooms 1 to 3 (k 0..2) and the antechamber (k 3): the raw word and
// the value in degrees.
std::pair<std::int16_t, double> temperature(int k, std::int64_t s) {
  // Both tables are indexed by k without a check, so callers must keep it within 0 to 3. tag_value
  // does so by testing the unit or room number first. The centres are in tenths of a degree.
  static constexpr double phase[] = {0.0, 1.3, 2.1, 3.7};
  static constexpr double centre[] = {-190, -186, -121, -171};
  // s is in milliseconds and is divided down to seconds. The wave of height 1.4 rounds to -1, 0 or
  // 1, so the word stays within one count of its centre. For k = 0 and s = 0 the sine is 0, which
  // gives -190 and thus -19.0 degrees.
  const std::int16_t raw =
      clamp16(std::round(std::sin(static_cast<double>(s) / 1000.0 / 23.0 + phase[k]) * 1.4) + centre[k]);
  // The degrees are computed from the rounded word and not from the sine, so the raw text and the
  // value shown beside it agree.
  return {raw, raw / 10.0};
}

// A meter reading that climbs by 1.5 over four hours and then drops back to 4152.0. With w =
// 4'800'000 a third of the ramp is done, which gives 4152.5. The rounding to tenths happens in
// double before the result is narrowed to float.
float energy(std::int64_t s) {
  // The remainder of a negative time is negative, so the period is added and the remainder taken
  // again. That keeps w between 0 and 14'399'999.
  const std::int64_t w = ((s % 14'400'000) + 14'400'000) % 14'400'000;
  const double e = std::round(((static_cast<double>(w) / 1000.0) / 14'400.0 * 1.5 + 4152.0) * 10.0);
  return static_cast<float>(e) / 10.0f;
}

// Exchanges the two 16-bit halves of the bit pattern, so 0x12345678 becomes 0x56781234. Applying
// it twice restores the input. tag_value uses it for the energy total read through the broker,
// which therefore shows the number that the register tag lists under CDAB for the same time step.
float swap_words(float f) {
  const std::uint32_t b = std::bit_cast<std::uint32_t>(f);
  return std::bit_cast<float>((b << 16) | (b >> 16));
}

// The first argument becomes the most significant byte, so the caller chooses a byte order by the
// order of its arguments: 3F, 80, 00, 00 gives 1.0. The bytes are widened to 32 unsigned bits
// before the shift, since a plain byte would be promoted to a signed int.
float from_bytes_be(std::uint8_t a, std::uint8_t b, std::uint8_t c, std::uint8_t d) {
  return std::bit_cast<float>((std::uint32_t(a) << 24) | (std::uint32_t(b) << 16) | (std::uint32_t(c) << 8) | d);
}

// Moves in steps of one second between 6.78 and 7.12, rounded to two decimals. At time 0 the sine
// is 0 and the level is 6.95.
double tank_level(std::int64_t t) {
  const std::int64_t s = floor_to(t, 1000);
  return std::round((std::sin(static_cast<double>(s) / 1000.0 / 300.0) * 0.17 + 6.95) * 100.0) / 100.0;
}

// Changes once in five seconds. The word swings by at most 9 around 1835, so the value lies
// between 182.6 and 184.4.
std::pair<std::int16_t, double> flow(std::int64_t t) {
  const std::int64_t s = floor_to(t, 5000);
  const std::int16_t raw = clamp16(std::round(std::sin(static_cast<double>(s) / 1000.0 / 60.0) * 9.0) + 1835);
  return {raw, raw / 10.0};
}

// Lists the four bytes least significant first, whatever the byte order of the machine, because
// they are cut out with shifts. For 1.0, whose pattern is 3F800000, the bytes are 00, 00, 80 and
// 3F.
std::string float_value_text(float f) {
  const std::uint32_t b = std::bit_cast<std::uint32_t>(f);
  const std::uint8_t le[4] = {static_cast<std::uint8_t>(b), static_cast<std::uint8_t>(b >> 8),
                              static_cast<std::uint8_t>(b >> 16), static_cast<std::uint8_t>(b >> 24)};
  return "float_value " + hex_bytes_text(le);
}

// Without a precision argument std::to_chars writes the fewest digits that read back as the same
// double, so 1462.3 has no trailing noise. Such a text takes at most 24 characters, which the
// buffer holds. No terminator is written, hence the string is built from the end pointer.
std::string shortest(double v) {
  char buf[64];
  auto r = std::to_chars(buf, buf + sizeof buf, v);
  return std::string(buf, r.ptr);
}

// Fills the value, the raw text and the time that every demo tag has. Callers add a note, a
// status, a source time or decodings to the returned object where they need them.
korv::TagValue float_tag(double value, std::string raw, std::int64_t updated) {
  korv::TagValue v;
  v.value = value;
  v.raw = std::move(raw);
  v.time_ms = updated;
  return v;
}

// address_label shortens node ids of this namespace to the "ns=2" form and leaves others as they
// are.
constexpr std::string_view water_plant = "nsu=urn:example:water-plant;";
// 36 characters long. tag_value relies on this length in its size test, so a change here must be
// carried over to the 47 there.
constexpr std::string_view ddata_prefix = "spBv1.0/ColdStorage/DDATA/gw-line-a/";

}  // namespace

// A quick ripple of 2.5 on a slow wave of 16 around 1462, so the speed stays between 1443.5 and
// 1480.5. It depends on nothing but the time, held for 500 ms, so the OPC UA tag and the MQTT tag
// of the same pump agree for the same instant apart from rounding.
double demo_pump_speed(std::int64_t t_ms) {
  const double x = static_cast<double>(floor_to(t_ms, 500)) / 1000.0;
  return std::round((std::sin(x / 3.0) * 2.5 + (std::sin(x / 41.0) * 16.0 + 1462.0)) * 100.0) / 100.0;
}

// Writes the byte 11 and then the eight bytes of the double, least significant first. For 1.0 the
// bytes are 0B, six times 00, F0 and 3F.
std::string double_variant_hex(double value) {
  const std::uint64_t b = std::bit_cast<std::uint64_t>(value);
  std::uint8_t bytes[9] = {11};
  for (int i = 0; i < 8; ++i) bytes[1 + i] = static_cast<std::uint8_t>(b >> (8 * i));
  return hex_bytes_text(bytes);
}

// Splits the decoder's rows into the verdict, which decode_view paints as a chip, and the fields
// listed below it. It relies on decode_pasted_frame putting the verdict in the first row.
DecodeViewModel decode_view_model(std::string_view format, std::span<const std::uint8_t> bytes) {
  DecodeViewModel m;
  std::vector<DecodeRow> rows = decode_pasted_frame(format, bytes);
  // Judged while the verdict row is still in front, so this has to stay ahead of the erase.
  m.error = is_failure_verdict(rows);
  // With no rows at all the verdict stays empty, and decode_view then paints no chip. Otherwise
  // the text is copied out before its row is removed.
  if (!rows.empty()) {
    m.verdict = rows.front().value;
    rows.erase(rows.begin());
  }
  m.caption = fmt::format(" \xC2\xB7 {} bytes \xC2\xB7 demo decoder: header fields only", bytes.size());
  m.rows = std::move(rows);
  return m;
}

// The ids are a contract: detect_frame returns them and decode_pasted_frame receives them. The
// payload format "spb" is not among the ids that detect_frame can return, so it has to be picked
// by hand. A kind other than the first two gets the MQTT list.
std::vector<korv::DecoderFormat> DemoFrontEnd::decoder_formats() const {
  if (kind_ == korv::kind_modbus) return {{"mb-rtu", "Modbus RTU"}, {"mb-tcp", "Modbus TCP"}};
  if (kind_ == korv::kind_opcua) return {{"ua", "OPC UA TCP"}};
  return {{"mqtt5", "MQTT 5"}, {"mqtt311", "MQTT 3.1.1"}, {"spb", "Sparkplug B payload"}};
}

// Parses the hex afresh on each call and keeps the table's order, so the caller owns the bytes it
// gets.
std::vector<korv::DecoderSample> DemoFrontEnd::decoder_samples() const {
  std::vector<korv::DecoderSample> out;
  for (const auto& row : sample_rows)
    if (row.kind == kind_) out.push_back({row.id, row.label, parse_hex_bytes(row.hex)});
  return out;
}

// Guesses the format from the framing alone: lengths, checksums and fixed header bytes. An empty
// optional means that the bytes match no framing of this front end's protocol.
std::optional<korv::FrameDetection> DemoFrontEnd::detect_frame(std::span<const std::uint8_t> b) const {
  // Looks up the label that belongs to an id in decoder_formats, so the names are kept in one
  // place. An id missing from that list still yields a detection, with an empty label. Moving the
  // id inside the loop is fine because the function returns in the same statement.
  auto found = [&](std::string id) -> std::optional<korv::FrameDetection> {
    for (auto& f : decoder_formats())
      if (f.id == id) return korv::FrameDetection{std::move(id), f.label};
    return korv::FrameDetection{std::move(id), {}};
  };
  const std::size_t n = b.size();
  if (kind_ == korv::kind_modbus) {
    // An RTU frame needs an address, a function code and two checksum bytes. The test also keeps
    // the n - 2 below from wrapping around.
    if (n < 4) return std::nullopt;
    // The TCP header carries a zero protocol id in bytes 2 and 3 and then a big-endian count of
    // the bytes after the first six. In the irrigation sample the count is 0x11, or 17, and the
    // frame has 23 bytes, so 23 - 6 matches.
    if (n >= 8 && b[2] == 0 && b[3] == 0 && ((std::size_t(b[4]) << 8) | b[5]) == n - 6) return found("mb-tcp");
    const std::uint16_t crc = korv::crc16_modbus(b.first(n - 2));
    // Modbus RTU sends the checksum low byte first. The exception sample ends in F1 37, which is
    // read as 0x37F1.
    const std::uint16_t given = static_cast<std::uint16_t>(b[n - 2] | (b[n - 1] << 8));
    // 247 is the highest unit address on a serial line. A higher first byte is refused even when
    // the checksum fits.
    if (crc == given && b[0] <= 247) return found("mb-rtu");
    return std::nullopt;
  }
  if (kind_ == korv::kind_opcua) {
    // The header of an OPC UA TCP message has eight bytes: three letters of type, one chunk letter
    // and a little-endian size. The reads below depend on this test.
    if (n < 8) return std::nullopt;
    static constexpr std::string_view types[] = {"HEL", "ACK", "ERR", "RHE", "MSG", "OPN", "CLO"};
    const std::string_view head(reinterpret_cast<const char*>(b.data()), 3);
    if (std::find(std::begin(types), std::end(types), head) == std::end(types)) return std::nullopt;
    if (b[3] != 'A' && b[3] != 'C' && b[3] != 'F') return std::nullopt;
    const auto size = u32_le_at(b, 4);
    // A declared size above the pasted length is accepted, so a cut-off message is still
    // recognised. The truncated sample declares 0x85, or 133 bytes, and has 70. A size below the
    // pasted length means extra bytes after the message and is refused.
    if (!size || *size < n) return std::nullopt;
    return found("ua");
  }
  const auto header = mqtt_fixed_header(b);
  if (!header) return std::nullopt;
  // Type 1 is CONNECT. When its remaining length takes one byte, the protocol level sits at offset
  // 8, after the first byte, the length, a two-byte name length and the four letters "MQTT". Level
  // 4 is version 3.1.1, so no trial decoding is needed.
  if (header->packet_type == 1 && n > 8 && b[8] == 4) return found("mqtt311");
  // Where the MQTT 5 reading fails and the 3.1.1 one holds, the packet is 3.1.1.
  const auto reads = [&](std::string_view id) {
    // A trial run of the full decoder. A reading counts as good when it yields rows and their
    // verdict is not a failure.
    const auto rows = decode_pasted_frame(id, b);
    return !rows.empty() && !is_failure_verdict(rows);
  };
  // When both versions read the packet, or neither does, the answer is MQTT 5.
  if (!reads("mqtt5") && reads("mqtt311")) return found("mqtt311");
  return found("mqtt5");
}

// Draws the verdict strip and the field rows. It runs while the page is shown, so the decoded
// model is kept between calls and rebuilt when the format or the bytes change.
void DemoFrontEnd::decode_view(korv::DrawArea area, std::string_view format, std::span<const std::uint8_t> bytes,
                               korv::ShellCtx&) {
  // The comparison is by content, and the cache owns copies of the format and the bytes. Holding
  // the span itself would tie the cache to memory of the caller.
  if (!decoded_ || decoded_->format != format || !std::ranges::equal(decoded_->bytes, bytes))
    decoded_ = DecodeCache{std::string(format), {bytes.begin(), bytes.end()}, decode_view_model(format, bytes)};
  const DecodeViewModel& m = decoded_->model;
  const vantry::Palette pal = vantry::kit_theme();
  const vantry::Color ink = pal[m.error ? vantry::Role::danger : vantry::Role::link];
  // The kit's banner rule: below its two-sided width the caption goes under the verdict chip.
  const vantry::BannerLayout layout =
      vantry::banner_layout(area.width > 0 ? area.width : ImGui::GetContentRegionAvail().x);
  const float width = std::max(layout.content, 40.0f);
  const bool stacked = !layout.two_sided;
  vantry::Galley chip = vantry::kit_layout_plain(m.verdict, vantry::kit_font_medium(12), ink);
  vantry::Galley text = vantry::kit_layout_plain(m.caption, vantry::proportional(12), pal[vantry::Role::text_muted]);
  // The stacked caption starts 30 points down, so its height plus 4 on top of the 28 leaves 2
  // points free below it. A caption 15 points high makes the strip 47.
  const float strip = stacked ? 28.0f + text.size.y + 4 : 28.0f;
  const ImVec2 at = ImGui::GetCursorScreenPos();
  vantry::Painter p = vantry::Painter::window();
  // The chip is the text plus 4 points above and below, centred in the 28-point strip. A text 16
  // points high gives a chip of 24 that starts 2 points down.
  const ImVec2 c0{at.x + 10, at.y + (28 - chip.size.y - 8) / 2};
  const ImVec2 c1{c0.x + chip.size.x + 16, c0.y + chip.size.y + 8};
  const vantry::Color fill = m.error ? vantry::kit_color_mix(ink, 0.14f, pal[vantry::Role::window])
                                     : vantry::kit_color_mix(ink, 0.10f, pal[vantry::Role::window]);
  // The chip's corners are computed even when it is not painted, because the one-line caption is
  // placed from its right edge.
  if (!m.verdict.empty()) {
    p.fill_rect(c0, c1, 4, fill);
    vantry::paint_galley(p, {c0.x + 8, c0.y + 4}, chip);
  }
  if (stacked) vantry::paint_galley(p, {at.x + 10, at.y + 30}, text);
  else vantry::paint_galley(p, {c1.x + 2, at.y + (28 - text.size.y) / 2}, text);
  // Painting does not move the ImGui cursor. This item reserves the strip, and without it the
  // section bar would be drawn over the chip.
  ImGui::Dummy({width, strip});
  vantry::kit_section_bar("Header", std::nullopt, false);
  for (std::size_t i = 0; i < m.rows.size(); ++i) {
    // Two fields of a frame can have the same name, so the row index keeps their widget ids apart.
    ImGui::PushID(static_cast<int>(i));
    vantry::kit_param_row(0, m.rows[i].name, m.rows[i].value, pal[vantry::Role::text], std::nullopt);
    ImGui::PopID();
  }
}

// Computes a value from the clock instead of reading a stored one: the address selects a series,
// and the time is rounded down to that series' step. An unknown connection or an address without a
// series gives an empty optional.
std::optional<korv::TagValue> DemoFrontEnd::tag_value(const korv::Tag& tag, const korv::ShellCtx&) const {
  if (session(tag.connection) == nullptr) return std::nullopt;
  // Set by update, so tags evaluated between two updates share one instant.
  const std::int64_t T = now_ms_;
  const std::string& conn = tag.connection;
  if (const auto* mb = std::get_if<korv::ModbusAddress>(&tag.address.value)) {
    if (conn == "irr" && mb->unit == 1 && mb->reg == 1) {
      const auto [raw, value] = flow(T);
      return float_tag(value, fmt::format("{:04X}", static_cast<std::uint16_t>(raw)), floor_to(T, 5000));
    }
    if (conn != "linea") return std::nullopt;
    const std::int64_t s = floor_to(T, 2000);
    // Units 1 to 4 map to series 0 to 3, and this range test is what keeps the index within the
    // tables of temperature.
    if (mb->reg == 0 && mb->unit >= 1 && mb->unit <= 4) {
      const auto [raw, value] = temperature(mb->unit - 1, s);
      // The cast to unsigned makes a negative word print as its register pattern: -190 becomes
      // FF42.
      korv::TagValue v = float_tag(value, fmt::format("{:04X}", static_cast<std::uint16_t>(raw)), s);
      if (mb->unit == 3) {
        v.note = "alarm_code 3: door open too long";
        v.status = korv::ValueStatus::uncertain;
      }
      return v;
    }
    if (mb->reg == 12 && mb->unit == 2) {
      const float e = energy(s);
      const std::uint32_t bits = std::bit_cast<std::uint32_t>(e);
      // Narrowing to a byte keeps the low eight bits of each shifted pattern, so A is the most
      // significant byte and D the least.
      const std::uint8_t A = bits >> 24, B = bits >> 16, C = bits >> 8, D = bits;
      korv::TagValue v = float_tag(e, fmt::format("{:04X} {:04X}", bits >> 16, bits & 0xFFFF), s);
      // The same four bytes read in the four usual orders, each label naming the order of the
      // arguments. ABCD repeats the tag's own value, and the others show what a wrong word or byte
      // order would give.
      v.decodings = {{"ABCD", from_bytes_be(A, B, C, D)},
                     {"CDAB", from_bytes_be(C, D, A, B)},
                     {"BADC", from_bytes_be(B, A, D, C)},
                     {"DCBA", from_bytes_be(D, C, B, A)}};
      return v;
    }
    return std::nullopt;
  }
  if (const auto* ua = std::get_if<korv::OpcUaAddress>(&tag.address.value)) {
    if (conn != "wtp") return std::nullopt;
    if (ua->node == "nsu=urn:example:water-plant;s=Intake.P101.Speed") {
      const double v = demo_pump_speed(T);
      return float_tag(v, double_variant_hex(v), floor_to(T, 500));
    }
    if (ua->node == "nsu=urn:example:water-plant;s=Storage.T301.Level") {
      const double v = tank_level(T);
      return float_tag(v, double_variant_hex(v), floor_to(T, 1000));
    }
    return std::nullopt;
  }
  const auto* mq = std::get_if<korv::MqttAddress>(&tag.address.value);
  if (mq == nullptr) return std::nullopt;
  if (conn == "tele") {
    if (mq->topic != "wtp/intake/p101" || !mq->path() || *mq->path() != "$.speed") return std::nullopt;
    // The sample is treated as received 980 ms after it was taken, so the delay is subtracted
    // before rounding and added back for the arrival time. With T = 10'500 the source time is
    // 9'000 and the arrival 9'980, which is never later than T.
    const std::int64_t s = floor_to(T - 980, 1000);
    const double v = std::round(demo_pump_speed(s) * 10.0) / 10.0;
    // The doubled braces are fmt's escape for literal ones, so a speed of 1462.3 gives the payload
    // {"speed":1462.3}.
    korv::TagValue out = float_tag(v, fmt::format("{{\"speed\":{}}}", shortest(v)), s + 980);
    out.source_time_ms = s;
    return out;
  }
  const std::string* metric = mq->metric();
  // 47 is the 36 characters of the prefix plus 11, the length shared by "antechamber" and the
  // three "cold-room-N" names. Checking the prefix here also makes the substr below start at the
  // device name.
  if (conn != "broker" || !metric || mq->topic.size() != 47 || !std::string_view(mq->topic).starts_with(ddata_prefix))
    return std::nullopt;
  const std::string_view device = std::string_view(mq->topic).substr(ddata_prefix.size());
  if (device == "antechamber") {
    if (*metric != "temp_room") return std::nullopt;
    // Fixed at four minutes before the front end was created. The value therefore stands still
    // while the age in the message grows from four minutes on.
    const std::int64_t s = started_ms_ - 240'000;
    const float f = static_cast<float>(temperature(3, s).second);
    korv::TagValue v = float_tag(f, float_value_text(f), s);
    v.message = fmt::format("DDEATH {} ago: antechamber is dead, its last value is stale", korv::age_text(T - s));
    v.stale = true;
    v.status = korv::ValueStatus::uncertain;
    return v;
  }
  int room = 0;
  if (device == "cold-room-1") room = 1;
  else if (device == "cold-room-2") room = 2;
  else if (device == "cold-room-3") room = 3;
  if (room == 0) return std::nullopt;
  // Gives the rooms different delays of 773, 796 and 819 ms, so their updates do not arrive
  // together. For room 1 and T = 10'000 the source time is 8'000 and the arrival 8'773.
  const std::int64_t d = 750 + 23 * room;
  const std::int64_t s = floor_to(T - d, 2000);
  float f = 0;
  // All three rooms have a temperature, while the energy total exists for room 2 alone. Other
  // metrics give no value.
  if (*metric == "temp_room") f = static_cast<float>(temperature(room - 1, s).second);
  else if (room == 2 && *metric == "energy_total") f = swap_words(energy(s));
  else return std::nullopt;
  korv::TagValue v = float_tag(f, float_value_text(f), s + d);
  v.source_time_ms = s;
  return v;
}

// Renders an address in the notation chosen in notation_choice. The notation affects the text and
// not the address stored in the tag.
std::string DemoFrontEnd::address_label(const korv::Tag& tag) const {
  if (const auto* mb = std::get_if<korv::ModbusAddress>(&tag.address.value)) {
    const unsigned r = mb->reg;
    // Registers are stored from 0. Register 12 shows as 12, as 13 in the 1-based notation and as
    // 40013 in the 4xxxx one.
    const unsigned a = notation_ == "1" ? r + 1 : notation_ == "x" ? r + 40001 : r;
    if (r == 0) return fmt::format("unit {} \xC2\xB7 {} temp_room", mb->unit, a);
    if (r == 1 && tag.connection == "irr") return fmt::format("unit {} \xC2\xB7 {} flow", mb->unit, a);
    // The energy total is a 32-bit float over two registers, so the label names both, as in 12 to
    // 13.
    if (r == 12) return fmt::format("unit {} \xC2\xB7 {}\xE2\x80\x93{} energy_total", mb->unit, a, a + 1);
    return fmt::format("unit {} \xC2\xB7 {}", mb->unit, a);
  }
  if (const auto* ua = std::get_if<korv::OpcUaAddress>(&tag.address.value)) {
    const std::string_view node = ua->node;
    const std::size_t at = node.find(";s=");
    // Skips the three characters of ";s=". A node id without a string identifier is used whole.
    const std::string_view ident = at == std::string_view::npos ? node : node.substr(at + 3);
    if (notation_ == "nsu") return ua->node;
    if (notation_ == "path") {
      std::string out = "Objects/" + std::string(ident);
      // Starts behind the eight characters of "Objects/" and turns the dots of the identifier into
      // path steps: Intake.P101.Speed becomes Objects/Intake/P101/Speed.
      std::replace(out.begin() + 8, out.end(), '.', '/');
      return out;
    }
    if (node.starts_with(water_plant)) return "ns=2;s=" + std::string(ident);
    return ua->node;
  }
  // std::get throws if the variant holds something else, so an address that is neither of the two
  // kinds above must be an MQTT one.
  const auto& mq = std::get<korv::MqttAddress>(tag.address.value);
  // A metric name takes precedence over a payload path. With neither, the topic alone is the
  // label.
  if (const auto* key = mq.metric() ? mq.metric() : mq.path()) return fmt::format("{} \xC2\xB7 {}", mq.topic, *key);
  return mq.topic;
}

}  // namespace korvel
