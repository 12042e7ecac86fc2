#pragma once
// The drawn pieces of the write and call confirmations: their rows, the notes box and the
// three-run title.
#include <string_view>
#include <vector>

#include "dialogs/write_confirm/write_confirm.hpp"
#include "vantry/text.hpp"

namespace opc::ui {

void draw_write_rows(const WriteRecord& record, const WriteConfirmView& view);
void draw_call_rows(const CallConfirm& call);
void draw_confirm_notes(const std::vector<ConfirmNote>& notes);
vantry::TextJob confirm_title_job(std::string_view lead, std::string_view middle, std::string_view tail,
                                  vantry::Color color);

}  // namespace opc::ui
