#pragma once
// One row of the import list: a checkbox labelled with the protocol's code and the
// connection's name, and a short status text after it.
#include <cstddef>
#include <optional>
#include <string>

#include "frame/transfer/exchange.hpp"
#include "vantry/theme.hpp"

namespace korvel {

// What the cell shows for a row.
struct ImportRowCell {
  std::string label;   // "Can't import", or "MB · Line A"
  bool enabled = false;
  bool ticked = false;
  std::string status;  // "can't import", "already saved", "needs attention" or empty
  vantry::Role status_role = vantry::Role::text_faint;
};

ImportRowCell import_row_cell(const ImportRow& row, bool selected);

// Draws the cell of row `index`; true when its checkbox was clicked (the caller adds the row to
// the selection or removes it).
bool import_row_cell_draw(std::size_t index, const ImportRow& row, bool selected);

}  // namespace korvel
