#pragma once
// A notice a flow leaves for the workbench: a title, a text and one icon-font glyph by name.
#include <string>
#include <string_view>
#include <vector>

namespace opc::ui {

struct FrontEndNotice {
  std::string title;
  std::string text;
  std::string icon;  // the glyph's name in the kit's icon font, e.g. "alert-triangle"
  friend bool operator==(const FrontEndNotice&, const FrontEndNotice&) = default;
};
using NoticeList = std::vector<FrontEndNotice>;

}  // namespace opc::ui
