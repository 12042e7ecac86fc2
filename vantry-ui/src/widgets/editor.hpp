#pragma once
// ImGui's single-line editor run inside a rectangle the caller has placed, with no frame of its own.
#include <optional>
#include <string>
#include <string_view>

#include <imgui.h>
#include <imgui_internal.h>

#include "vantry/kit_fonts.hpp"
#include "vantry/response.hpp"
#include "vantry/theme.hpp"

namespace vantry::detail {

struct EditorSpec {
  FontId font;
  std::string_view hint;
  bool password = false;
  bool right_align = false;  // while not being edited
  bool not_edited = false;   // the faint text of a value nobody typed
  std::optional<float> halo = std::nullopt;
  Role text = Role::text;  // the text's colour role, unless not edited
  float pad = 0;           // the room between the rectangle's sides and the text
  bool right_while_editing = false;  // right-aligned while being edited too
};

// The editor in `inner`, under the hidden `label`; its response is the editor's item.
Response place_editor(std::string& text, const EditorSpec& spec, ImRect inner, const char* label);

}  // namespace vantry::detail
