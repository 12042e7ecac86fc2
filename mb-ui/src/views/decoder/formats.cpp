// The Modbus side of the shell's frame decoder: the two formats, the sample frames built from
// the maps and the recognition of pasted bytes.
#include <algorithm>
#include <map>

#include <fmt/format.h>

#include "korv/crc16.hpp"
#include "mb/frame.hpp"
#include "mb/samples.hpp"
#include "views/decoder/decoder_view.hpp"
#include "views/decoder/formats.hpp"
#include "views/traffic/traffic_model.hpp"
#include "mb/value.hpp"
#include "vantry/rows.hpp"
#include "vantry/theme.hpp"

namespace mb::ui {
namespace {

// A read-holding-registers response body (function, byte count, words) of the map's registers
// encoded from the sample values; `words_only` leaves coils and discrete inputs out.
std::vector<std::uint8_t> read_response_pdu(const DeviceMap& map, const std::map<std::string, double, std::less<>>& values,
                                            bool words_only) {
  auto word_table = [](RegisterKind k) { return k == RegisterKind::Input || k == RegisterKind::Holding; };
  std::uint32_t end = 0;
  for (const auto& r : map.registers) {
    if (words_only && !word_table(r.kind)) continue;
    const std::uint32_t n = word_table(r.kind) ? r.type.register_count() : 1;
    end = std::max(end, std::uint32_t{r.address} + n);
  }
  std::vector<std::uint16_t> image(end, 0);
  for (const auto& r : map.registers) {
    if (words_only && !word_table(r.kind)) continue;
    auto it = values.find(r.name);
    auto words = encode_register_value(r, it == values.end() ? 0.0 : it->second);
    if (!words) continue;
    for (std::size_t i = 0; i < words->size() && r.address + i < image.size(); ++i) image[r.address + i] = (*words)[i];
  }
  std::vector<std::uint8_t> pdu{0x03, static_cast<std::uint8_t>(image.size() * 2)};
  for (auto w : image) {
    pdu.push_back(static_cast<std::uint8_t>(w >> 8));
    pdu.push_back(static_cast<std::uint8_t>(w & 0xFF));
  }
  return pdu;
}

}  // namespace

std::vector<korv::DecoderFormat> modbus_decoder_formats() {
  return {{"mb-rtu", "Modbus RTU"}, {"mb-tcp", "Modbus TCP"}};
}

std::vector<korv::DecoderSample> modbus_decoder_samples(const ModbusStore& store) {
  std::vector<korv::DecoderSample> out;
  const std::map<std::string, double, std::less<>> cold{
      {"temp_room", -18.4},       {"temp_evaporator", -25.0}, {"temp_aux", 3276.7},         {"setpoint", -18.0},
      {"differential", 2.0},      {"status", 3.0},            {"alarm_code", 0.0},          {"defrost_interval", 6.0},
      {"defrost_end_temp", 8.0},  {"defrost_max_time", 30.0}, {"compressor_hours", 18342.0}, {"energy_total", 4152.439453125},
      {"time_of_day", 0.0},       {"clock_day", 13.0},        {"clock_month", 10.0},        {"clock_year", 26.0},
      {"clock_hour", 0.0},        {"clock_minute", 55.0}};
  const auto pdu = read_response_pdu(cold_room_controller_map(), cold, false);
  out.push_back({"mb-rtu-resp", "RTU response, unit 10 cold room", rtu_frame_with_crc(10, pdu)});

  if (auto it = store.maps.find("irrigation-plc.mbmap.json"); it != store.maps.end() && it->second.map &&
      std::any_of(it->second.map->registers.begin(), it->second.map->registers.end(), [](const MapRegister& r) {
        return r.kind == RegisterKind::Input || r.kind == RegisterKind::Holding;
      })) {
    const std::map<std::string, double, std::less<>> irrigation{{"program", 3},       {"flow", 184.2},
                                                                {"ec", 1840},         {"ph", 6.12},
                                                                {"tank_level", 71.4}, {"line_pressure", 2.35},
                                                                {"next_start", 1260}};
    const auto body = read_response_pdu(*it->second.map, irrigation, true);
    const auto length = static_cast<std::uint16_t>(body.size() + 1);
    std::vector<std::uint8_t> frame{0x00, 42, 0x00, 0x00, static_cast<std::uint8_t>(length >> 8),
                                    static_cast<std::uint8_t>(length & 0xFF), 0x01};
    frame.insert(frame.end(), body.begin(), body.end());
    out.push_back({"mb-tcp-resp", "TCP response, unit 1 irrigation PLC", std::move(frame)});
  }
  out.push_back({"mb-rtu-exc", "RTU exception 02, unit 30", {0x1E, 0x83, 0x02, 0xF1, 0x37}});
  out.push_back({"mb-rtu-req", "RTU request FC16, controller clock",
                 {0x0A, 0x10, 0x00, 0x0F, 0x00, 0x05, 0x0A, 0x00, 0x0D, 0x00, 0x0A, 0x00, 0x1A, 0x00, 0x0E, 0x00, 0x17, 0xF3, 0x5A}});
  return out;
}

std::optional<korv::FrameDetection> detect_modbus_frame(std::span<const std::uint8_t> bytes) {
  // An RTU frame ends in its CRC, an MBAP frame's length counts what follows it; bytes that are
  // neither are not taken for either (an RTU frame with a wrong CRC is decoded as RTU when the
  // format is chosen, with the CRC marked).
  const auto mbap = detect_mbap(bytes);
  if (!mbap) return std::nullopt;
  return *mbap ? korv::FrameDetection{"mb-tcp", "Modbus TCP"} : korv::FrameDetection{"mb-rtu", "Modbus RTU"};
}

}  // namespace mb::ui
