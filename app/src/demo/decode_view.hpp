#pragma once
// What the demo's decode view shows for a format and bytes: the verdict chip, its colour rule,
// the caption after it and the header fields.
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "demo/frame_decoder.hpp"

namespace korvel {

struct DecodeViewModel {
  std::string verdict;  // empty when there are no rows
  bool error = false;   // drawn in the danger colour on its tinted fill
  std::string caption;  // " · {n} bytes · demo decoder: header fields only"
  std::vector<DecodeRow> rows;  // the rows after the verdict
};

DecodeViewModel decode_view_model(std::string_view format, std::span<const std::uint8_t> bytes);

}  // namespace korvel
