#pragma once
// The connection editor for a connection that does not exist yet: the default profile's form in
// the site given, or in "Unsorted" when none is.
#include <optional>
#include <string_view>

#include "dialogs/new_conn/connection_editor.hpp"

namespace opc::ui {

ConnectionEditor new_connection_editor(std::optional<std::string_view> site);

}  // namespace opc::ui
