#pragma once
// The value write editor of the decode panel: its field's first text, the preview made again
// only when the register or the text changes, and its section note and range texts.
#include <cstdint>
#include <optional>
#include <string>

#include "mb/engine/model.hpp"
#include "mb/map.hpp"
#include "views/device/write/value_preview.hpp"
#include "views/device/device_view.hpp"

namespace mb::ui {

// Puts the current reading's edit text into the register's field, unless the user changed the
// field or it already holds a text.
void prefill_edit_text(DevicePage& page, std::uint64_t index, const MapRegister& reg,
                       const std::optional<engine::Reading>& reading);
// The preview of the field's text, computed again only for another register or another text.
const ValuePreviewResult& cached_preview(DevicePage& page, std::uint64_t index, const MapRegister& reg,
                                         std::uint8_t unit, const std::string& text);
// How many times the preview was computed (for the tests of the cache).
std::uint64_t preview_computations();
// "FC06 · single register", "FC16 · 2 registers", "FC05 · 1 registers" …; for a refused text by
// the register's type.
std::string write_section_note(const MapRegister& reg, const ValuePreviewResult& preview);
// "range 0 … 100 °C" when the register has both limits; else empty.
std::string write_range_text(const MapRegister& reg);
// "raw -1 two's complement → 0xFFFF (65535)" as its parts: raw number, whether negative, the words.
struct RawLine {
  std::string raw;
  bool negative = false;
  std::string words;    // "0xFFFF"
  std::string unsigned_first;  // "65535" when negative
};
RawLine write_raw_line(const ValueWritePreview& preview);

}  // namespace mb::ui
