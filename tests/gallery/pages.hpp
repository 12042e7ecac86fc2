#pragma once
// The pages of the kit gallery: one page of widgets each, drawn into the current window.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "data_pages.hpp"
#include "vantry/models.hpp"
#include "vantry/toast.hpp"

namespace gallery {

inline constexpr const char* kPages[] = {"controls", "inputs", "menus", "palette", "chrome", "welcome", "toasts"};

// What the pages keep between frames.
struct GalleryState {
  bool check = true, check2 = false, on = true, off = false;
  std::size_t select = 1;
  int seg = 0;
  std::string text = "plant/line/cmd", search, form = "502", typed;
  vantry::PaletteState palette;
  std::optional<vantry::Toast> toast;
  DataScene data;
};

// A page name from KORVEL_GALLERY_PAGE, of kPages or kDataPages (unknown or unset: "controls").
std::string_view page_from(const char* name);
// Draws one page filling the screen (call between NewFrame and Render).
void draw_page(std::string_view page, GalleryState& state);

}  // namespace gallery
