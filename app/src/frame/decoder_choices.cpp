/*
 * Builds one flat list in which each format carries its front end's index, so a picked entry leads
 * straight back to its owner.
 */
#include "frame/decoder_choices.hpp"

namespace korvel {

std::vector<DecoderChoice> decoder_choices(const std::vector<std::unique_ptr<korv::FrontEnd>>& front_ends) {
  std::vector<DecoderChoice> out;
  out.push_back({std::nullopt, "auto", "Auto-detect"});
  for (std::size_t i = 0; i < front_ends.size(); ++i) {
    for (auto& format : front_ends[i]->decoder_formats()) out.push_back({i, std::move(format.id), std::move(format.label)});
  }
  return out;
}

}  // namespace korvel
