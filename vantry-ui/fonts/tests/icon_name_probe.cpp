// Compiled by a test with ICON_NAME set: the compile must fail exactly when the name is not
// an icon of the embedded font.
#include "vantry/icon_names.hpp"

constexpr char32_t kProbe = vantry::icon_codepoint(ICON_NAME);
static_assert(kProbe >= 0xE000 && kProbe <= 0xF8FF);
