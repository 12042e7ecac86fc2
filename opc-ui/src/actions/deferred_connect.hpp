#pragma once
// The text of a connect that failed: "{name}: {error}", under the title "Could not connect".
#include <string>
#include <string_view>

namespace opc::ui {

std::string could_not_connect_text(std::string_view name, std::string_view error);

}  // namespace opc::ui
