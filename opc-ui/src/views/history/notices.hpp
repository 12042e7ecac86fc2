#pragma once
// Which notices the History page shows for its record, in their order and with their words, and
// the notice boxes that draw them.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "views/history/history_state.hpp"
#include "korv/severity.hpp"
#include "vantry/theme.hpp"

namespace opc::ui::views {

struct NoticeText {
  korv::Severity severity = korv::Severity::info;
  std::string title;
  std::string text;
  friend bool operator==(const NoticeText&, const NoticeText&) = default;
};

// "Bad_UserAccessDenied" by the name table, else "Bad_0x80AB0000" with the low 16 bits cleared.
std::string status_name_or_class(std::uint32_t code);

// "Cannot read yet." with the input sentence, while there is one.
std::optional<NoticeText> input_notice(const HistoryState& state);
// The notices between the results header and the body: the failure, then the Bad result, the
// empty answer, or the continuation, empty-gap and bad-value notices.
std::vector<NoticeText> result_notices(const HistoryState& state);

// The notice colour of a kind: link, warning or danger.
vantry::Color notice_colour(std::uint8_t kind, vantry::Palette theme);
// Draws one notice box across the available width (two-sided from 480 pt on).
void history_notice_box(const NoticeText& notice, vantry::Palette theme);

}  // namespace opc::ui::views
