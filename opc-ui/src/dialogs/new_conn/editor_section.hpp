#pragma once
// The sections of the connection editor, in the order its side list shows them.
#include <cstdint>

namespace opc::ui {

enum class EditorSection : std::uint8_t { General = 0, Endpoint = 1, Identity = 2, Safety = 3, Advanced = 4 };

}  // namespace opc::ui
