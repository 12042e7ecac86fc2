#pragma once
// A notice a dialog leaves for the workbench: title, text and the icon glyph (its UTF-8 text).
#include <string>

namespace opc::ui {

struct DialogNotice {
  std::string title;
  std::string text;
  std::string glyph;
  friend bool operator==(const DialogNotice&, const DialogNotice&) = default;
};

}  // namespace opc::ui
