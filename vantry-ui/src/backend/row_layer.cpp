/*
 * Keeps a range of rows painted in a cached layer and repaints only those whose key changed. Call
 * start first, then row for each row, painting where it gives a list, then finish to close the
 * layer. A change of area, scale, fonts, ground or row range has all rows painted anew.
 */
#include "vantry/row_layer.hpp"

#include "vantry/kit_fonts.hpp"
#include "vantry/layer_key.hpp"

namespace vantry {

bool RowLayer::start(ImDrawList* window, ImVec2 min, ImVec2 max, Color ground, std::uint64_t key, std::size_t first,
                     std::size_t count) {
  into_ = nullptr;
  if (window == nullptr || !DrawLayer::warm()) return false;
  LayerKey whole;
  whole.mix(key);
  const ImVec2 pixels = ImGui::GetIO().DisplayFramebufferScale;
  for (float f : {min.x, min.y, max.x, max.y, pixels.x, pixels.y}) whole.mix_float(f);
  whole.mix(first).mix(count).mix(kit_fonts_generation()).mix(ground.word());
  key = whole.value;
  whole_ = !layer_.holds(key);
  if (whole_) {
    into_ = layer_.begin(min, max, ground, true);
    if (into_ == nullptr) return false;
    keys_.assign(count, 0);
  }
  key_ = key;
  first_ = first;
  min_ = min;
  max_ = max;
  ground_ = ground;
  layer_.show(window);
  return true;
}

ImDrawList* RowLayer::row(std::size_t row, std::uint64_t row_key, float top, float bottom) {
  const std::size_t at = row - first_;
  if (row < first_ || at >= keys_.size()) return nullptr;
  // In a whole repaint the zeroed keys stand for no painted row, so even a row whose key is 0 must
  // be drawn.
  if (!whole_ && keys_[at] == row_key) return nullptr;
  if (into_ == nullptr) {
    // The texture keeps the other rows; this band is painted over on the ground.
    into_ = layer_.begin(min_, max_, ground_, false);
    if (into_ == nullptr) return nullptr;
  }
  if (!whole_) into_->AddRectFilled({min_.x, top}, {max_.x, bottom}, to_straight(ground_));
  keys_[at] = row_key;
  return into_;
}

void RowLayer::finish() {
  // With no row changed the layer was never begun, so there is nothing to end.
  if (into_ != nullptr) layer_.end(key_, true);
  into_ = nullptr;
}

}  // namespace vantry
