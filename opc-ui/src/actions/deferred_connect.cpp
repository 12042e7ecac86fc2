/*
 * Joins a connection's name and its error into one text.
 */
#include "actions/deferred_connect.hpp"

namespace opc::ui {

std::string could_not_connect_text(std::string_view name, std::string_view error) {
  return std::string(name) + ": " + std::string(error);
}

}  // namespace opc::ui
