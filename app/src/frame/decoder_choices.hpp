#pragma once
// The decoder page's list of decodings: auto-detection first, then every front end's formats in
// registry order.
#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "korv/frontend.hpp"

namespace korvel {

struct DecoderChoice {
  std::optional<std::size_t> front_end;  // the owner's index in the registry; none for "auto"
  std::string id;
  std::string label;
  friend bool operator==(const DecoderChoice&, const DecoderChoice&) = default;
};

std::vector<DecoderChoice> decoder_choices(const std::vector<std::unique_ptr<korv::FrontEnd>>& front_ends);

}  // namespace korvel
