#pragma once
// The lines of a map diff ("+" and "-"), and the one-line summary and address text of a register.
#include <string>
#include <vector>

#include "mb/address.hpp"
#include "mb/map.hpp"
#include "mb/map_diff.hpp"

namespace mb::ui {

struct DiffLine {
  std::string text;
  char sign = '+';
  bool operator==(const DiffLine&) const = default;
};

std::vector<DiffLine> map_diff_lines(const std::vector<DeviceMapChange>& changes, AddressNotation notation);
// "flow · 101–102 · float32 ABCD ÷10 l/s · rw".
std::string register_summary_text(const MapRegister& reg, AddressNotation notation);
// Appends the register's address, and "–" and its last word when it spans more than one.
void register_address_text(const MapRegister& reg, AddressNotation notation, std::string& out);

}  // namespace mb::ui
