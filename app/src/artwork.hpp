#pragma once
// Korvel's identity pictures, raw 8-bit RGBA rows from the top, straight alpha. The bytes are
// drawn at build time by app/assets/make_artwork.py.
#include <cstddef>

namespace korvel::artwork {

inline constexpr int icon_size = 64;
inline constexpr int mark_size = 128;
extern const unsigned char icon_rgba[icon_size * icon_size * 4];
extern const unsigned char mark_rgba[mark_size * mark_size * 4];

}  // namespace korvel::artwork
