#pragma once
// The gallery's data pages: tables, raw bytes beside their decoding, trees and documents,
// overview tiles and charts, and timelines, each drawn from fixed sample data.
#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

#include "vantry/hex_view.hpp"

namespace gallery {

inline constexpr const char* kDataPages[] = {"grids", "hex", "tree", "charts", "timeline"};

// The sample data the data pages show, built once.
struct DataScene {
  DataScene();

  std::vector<std::uint8_t> frame;    // a Modbus TCP reply
  vantry::HexFieldList frame_fields;
  std::vector<std::uint8_t> publish;  // an MQTT PUBLISH packet
  vantry::HexFieldList publish_fields;
  std::vector<float> flow, pressure, level, temperature, speed;
  std::optional<std::uint64_t> grid_selected = 3;
};

// Where the "hex" page puts its standard hex view and its field table (screen coordinates),
// for tests that point at a byte.
inline constexpr float kHexViewLeft = 20, kHexViewTop = 20;
inline constexpr float kFieldTableLeft = 20, kFieldTableTop = 140, kFieldTableWidth = 620;

bool is_data_page(std::string_view page);
void draw_data_page(std::string_view page, DataScene& scene);

}  // namespace gallery
