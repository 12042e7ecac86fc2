/*
 * Replaces the contents of a fresh editor's form, passing an absent site as an empty name.
 */
#include "dialogs/new_conn/new_connection_editor.hpp"

#include "store/editor_form.hpp"

namespace opc::ui {

ConnectionEditor new_connection_editor(std::optional<std::string_view> site) {
  ConnectionEditor editor;
  *editor.form = new_connection_form(site.value_or(std::string_view()));
  return editor;
}

}  // namespace opc::ui
