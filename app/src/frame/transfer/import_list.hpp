#pragma once
// The rows of an exchange file in the import pane: the "Select all" line and one checkbox row
// per entry with its note line under it.
#include <cstddef>
#include <string>

#include "frame/transfer/import_plan.hpp"

namespace korvel {

// "{chosen} of {rows} selected".
std::string import_selected_text(const ImportPlan& plan);
// Every importable row is chosen, and there is one.
bool import_all_selected(const ImportPlan& plan);
// A click on "Select all": all chosen empties the choice, else every importable row is chosen.
void import_select_all_click(ImportPlan& plan);
// A click on a row's checkbox: an importable row goes in or out of the choice.
void import_row_click(ImportPlan& plan, std::size_t index);
// The line under a row: its error, else its attention note, else its summary.
const std::string& import_row_note(const ImportRow& row);

void import_select_all_row(ImportPlan& plan);
void import_list(ImportPlan& plan);

}  // namespace korvel
