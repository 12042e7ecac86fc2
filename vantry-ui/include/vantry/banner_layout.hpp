#pragma once
// The one layout rule of a banner: how wide its content is, whether it is a two-sided row and
// at which width its note (glyph and text) wraps.
namespace vantry {

// A banner spans the available width W; its inner margins (12 pt left, 8 pt right) leave the
// content W - 20 pt wide. From 480 pt of W on, the content is a two-sided row: the right side
// (the banner's buttons, or nothing) is laid out first and the left side, the note, takes the
// rest of the row, less the gap between the sides when the right side holds something. Below
// 480 pt the note takes the whole content width and any buttons go on a line of their own.
inline constexpr float banner_two_sided_from = 480;
inline constexpr float banner_margin_left = 12;
inline constexpr float banner_margin_right = 8;

struct BannerLayout {
  float content = 0;       // the content's width (at least 1)
  bool two_sided = false;  // the note and the buttons share one row
  float note = 0;          // the width the note is laid out in (at least 1)
};

// The layout of a banner over `available` points whose right side is `right_side` points wide
// (0 when it is empty), `gap` points from the left side.
BannerLayout banner_layout(float available, float right_side = 0, float gap = 0);

}  // namespace vantry
